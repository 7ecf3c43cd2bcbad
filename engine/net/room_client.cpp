#include "engine/net/room_client.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/net/tcp_transport.hpp"

namespace engine::net {
namespace {
constexpr double kPingInterval = 1.0;
constexpr size_t kClockSamples = 8;
constexpr int kMaxPropertyRetries = 32;

bool SequenceNewer(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}
}  // namespace

const char* DisconnectCauseName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None:
            return "none";
        case DisconnectCause::ConnectFailed:
            return "connect failed";
        case DisconnectCause::ServerClosed:
            return "server closed the connection";
        case DisconnectCause::ProtocolError:
            return "protocol error";
        case DisconnectCause::ClientDisconnect:
            return "client disconnected";
        case DisconnectCause::MaxUsers:
            return "too many users";
    }
    return "?";
}

RoomClient::RoomClient(World& world) : world_(world) {
    outsidePlayer_.local_ = true;
}

RoomClient::~RoomClient() {
    if (transport_) transport_->Close();
}

// --- connection

bool RoomClient::ConnectUsingSettings(const std::string& appVersion) {
    const auto& settings = world_.Settings();
    std::string address = "127.0.0.1";
    int port = 7600;
    if (settings.is_object()) {
        if (auto it = settings.find("RoomServerAddress"); it != settings.end() && it->is_string())
            address = it->get<std::string>();
        if (auto it = settings.find("RoomServerPort");
            it != settings.end() && it->is_number_integer())
            port = it->get<int>();
    }
    if (port <= 0 || port > 65535) {
        Log::Error("room server port {} is not a port", port);
        return false;
    }
    return Connect(ConnectTcp(address, static_cast<uint16_t>(port)), appVersion);
}

bool RoomClient::Connect(std::unique_ptr<Transport> transport, const std::string& appVersion) {
    if (state_ != ClientState::Disconnected) {
        Log::Warn("room service: connect while already connected");
        return false;
    }
    if (!transport) return false;
    transport_ = std::move(transport);
    appVersion_ = appVersion;
    state_ = ClientState::Connecting;
    refusedCause_ = DisconnectCause::None;
    clockSamples_.clear();
    double now = transport_->Now();
    nextFlush_ = nextSerialize_ = now;
    nextPing_ = now + kPingInterval;
    helloSentAt_ = now;
    QueueMessage(msg::Hello{appVersion, nickname_});
    Flush();
    return true;
}

void RoomClient::Disconnect() {
    if (!transport_) return;
    transport_->Close();
    LostConnection(DisconnectCause::ClientDisconnect);
}

void RoomClient::LostConnection(DisconnectCause cause) {
    if (state_ == ClientState::Joined || state_ == ClientState::Leaving) {
        LeaveRoomState();
        leaveReason_ = LeaveReason::ConnectionLost;
    }
    transport_.reset();
    state_ = ClientState::Disconnected;
    inbox_.clear();
    outgoing_.clear();
    Notify([cause](RoomCallbacks& t) { t.OnDisconnected(cause); });
}

void RoomClient::SetNickName(const std::string& nickname) {
    nickname_ = nickname;
    if (InRoom())
        if (auto it = players_.find(self_); it != players_.end()) it->second.nickname_ = nickname;
    if (state_ != ClientState::Disconnected && state_ != ClientState::Connecting)
        QueueMessage(msg::SetNickname{nickname});
}

// --- frame steps

void RoomClient::OnPhase(Phase phase) {
    if (phase == Phase::NetReceive) return Receive();
    if (phase != Phase::NetSend || !transport_) return;
    double now = transport_->Now();
    if (state_ != ClientState::Connecting && now >= nextPing_) {
        QueueMessage(msg::Ping{static_cast<uint64_t>(std::max(0.0, now) * 1e6)});
        nextPing_ = now + kPingInterval;
    }
    if (InRoom() && now + 1e-6 >= nextSerialize_) {
        SendStateStreams();
        nextSerialize_ = std::max(nextSerialize_ + 1.0 / serializationRate_, now);
    }
    if (now + 1e-6 >= nextFlush_) {
        Flush();
        nextFlush_ = std::max(nextFlush_ + 1.0 / sendRate_, now);
    }
    // Lets the transport push what was just sent; anything received waits for step 1.
    transport_->Poll(polled_);
    for (auto& p : polled_)
        inbox_.push_back(std::move(p));
    polled_.clear();
}

