// Room operations of the room-service client: creating, joining and leaving
// rooms, their members and flags, and loading a scene on every member.
#include <algorithm>
#include <chrono>

#include "engine/core/log.hpp"
#include "engine/net/room_client.hpp"

namespace engine::net {

// Gate for the five requests that enter a room. Each of them sets Joining as it queues its
// message, so a second one is refused until OnJoined or OnOpFailed has handled the answer to the
// first.
bool RoomClient::ReadyForRoomRequest(const char* what) {
    if (state_ == ClientState::ConnectedToMaster) return true;
    Log::Warn("room service: {} ignored, the client is {}", what,
              InRoom() ? "in a room" : (state_ == ClientState::Joining ? "joining" : "not ready"));
    return false;
}

RoomSetup RoomClient::SetupFrom(const RoomOptions& options) const {
    RoomSetup setup;
    setup.maxPlayers = options.maxPlayers;
    setup.visible = options.isVisible;
    setup.open = options.isOpen;
    // Comes from the client's own setting, not from the options passed in.
    setup.cleanupOnLeave = autoCleanUp_;
    setup.properties = options.customRoomProperties;
    setup.lobbyKeys = options.customRoomPropertiesForLobby;
    return setup;
}

// True means only that the request was queued; the result arrives through OnJoined or OnOpFailed.
// The local player's properties travel with the request, so the room has them from the start.
bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (!ReadyForRoomRequest("create room")) return false;
    QueueMessage(msg::CreateRoom{name, SetupFrom(options), outsidePlayer_.CustomProperties()});
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::JoinRoom(const std::string& name) {
    if (!ReadyForRoomRequest("join room")) return false;
    QueueMessage(msg::JoinRoom{name, outsidePlayer_.CustomProperties()});
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::JoinOrCreateRoom(const std::string& name, const RoomOptions& options) {
    // An empty name is refused before the state check, so without a log line. CreateRoom has no
    // such test and passes an empty name on.
    if (name.empty() || !ReadyForRoomRequest("join or create room")) return false;
    QueueMessage(
        msg::JoinOrCreateRoom{name, SetupFrom(options), outsidePlayer_.CustomProperties()});
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::JoinRandomRoom(const Table& expected, uint8_t maxPlayers) {
    if (!ReadyForRoomRequest("join random room")) return false;
    QueueMessage(msg::JoinRandomRoom{expected, maxPlayers, outsidePlayer_.CustomProperties()});
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::JoinRandomOrCreateRoom(const Table& expected, uint8_t maxPlayers,
                                        const std::string& name, const RoomOptions& options) {
    if (!ReadyForRoomRequest("join random or create room")) return false;
    QueueMessage(msg::JoinRandomOrCreateRoom{expected, maxPlayers, name, SetupFrom(options),
                                             outsidePlayer_.CustomProperties()});
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::LeaveRoom() {
    if (!InRoom()) {
        Log::Warn("room service: leave while not in a room");
        return false;
    }
    QueueMessage(msg::LeaveRoom{});
    // The room and its players are kept until OnLeft clears them.
    state_ = ClientState::Leaving;
    return true;
}

// The time away is measured on return, not by a timer. With a timeout of 60 s, a pause at 100 and
// a return at 170 give 70 and disconnect; exactly 60 does not.
void RoomClient::ApplicationPaused(bool paused) {
    double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (paused) {
        pausedAt_ = now;
        return;
    }
    bool tooLong = pausedAt_ >= 0 && now - pausedAt_ > backgroundTimeout_;
    // Negative means no pause is being timed, so a second resume in a row measures nothing.
    pausedAt_ = -1;
    if (tooLong && IsConnected()) {
        Log::Info("room service: in the background longer than {} s, disconnecting",
                  backgroundTimeout_);
        Disconnect();
    }
}

// The message carries both flags, so the unchanged one is sent along with its current value. The
// local copy changes at once, and OnRoomFlags later overwrites it with what the server says.
void RoomClient::SetRoomOpen(bool open) {
    if (!InRoom()) return;
    room_.isOpen = open;
    QueueMessage(msg::SetRoomFlags{open, room_.isVisible});
}

void RoomClient::SetRoomVisible(bool visible) {
    if (!InRoom()) return;
    room_.isVisible = visible;
    QueueMessage(msg::SetRoomFlags{room_.isOpen, visible});
}

// Only the master may ask, and not for itself. The player stays in players_ until OnActorLeft
// removes it.
bool RoomClient::KickPlayer(int actor) {
    if (!IsMasterClient() || actor == self_ || !FindPlayer(actor)) return false;
    QueueMessage(msg::Kick{actor});
    return true;
}

// In a room the reference points into players_, which LeaveRoomState clears, so don't hold on to
// it across leaving.
const Player& RoomClient::LocalPlayer() const {
    if (InRoom())
        if (auto it = players_.find(self_); it != players_.end()) return it->second;
    return outsidePlayer_;
}

// Null for an unknown actor. Notifications carry the actor number and call this afresh, because an
// earlier callback may have changed the members.
const Player* RoomClient::FindPlayer(int actor) const {
    auto it = players_.find(actor);
    return it == players_.end() ? nullptr : &it->second;
}

// The pointers lead into players_; use them before the membership changes.
std::vector<const Player*> RoomClient::PlayerList() const {
    std::vector<const Player*> out;
    for (const auto& [n, p] : players_)
        out.push_back(&p);
    return out;
}

std::vector<const Player*> RoomClient::PlayerListOthers() const {
    std::vector<const Player*> out;
    for (const auto& [n, p] : players_)
        if (n != self_) out.push_back(&p);
    return out;
}

// Accepted only while Joining; in any other state it counts as malformed and leaves the current
// room untouched.
void RoomClient::OnJoined(const Bytes& p) {
    msg::Joined m;
    if (!Decode(p, m) || state_ != ClientState::Joining) {
        ++stats_.malformed;
        return;
    }
    room_ = RoomInfo{};
    room_.name = m.name;
    room_.maxPlayers = m.setup.maxPlayers;
    room_.isOpen = m.setup.open;
    room_.isVisible = m.setup.visible;
    room_.cleanupOnLeave = m.setup.cleanupOnLeave;
    room_.lobbyKeys = m.setup.lobbyKeys;
    room_.properties.Reset(std::move(m.setup.properties));
    // Both numbers must be set before the loop below, which derives the players' local and master
    // flags from them.
    self_ = m.self;
    master_ = m.master;
    players_.clear();
    for (auto& a : m.actors) {
        Player& player = players_[a.actor];
        player.actor_ = a.actor;
        player.nickname_ = a.nickname;
        player.local_ = a.actor == self_;
        player.master_ = a.actor == master_;
        player.properties_.Reset(std::move(a.properties));
    }
    room_.playerCount = static_cast<int>(players_.size());
    nextViewNumber_ = 1;
    // Set before the notification, so that OnJoinedRoom handlers already find the client in the
    // room.
    state_ = ClientState::Joined;
    Notify([](RoomCallbacks& t) { t.OnJoinedRoom(); });
    // Done after OnJoinedRoom, and skipped when the room's scene is already the active one, to
    // avoid reloading it.
    if (syncScene_ && !m.scene.empty() && m.scene != world_.ActiveSceneName()) {
        world_.LoadScene(m.scene);
        holdForSceneLoad_ = true;  // what follows belongs to the new scene
    }
}

void RoomClient::OnOpFailed(const Bytes& p) {
    msg::OpFailed m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    auto code = static_cast<RoomError>(m.code);
    auto request = static_cast<Kind>(m.request);
    bool joinRequest = request == Kind::CreateRoom || request == Kind::JoinRoom ||
                       request == Kind::JoinOrCreateRoom || request == Kind::JoinRandomRoom ||
                       request == Kind::JoinRandomOrCreateRoom;
    // Only a refused entry while Joining changes the state; other failures are just logged.
    if (!joinRequest || state_ != ClientState::Joining) {
        Log::Debug("room service: {} failed ({})", KindName(request), m.message);
        return;
    }
    // Restored before the callbacks, so that a handler can try another room right away.
    state_ = ClientState::ConnectedToMaster;
    std::string message = m.message;
    // A failed join-random-or-create is reported as a failed creation, whereas a failed
    // join-or-create ends in OnJoinRoomFailed.
    if (request == Kind::CreateRoom || request == Kind::JoinRandomOrCreateRoom)
        Notify([&](RoomCallbacks& t) { t.OnCreateRoomFailed(code, message); });
    else if (request == Kind::JoinRandomRoom)
        Notify([&](RoomCallbacks& t) { t.OnJoinRandomFailed(code, message); });
    else
        Notify([&](RoomCallbacks& t) { t.OnJoinRoomFailed(code, message); });
}

void RoomClient::OnLeft(const Bytes& p) {
    msg::Left m;
    // Joined is accepted besides Leaving because a kick comes without a request of ours.
    if (!Decode(p, m) || (state_ != ClientState::Joined && state_ != ClientState::Leaving)) {
        ++stats_.malformed;
        return;
    }
    LeaveRoomState();
    // Reason and state are in place before OnLeftRoom, so handlers can read why they left and
    // enter another room.
    leaveReason_ = m.kicked ? LeaveReason::Kicked : LeaveReason::Requested;
    state_ = ClientState::ConnectedToMaster;
    Notify([](RoomCallbacks& t) { t.OnLeftRoom(); });
    Notify([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
}

void RoomClient::LeaveRoomState() {
    DestroyCreatedObjects();
    // The local player keeps its properties for the next room.
    Table mine = LocalPlayer().CustomProperties();
    // The properties were copied out first, since LocalPlayer refers to outsidePlayer_ or an entry
    // of players_, and both are reset here.
    outsidePlayer_ = Player{};
    outsidePlayer_.local_ = true;
    outsidePlayer_.nickname_ = nickname_;
    outsidePlayer_.properties_.Reset(std::move(mine));
    players_.clear();
    room_ = RoomInfo{};
    self_ = master_ = 0;
    // Moved out before the loop, because a callback may start a request that adds to the map.
    // Requests still waiting are answered with false.
    auto callbacks = std::move(propertyCallbacks_);
    propertyCallbacks_.clear();
    for (auto& entry : callbacks)
        World::Guard("property callback", [&] { entry.second(false); });
}

void RoomClient::OnActorJoined(const Bytes& p) {
    msg::ActorJoined m;
    // OnJoined has already entered the members present, this client included, so a known number is
    // an error.
    if (!Decode(p, m) || !InRoom() || players_.count(m.actor.actor)) {
        ++stats_.malformed;
        return;
    }
    Player& player = players_[m.actor.actor];
    player.actor_ = m.actor.actor;
    player.nickname_ = m.actor.nickname;
    player.properties_.Reset(std::move(m.actor.properties));
    room_.playerCount = static_cast<int>(players_.size());
    int actor = player.actor_;
    Notify([&](RoomCallbacks& t) {
        if (const Player* entered = FindPlayer(actor)) t.OnPlayerEnteredRoom(*entered);
    });
}

void RoomClient::OnActorLeft(const Bytes& p) {
    msg::ActorLeft m;
    if (!Decode(p, m) || !InRoom()) {
        ++stats_.malformed;
        return;
    }
    auto it = players_.find(m.actor);
    // Our own departure comes through OnLeft instead, and the master named must be in players_.
    if (it == players_.end() || m.actor == self_ || !players_.count(m.master)) {
        ++stats_.malformed;
        return;
    }
    // Moved out before the erase, so OnPlayerLeftRoom gets the complete player although the list
    // no longer has it.
    Player left = std::move(it->second);
    players_.erase(it);
    left.master_ = false;
    room_.playerCount = static_cast<int>(players_.size());
    // Compared before master_ is overwritten. If master 1 leaves and the message names 2, player 2
    // gets the flag and OnMasterClientSwitched follows OnPlayerLeftRoom.
    bool switched = m.master != master_;
    master_ = m.master;
    for (auto& [n, player] : players_)
        player.master_ = n == master_;
    Notify([&](RoomCallbacks& t) { t.OnPlayerLeftRoom(left); });
    if (!switched) return;
    int master = master_;
    Notify([&](RoomCallbacks& t) {
        if (const Player* now = FindPlayer(master)) t.OnMasterClientSwitched(*now);
    });
}

void RoomClient::OnRoomFlags(const Bytes& p) {
    msg::RoomFlags m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    // Flags that arrive after leaving are dropped without counting as malformed.
    if (!InRoom()) return;
    room_.isOpen = m.open;
    room_.isVisible = m.visible;
}

void RoomClient::OnActorRenamed(const Bytes& p) {
    msg::ActorRenamed m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    if (auto it = players_.find(m.actor); it != players_.end()) it->second.nickname_ = m.nickname;
}

// Loads here for any caller, but only a master with scene syncing on tells the room.
void RoomClient::LoadLevel(const std::string& scene) {
    world_.LoadScene(scene);
    holdForSceneLoad_ = true;
    if (syncScene_ && IsMasterClient()) QueueMessage(msg::LoadScene{scene});
}

void RoomClient::OnSceneLoad(const Bytes& p) {
    msg::SceneLoad m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    // A client with scene syncing off ignores the room's scene and keeps its own.
    if (!InRoom() || !syncScene_) return;
    world_.LoadScene(m.name);
    holdForSceneLoad_ = true;
}

}  // namespace engine::net
