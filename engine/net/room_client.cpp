/*
 * Keeps one world linked to a room server: it opens and closes the transport, follows the
 * connection state, estimates the server's clock and passes notices to registered receivers.
 * Arriving payloads wait in inbox_ until the NetReceive phase, where Receive hands them one by one
 * to Handle for dispatch by kind. Outgoing messages collect in outgoing_ and reach the transport
 * in Flush. Connect sends the hello, and OnWelcome then completes the connection. Disconnect and a
 * closed link both end in LostConnection, which drops the transport and both queues before it
 * tells the receivers.
 */
#include "engine/net/room_client.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/net/tcp_transport.hpp"

namespace engine::net {
namespace {
constexpr double kPingInterval = 1.0;
// At one ping per second the window spans about eight seconds, so an old quick sample expires and
// the offset can follow clock drift.
constexpr size_t kClockSamples = 8;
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

// Leaving sends what was queued first: a client that quits right after its last
// call (a match's end) must not drop it, or the others wait for it forever.
RoomClient::~RoomClient() {
    Flush();
    // LostConnection is not called here, so destroying a connected client raises no
    // OnDisconnected.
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
        // A missing key or a value of the wrong type keeps the default: a port written as the
        // string "8000" still gives 7600.
        if (auto it = settings.find("RoomServerPort");
            it != settings.end() && it->is_number_integer())
            port = it->get<int>();
    }
    // Checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (port <= 0 || port > 65535) {
        Log::Error("room server port {} is not a port", port);
        return false;
    }
    return Connect(ConnectTcp(address, static_cast<uint16_t>(port)), appVersion);
}

// True means only that the hello was handed to the transport; the connection is usable once
// OnWelcome has run. The transport is taken by value, so one passed to a refused call is destroyed
// on return.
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
    // An offset ties one transport's Now() to one server's clock, so samples from an earlier
    // connection must not compete with new ones.
    clockSamples_.clear();
    double now = transport_->Now();
    nextFlush_ = nextSerialize_ = now;
    // The first ping can wait a full interval because the hello and its answer already yield a
    // round trip and a clock sample.
    nextPing_ = now + kPingInterval;
    helloSentAt_ = now;
    QueueMessage(msg::Hello{appVersion, nickname_});
    Flush();
    return true;
}

void RoomClient::Disconnect() {
    if (!transport_) return;
    // Must precede LostConnection, which clears outgoing_ and would lose whatever is still queued.
    Flush();
    transport_->Close();
    LostConnection(DisconnectCause::ClientDisconnect);
}

void RoomClient::LostConnection(DisconnectCause cause) {
    // Leaving counts too: if the link drops before the leave is answered, the room state still has
    // to be cleared, and the reason becomes ConnectionLost.
    if (state_ == ClientState::Joined || state_ == ClientState::Leaving) {
        LeaveRoomState();
        leaveReason_ = LeaveReason::ConnectionLost;
    }
    transport_.reset();
    state_ = ClientState::Disconnected;
    inbox_.clear();
    outgoing_.clear();
    // Comes last, when the state is already Disconnected and the transport is gone, so a receiver
    // may call Connect again from OnDisconnected.
    Notify([cause](RoomCallbacks& t) { t.OnDisconnected(cause); });
}

void RoomClient::SetNickName(const std::string& nickname) {
    nickname_ = nickname;
    outsidePlayer_.nickname_ = nickname;  // the local player's name outside a room too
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
        // The ping carries its own send time in microseconds (2.5 s becomes 2500000), so OnPong
        // can work out the round trip without a list of pending pings. The clamp avoids converting
        // a negative double to unsigned, which is undefined.
        QueueMessage(msg::Ping{static_cast<uint64_t>(std::max(0.0, now) * 1e6)});
        nextPing_ = now + kPingInterval;
    }
    if (InRoom() && now + 1e-6 >= nextSerialize_) {
        SendStateStreams();
        // Adding to the due time keeps the pace: at rate 10, a stream due at 5.0 but sent at 5.02
        // is next due at 5.1, not 5.12. After a stall until 7.0 the max moves the due time to 7.0,
        // so missed sends do not come out as a burst.
        nextSerialize_ = std::max(nextSerialize_ + 1.0 / serializationRate_, now);
    }
    // Runs after the state streams are queued, so when both are due the fresh state leaves in this
    // same step.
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

