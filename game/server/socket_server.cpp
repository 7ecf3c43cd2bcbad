/*
 * Carries requests, relayed calls, presence and files over one SocketLink and brings the results
 * back on the calling thread. Senders check the connection, build a message and write it at once;
 * a request that wants an answer is also placed in the waiting list. Step then does the receiving
 * side: it reports connect results, ends everything when the link has stopped, expires overdue
 * requests and handles one queued message. An answer is matched to its waiting request, while
 * pushed calls go to the handler registered for their class. All this state is thread-local, so
 * the calls, Step and Shutdown must happen on the same thread.
 */
#include "game/server/socket_server.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/core/log.hpp"
#include "engine/core/settings.hpp"
#include "game/server/localised_text.hpp"
#include "game/server/socket_link.hpp"

namespace game {
namespace {
using engine::Log;
using nlohmann::ordered_json;

constexpr const char* kSendDataNotConnected =
    "Không thể thực hiện RPC khi chưa hoàn thành kết nối với server.";
constexpr const char* kSendFileNotConnected =
    "Không thể thực hiện SendFile khi chưa hoàn thành kết nối với server.";
constexpr const char* kGetFileNotConnected =
    "Không thể thực hiện GetFile khi chưa hoàn thành kết nối với server.";
constexpr const char* kGetUserFilesNotConnected =
    "Không thể thực hiện GetUserFiles khi chưa hoàn thành kết nối với server.";

using Clock = std::chrono::steady_clock;

// Used when the setting is absent and also when its value is not positive.
constexpr double kDefaultRequestTimeoutSeconds = 10;
// Timed-out requests keep their place for a late reply from a server that does not
// echo "Seq"; a server that never answers must not make the list grow for ever.
constexpr size_t kMaxTimedOutKept = 64;

// A request that asked for a reply and has not ended yet (or timed out and waits
// for its late reply, which is dropped).
struct WaitingRequest {
    uint64_t sequence = 0;
    std::string name;  // the method, for the log
    SocketServer::ReceiveCallback onReply;
    SocketServer::FailureCallback onFailure;
    Clock::time_point deadline;
    // Once set, both callbacks have been taken out and the entry only keeps its place in the
    // order.
    bool timedOut = false;
};

// The handler is not owned. `life` expires with it and must be tested before the pointer is used.
struct HandlerEntry {
    RpcHandler* handler;
    std::weak_ptr<const bool> life;
};

// The class-wide state of one client (its thread). Background threads never see
// it: they hold the link and the LinkShared it points to.
struct State {
    bool attached = false;  // the world's service runs the step and the shutdown
    std::shared_ptr<LinkShared> shared = std::make_shared<LinkShared>();
    std::unique_ptr<SocketLink> ClientSocket;
    // Empty until ConnectToServer has read a valid table; without it nothing can be sent or
    // decoded.
    std::optional<wire::Base64Codec> codec;

    SocketServer::ConnectCallback ConnectedCallback;
    std::deque<WaitingRequest> waiting;  // in the order sent
    uint64_t nextSequence = 1;
    SocketServer::UploadCallback UploadCallback;
    // Emptied by the first own file that arrives, whereas the upload and user-files callbacks stay
    // until they are replaced.
    SocketServer::GetFileCallback GetFileCallback;
    SocketServer::GetUserFilesCallback GetUserFilesCallback;
    SocketServer::DisconnectedCallback SocketServerDisconnected;

