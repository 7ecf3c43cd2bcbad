#include "game/lobby/room_manager.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "game/server/user_infomation.hpp"

namespace game {
namespace {
using engine::net::RoomClient;
using engine::net::Table;
using engine::net::Value;

constexpr int kStageCount = 4;

int32_t IntOf(const Value& value) {
    const int32_t* i = value.As<int32_t>();
    return i ? *i : 0;
}
}  // namespace

void RoomManager::Awake() {
    RoomClient::Of(object().world()).AddCallbackTarget(this);
}

void RoomManager::OnDestroy() {
    RoomClient::Of(object().world()).RemoveCallbackTarget(this);
}

void RoomManager::CreateCustomRoom(Modes NewMode, Maps newMap, StartMatchCallback startMatch,
                                   JoinedRoomCallback joinedRoom) {
    mode = NewMode;
    map = newMap;
    CallbackStartMatch = std::move(startMatch);
    CallbackJoninedRoom = std::move(joinedRoom);
    isVisble = false;
    CreatingRoom = Leaved = Connected = false;
    CreateRoom();
}

void RoomManager::CreateTutorialRoom() {
    engine::World* world = &object().world();
    CreateCustomRoom(Modes::_1vs1, Maps::TrainingRoom, nullptr, [world] {
        engine::Log::Info("tutorial: in the room, loading \"{}\"", kTutorialScene);
        world->LoadScene(kTutorialScene);
    });
}

void RoomManager::CreateRoom() {
    RoomClient& client = RoomClient::Of(object().world());
    CreatingRoom = true;
    if (!client.IsConnectedAndReady() || client.InRoom()) {
        creationWaiting_ = true;
        if (!client.IsConnected())
            engine::Log::Warn("rooms: the room service is not connected; the room waits for it");
        return;
    }
    creationWaiting_ = false;
    client.SetAutoCleanUpPlayerObjects(false);
    engine::net::RoomOptions options;
    options.maxPlayers = GetMaxPlayers();
    options.isVisible = isVisble;
    if (map == Maps::None)
        map = static_cast<Maps>(object().world().random().Range(1, kStageCount + 1));
    options.customRoomProperties = {
        {"PlayWithFriends", Value(false)}, {"Map", Value(static_cast<uint8_t>(map))},
        {"Green", Value(int32_t{0})},      {"Red", Value(int32_t{0})},
        {"ready", Value(int32_t{0})},      {"InGame", Value(int32_t{0})}};
    if (isVisble) options.customRoomPropertiesForLobby = {"Map", "Red", "PlayWithFriends"};
    client.CreateRoom(UserInfomation::UserIDFake + GetRandomName(kNameSuffixLength), options);
    isVisble = true;
}

std::string RoomManager::GetRandomName(int MaxLength) {
    std::string name;
    for (int i = 0; i < MaxLength; ++i)
        name += kNameAlphabet[object().world().random().Range(0, int(kNameAlphabet.size()))];
    return name;
}

void RoomManager::SetTeam(const engine::net::Player& player) {
    RoomClient& client = RoomClient::Of(object().world());
    const auto* room = client.CurrentRoom();
    if (!room) return;
    int32_t green = IntOf(room->Get("Green"));
    Table team, counts;
    if (green < room->maxPlayers / 2) {
        team = {{"Team", Value(int32_t{0})}, {"I", Value(green + 1)}};
        counts = {{"Green", Value(green + 1)}};
    } else {
        int32_t red = IntOf(room->Get("Red")) + 1;
        team = {{"Team", Value(int32_t{1})}, {"I", Value(red)}};
        counts = {{"Red", Value(red)}};
    }
    client.SetPlayerProperties(player.ActorNumber(), team);
    client.SetRoomProperties(counts);
}

void RoomManager::OnConnectedToMaster() {
    if (creationWaiting_) CreateRoom();
}

void RoomManager::OnJoinedRoom() {
    RoomClient& client = RoomClient::Of(object().world());
    if (client.IsMasterClient()) SetTeam(client.LocalPlayer());
    if (auto joined = std::move(CallbackJoninedRoom)) {
        CallbackJoninedRoom = nullptr;
        joined();
    }
}

void RoomManager::OnPlayerEnteredRoom(const engine::net::Player& player) {
    if (RoomClient::Of(object().world()).IsMasterClient()) SetTeam(player);
}

void RoomManager::OnCreateRoomFailed(engine::net::RoomError, const std::string& message) {
    engine::Log::Warn("rooms: the room could not be made: {}", message);
    CreatingRoom = false;
}

}  // namespace game
