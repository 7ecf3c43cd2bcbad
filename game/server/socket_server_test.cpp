/*
 * Exercises SocketServer over a real TCP connection on the loopback address, with a second thread
 * playing the game server. A test queues requests or sends raw bytes through LoopbackPeer, then
 * runs world frames by hand; reply, file, upload, disconnect and pushed-call callbacks run inside
 * those frames, on the test's own thread. Progress is followed through the running totals in
 * SocketServer::Stats, which tell a message that has not arrived from one that was ignored. Except
 * in the connect, not-connected, status-text and shutdown tests, Connect comes first. Waits have
 * time limits, so a lost message fails a test instead of hanging it.
 */
#include "game/server/socket_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "game/server/localised_text.hpp"
#include "tests/support/loopback_listener.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {
using namespace std::chrono_literals;
using nlohmann::json;

// Reads the table from the same settings file that configures the world, so the peer and the
// client encode alike. The file must be readable, because the result is dereferenced unchecked.
std::string Table() {
    return engine::Resources::ReadJson("settings/defaults.json")->at("Base64Substitution");
}
// Built on first use and shared afterwards; initialisation of a local static is thread-safe.
const wire::Base64Codec& Codec() {
    static const wire::Base64Codec codec = *wire::Base64Codec::FromTable(Table());
    return codec;
}
std::string ServerMessage(const json& message) {
    return wire::EncodeServerMessage(Codec(), message.dump());
}
std::string AsString(const wire::Bytes& b) {
    return {b.begin(), b.end()};
}

// A one-connection game server on a loopback port: it records what the client
// sends and sends whatever bytes a test gives it, one write per Send.
class LoopbackPeer {
public:
    // The thread starts last, when listenFd_ is set and the members declared after thread_ are
    // already constructed, since Serve uses them at once.
    LoopbackPeer() {
        auto [fd, port] = duel::test::ListenOnLoopback();
        listenFd_ = fd;
        port_ = port;
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters. Shutting down the listening socket wakes a thread still blocked in
    // accept, and shutting down the client socket ends its read loop. The lock is released before
    // the join because Serve needs it to finish. The descriptors are closed only after the join,
    // so their numbers cannot be reused while Serve still uses them.
    ~LoopbackPeer() {
        ::shutdown(listenFd_, SHUT_RDWR);
        {
            std::lock_guard lock(mutex_);
            if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
        }
        thread_.join();
        if (clientFd_ >= 0) ::close(clientFd_);
        ::close(listenFd_);
    }

    int Port() const { return port_; }
    // Uses a single send call, which lets a test put several messages into one read. A missing
    // client gives descriptor -1, so send fails and the assertion reports it. A failed assertion
    // leaves only this method, not the calling test.
    void Send(std::string_view bytes) {
        int fd = WaitClient();
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // For floods: stops quietly when the client ends the connection.
    void SendUntilRefused(std::string_view bytes) {
        int fd = WaitClient();
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would end the whole test program. A short write is normal here, so the loop
            // drops the n bytes sent and goes on.
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(size_t(n));
        }
    }
    // An orderly close: the client reads the end of the stream.
    void Close() { ::shutdown(WaitClient(), SHUT_RDWR); }
    // An abortive close: the client's socket is reset.
    void Reset() {
        WaitClient();
        resetRequested_ = true;
    }
    // Returns a copy taken under the lock, because Serve may append at any moment.
    std::string Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // The decoded text messages received so far.
    std::vector<std::string> Messages() { return TextMessages(Received()); }
    // Static and given its text, so a WaitFor predicate can use it. Messages would lock mutex_ a
    // second time there and deadlock. Bytes after the last terminator are an unfinished message
    // and are left out; a message that does not decode keeps its place as "<undecodable>", so
    // counts stay right.
    static std::vector<std::string> TextMessages(const std::string& all) {
        std::vector<std::string> out;
        size_t start = 0, at;
        while ((at = all.find(wire::kClientTerminator, start)) != std::string::npos) {
            out.push_back(Codec().Decode(all.substr(start, at - start)).value_or("<undecodable>"));
            start = at + wire::kClientTerminator.size();
        }
        return out;
    }
    // The predicate runs with mutex_ held and must use only the text it is given, not Received or
    // Messages. It is tested before the first wait, so data that has already arrived is not
    // missed; on timeout the result is its last value.
    bool WaitFor(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(received_); });
    }
    // True once Serve has ended its loop, whether the client closed the connection or Reset was
    // asked for.
    bool WaitEof(std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return eof_; });
    }