    std::vector<HandlerEntry> _classes;
    std::string CurrentScene;
    bool isDisconneced = false;
    UserStatus Status = UserStatus::Online;
    uint64_t handled = 0;
    uint64_t dropped = 0;
};

thread_local State tState;

// Gives access to the thread's state and, on the first call with a current world, asks that world
// for the service that drives Step. Without a world the state still works, and the next call tries
// again. `attached` is set before Get, so that a call back into S() from there would not repeat
// the request.
State& S() {
    if (!tState.attached)
        if (auto* world = engine::World::CurrentOrNull()) {
            tState.attached = true;
            world->Get<SocketServerService>();
        }
    return tState;
}

// The codec is part of the test because SendText dereferences it without checking.
// StopClientSocket also counts, so sending stops as soon as the end is recorded, even before Step
// has reported it.
bool Connected(const State& s) {
    return s.ClientSocket && s.codec && s.ClientSocket->Connected() && !s.shared->StopClientSocket;
}

// A failure is only logged. A request that was waiting for an answer stays in the list and ends by
// its timeout or when the connection is reported as ended.
void Send(State& s, std::span<const uint8_t> bytes) {
    if (!s.ClientSocket->SendAll(bytes))
        Log::Warn("game server: a send failed ({})", std::strerror(errno));
}

// Callers must have passed Connected(), which guarantees both the codec and the socket.
void SendText(State& s, std::string_view json) {
    std::string frame = wire::EncodeClientMessage(*s.codec, json);
    Send(s, {reinterpret_cast<const uint8_t*>(frame.data()), frame.size()});
}

// Read anew for each request, so a changed setting affects later requests and leaves existing
// deadlines alone. The negated comparison sends zero, negative values and NaN to the default of 10
// seconds.
Clock::duration RequestTimeout() {
    double seconds =
        engine::Settings::GetFloat("RequestTimeoutSeconds", kDefaultRequestTimeoutSeconds);
    // A broken setting must not make every request fail at once.
    if (!(seconds > 0)) seconds = kDefaultRequestTimeoutSeconds;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The caller's own first key serves as the name when there is no "method" string. ordered_json
// keeps insertion order, so a message {"A": 1} is still called "A" after SendWithReply has added
// its two members behind it.
std::string RequestName(const ordered_json& message) {
    if (auto method = message.find("method"); method != message.end() && method->is_string())
        return method->get<std::string>();
    return message.empty() ? std::string("a request") : message.begin().key();
}

void SendWithReply(State& s, ordered_json message, SocketServer::ReceiveCallback onReply,
                   SocketServer::FailureCallback onFailure) {
    // Thrown before anything is queued, so a refused call leaves no waiting entry and neither
    // callback will run.
    if (!Connected(s)) throw std::logic_error(kSendDataNotConnected);
    uint64_t sequence = s.nextSequence++;
    message["Callback"] = 1;
    message[wire::kSequenceMember] = sequence;
    // Appended at the back, since TakeAnswered relies on the list being in sending order when an
    // answer carries no sequence number.
    s.waiting.push_back({sequence, RequestName(message), std::move(onReply), std::move(onFailure),
                         Clock::now() + RequestTimeout()});
    SendText(s, message.dump());
}

// Ends a waiting request with `failure`. The request may be gone once the
// callback runs (it can send new requests), so its callback is taken out first.
void Fail(WaitingRequest& request, const RequestFailure& failure) {
    auto onFailure = std::exchange(request.onFailure, nullptr);
    // A timed-out entry can stay in the list for long, so the reply callback and whatever it
    // captured are released now.
    request.onReply = nullptr;
    if (onFailure) return onFailure(failure);
    Log::Warn("game server: {} {}", request.name, failure.Describe());
}

void ExpireOverdue(State& s) {
    Clock::time_point now = Clock::now();
    // By index: a failure callback may queue new requests behind these.
    for (size_t i = 0; i < s.waiting.size(); ++i) {
        WaitingRequest& request = s.waiting[i];
        if (request.timedOut || request.deadline > now) continue;
        // Marked before the callback runs: if the callback reconnects, FailAllWaiting then sees
        // this request as already ended and does not fail it a second time.
        request.timedOut = true;
        Fail(request, {RequestFailure::Reason::TimedOut, {}});
    }
    size_t timedOut = std::count_if(s.waiting.begin(), s.waiting.end(),
                                    [](const WaitingRequest& r) { return r.timedOut; });
    // Removes the oldest timed-out entries beyond the limit and steps over requests that still
    // wait. With 66 timed out, the first two are erased and 64 remain.
    for (auto it = s.waiting.begin(); timedOut > kMaxTimedOutKept && it != s.waiting.end();)
        if (it->timedOut) {
            it = s.waiting.erase(it);
            --timedOut;
        } else {
            ++it;
        }
}

// One at a time, so that a callback that throws leaves the rest for the next step.
void FailAllWaiting(State& s) {
    // Both callers have made Connected() false by now, so a callback that tries to send gets an
    // exception instead of adding to the list being emptied. Entries that timed out were told
    // earlier and are removed silently.
    while (!s.waiting.empty()) {
        WaitingRequest request = std::move(s.waiting.front());
        s.waiting.pop_front();
        if (!request.timedOut) Fail(request, {RequestFailure::Reason::ConnectionLost, {}});
    }
}

// The request an answer belongs to: the one whose sequence number it echoes, or
// the oldest when it echoes none. Timed-out requests sent before the answered
// one can no longer be answered in order and are forgotten.
std::optional<WaitingRequest> TakeAnswered(State& s, std::optional<uint64_t> sequence) {
    // Without a sequence number the front entry is taken even if it has timed out: the late answer
    // uses up that place, and the next answer goes to the next request. An echoed number that
    // matches nothing gives nullopt.
    auto it = s.waiting.begin();
    if (sequence)
        it = std::find_if(s.waiting.begin(), s.waiting.end(),
                          [&](const WaitingRequest& r) { return r.sequence == *sequence; });
    if (it == s.waiting.end()) return std::nullopt;
    WaitingRequest answered = std::move(*it);
    auto stale =
        std::remove_if(s.waiting.begin(), it, [](const WaitingRequest& r) { return r.timedOut; });
    // Erases the slots freed by remove_if together with the answered entry. With 5 (timed out), 6
    // (waiting) and 7 in the list and an answer to 7, the 6 moves to the front, and the two slots
    // after it are erased.
    s.waiting.erase(stale, std::next(it));
    return answered;
}

void Drop(State& s, std::string_view why) {
    ++s.dropped;
    Log::Warn("game server: dropped a message ({})", why);
}

const char* EndCauseText(LinkEndCause cause) {
    switch (cause) {
        case LinkEndCause::PeerClosed:
            return "the server closed the connection";
        case LinkEndCause::LivenessFailed:
            return "the connection is gone";
        case LinkEndCause::TooManyBytes:
            return "more than 8 MiB arrived without a terminator";
        default:
            return "unknown";
    }
}

void HandleAnswer(State& s, const wire::IncomingMessage& message) {
    using Kind = wire::IncomingMessage::Kind;
    // The request leaves the list before any callback runs, so a callback may send further
    // requests or reconnect without disturbing it.
    std::optional<WaitingRequest> request = TakeAnswered(s, message.sequence);
    if (!request) return Drop(s, "an answer to no waiting request");
    if (request->timedOut)
        return Drop(s, "a late answer to " + request->name + ", which timed out");
    if (message.kind == Kind::Reply) {
        if (request->onReply) request->onReply(message.replyData);
        return;
    }
    if (message.kind == Kind::Refusal)
        return Fail(*request, {RequestFailure::Reason::Refused, message.refusal});
    // An unreadable answer counts as a dropped message and also ends its request, so the caller
    // does not have to wait for the timeout.
    Drop(s, message.problem);
    Fail(*request, {RequestFailure::Reason::BadReply, {}});
}

void DispatchPushedCall(State& s, const wire::PushedCall& call) {
    for (const HandlerEntry& entry : s._classes) {
        // Expiry is tested first because the handler pointer may no longer be valid.
        if (entry.life.expired() || entry.handler->RpcClassName() != call.className) continue;
        if (!entry.handler->InvokeRpc(call.operation, call.arguments))
            Log::Debug("game server: {} has no operation {}", call.className, call.operation);
        // Leaves the loop right after the call, because the handler may have registered others and
        // so changed the vector being walked.
        return;
    }
    Log::Debug("game server: no handler for the pushed call {}.{}", call.className, call.operation);
}

void HandleMessage(State& s, const wire::Bytes& bytes) {
    using Kind = wire::IncomingMessage::Kind;
    wire::IncomingMessage message = wire::ReadIncoming(*s.codec, bytes);
    switch (message.kind) {
        case Kind::PushedCall:
            return DispatchPushedCall(s, message.call);
        case Kind::Reply:
        case Kind::Refusal:
        case Kind::BadReply:
            return HandleAnswer(s, message);
        case Kind::UploadResult:
            // Calls a copy, so that a callback which starts another upload can replace the stored
            // one while it is running.
            if (auto callback = s.UploadCallback) return callback(message.uploaded);
            ++s.dropped;
            return;
        case Kind::File:
            // An empty owner id marks the player's own file, the answer to GetFile; a file with an
            // owner goes to the GetUserFiles callback.
            if (message.file.ownerId.empty()) {
                // Taken out before the call, so the callback can ask for another file and its new
                // callback is not overwritten.
                if (auto callback = std::exchange(s.GetFileCallback, nullptr))
                    return callback(message.file.bytes);
            } else if (auto callback = s.GetUserFilesCallback) {
                return callback(message.file.ownerId, message.file.filePath, message.file.bytes);
            }
            ++s.dropped;
            return;
        case Kind::NoFile:
            ++s.dropped;
            return;
        case Kind::Unusable:
            return Drop(s, message.problem);
    }
}

void ReportEnd(State& s) {
    // Set before the callback, so that the end is reported once even if the callback throws.
    s.isDisconneced = true;
    auto type = static_cast<TypeDisconnect>(s.shared->typeDisconnect.load());
    auto cause = static_cast<LinkEndCause>(s.shared->endCause.load());
    Log::Info("game server connection ended ({}): {}", TypeDisconnectName(type),
              EndCauseText(cause));
    if (auto callback = s.SocketServerDisconnected) callback(type);
}
}  // namespace

// --- failures

std::string RequestFailure::Describe() const {
    switch (reason) {
        case Reason::Refused:
            return "refused (" + code + ")";
        case Reason::TimedOut:
            return "timed out";
        case Reason::ConnectionLost:
            return "lost with the connection";
        case Reason::BadReply:
            return "got an unreadable answer";
    }
    return "failed";
}

std::string RequestFailure::PlayerText() const {
    switch (reason) {
        case Reason::TimedOut:
            return LocalisedText::Get("MsgBox", "RequestTimedOut");
        case Reason::ConnectionLost:
            return LocalisedText::Get("MsgBox", "LostConnection");
        // An unreadable answer shows the player the same text as a refusal; the log line from
        // Describe tells them apart.
        default:
            return LocalisedText::Get("MsgBox", "RequestRefused");
    }
}

// --- connecting

void SocketServer::ConnectToServer(const std::string& ipAddress, int port,
                                   ConnectCallback callback) {
    State& s = S();
    // Stored before the checks below, so that a bad setting, address or port also reaches this
    // caller as `false`.
    s.ConnectedCallback = std::move(callback);
    if (s.ClientSocket) {
        // Close waits for the old threads, so the old link can no longer write to the LinkShared
        // that the new link is about to use.
        s.ClientSocket->Close();
        s.ClientSocket.reset();
    }
    // Requests of the closed connection will never be answered.
    FailAllWaiting(s);
    // Only raises the flag, so the caller hears of the failure from the next Step and never from
    // inside its own call to ConnectToServer.
    auto fail = [&](std::string why) {
        Log::Error("game server: cannot connect: {}", why);
        s.shared->ReturnConnectFailed = true;
    };
    // Read on each connect, so a corrected setting takes effect at the next attempt.
    s.codec = wire::Base64Codec::FromTable(engine::Settings::GetString("Base64Substitution"));
    if (!s.codec)
        return fail(
            "the setting Base64Substitution is not a permutation of the 65 Base64 characters");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, ipAddress.c_str(), &address.sin_addr) != 1)
        return fail("\"" + ipAddress + "\" is not an IPv4 address");
    // Checked before the narrowing cast, which would otherwise wrap: 65536 would become port 0 and
    // 70000 port 4464.
    if (port <= 0 || port > 65535) return fail("port " + std::to_string(port) + " is out of range");
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The same LinkShared serves successive links, so the traffic counters add up over reconnects
    // until Shutdown.
    s.ClientSocket = SocketLink::Start(address, s.shared);
}