void RoomClient::Queue(Bytes payload, bool reliable) {
    if (payload.size() > kMaxFrameBytes) {
        // The server would take it for a broken stream and close the connection.
        Log::Error("room service: a {} message of {} bytes is over the limit and is not sent",
                   KindName(static_cast<Kind>(payload[1])), payload.size());
        return;
    }
    outgoing_.emplace_back(std::move(payload), reliable);
}

void RoomClient::Flush() {
    if (!transport_) return;
    for (auto& [payload, reliable] : outgoing_)
        transport_->Send(std::move(payload), reliable);
    outgoing_.clear();
}

void RoomClient::Receive() {
    if (!transport_) return;
    transport_->Poll(polled_);
    for (auto& p : polled_)
        inbox_.push_back(std::move(p));
    polled_.clear();
    // A scene load asked for in the previous frame has been built by now.
    holdForSceneLoad_ = false;

    std::vector<std::function<void(RoomCallbacks&)>> notices;
    notices.swap(laterNotices_);
    for (auto& n : notices)
        Notify(n);

    while (transport_ && !inbox_.empty() && !holdForSceneLoad_) {
        Bytes payload = std::move(inbox_.front());
        inbox_.pop_front();
        Handle(payload);
    }
    if (transport_ && inbox_.empty() && transport_->State() == LinkState::Closed)
        LostConnection(refusedCause_ != DisconnectCause::None ? refusedCause_
                                                              : transport_->Cause());
}

void RoomClient::Handle(const Bytes& p) {
    ++stats_.received;
    auto kind = PeekKind(p);
    if (!kind) {
        ++stats_.malformed;
        return;
    }
    switch (*kind) {
        case Kind::Welcome:
            return OnWelcome(p);
        case Kind::Refused: {
            msg::Refused m;
            if (!Decode(p, m)) break;
            refusedCause_ = m.cause == kCauseMaxUsers ? DisconnectCause::MaxUsers
                                                      : DisconnectCause::ServerClosed;
            return;
        }
        case Kind::Pong:
            return OnPong(p);
        case Kind::Joined:
            return OnJoined(p);
        case Kind::OpFailed:
            return OnOpFailed(p);
        case Kind::Left:
            return OnLeft(p);
        case Kind::ActorJoined:
            return OnActorJoined(p);
        case Kind::ActorLeft:
            return OnActorLeft(p);
        case Kind::PropsChanged:
            return OnPropsChanged(p);
        case Kind::PropsRejected:
            return OnPropsRejected(p);
        case Kind::Instantiated:
            return OnInstantiated(p);
        case Kind::Destroyed:
            return OnDestroyed(p);
        case Kind::DestroyedAll:
            return OnDestroyedAll(p);
        case Kind::RpcEvent:
            return OnRpcEvent(p);
        case Kind::StateEvent:
            return OnStateEvent(p);
        case Kind::SceneLoad:
            return OnSceneLoad(p);
        case Kind::RoomFlags:
            return OnRoomFlags(p);
        case Kind::ActorRenamed:
            return OnActorRenamed(p);
        default:
            ++stats_.unknownKind;
            return;
    }
    ++stats_.malformed;
}

void RoomClient::Notify(const std::function<void(RoomCallbacks&)>& fn) {
    std::vector<RoomCallbacks*> snapshot = targets_;
    for (RoomCallbacks* t : snapshot) {
        // A receiver removed by an earlier one in this round hears nothing more.
        if (std::find(targets_.begin(), targets_.end(), t) == targets_.end()) continue;
        World::Guard("room notice", [&] { fn(*t); });
    }
}

void RoomClient::NotifyLater(std::function<void(RoomCallbacks&)> fn) {
    laterNotices_.push_back(std::move(fn));
}

void RoomClient::AddCallbackTarget(RoomCallbacks* target) {
    if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end())
        targets_.push_back(target);
}

void RoomClient::RemoveCallbackTarget(RoomCallbacks* target) {
    std::erase(targets_, target);
}