private:
    // Gives -1 if no client is accepted within five seconds, and also after a finished reset, when
    // the descriptor is gone.
    int WaitClient() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return clientFd_ >= 0; });
        return clientFd_;
    }
    // Body of the peer's thread. It accepts one connection, appends whatever arrives to received_,
    // and returns at the end of the stream, on a read error or on a requested reset. A second
    // connection is never accepted.
    void Serve() {
        int fd = ::accept(listenFd_, nullptr, nullptr);
        // The way out when the peer is destroyed before a client has connected.
        if (fd < 0) return;
        {
            std::lock_guard lock(mutex_);
            clientFd_ = fd;
        }
        changed_.notify_all();
        char buffer[65536];
        while (true) {
            // The reader owns the socket: only it may close it, which a reset needs.
            pollfd p{fd, POLLIN, 0};
            // Polling happens without the lock, so other threads can reach the state while the
            // line is idle. A result of 0 means 10 ms passed without an event, and the loop then
            // looks at the reset flag again.
            if (::poll(&p, 1, 10) == 0 && !resetRequested_) continue;
            std::lock_guard lock(mutex_);
            // The read is made only after poll reported an event, so it does not wait with the
            // mutex held. A requested reset is treated as a length of 0 to share the ending below.
            ssize_t n = resetRequested_ ? 0 : ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (resetRequested_) {
                    // Lingering switched on with a time of zero makes close send a reset instead
                    // of an orderly end of stream.
                    linger hard{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    ::close(fd);
                    // Keeps the destructor from shutting down or closing a descriptor number that
                    // may by then belong to something else.
                    clientFd_ = -1;
                }
                eof_ = true;
                changed_.notify_all();
                return;
            }
            received_.append(buffer, size_t(n));
            changed_.notify_all();
        }
    }

    int listenFd_ = -1;
    int clientFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string received_;
    bool eof_ = false;
    // Atomic because Reset writes it and Serve reads it without holding mutex_.
    std::atomic<bool> resetRequested_{false};
};

// Records pushed calls with the frame that ran them.
class RecordingHandler : public RpcHandler {
public:
    // Each operation gets its own callback with the full name built in advance: class "Bag" and
    // operation "A" record "Bag.A". The callbacks keep a pointer to this object, so it must not be
    // moved or copied while registered.
    RecordingHandler(std::string className, std::vector<std::string> operations)
        : RpcHandler(className) {
        for (auto& op : operations)
            AddRpcOperation(op, [this, name = RpcClassName() + "." + op](const Arguments& args) {
                calls.push_back({name, args, engine::World::Current().FrameCount()});
            });
    }
    struct Call {
        std::string name;
        Arguments arguments;
        // The world's frame count during the call, which lets a test prove that two calls ran on
        // neighbouring frames.
        int64_t frame;
    };
    std::vector<Call> calls;
};

// An empty scene; the handler test needs only the change of scene itself.
DUEL_REGISTER_SCENE("SocketServerTestScene", [](engine::World&) {});

// Gives each test a fresh world, peer and data directory. The member order below is part of the
// design: world_ comes last, so Options can use dir_ while world_ is being built, and the world
// ends while the peer is still there to serve its socket.
class SocketServerTest : public testing::Test {
protected:
    explicit SocketServerTest(double requestTimeoutSeconds = 10)
        : world_(Options(requestTimeoutSeconds)) {}
    engine::WorldOptions Options(double requestTimeoutSeconds) {
        engine::WorldOptions options;
        options.dataDir = dir_.str();
        options.settings = *engine::Resources::ReadJson("settings/defaults.json");
        options.settings["RequestTimeoutSeconds"] = requestTimeoutSeconds;
        return options;
    }