// Probes the socket itself, so it can notice a lost peer before the checker's next 3000 ms test
// does. It reports nothing and does not end the link.
bool SocketServer::IsConnected() {
    State& s = S();
    return s.ClientSocket && s.ClientSocket->Connected() && s.ClientSocket->IsAlive();
}

// --- sending

void SocketServer::QueryDatabase(const wire::RequestFields& dataPost, std::string_view method,
                                 ReceiveCallback receiveCallback, FailureCallback failureCallback) {
    ordered_json request = wire::BuildRequest(dataPost, method);
    // One callback of either kind is enough to make the request wait for an answer; with neither,
    // it is sent without a sequence number and nothing is queued.
    if (receiveCallback || failureCallback)
        return SendWithReply(S(), std::move(request), std::move(receiveCallback),
                             std::move(failureCallback));
    SendData(request.dump());
}

void SocketServer::SendDataCallback(std::string_view s, ReceiveCallback callback,
                                    FailureCallback failureCallback) {
    // Parsing without exceptions yields a discarded value for malformed text, which is not an
    // object either, so one test covers both bad syntax and a valid array or number.
    ordered_json message = ordered_json::parse(s, nullptr, false);
    if (!message.is_object())
        throw std::invalid_argument("SendDataCallback needs the text of a JSON object");
    SendWithReply(S(), std::move(message), std::move(callback), std::move(failureCallback));
}

