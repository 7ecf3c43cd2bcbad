#include "game/lobby/room_manager.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace game {

using engine::Log;
using engine::net::Player;
using engine::net::RoomClient;
using engine::net::Table;
using engine::net::Value;

namespace {

constexpr int kFirstStage = 1, kLastStage = 4;  // DestroyedCity .. TrainingRoom
constexpr float kLeaveCreatedRoomDelay = 0.5f;

}  // namespace

RoomManager& RoomManager::Create(engine::World& world) {
    return world.CreateObject("Room Manager")->AddComponent<RoomManager>();
}

RoomClient& RoomManager::Client() const {
    return RoomClient::Of(object().world());
}

void RoomManager::Awake() {
    instance = this;
    // A menu reached without the start-up screens (a direct run) connects here.
    RoomClient& client = Client();
    if (!offline && !client.IsConnected() && !client.ConnectUsingSettings(kAppVersion))
        Log::Warn("lobby: the room service cannot be reached");
    // The profile travels with every room this client joins.
    UserInfomation::SetPlayer();
}

void RoomManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void RoomManager::OnApplicationPause(bool paused) {
    Client().ApplicationPaused(paused);
}

// --- searching and creating

void RoomManager::JoinRandomRoom(Modes NewMode, Maps newMap, StartCallback callbackStartMatch) {
    Connected = CreatingRoom = Leaved = false;
    inCustomRoom = false;
    mode = NewMode;
    map = newMap;
    CallbackStartMatch = std::move(callbackStartMatch);
    CallbackJoninedRoom = nullptr;
    Request(Pending::Search);
}

void RoomManager::CreateCustomRoom(Modes NewMode, Maps newMap, StartCallback callbackStartMatch,
                                   std::function<void()> callbackJoinedRoom) {
    mode = NewMode;
    map = newMap;
    CallbackStartMatch = std::move(callbackStartMatch);
    CallbackJoninedRoom = std::move(callbackJoinedRoom);
    isVisble = CreatingRoom = Leaved = Connected = false;
    inCustomRoom = true;
    CreateRoom();
}

void RoomManager::CreateBotRoom(std::function<void()> Callback) {
    Maps stage = static_cast<Maps>(object().world().random().Range(0, kLastStage + 1));
    CreateCustomRoom(Modes::_1vs1, stage, nullptr, std::move(Callback));
    // Bot and tutorial rooms are private but not custom rooms.
    inCustomRoom = false;
}

void RoomManager::CreateTutorialRoom() {
    engine::Ref<RoomManager> self(this);
    CreateCustomRoom(Modes::_Tutorial, Maps::TrainingRoom, nullptr, [self] {
        if (!self) return;
        engine::Log::Info("tutorial: in the room, loading \"{}\"", kTutorialScene);
        self->object().world().LoadScene(kTutorialScene);
    });
    inCustomRoom = false;
}

void RoomManager::CreateRoom() {
    CreatingRoom = true;
    Request(Pending::Creation);
}

void RoomManager::Request(Pending what) {
    RoomClient& client = Client();
    // Asked for before the room service is ready (a direct run connects here):
    // made once it is.
    if (!client.IsConnectedAndReady() || client.InRoom()) {
        pending_ = what;
        if (!client.IsConnected())
            Log::Warn("rooms: the room service is not connected; the room waits for it");
        return;
    }
    pending_ = Pending::None;
    client.SetAutoCleanUpPlayerObjects(false);
    // A slot held in an earlier room must not count in the next one.
    client.SetLocalPlayerProperties({{"Team", Value()}, {"I", Value()}});
    bool sent = false;
    if (what == Pending::Search) {
        // The hub joins the oldest room that fits or makes this one, in one step;
        // the stage asked for stays as it was (None: any).
        Table expected{{"PlayWithFriends", Value(false)}};
        if (map != Maps::None) expected["Map"] = Value(static_cast<uint8_t>(map));
        Maps stage = map == Maps::None ? RandomStage() : map;
        sent = client.JoinRandomOrCreateRoom(expected, GetMaxPlayers(), NewRoomName(),
                                             NewRoomOptions(stage));
    } else {
        if (map == Maps::None) map = RandomStage();
        sent = client.CreateRoom(NewRoomName(), NewRoomOptions(map));
    }
    isVisble = true;
    if (!sent) {
        CreatingRoom = false;
        if (CallbackRoomFailed) CallbackRoomFailed();
    }
}