    // Advances the world by a sixtieth of a second of game time, without waiting that long in real
    // time.
    void Frame() { world_.Frame(1.f / 60); }
    // Runs frames until `done`; false after five seconds.
    bool PumpUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frame();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Waits, without running frames, until the client has queued `count` messages.
    bool WaitQueued(uint64_t count) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (SocketServer::Stats().messagesQueued < count)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(1ms);
        return true;
    }
    // Counts all bytes since the connection began. Tests use it to be sure that a partial message
    // has arrived before they check that nothing happened.
    bool WaitBytes(uint64_t count) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (SocketServer::Stats().bytesReceived < count)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(1ms);
        return true;
    }
    void Connect() {
        // Empty means no answer yet, which a plain bool could not tell from a failed connect.
        std::optional<bool> result;
        SocketServer::ConnectToServer("127.0.0.1", peer_.Port(), [&](bool ok) { result = ok; });
        ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(*result);
    }

    duel::test::TempDir dir_;
    LoopbackPeer peer_;
    engine::World world_;
};

TEST_F(SocketServerTest, ConnectResultsArriveOnTheMainThread) {
    std::vector<std::pair<bool, std::thread::id>> results;
    auto record = [&](bool ok) { results.push_back({ok, std::this_thread::get_id()}); };
    SocketServer::ConnectToServer("127.0.0.1", peer_.Port(), record);
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }));
    EXPECT_TRUE(results[0].first);

    // Nothing listens on a port that was just released: the connect is refused.
    duel::test::LoopbackListener probe = duel::test::ListenOnLoopback();
    ::close(probe.fd);
    SocketServer::ConnectToServer("127.0.0.1", probe.port, record);
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[1].first);

    SocketServer::ConnectToServer("localhost", peer_.Port(), record);  // not a literal address
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 3; }));
    EXPECT_FALSE(results[2].first);
    for (auto& [ok, thread] : results)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(SocketServerTest, TwoMessagesInOneReadAreHandledOnConsecutiveFrames) {
    Connect();
    RecordingHandler bag("Bag", {"A", "B"});
    SocketServer::AddClassRPC(bag);
    peer_.Send(ServerMessage({{"method", "Bag.A"}}) + ServerMessage({{"method", "Bag.B"}}));
    // Both messages must be queued before the first frame; otherwise late arrival alone could put
    // them on different frames. The single read checked next shows that they came together.
    ASSERT_TRUE(WaitQueued(2));
    EXPECT_EQ(SocketServer::Stats().reads, 1u);
    Frame();
    Frame();
    ASSERT_EQ(bag.calls.size(), 2u);
    EXPECT_EQ(bag.calls[0].name, "Bag.A");
    EXPECT_EQ(bag.calls[1].name, "Bag.B");
    // At most one queued message is handled per frame, even when several are ready.
    EXPECT_EQ(bag.calls[1].frame, bag.calls[0].frame + 1);
}

TEST_F(SocketServerTest, MessagesWaitForAReadThatEndsWithTheTerminator) {
    Connect();
    std::vector<std::string> replies;
    auto reply = [&](const std::string& data) { replies.push_back(data); };

    // Split inside the terminator.
    SocketServer::QueryDatabase(nullptr, "A", reply);
    std::string first = ServerMessage({{"Callback", 1}, {"data", "one"}});
    // Holds back the last three bytes: the text is complete but its terminator is not, so the
    // message must not be handled yet.
    peer_.Send(first.substr(0, first.size() - 3));
    ASSERT_TRUE(WaitBytes(first.size() - 3));
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(replies.empty());
    peer_.Send(first.substr(first.size() - 3));
    ASSERT_TRUE(PumpUntil([&] { return replies.size() == 1; }));

    // A complete message followed by the start of the next one.
    RecordingHandler bag("Bag", {"A"});
    SocketServer::AddClassRPC(bag);
    SocketServer::QueryDatabase(nullptr, "B", reply);
    std::string second = ServerMessage({{"Callback", 1}, {"data", "two"}});
    std::string third = ServerMessage({{"method", "Bag.A"}});
    peer_.Send(second + third.substr(0, 5));
    // The total includes the first message, hence first plus second plus the 5 bytes of the third.
    ASSERT_TRUE(WaitBytes(first.size() + second.size() + 5));
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(replies.size(), 1u);
    // Still only the first message. The second is complete, but the received data ends inside the
    // third, so both stay pending until a read ends with a terminator.
    EXPECT_EQ(SocketServer::Stats().messagesQueued, 1u);
    peer_.Send(third.substr(5));
    ASSERT_TRUE(PumpUntil([&] { return bag.calls.size() == 1; }));
    EXPECT_EQ(replies, (std::vector<std::string>{"one", "two"}));
}