void SocketServer::SendData(std::string_view s) {
    State& state = S();
    if (!Connected(state)) throw std::logic_error(kSendDataNotConnected);
    SendText(state, s);
}

void SocketServer::RPC(std::string_view targetPlayer, std::string_view method,
                       const std::vector<nlohmann::json>& parameters) {
    SendData(wire::BuildRelayedCall(targetPlayer, method, parameters).dump());
}

void SocketServer::ChangeUserStatus(UserStatus newStatus) {
    // Recorded first, so the new status is kept even when SendData throws because there is no
    // connection.
    S().Status = newStatus;
    SendData(wire::BuildPresence(UserStatusName(newStatus)).dump());
}

void SocketServer::SendFile(std::span<const uint8_t> bytes, std::string_view filePath,
                            UploadCallback uploadCallback) {
    State& s = S();
    if (!Connected(s)) throw std::logic_error(kSendFileNotConnected);
    wire::Bytes upload = wire::BuildFileUpload(filePath, bytes);
    // A single callback is kept for uploads, so starting another upload before the first result
    // sends both results to the newer callback.
    s.UploadCallback = std::move(uploadCallback);
    // The upload is written as built, without the text encoding that SendText applies.
    Send(s, upload);
}

void SocketServer::GetFile(std::string_view filePath, GetFileCallback getFileCallback) {
    State& s = S();
    if (!Connected(s)) throw std::logic_error(kGetFileNotConnected);
    // Replaces the callback of an earlier GetFile that has not been served yet, so one own file
    // should be requested at a time.
    s.GetFileCallback = std::move(getFileCallback);
    SendText(s, wire::BuildOwnFileRequest(filePath).dump());
}