// Nothing is sent here; the payload and its reliable flag wait for Flush. The caller gets no
// result when an oversized payload is dropped.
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
    // Swapping first means a notice queued by one of these receivers waits for the next Receive
    // and does not grow the vector being walked.
    notices.swap(laterNotices_);
    for (auto& n : notices)
        Notify(n);

    // The conditions are tested again for each message because handling one can disconnect the
    // client or start a scene load; in the latter case the rest stay in inbox_ for a later frame.
    while (transport_ && !inbox_.empty() && !holdForSceneLoad_) {
        // Taken out before handling, since a disconnect during Handle clears inbox_.
        Bytes payload = std::move(inbox_.front());
        inbox_.pop_front();
        Handle(payload);
    }
    // The closed link is acted on only once inbox_ is empty, so the server's last messages still
    // count. A Refused among them supplies a more exact cause than the transport can.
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
            // Only the cause is stored; the disconnect follows when the link is seen closed.
            // Refusals other than the user limit are reported as ServerClosed.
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
    // Reached only when Refused fails to decode; the On... handlers return directly and do their
    // own counting.
    ++stats_.malformed;
}

void RoomClient::Notify(const std::function<void(RoomCallbacks&)>& fn) {
    // Receivers may add or remove targets while being called, so the walk uses a copy. One added
    // during the round first hears the next notice.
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

// Null and repeated targets are ignored, so a receiver hears each notice once. The pointer is not
// owned and must be removed before its object dies.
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
    // Negative times become 0 because the result is unsigned; otherwise it rounds, so 12.3456 s
    // gives 12346.
    return t <= 0 ? 0 : static_cast<uint64_t>(std::llround(t * 1000.0));
}

// Offsets of the server clock measured by recent pings; the one of the quickest round
// trip is the least distorted by queueing.
void RoomClient::AddClockSample(double roundTrip, uint64_t serverMillis, double receivedAt) {
    // The server's stamp is assumed to be half a round trip old on arrival. A stamp of 50000 ms
    // received at 12.0 after a 0.08 s trip gives 50 + 0.04 - 12 = 38.04, which ServerTime adds to
    // Now().
    clockSamples_.push_back({roundTrip, serverMillis / 1000.0 + roundTrip / 2 - receivedAt});
    if (clockSamples_.size() > kClockSamples) clockSamples_.pop_front();
    auto best = std::min_element(clockSamples_.begin(), clockSamples_.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
    clockOffset_ = best->second;
}

void RoomClient::OnWelcome(const Bytes& p) {
    msg::Welcome m;
    // A welcome counts only as the answer to a hello; one that arrives in another state is counted
    // as malformed and changes nothing.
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
    // clientMicros is the send time put into the ping: 2500000 received back at 2.56 gives 60 ms.
    // An implausible result is dropped before it can reach the clock samples.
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
    // The lower bound keeps the interval 1.0 / rate finite. A new rate applies after the flush
    // already scheduled.
    sendRate_ = std::clamp(perSecond, 1, 1000);
}
void RoomClient::SetSerializationRate(int perSecond) {
    serializationRate_ = std::clamp(perSecond, 1, 1000);
}

// --- notices for components

void RoomCallbacksComponent::OnEnable() {
    RoomClient::Of(object().world()).AddCallbackTarget(this);
}

void RoomCallbacksComponent::OnDisable() {
    // TryGet is used because disabling needs no client: without one there is no list to leave.
    if (auto* client = object().world().TryGet<RoomClient>()) client->RemoveCallbackTarget(this);
}

}  // namespace engine::net