TEST_F(SocketServerTest, SentTextIsEncodedAndTerminated) {
    Connect();
    SocketServer::SendData("abc");
    std::string expected;
    // Builds the expected text without the codec. "abc" is "YWJj" in standard Base64, and each
    // character is replaced by the table entry at its alphabet position: Y stands at 24, so it
    // becomes Table()[24].
    for (char c : std::string("YWJj"))
        expected += Table()[wire::kBase64Alphabet.find(c)];
    // Spelled out as bytes, so a change to wire::kClientTerminator alone makes this test fail.
    expected += "\x7C\x45\x4E\x44\x7C";
    EXPECT_TRUE(peer_.WaitFor([&](const std::string& r) { return r == expected; }));

    SocketServer::ChangeUserStatus(UserStatus::Busy);
    SocketServer::RPC("9", "Invite.InviteRequest", {"7", "Ann"});
    SocketServer::QueryDatabase({{"UserID", "3"}, {"View", 1001}}, "GetCurrentCharacter",
                                [](const std::string&) {});
    ASSERT_TRUE(peer_.WaitFor(
        [](const std::string& r) { return LoopbackPeer::TextMessages(r).size() == 4; }));
    // The whole text is compared, so key order matters too. The content travels as a string
    // holding JSON, not as a nested object. The query has "Seq" 1 although three messages went
    // before it, because only requests that expect a reply are numbered here.
    EXPECT_THAT(
        peer_.Messages(),
        testing::ElementsAre(
            "abc", R"({"userstatus":"Busy"})",
            R"({"target":"9","method":"Invite.InviteRequest","Parameters":["7","Ann"]})",
            R"({"return":1,"method":"GetCurrentCharacter","content":"{\"UserID\":\"3\",\"View\":1001}","Callback":1,"Seq":1})"));
    EXPECT_EQ(SocketServer::Status(), UserStatus::Busy);
}

TEST_F(SocketServerTest, PushedCallsWithoutAHandlerChangeNothing) {
    Connect();
    RecordingHandler bag("Bag", {"CallbackNewCharacter"});
    SocketServer::AddClassRPC(bag);
    peer_.Send(ServerMessage({{"method", "Bag.Missing"}}) +
               ServerMessage({{"method", "Nobody.CallbackNewCharacter"}}) +
               ServerMessage(
                   {{"method", "Bag.CallbackNewCharacter"}, {"Parameters", {"id1", "Shadow", 3}}}));
    ASSERT_TRUE(WaitQueued(3));
    // Two frames go to the unknown operation and the unknown class. Messages without a handler
    // still take their turn, so the valid call runs on the third frame.
    Frame();
    Frame();
    EXPECT_TRUE(bag.calls.empty());
    Frame();
    ASSERT_EQ(bag.calls.size(), 1u);
    EXPECT_EQ(bag.calls[0].arguments, (RpcHandler::Arguments{"id1", "Shadow", 3}));
}

TEST_F(SocketServerTest, HandlersAreOnePerClassAndForgottenAfterASceneChange) {
    Connect();
    RecordingHandler first("Bag", {"A"});
    auto second = std::make_unique<RecordingHandler>("Bag", std::vector<std::string>{"A"});
    SocketServer::AddClassRPC(first);
    // Replaces the first handler of the same class name; calls are not shared between the two.
    SocketServer::AddClassRPC(*second);
    peer_.Send(ServerMessage({{"method", "Bag.A"}}));
    ASSERT_TRUE(PumpUntil([&] { return SocketServer::Stats().messagesHandled == 1; }));
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second->calls.size(), 1u);

    second.reset();  // a destroyed handler is never called
    peer_.Send(ServerMessage({{"method", "Bag.A"}}));
    // The message counts as handled although nothing received it. The replaced handler does not
    // come back when its successor is destroyed.
    ASSERT_TRUE(PumpUntil([&] { return SocketServer::Stats().messagesHandled == 2; }));
    EXPECT_TRUE(first.calls.empty());

    // Registers the handler again, so that only the scene change can explain why it is not called
    // below.
    SocketServer::AddClassRPC(first);
    world_.LoadScene("SocketServerTestScene");
    Frame();
    RecordingHandler invite("Invite", {"InviteRequest"});
    SocketServer::AddClassRPC(invite);  // the first registration in the new scene
    peer_.Send(ServerMessage({{"method", "Bag.A"}}) +
               ServerMessage({{"method", "Invite.InviteRequest"}}));
    ASSERT_TRUE(PumpUntil([&] { return SocketServer::Stats().messagesHandled == 4; }));
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(invite.calls.size(), 1u);
}