void SocketServer::GetUserFiles(std::string_view filePath, const std::vector<std::string>& userIds,
                                GetUserFilesCallback callback) {
    State& s = S();
    if (!Connected(s)) throw std::logic_error(kGetUserFilesNotConnected);
    s.GetUserFilesCallback = std::move(callback);
    SendText(s, wire::BuildUserFilesRequest(filePath, userIds).dump());
}

// --- handlers and presence

void SocketServer::AddClassRPC(RpcHandler& handler) {
    State& s = S();
    std::string scene = engine::World::Current().ActiveSceneName();
    if (scene != s.CurrentScene) {
        s._classes.clear();
        s.CurrentScene = scene;
    }
    // Keeps at most one handler per class name: registering a class again replaces the earlier
    // handler. Expired entries are removed by the first test, before their pointer would be used.
    std::erase_if(s._classes, [&](const HandlerEntry& e) {
        return e.life.expired() || e.handler->RpcClassName() == handler.RpcClassName();
    });
    s._classes.push_back({&handler, handler.RpcLife()});
}

std::string SocketServer::GetTextCurrentStatus() {
    return GetTextCurrentStatus(UserStatusName(S().Status));
}

std::string SocketServer::GetTextCurrentStatus(std::string_view status) {
    std::string key(status);
    // Replaces the six letters of the first "Custom" and keeps the rest, so "CustomRoom" would be
    // looked up as "InGameRoom".
    if (auto at = key.find("Custom"); at != std::string::npos) key.replace(at, 6, "InGame");
    return LocalisedText::Get("UI", key);
}