Maps RoomManager::RandomStage() {
    return static_cast<Maps>(object().world().random().Range(kFirstStage, kLastStage + 1));
}

std::string RoomManager::NewRoomName() {
    return UserInfomation::UserIDFake + GetRandomName(kRoomNameSuffix);
}

engine::net::RoomOptions RoomManager::NewRoomOptions(Maps stage) const {
    engine::net::RoomOptions options;
    options.maxPlayers = GetMaxPlayers();
    options.isVisible = isVisble;
    options.customRoomProperties = {
        {"PlayWithFriends", Value(false)}, {"Map", Value(static_cast<uint8_t>(stage))},
        {"Green", Value(int32_t{0})},      {"Red", Value(int32_t{0})},
        {"ready", Value(int32_t{0})},      {"InGame", Value(int32_t{0})}};
    if (isVisble) options.customRoomPropertiesForLobby = {"Map", "Red", "PlayWithFriends"};
    return options;
}

std::string RoomManager::GetRandomName(int MaxLength) {
    static constexpr std::string_view alphabet = kRoomNameAlphabet;
    std::string name;
    for (int i = 0; i < MaxLength; ++i)
        name += alphabet[object().world().random().Range(0, static_cast<int>(alphabet.size()))];
    return name;
}

std::string RoomManager::GetNameOfStage(Maps newStage) {
    switch (newStage) {
        case Maps::None:
            return Languages::Current::Text("UI", "None");
        case Maps::DestroyedCity:
            return Languages::Current::Text("UI", "DestroyedCity");
        case Maps::Storehouse:
            return Languages::Current::Text("UI", "Storehouse");
        case Maps::CityOnFire:
            return Languages::Current::Text("UI", "CityOnFire");
        case Maps::TrainingRoom:
            return Languages::Current::Text("UI", "TrainingRoom");
    }
    return {};
}

// --- teams

int RoomManager::LowestFreePosition(const std::vector<int>& held) {
    int position = 1;
    while (std::find(held.begin(), held.end(), position) != held.end())
        ++position;
    return position;
}

void RoomManager::SetTeam(const Player& player) {
    RoomClient& client = Client();
    const auto* room = client.CurrentRoom();
    if (!room || !client.IsMasterClient()) return;
    int half = room->maxPlayers / 2;
    // Counted from the players present, so a slot freed by a leaver is taken
    // again and no two players ever share a position.
    std::vector<int> held[2];
    for (const Player* other : client.PlayerList()) {
        if (other->ActorNumber() == player.ActorNumber()) continue;
        const Value& team = other->Get("Team");
        if (team.IsNull() || other->Get("I").IsNull()) continue;
        int t = IntOf(team) == 1 ? 1 : 0;
        held[t].push_back(IntOf(other->Get("I")));
    }
    int team = static_cast<int>(held[0].size()) < std::max(half, 1) ? 0 : 1;
    int position = LowestFreePosition(held[team]);
    client.SetPlayerProperties(player.ActorNumber(),
                               {{"Team", Value(int32_t(team))}, {"I", Value(int32_t(position))}});
    client.SetRoomProperties(
        {{team == 0 ? "Green" : "Red", Value(int32_t(held[team].size() + 1))}});
}

void RoomManager::ClearPlayer(const Player& player) {
    RoomClient& client = RoomClient::Current();
    const auto* room = client.CurrentRoom();
    if (!room || !client.IsMasterClient() || player.Get("Team").IsNull()) return;
    const char* key = IntOf(player.Get("Team")) == 1 ? "Red" : "Green";
    int count = std::max(0, IntOf(room->Get(key)) - 1);
    client.SetRoomProperties(
        {{key, Value(int32_t(count))}, {"ready", Value(int32_t(room->playerCount))}});
}

// --- room notices

void RoomManager::OnJoinedRoom() {
    CreatingRoom = false;
    RoomClient& client = Client();
    if (const auto* room = client.CurrentRoom())
        Log::Info("lobby: in a {} room \"{}\" ({} of {} players)",
                  room->isVisible ? "listed" : "private", room->name, room->playerCount,
                  room->maxPlayers);
    if (Leaved) {
        // Cancelled while the join was on its way.
        Leaved = false;
        client.LeaveRoom();
        return;
    }
    if (client.IsMasterClient()) SetTeam(client.LocalPlayer());
    if (auto joined = std::move(CallbackJoninedRoom)) {
        CallbackJoninedRoom = nullptr;
        joined();
    }
}