// What one caller saw of its request.
struct Caller {
    // The callbacks below write here through a pointer to the Caller, so it must outlive its
    // request and stay where it is.
    std::vector<std::string> replies;
    std::vector<RequestFailure> failures;
    SocketServer::ReceiveCallback OnReply() {
        return [this](const std::string& d) { replies.push_back(d); };
    }
    SocketServer::FailureCallback OnFailure() {
        return [this](const RequestFailure& f) { failures.push_back(f); };
    }
    void Ask(const char* method) {
        SocketServer::QueryDatabase(nullptr, method, OnReply(), OnFailure());
    }
    // A request should end exactly once, by a reply or a failure, so tests wait for 1 and a second
    // ending would show as 2.
    size_t Ends() const { return replies.size() + failures.size(); }
};

// The body is merged last and may replace or add keys. That is how a test sends an unusable "Seq":
// it passes no number and puts "x" in the body.
std::string Answer(std::optional<uint64_t> seq, json body) {
    json answer{{"Callback", 1}};
    if (seq) answer["Seq"] = *seq;
    answer.update(body);
    return ServerMessage(answer);
}

TEST_F(SocketServerTest, RepliesReachTheirOwnCallersInOrder) {
    Connect();
    Caller first, second, nested;
    first.Ask("A");
    second.Ask("B");
    // A server that does not echo "Seq" answers in order.
    peer_.Send(Answer(std::nullopt, {{"data", "r1"}}) + Answer(std::nullopt, {{"data", "r2"}}));
    ASSERT_TRUE(PumpUntil([&] { return second.Ends() == 1; }));
    EXPECT_EQ(first.replies, std::vector<std::string>{"r1"});
    EXPECT_EQ(second.replies, std::vector<std::string>{"r2"});

    // A reply callback that sends a request with a reply keeps that new caller.
    SocketServer::QueryDatabase(nullptr, "C", [&](const std::string& d) {
        first.replies.push_back(d);
        nested.Ask("D");
    });
    // The first two requests took numbers 1 and 2, so "C" is 3 and the nested "D" is 4. Both
    // answers may arrive before "D" is asked. That works because messages take separate frames:
    // handling r3 sends "D", and r4 is looked up on a later frame.
    peer_.Send(Answer(3, {{"data", "r3"}}) + Answer(4, {{"data", "r4"}}));
    ASSERT_TRUE(PumpUntil([&] { return nested.Ends() == 1; }));
    EXPECT_EQ(first.replies, (std::vector<std::string>{"r1", "r3"}));
    EXPECT_EQ(nested.replies, std::vector<std::string>{"r4"});
    EXPECT_EQ(SocketServer::Stats().requestsWaiting, 0u);
}