// --- clock and ping

double RoomClient::ServerTime() const {
    return transport_ ? transport_->Now() + clockOffset_ : 0;
}

uint64_t RoomClient::ServerMillis() const {
    double t = ServerTime();
    return t <= 0 ? 0 : static_cast<uint64_t>(std::llround(t * 1000.0));
}

// Offsets of the server clock measured by recent pings; the one of the quickest round
// trip is the least distorted by queueing.
void RoomClient::AddClockSample(double roundTrip, uint64_t serverMillis, double receivedAt) {
    clockSamples_.push_back({roundTrip, serverMillis / 1000.0 + roundTrip / 2 - receivedAt});
    if (clockSamples_.size() > kClockSamples) clockSamples_.pop_front();
    auto best = std::min_element(clockSamples_.begin(), clockSamples_.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
    clockOffset_ = best->second;
}

void RoomClient::OnWelcome(const Bytes& p) {
    msg::Welcome m;
    if (!Decode(p, m) || state_ != ClientState::Connecting) {
        ++stats_.malformed;
        return;
    }
    double now = transport_->Now();
    double roundTrip = std::max(0.0, now - helloSentAt_);
    pingMillis_ = static_cast<int>(std::lround(roundTrip * 1000));
    AddClockSample(roundTrip, m.serverMillis, now);
    playersOnline_ = static_cast<int>(m.playersOnline);
    state_ = ClientState::ConnectedToMaster;
    Notify([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
}

void RoomClient::OnPong(const Bytes& p) {
    msg::Pong m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    double now = transport_->Now();
    double roundTrip = now - static_cast<double>(m.clientMicros) / 1e6;
    if (roundTrip < 0 || roundTrip > 60) {
        ++stats_.malformed;  // not an answer to any ping of ours
        return;
    }
    pingMillis_ = static_cast<int>(std::lround(roundTrip * 1000));
    AddClockSample(roundTrip, m.serverMillis, now);
    playersOnline_ = static_cast<int>(m.playersOnline);
    playersInRooms_ = static_cast<int>(m.playersInRooms);
    roomCount_ = static_cast<int>(m.rooms);
}

void RoomClient::SetSendRate(int perSecond) {
    sendRate_ = std::clamp(perSecond, 1, 1000);
}
void RoomClient::SetSerializationRate(int perSecond) {
    serializationRate_ = std::clamp(perSecond, 1, 1000);
}

// --- rooms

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
    setup.cleanupOnLeave = autoCleanUp_;
    setup.properties = options.customRoomProperties;
    setup.lobbyKeys = options.customRoomPropertiesForLobby;
    return setup;
}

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

bool RoomClient::LeaveRoom() {
    if (!InRoom()) {
        Log::Warn("room service: leave while not in a room");
        return false;
    }
    QueueMessage(msg::LeaveRoom{});
    state_ = ClientState::Leaving;
    return true;
}

void RoomClient::ApplicationPaused(bool paused) {
    double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (paused) {
        pausedAt_ = now;
        return;
    }
    bool tooLong = pausedAt_ >= 0 && now - pausedAt_ > backgroundTimeout_;
    pausedAt_ = -1;
    if (tooLong && IsConnected()) {
        Log::Info("room service: in the background longer than {} s, disconnecting",
                  backgroundTimeout_);
        Disconnect();
    }
}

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

bool RoomClient::KickPlayer(int actor) {
    if (!IsMasterClient() || actor == self_ || !FindPlayer(actor)) return false;
    QueueMessage(msg::Kick{actor});
    return true;
}

const Player& RoomClient::LocalPlayer() const {
    if (InRoom())
        if (auto it = players_.find(self_); it != players_.end()) return it->second;
    return outsidePlayer_;
}

const Player* RoomClient::FindPlayer(int actor) const {
    auto it = players_.find(actor);
    return it == players_.end() ? nullptr : &it->second;
}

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
    state_ = ClientState::Joined;
    Notify([](RoomCallbacks& t) { t.OnJoinedRoom(); });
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
                       request == Kind::JoinOrCreateRoom || request == Kind::JoinRandomRoom;
    if (!joinRequest || state_ != ClientState::Joining) {
        Log::Debug("room service: {} failed ({})", KindName(request), m.message);
        return;
    }
    state_ = ClientState::ConnectedToMaster;
    std::string message = m.message;
    if (request == Kind::CreateRoom)
        Notify([&](RoomCallbacks& t) { t.OnCreateRoomFailed(code, message); });
    else if (request == Kind::JoinRandomRoom)
        Notify([&](RoomCallbacks& t) { t.OnJoinRandomFailed(code, message); });
    else
        Notify([&](RoomCallbacks& t) { t.OnJoinRoomFailed(code, message); });
}

void RoomClient::OnLeft(const Bytes& p) {
    msg::Left m;
    if (!Decode(p, m) || (state_ != ClientState::Joined && state_ != ClientState::Leaving)) {
        ++stats_.malformed;
        return;
    }
    LeaveRoomState();
    leaveReason_ = m.kicked ? LeaveReason::Kicked : LeaveReason::Requested;
    state_ = ClientState::ConnectedToMaster;
    Notify([](RoomCallbacks& t) { t.OnLeftRoom(); });
    Notify([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
}

void RoomClient::LeaveRoomState() {
    DestroyCreatedObjects();
    // The local player keeps its properties for the next room.
    Table mine = LocalPlayer().CustomProperties();
    outsidePlayer_ = Player{};
    outsidePlayer_.local_ = true;
    outsidePlayer_.nickname_ = nickname_;
    outsidePlayer_.properties_.Reset(std::move(mine));
    players_.clear();
    room_ = RoomInfo{};
    self_ = master_ = 0;
    auto callbacks = std::move(propertyCallbacks_);
    propertyCallbacks_.clear();
    for (auto& entry : callbacks)
        World::Guard("property callback", [&] { entry.second(false); });
}

void RoomClient::OnActorJoined(const Bytes& p) {
    msg::ActorJoined m;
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
    if (it == players_.end() || m.actor == self_ || !players_.count(m.master)) {
        ++stats_.malformed;
        return;
    }
    Player left = std::move(it->second);
    players_.erase(it);
    left.master_ = false;
    room_.playerCount = static_cast<int>(players_.size());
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

// --- properties

bool RoomClient::SetRoomProperties(const Table& changes, const Table* expected,
                                   std::function<void(bool)> done) {
    return SetProperties(0, &room_.properties, changes, expected, std::move(done));
}

bool RoomClient::SetPlayerProperties(int actor, const Table& changes, const Table* expected,
                                     std::function<void(bool)> done) {
    if (!InRoom()) {
        if (actor == 0 && !expected) return SetLocalPlayerProperties(changes);
        Log::Warn("room service: player properties set outside a room");
        return false;
    }
    auto it = players_.find(actor);
    if (it == players_.end()) {
        Log::Warn("room service: no player {} in the room", actor);
        return false;
    }
    return SetProperties(actor, &it->second.properties_, changes, expected, std::move(done));
}

bool RoomClient::SetLocalPlayerProperties(const Table& changes) {
    if (InRoom()) return SetPlayerProperties(self_, changes);
    outsidePlayer_.properties_.ApplyLocal(0, changes);
    outsidePlayer_.properties_.ApplyConfirmed(changes, 0);
    return true;
}

bool RoomClient::SetProperties(int target, PropertyCache* cache, const Table& changes,
                               const Table* expected, std::function<void(bool)> done) {
    if (!InRoom()) {
        Log::Warn("room service: properties set outside a room");
        return false;
    }
    uint32_t id = nextRequestId_++;
    if (nextRequestId_ == 0) nextRequestId_ = 1;
    QueueMessage(msg::SetProperties{target, id, changes, expected != nullptr,
                                    expected ? *expected : Table{}});
    if (done) propertyCallbacks_[id] = std::move(done);
    if (expected) return true;  // applied when the hub says so
    Table changed = cache->ApplyLocal(id, changes);
    if (changed.empty()) return true;
    if (target == 0) {
        NotifyLater([changed](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changed); });
    } else {
        NotifyLater([this, target, changed](RoomCallbacks& t) {
            if (const Player* player = FindPlayer(target))
                t.OnPlayerPropertiesUpdate(*player, changed);
        });
    }
    return true;
}

bool RoomClient::AddToRoomProperty(const std::string& key, int32_t delta,
                                   std::function<void(bool, int32_t)> done) {
    if (!InRoom()) return false;
    auto attempt = std::make_shared<std::function<void(int)>>();
    // The attempt holds itself only weakly; the pending answer holds it strongly, so
    // a client that goes away with an answer outstanding frees it.
    *attempt = [this, key, delta, done, self = std::weak_ptr(attempt)](int tries) {
        const Value& current = room_.properties.Get(key);
        int32_t value = current.Or<int32_t>(0) + delta;
        Table expected{{key, current}};
        SetRoomProperties({{key, Value(value)}}, &expected,
                          [this, attempt = self.lock(), done, value, tries](bool applied) {
                              if (applied || tries >= kMaxPropertyRetries || !InRoom()) {
                                  if (done) done(applied, value);
                                  return;
                              }
                              (*attempt)(tries + 1);
                          });
    };
    (*attempt)(1);
    return true;
}

void RoomClient::OnPropsChanged(const Bytes& p) {
    msg::PropsChanged m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    if (!InRoom()) return;
    uint32_t own = m.sender == self_ ? m.requestId : 0;
    if (m.target == 0) {
        Table changed = room_.properties.ApplyConfirmed(m.changes, own);
        if (!changed.empty()) Notify([&](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changed); });
    } else if (auto it = players_.find(m.target); it != players_.end()) {
        Table changed = it->second.properties_.ApplyConfirmed(m.changes, own);
        int actor = m.target;
        if (!changed.empty())
            Notify([&](RoomCallbacks& t) {
                if (const Player* player = FindPlayer(actor))
                    t.OnPlayerPropertiesUpdate(*player, changed);
            });
    }
    if (own == 0) return;
    auto done = propertyCallbacks_.extract(own);
    if (!done.empty()) World::Guard("property callback", [&] { done.mapped()(true); });
}

void RoomClient::OnPropsRejected(const Bytes& p) {
    msg::PropsRejected m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    if (!InRoom()) return;
    PropertyCache* cache = nullptr;
    if (m.target == 0)
        cache = &room_.properties;
    else if (auto it = players_.find(m.target); it != players_.end())
        cache = &it->second.properties_;
    if (cache) {
        Table changed = cache->Reject(m.requestId);
        int actor = m.target;
        if (!changed.empty())
            Notify([&](RoomCallbacks& t) {
                if (actor == 0)
                    t.OnRoomPropertiesUpdate(changed);
                else if (const Player* player = FindPlayer(actor))
                    t.OnPlayerPropertiesUpdate(*player, changed);
            });
    }
    auto done = propertyCallbacks_.extract(m.requestId);
    if (!done.empty()) World::Guard("property callback", [&] { done.mapped()(false); });
}

// --- networked objects

int RoomClient::AllocateViewId() {
    for (int tries = 0; tries < kViewIdsPerActor - 1; ++tries) {
        int id = self_ * kViewIdsPerActor + nextViewNumber_;
        nextViewNumber_ = nextViewNumber_ % (kViewIdsPerActor - 1) + 1;
        if (!FindView(id)) return id;
    }
    return 0;
}

void RoomClient::Register(NetworkObject& view) {
    auto it = views_.find(view.viewId_);
    if (it != views_.end() && it->second && it->second.Get() != &view)
        Log::Warn("network id {} is used by '{}' and '{}'", view.viewId_, it->second->object().name,
                  view.object().name);
    views_[view.viewId_] = Ref<NetworkObject>(&view);
}

void RoomClient::Unregister(NetworkObject& view) {
    auto it = views_.find(view.viewId_);
    if (it != views_.end() && (!it->second || it->second.Get() == &view)) views_.erase(it);
}

NetworkObject* RoomClient::FindView(int viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.Get();
}

Object* RoomClient::Spawn(const std::string& path, Vec3 position, float rotation, int viewId,
                          int owner, uint8_t group, ValueArray data) {
    // One batch around the template, so the components' Awake already sees the id and owner.
    world_.BeginBatch();
    Object* root = world_.Instantiate(path, position, rotation);
    if (root) {
        NetworkObject* view = root->GetComponent<NetworkObject>();
        if (!view) view = &root->AddComponent<NetworkObject>();
        view->viewId_ = viewId;
        view->owner_ = owner;
        view->creator_ = owner;
        view->group_ = group;
        view->data_ = std::move(data);
        view->instantiated_ = true;
        Register(*view);
    }
    world_.EndBatch();
    return root;
}

Object* RoomClient::Instantiate(const std::string& path, Vec3 position, float rotation,
                                uint8_t group, ValueArray data) {
    if (!InRoom()) {
        Log::Warn("room service: networked creation of '{}' outside a room", path);
        return nullptr;
    }
    if (!Templates::Find(path)) {
        Log::Error("room service: no template '{}'", path);
        return nullptr;
    }
    int id = AllocateViewId();
    if (id == 0) {
        Log::Error("room service: this client has used all its network ids");
        return nullptr;
    }
    QueueMessage(msg::Instantiate{id, path, position, rotation, group, data});
    return Spawn(path, position, rotation, id, self_, group, std::move(data));
}

bool RoomClient::Destroy(Object* object) {
    NetworkObject* view = object ? object->GetComponent<NetworkObject>() : nullptr;
    if (!view || !view->instantiated_) {
        Log::Warn("room service: destroy of an object that was not created through the room");
        return false;
    }
    if (InRoom()) {
        if (view->owner_ != self_ && !IsMasterClient()) {
            Log::Warn("room service: only the owner or the master client destroys '{}'",
                      object->name);
            return false;
        }
        QueueMessage(msg::Destroy{view->viewId_});
    }
    Object::Destroy(object);
    return true;
}

bool RoomClient::DestroyAll() {
    if (!IsMasterClient()) return false;
    QueueMessage(msg::DestroyAll{});
    DestroyCreatedObjects();
    return true;
}

void RoomClient::DestroyCreatedObjects() {
    for (auto& [id, ref] : views_)
        if (ref && ref->instantiated_) Object::Destroy(&ref->object());
}

void RoomClient::OnInstantiated(const Bytes& p) {
    msg::Instantiated m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    if (!InRoom()) return;
    if (FindView(m.viewId) || m.viewId / kViewIdsPerActor != m.owner ||
        m.viewId % kViewIdsPerActor == 0) {
        ++stats_.malformed;
        return;
    }
    if (!Templates::Find(m.path)) {
        if (stats_.missingTemplate++ == 0) Log::Error("room service: no template '{}'", m.path);
        return;
    }
    Spawn(m.path, m.position, m.rotation, m.viewId, m.owner, m.group, std::move(m.data));
}

void RoomClient::OnDestroyed(const Bytes& p) {
    msg::Destroyed m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    NetworkObject* view = FindView(m.viewId);
    if (!view || !view->instantiated_) {
        ++stats_.unknownView;
        return;
    }
    Object::Destroy(&view->object());
}

void RoomClient::OnDestroyedAll(const Bytes& p) {
    msg::DestroyedAll m;
    if (!Decode(p, m)) {
        ++stats_.malformed;
        return;
    }
    DestroyCreatedObjects();
}

// --- remote calls

void RoomClient::SendRpc(NetworkObject& view, const std::string& method, RpcTarget target,
                         int actor, ValueArray args) {
    if (!InRoom()) {
        Log::Warn("room service: remote call {} outside a room", method);
        return;
    }
    if (view.viewId_ == 0) {
        Log::Warn("room service: remote call {} on '{}', which has no network id", method,
                  view.object().name);
        return;
    }
    if (actor == self_) return RunLocally(view, method, args);
    RpcRoute route = RpcRoute::All;
    uint8_t flags = 0;
    if (actor != 0) {
        route = RpcRoute::One;
    } else {
        switch (target) {
            case RpcTarget::All:
                break;
            case RpcTarget::AllBuffered:
                flags = kRpcBuffered;
                break;
            case RpcTarget::Others:
                route = RpcRoute::Others;
                break;
            case RpcTarget::OthersBuffered:
                route = RpcRoute::Others;
                flags = kRpcBuffered;
                break;
            case RpcTarget::AllViaServer:
                flags = kRpcViaServer;
                break;
            case RpcTarget::AllBufferedViaServer:
                flags = kRpcBuffered | kRpcViaServer;
                break;
        }
    }
    Bytes encoded = EncodeArray(args);
    QueueMessage(msg::Rpc{view.viewId_, method, static_cast<uint8_t>(route), actor, flags,
                          ServerMillis(), RawArray{encoded}});
    if (route == RpcRoute::All && !(flags & kRpcViaServer)) RunLocally(view, method, args);
}

void RoomClient::RunLocally(NetworkObject& view, const std::string& method,
                            const ValueArray& args) {
    MessageInfo info{self_, ServerTime()};
    InvokeResult result = InvokeResult::Done;
    World::Guard("remote call", [&] { result = view.RunRpc(method, args, info); });
    if (result != InvokeResult::Done)
        Log::Warn("remote call {} on '{}': {}", method, view.object().name,
                  result == InvokeResult::UnknownMethod ? "no such method" : "wrong arguments");
    CountInvoke(result);
}

void RoomClient::CountInvoke(InvokeResult result) {
    if (result == InvokeResult::UnknownMethod) ++stats_.unknownMethod;
    if (result == InvokeResult::BadArguments) ++stats_.badArguments;
}

template <typename M>
NetworkObject* RoomClient::DecodeViewMessage(const Bytes& p, M& m, RawArray M::*array,
                                             ValueArray& values) {
    if (!Decode(p, m) || !DecodeArray((m.*array).bytes, values)) {
        ++stats_.malformed;
        return nullptr;
    }
    NetworkObject* view = FindView(m.viewId);
    if (!view) ++stats_.unknownView;
    return view;
}

void RoomClient::OnRpcEvent(const Bytes& p) {
    msg::RpcEvent m;
    ValueArray args;
    NetworkObject* view = DecodeViewMessage(p, m, &msg::RpcEvent::args, args);
    if (!view) return;
    MessageInfo info{m.sender, static_cast<double>(m.sentMillis) / 1000.0};
    InvokeResult result = InvokeResult::Done;
    World::Guard("remote call", [&] { result = view->RunRpc(m.method, args, info); });
    CountInvoke(result);
}

// --- state stream

void RoomClient::SendStateStreams() {
    if (players_.size() < 2) return;  // nobody to read it
    for (auto& [id, ref] : views_) {
        NetworkObject* view = ref.Get();
        if (!view || !view->IsMine() || !view->HasObserved() || !view->IsActiveAndEnabled())
            continue;
        ValueArray segments;
        World::Guard("state write", [&] { segments = view->WriteState(); });
        Bytes encoded = EncodeArray(segments);
        Queue(Encode(msg::State{id, ++view->sentSequence_, ServerMillis(), RawArray{encoded}}),
              false);
    }
}

void RoomClient::OnStateEvent(const Bytes& p) {
    msg::StateEvent m;
    ValueArray segments;
    NetworkObject* view = DecodeViewMessage(p, m, &msg::StateEvent::segments, segments);
    if (!view) return;
    if (view->OwnerActorNr() != m.sender) {
        ++stats_.badState;
        return;
    }
    // Lossy and unordered: only what is newer than the last read counts.
    if (view->hasRead_ && !SequenceNewer(m.sequence, view->readSequence_)) {
        ++stats_.staleState;
        return;
    }
    view->hasRead_ = true;
    view->readSequence_ = m.sequence;
    MessageInfo info{m.sender, static_cast<double>(m.sentMillis) / 1000.0};
    bool ok = true;
    World::Guard("state read", [&] { ok = view->ReadState(segments, info); });
    if (!ok) ++stats_.badState;
}

// --- scenes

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
    if (!InRoom() || !syncScene_) return;
    world_.LoadScene(m.name);
    holdForSceneLoad_ = true;
}

// --- notices for components

void RoomCallbacksComponent::OnEnable() {
    RoomClient::Of(object().world()).AddCallbackTarget(this);
}

void RoomCallbacksComponent::OnDisable() {
    if (auto* client = object().world().TryGet<RoomClient>()) client->RemoveCallbackTarget(this);
}

}  // namespace engine::net