// Returns a reference into this thread's state, so assigning to it replaces the previous callback.
// Shutdown empties it.
SocketServer::DisconnectedCallback& SocketServer::SocketServerDisconnected() {
    return S().SocketServerDisconnected;
}

UserStatus SocketServer::Status() {
    return S().Status;
}

void SocketServer::SetStatus(UserStatus status) {
    S().Status = status;
}

// The background counters are read one after another while the receive loop may be running, so
// they need not belong to the same instant.
SocketServer::Counters SocketServer::Stats() {
    State& s = S();
    Counters c;
    c.reads = s.shared->reads;
    c.bytesReceived = s.shared->bytesReceived;
    c.messagesQueued = s.shared->messagesQueued;
    c.messagesHandled = s.handled;
    c.messagesDropped = s.dropped;
    c.requestsWaiting = std::count_if(s.waiting.begin(), s.waiting.end(),
                                      [](const WaitingRequest& r) { return !r.timedOut; });
    return c;
}

// --- the main-thread step

void SocketServer::Step() {
    State& s = S();
    LinkShared& shared = *s.shared;
    // The exchange consumes the flag, so each result is reported once. The callback is copied
    // before the call because it may reconnect and thereby replace the stored one.
    if (shared.ReturnConnectFailed.exchange(false)) {
        if (int error = shared.connectError.exchange(0))
            Log::Warn("game server: connect failed ({})", std::strerror(error));
        if (auto callback = s.ConnectedCallback) callback(false);
    }
    if (shared.ReturnConnectSuccessful.exchange(false))
        if (auto callback = s.ConnectedCallback) callback(true);
    // Messages still in the queue are not handled once the end is recorded, because this branch
    // returns before TakeOldest.
    if (shared.StopClientSocket) {
        // The callers first, so that the screen's LostConnection box comes last.
        FailAllWaiting(s);
        if (!s.isDisconneced) ReportEnd(s);
        return;
    }
    // Runs before the message is taken, so an answer still queued when its deadline passes counts
    // as late.
    ExpireOverdue(s);
    std::optional<wire::Bytes> message = shared.TakeOldest();
    if (!message || !s.codec) return;
    // Counted before the message is read, so one that is then dropped appears in both counters.
    ++s.handled;
    // Only JSON errors are absorbed here. Another exception from a callback leaves Step, but the
    // message is already off the queue and will not be handled again.
    try {
        HandleMessage(s, *message);
    } catch (const nlohmann::json::exception& e) {
        // A callback that could not read the server's data: bad input, not our bug.
        Drop(s, e.what());
    }
}

// Uses tState directly, because S() could ask a world that is being torn down for the service
// again. Assigning a fresh State discards waiting requests without running their callbacks and
// brings a new LinkShared with cleared flags and counters.
void SocketServer::Shutdown() {
    if (tState.ClientSocket) tState.ClientSocket->Close();
    tState = State{};
}

SocketServerService::~SocketServerService() {
    SocketServer::Shutdown();
}

void SocketServerService::OnPhase(engine::Phase phase) {
    // The other phases are ignored, so Step runs once for each ServerStep phase.
    if (phase == engine::Phase::ServerStep) SocketServer::Step();
}

}  // namespace game