// Refusals and answers that cannot be read end their own caller; the next reply
// still reaches the next caller, and an answer nobody waits for is dropped.
TEST_F(SocketServerTest, RefusalsAndUnreadableAnswersEndTheirOwnCaller) {
    Connect();
    std::vector<std::string> lines;
    engine::Log::SetThreadSink(
        [&](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
    Caller refused, badData, noReason, badSeq, fine;
    for (Caller* c : {&refused, &badData, &noReason, &badSeq, &fine})
        c->Ask("M");
    // In order: a refusal with a reason, data that is not a string, an error that is null, a "Seq"
    // that is not a number, a good answer, an answer to an unknown number, and a refusal without
    // "Callback". The fourth names no usable request, so it ends the oldest one still waiting,
    // which is badSeq.
    peer_.Send(Answer(1, {{"error", "BAD REQUEST"}}) + Answer(2, {{"data", 5}}) +
               Answer(3, {{"error", nullptr}}) +
               Answer(std::nullopt, {{"Seq", "x"}, {"data", "?"}}) + Answer(5, {{"data", "ok"}}) +
               Answer(9, {{"data", "nobody"}}) + ServerMessage({{"error", "NOT SIGNED IN"}}));
    ASSERT_TRUE(PumpUntil([&] { return SocketServer::Stats().messagesHandled == 7; }));
    // Removed before the assertions, since the sink refers to the local lines and a failed ASSERT
    // leaves the test at once.
    engine::Log::SetThreadSink(nullptr);

    ASSERT_EQ(refused.failures.size(), 1u);
    EXPECT_EQ(refused.failures[0].reason, RequestFailure::Reason::Refused);
    EXPECT_EQ(refused.failures[0].code, "BAD REQUEST");
    for (Caller* c : {&badData, &noReason, &badSeq}) {
        ASSERT_EQ(c->failures.size(), 1u);
        EXPECT_EQ(c->failures[0].reason, RequestFailure::Reason::BadReply);
        EXPECT_TRUE(c->replies.empty());
    }
    EXPECT_EQ(fine.replies, std::vector<std::string>{"ok"});
    EXPECT_TRUE(fine.failures.empty());
    // One line for each unusable message: three bad answers, one for nobody, one
    // refusal of a request that asked for no reply.
    EXPECT_EQ(SocketServer::Stats().messagesDropped, 5u);
    EXPECT_EQ(lines.size(), 5u);
}

class QuickTimeoutTest : public SocketServerTest {
protected:
    // 0.3 seconds lies far below the five-second limit of PumpUntil, so a request times out well
    // before the waiting test gives up.
    QuickTimeoutTest() : SocketServerTest(0.3) {}
};

TEST_F(QuickTimeoutTest, UnansweredRequestsTimeOutAndTheirLateRepliesAreDropped) {
    Connect();
    Caller slow, next, old, after;
    // Taken before the request is made, so the measured time cannot come out shorter than the real
    // wait.
    auto sent = std::chrono::steady_clock::now();
    slow.Ask("Slow");
    ASSERT_TRUE(PumpUntil([&] { return slow.Ends() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
    ASSERT_EQ(slow.failures.size(), 1u);
    EXPECT_EQ(slow.failures[0].reason, RequestFailure::Reason::TimedOut);

    // The late reply names its request and is dropped; the next one is not misled.
    next.Ask("Next");
    peer_.Send(Answer(1, {{"data", "late"}}) + Answer(2, {{"data", "mine"}}));
    ASSERT_TRUE(PumpUntil([&] { return next.Ends() == 1; }));
    EXPECT_EQ(next.replies, std::vector<std::string>{"mine"});

    // A server that does not echo "Seq": the timed-out request keeps its place.
    old.Ask("Old");
    ASSERT_TRUE(PumpUntil([&] { return old.Ends() == 1; }));
    after.Ask("After");
    // The requests are numbers 3 and 4, but the answers carry no number and are matched by order.
    // The first is used up by the timed-out "Old" and dropped, the second goes to "After". If a
    // timeout removed the entry at once, "After" would receive "late".
    peer_.Send(Answer(std::nullopt, {{"data", "late"}}) + Answer(std::nullopt, {{"data", "mine"}}));
    ASSERT_TRUE(PumpUntil([&] { return after.Ends() == 1; }));
    EXPECT_EQ(after.replies, std::vector<std::string>{"mine"});
    EXPECT_TRUE(old.replies.empty());
    EXPECT_EQ(slow.Ends() + old.Ends(), 2u);  // each ended once
}

TEST_F(SocketServerTest, CallbacksThatCannotReadTheDataDropTheMessage) {
    Connect();
    int later = 0;
    SocketServer::QueryDatabase(nullptr, "A", [](const std::string& data) {
        json parsed = json::parse(data);  // "not json" throws a parse error
        EXPECT_FALSE(parsed.is_null());
    });
    // The exception from the callback costs only this message, which counts as dropped. The
    // connection and later requests go on, as the second query shows.
    peer_.Send(ServerMessage({{"Callback", 1}, {"data", "not json"}}));
    ASSERT_TRUE(PumpUntil([&] { return SocketServer::Stats().messagesDropped == 1; }));
    SocketServer::QueryDatabase(nullptr, "B", [&](const std::string&) { ++later; });
    peer_.Send(ServerMessage({{"Callback", 1}, {"data", "{}"}}));
    ASSERT_TRUE(PumpUntil([&] { return later == 1; }));
}

TEST_F(SocketServerTest, UploadResultsReachTheStoredCallback) {
    Connect();
    std::vector<bool> results;
    wire::Bytes jpeg = {0xFF, 0xD8, 1, 2, 0xFF, 0xD9};
    SocketServer::SendFile(jpeg, "avatar.jpg", [&](bool ok) { results.push_back(ok); });
    // An upload is a bracketed header, a space and the raw bytes, with neither the text encoding
    // nor a terminator.
    std::string expected = "[FILE|avatar.jpg] " + AsString(jpeg);
    EXPECT_TRUE(peer_.WaitFor([&](const std::string& r) { return r == expected; }));
    // One upload, two results: the callback stays stored after the first. 0 reports false and 1
    // reports true.
    peer_.Send(ServerMessage({{"upload", 0}}) + ServerMessage({{"upload", 1}}));
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
}

TEST_F(SocketServerTest, FilesReachTheirCallbacks) {
    Connect();
    std::vector<std::pair<std::string, wire::Bytes>> userFiles;
    std::vector<wire::Bytes> ownFiles;
    SocketServer::GetUserFiles(
        "avatar.jpg", {"7", "9"},
        [&](const std::string& id, const std::string& path, const wire::Bytes& bytes) {
            EXPECT_EQ(path, "avatar.jpg");
            userFiles.push_back({id, bytes});
        });
    SocketServer::GetFile("avatar.jpg", [&](const wire::Bytes& b) { ownFiles.push_back(b); });
    ASSERT_TRUE(peer_.WaitFor(
        [](const std::string& r) { return LoopbackPeer::TextMessages(r).size() == 2; }));
    // The user ids travel as a string holding a JSON object keyed by position, so "7" is under "0"
    // and "9" under "1".
    EXPECT_EQ(peer_.Messages()[0],
              R"({"getfile":"avatar.jpg","users":"{\"0\":\"7\",\"1\":\"9\"}"})");
    EXPECT_EQ(peer_.Messages()[1], R"({"file":"avatar.jpg"})");

    wire::Bytes seven = {7, 7}, nine = {9}, mine = {1, 2, 3};
    auto send = [&](const wire::Bytes& b) { peer_.Send(AsString(b)); };
    send(wire::BuildFileDownload("7", "avatar.jpg", seven));
    send(wire::BuildFileDownload("9", "avatar.jpg", nine));
    // Handled without calling back, and the waiting own-file callback stays in place for the next
    // download.
    peer_.Send(wire::BuildNoFileDownload());
    send(wire::BuildFileDownload("", "avatar.jpg", mine));
    send(wire::BuildFileDownload("", "avatar.jpg", mine));  // the own-file slot is empty again
    // Two user files, one empty answer and two own files make five. Waiting for all of them shows
    // that the last one was handled and still did not reach ownFiles.
    ASSERT_TRUE(PumpUntil([&] { return SocketServer::Stats().messagesHandled == 5; }));
    EXPECT_EQ(userFiles,
              (std::vector<std::pair<std::string, wire::Bytes>>{{"7", seven}, {"9", nine}}));
    EXPECT_EQ(ownFiles, std::vector<wire::Bytes>{mine});
}

TEST_F(SocketServerTest, ServerClosingTheConnectionIsAKickReportedOnce) {
    Connect();
    std::vector<TypeDisconnect> reports;
    SocketServer::SocketServerDisconnected() = [&](TypeDisconnect t) { reports.push_back(t); };
    peer_.Close();
    ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); }));
    // Extra frames give a repeated report the chance to appear.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(reports, std::vector<TypeDisconnect>{TypeDisconnect::Kick});
    EXPECT_FALSE(SocketServer::IsConnected());
    EXPECT_THROW(SocketServer::SendData("{}"), std::logic_error);
}

TEST_F(SocketServerTest, ADeadSocketIsLost) {
    Connect();
    std::vector<TypeDisconnect> reports;
    SocketServer::SocketServerDisconnected() = [&](TypeDisconnect t) { reports.push_back(t); };
    peer_.Reset();
    ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); }));  // the next liveness check
    EXPECT_EQ(reports, std::vector<TypeDisconnect>{TypeDisconnect::Lost});
}