void RoomManager::OnCreateRoomFailed(engine::net::RoomError, const std::string& message) {
    Log::Warn("lobby: the room could not be created: {}", message);
    CreatingRoom = false;
    CallbackJoninedRoom = nullptr;
    if (Leaved) {
        // The player had already asked to leave: that leave is now complete.
        Connected = true;
        CompleteLeave();
        return;
    }
    if (CallbackRoomFailed) CallbackRoomFailed();
}

void RoomManager::OnPlayerEnteredRoom(const Player& player) {
    if (Client().IsMasterClient()) SetTeam(player);
}

void RoomManager::OnPlayerPropertiesUpdate(const Player& /*player*/, const Table& changed) {
    RoomClient& client = Client();
    const auto* room = client.CurrentRoom();
    if (!changed.contains("I") || !room || room->Get("ready").IsNull()) return;
    int ready = IntOf(room->Get("ready"));
    if (!isReadyToStartMatch && room->playerCount == room->maxPlayers && EverySlotTaken()) {
        isReadyToStartMatch = true;
        if (!inCustomRoom && client.IsMasterClient() && room->isOpen) client.SetRoomOpen(false);
        std::vector<Player> others;
        for (const Player* other : client.PlayerListOthers())
            others.push_back(*other);
        if (CallbackStartMatch) CallbackStartMatch(others);
    }
    if (client.IsMasterClient()) client.SetRoomProperties({{"ready", Value(int32_t(ready + 1))}});
}

// Whether the room is full is read from the slots themselves, not from the
// "ready" count: a joiner that arrives before the master's own slot reached the
// hub sees the count lag one behind its own slot, and would never see it full.
bool RoomManager::EverySlotTaken() const {
    for (const Player* player : Client().PlayerList())
        if (player->Get("Team").IsNull() || player->Get("I").IsNull()) return false;
    return true;
}

void RoomManager::OnPlayerLeftRoom(const Player& player) {
    if (!isReadyToStartMatch || inCustomRoom) {
        ClearPlayer(player);
        return;
    }
    // The match this room was full for will not happen: back to the search
    // panel (the leave completes as for a room that was never full).
    isReadyToStartMatch = false;
    if (CallbackSomeoneLeft) CallbackSomeoneLeft();
    OnLeaveRoom();
}

void RoomManager::OnDisconnected(engine::net::DisconnectCause) {
    bool wasBusy = CreatingRoom || Leaved || pending_ != Pending::None;
    CreatingRoom = Leaved = Connected = false;
    pending_ = Pending::None;
    if (wasBusy && CallbackRoomFailed) CallbackRoomFailed();
}

// --- leaving

void RoomManager::OnLeaveRoom() {
    RoomClient& client = Client();
    if (client.InRoom()) {
        client.LeaveRoom();
    } else if (pending_ != Pending::None) {
        // Nothing was sent yet: dropping the request is the whole leave.
        pending_ = Pending::None;
        CreatingRoom = false;
        Leaved = Connected = true;
        CompleteLeave();
    } else if (CreatingRoom) {
        StopCoroutine(leaveLater_);
        leaveLater_ = StartCoroutine(LeaveWhenCreated());
    } else if (client.IsConnectedAndReady() || !client.IsConnected()) {
        // Nothing is under way that would ever send the two leave notices.
        Leaved = Connected = true;
        CompleteLeave();
    } else {
        Leaved = true;
    }
}

engine::Routine RoomManager::LeaveWhenCreated() {
    co_await engine::WaitUntil([this] { return Client().InRoom() || !CreatingRoom; });
    co_await engine::Wait(kLeaveCreatedRoomDelay);
    if (Client().InRoom())
        Client().LeaveRoom();
    else
        CompleteLeave();  // the creation failed: there is no room to leave
}

void RoomManager::OnLeftRoom() {
    if (Connected)
        CompleteLeave();
    else
        Leaved = true;
}

void RoomManager::OnConnectedToMaster() {
    if (Leaved)
        CompleteLeave();
    else
        Connected = true;
    if (pending_ != Pending::None) Request(pending_);
}

void RoomManager::CompleteLeave() {
    bool wasReady = isReadyToStartMatch;
    isReadyToStartMatch = Leaved = Connected = false;
    inCustomRoom = false;
    if (CallbackLeaveRoom) CallbackLeaveRoom(wasReady);
}

}  // namespace game