TEST_F(SocketServerTest, TooManyBytesWithoutATerminatorEndTheConnection) {
    Connect();
    std::vector<std::string> lines;
    engine::Log::SetThreadSink(
        [&](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
    std::vector<TypeDisconnect> reports;
    SocketServer::SocketServerDisconnected() = [&](TypeDisconnect t) { reports.push_back(t); };
    // Longer than the pending limit by one full read and free of terminators, so the limit is
    // passed before the data ends.
    std::string flood(wire::kMaxPendingBytes + wire::kReadSize, 'A');
    // Sending can block once the socket buffers are full, so it has its own thread while this one
    // runs frames.
    std::thread sender([&] { peer_.SendUntilRefused(flood); });
    bool reported = PumpUntil([&] { return !reports.empty(); });
    // Must come before the assertions: leaving the test with a joinable thread would terminate the
    // program.
    sender.join();
    engine::Log::SetThreadSink(nullptr);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reports, std::vector<TypeDisconnect>{TypeDisconnect::Kick});
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("without a terminator") != std::string::npos;
                            }),
              1);
}

TEST_F(SocketServerTest, SendingWhileNotConnectedRaisesTheKnownTexts) {
    const std::string rpc = "Không thể thực hiện RPC khi chưa hoàn thành kết nối với server.";
    struct Case {
        std::function<void()> send;
        std::string text;
    };
    // No test step connects first, so each call must throw. Queries, status changes and plain data
    // share the RPC text, while the file calls name themselves.
    const Case cases[] = {
        {[] { SocketServer::SendData("{}"); }, rpc},
        {[] { SocketServer::QueryDatabase(nullptr, "GetTop", [](const std::string&) {}); }, rpc},
        {[] { SocketServer::QueryDatabase(nullptr, "Seen"); }, rpc},
        {[] { SocketServer::RPC("9", "Invite.CallbackDeclined", {"7"}); }, rpc},
        {[] { SocketServer::ChangeUserStatus(UserStatus::Online); }, rpc},
        {[] { SocketServer::SendFile(wire::Bytes{1}, "avatar.jpg", [](bool) {}); },
         "Không thể thực hiện SendFile khi chưa hoàn thành kết nối với server."},
        {[] { SocketServer::GetFile("avatar.jpg", [](const wire::Bytes&) {}); },
         "Không thể thực hiện GetFile khi chưa hoàn thành kết nối với server."},
        {[] { SocketServer::GetUserFiles("avatar.jpg", {"7"}, nullptr); },
         "Không thể thực hiện GetUserFiles khi chưa hoàn thành kết nối với server."},
    };
    for (const Case& c : cases) {
        try {
            c.send();
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(e.what(), c.text);
        }
    }
    // A fractional number in the content is refused even though there is no connection, so the
    // content is checked before the connection state.
    EXPECT_THROW(SocketServer::QueryDatabase({{"x", 1.5}}, "M"), std::invalid_argument);
    EXPECT_FALSE(SocketServer::IsConnected());
}

TEST_F(SocketServerTest, StatusTextsReadTheLocalisedUiSection) {
    // Returns the section and key themselves, so the results show exactly which text was looked
    // up.
    LocalisedText::SetLookup([](std::string_view section, std::string_view key) {
        return std::string(section) + "/" + std::string(key);
    });
    EXPECT_EQ(SocketServer::GetTextCurrentStatus(), "UI/Online");
    // A status text that is not known falls back to the in-game text, while "Busy" finds its own.
    EXPECT_EQ(SocketServer::GetTextCurrentStatus("Custom"), "UI/InGame");
    EXPECT_EQ(SocketServer::GetTextCurrentStatus("Busy"), "UI/Busy");
    LocalisedText::SetLookup(nullptr);
}

TEST(SocketServerShutdown, EndingTheWorldClosesTheConnection) {
    duel::test::TempDir dir;
    LoopbackPeer peer;
    {
        engine::WorldOptions options;
        options.dataDir = dir.str();
        options.settings = *engine::Resources::ReadJson("settings/defaults.json");
        engine::World world(options);
        bool connected = false;
        SocketServer::ConnectToServer("127.0.0.1", peer.Port(), [&](bool ok) { connected = ok; });
        // At least 1 ms per round gives the connect about five seconds or more.
        for (int i = 0; i < 5000 && !connected; ++i) {
            world.Frame(1.f / 60);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(connected);
        // Shows that the connection is still open here, so the end of stream seen after the scope
        // comes from the world's end.
        EXPECT_FALSE(peer.WaitEof(50ms));
    }
    EXPECT_TRUE(peer.WaitEof());
    EXPECT_EQ(SocketServer::Stats().bytesReceived, 0u);  // a fresh state for the next client
}

}  // namespace
}  // namespace game
