// The room service over TCP: clients against a server on a loopback port chosen at
// run time, in-process and as the duel-roomserver executable.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <asio.hpp>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/net/room_client.hpp"
#include "engine/net/room_server.hpp"
#include "tests/support/broken_listener.hpp"
#include "tests/support/child_process.hpp"

namespace {
using namespace std::chrono_literals;
using engine::Object;
using engine::Vec2;
using engine::World;
using namespace engine::net;

// Records each call as sender:n:text:x, so one string comparison checks who called and whether an
// int, a string and a vector all arrived intact.
struct Echo : engine::Component {
    std::vector<std::string> calls;
    void Awake() override {
        // The handler captures this component, so it may be called only while the component lives.
        object().GetComponent<NetworkObject>()->RegisterRpc(
            "Say", [this](int32_t n, std::string text, Vec2 at, const MessageInfo& info) {
                calls.push_back(std::to_string(info.sender) + ":" + std::to_string(n) + ":" + text +
                                ":" + std::to_string(at.x));
            });
    }
};
// NetworkObject is added first because Echo's Awake looks it up on the same object and uses it
// without a check.
DUEL_REGISTER_TEMPLATE("Test/Echo", [](Object& o) {
    o.AddComponent<NetworkObject>();
    o.AddComponent<Echo>();
});

RoomServerOptions Options(int maxUsers = 0) {
    RoomServerOptions o;
    // Port 0 lets the system pick a free port, so test runs don't collide. The real number is
    // known only after Start, through Port().
    o.port = 0;
    o.maxUsers = maxUsers;
    return o;
}

// A server on its own thread, on a free loopback port.
class ServerThread {
public:
    explicit ServerThread(int maxUsers = 0) : ServerThread(Options(maxUsers)) {}
    explicit ServerThread(RoomServerOptions options) : server_(std::move(options)) {
        std::string error;
        // Start runs here and not on the thread, so the port is known and clients can connect once
        // the constructor returns. EXPECT is used because gtest's ASSERT macros return from the
        // function, which a constructor does not allow.
        started_ = server_.Start(error);
        EXPECT_TRUE(started_) << error;
        port_ = server_.Port();
        thread_ = std::thread([this] { server_.Run(); });
    }
    // The thread uses server_, so it has to be joined before the members go. Destroying a
    // std::thread that is still joinable would also end the process.
    ~ServerThread() { Stop(); }
    void Stop() {
        // A second call does nothing, so a test can stop the server early to read its final
        // counters and leave the destructor to run as usual.
        if (!thread_.joinable()) return;
        server_.Stop();
        thread_.join();
    }
    uint16_t Port() const { return port_; }
    RoomServer& server() { return server_; }

private:
    RoomServer server_;
    bool started_ = false;
    uint16_t port_ = 0;
    std::thread thread_;
};

// A client world that finds the server through its settings, as the game does.
class TcpClient {
public:
    explicit TcpClient(uint16_t port) : world_(Options(port)) {
        // 60 sends a second matches the 1/60 s frames that Until runs, so a queued message need
        // not wait over many frames.
        client().SetSendRate(60);
        // This only begins the connection. It moves on as the world's frames run, so a test has to
        // go through Until before it uses the client.
        client().ConnectUsingSettings("v1");
    }
    RoomClient& client() { return RoomClient::Of(world_); }
    World& world() { return world_; }

private:
    // Static, because it runs in the initializer list before world_ exists. Inside this class the
    // name hides the free Options above, which builds server options.
    static engine::WorldOptions Options(uint16_t port) {
        engine::WorldOptions o;
        // Starts from the default settings and changes only the port. The file has to be readable
        // from the test's working directory, since the result is dereferenced unchecked.
        o.settings = *engine::Resources::ReadJson("settings/defaults.json");
        o.settings["RoomServerPort"] = port;
        return o;
    }
    World world_;
};

// Runs frames of every client in real time until `done` holds.
bool Until(std::initializer_list<TcpClient*> clients, const std::function<bool()>& done,
           double seconds = 5) {
    // The limit is in real seconds on a clock that never jumps. Each pass gives the worlds 16.7 ms
    // but sleeps only about 1 ms, so their time can run ahead of this clock.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        for (TcpClient* c : clients)
            c->world().Frame(1.f / 60.f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last round of frames may have made the condition true just as time ran out, so it is
    // asked once more.
    return done();
}

// The protocol over a plain blocking socket, for what the game's client never does:
// stay silent, stop reading, flood. A small receive buffer keeps the kernel from
// soaking up what a peer that never reads is sent.
class RawPeer {
public:
    explicit RawPeer(uint16_t port, int receiveBuffer = 0) : socket_(io_) {
        // Opened by hand because an option needs an open socket, and the receive buffer has to be
        // set before connecting: TCP settles its window scaling during the handshake.
        socket_.open(asio::ip::tcp::v4());
        if (receiveBuffer)
            socket_.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    }
    template <typename M>
    void Send(const M& m) {
        Bytes out;
        AppendFrame(out, Encode(m));
        asio::write(socket_, asio::buffer(out));
    }
    // Hello, then into the room (creating it when `create`); true once inside.
    bool Enter(const std::string& room, bool create) {
        // Hello and the room request go out back to back, without waiting for the welcome; the
        // loop below skips it along with whatever else comes before Joined. Skipped messages are
        // gone, while those after Joined stay for the next reader. The 5 seconds apply to each
        // message, not to the whole entry.
        Send(msg::Hello{"v1", "raw"});
        if (create)
            Send(msg::CreateRoom{room, {}, {}});
        else
            Send(msg::JoinRoom{room, {}});
        for (auto m = Next(); m; m = Next())
            if (PeekKind(*m) == Kind::Joined) return true;
        return false;
    }
    // The next message; nullopt once the server closed the connection or after `seconds`.
    std::optional<Bytes> Next(double seconds = 5) {
        auto end = Deadline(seconds);
        Bytes frame;
        // One read may bring several frames or part of one. Frames already held are handed out
        // before the socket is touched, so those received before a close are still delivered after
        // it.
        while (!reader_.Next(frame))
            if (!ReadSome(end)) return std::nullopt;
        return frame;
    }
    // Reads whatever comes; true when the server has closed the connection by `seconds`.
    bool ClosedWithin(double seconds) {
        auto end = Deadline(seconds);
        Bytes frame;
        // What the server sent before closing has to be read first, because the end of the stream
        // comes only after it. With 0 seconds this takes what is already there and returns without
        // waiting.
        while (ReadSome(end))
            while (reader_.Next(frame)) {
            }
        return closed_;
    }

private:
    static std::chrono::steady_clock::time_point Deadline(double seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
    }
    // False means either that time is up or that the link is gone; closed_ tells which. Any read
    // error counts as closed, a reset as well as an orderly end.
    bool ReadSome(std::chrono::steady_clock::time_point end) {
        if (closed_) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p{socket_.native_handle(), POLLIN, 0};
        // A deadline already past gives a negative remainder, which poll would take as "wait
        // forever", so it is raised to 0. Data already waiting is still read then.
        if (poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count()))) <= 0) return false;
        asio::error_code ec;
        size_t n = socket_.read_some(asio::buffer(buffer_), ec);
        if (ec) {
            closed_ = true;
            return false;
        }
        reader_.Feed(std::span<const uint8_t>(buffer_.data(), n));
        return true;
    }

    // Declared before socket_, which is built on it and has to be destroyed first.
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::array<uint8_t, 64 * 1024> buffer_{};
    FrameReader reader_;
    bool closed_ = false;
};

// Calls on a scene object (ids below 1000 need no creation), numbered by method name.
msg::Rpc Numbered(int n, size_t bytes, uint8_t flags = 0) {
    // Encoded on the first call and reused, which spares building 80 KiB for each of hundreds of
    // calls. That first call fixes the size, so callers have to agree on it; those here all pass
    // 80 * 1024.
    static const Bytes args = EncodeArray({Value(std::vector<uint8_t>(bytes, 1))});
    return msg::Rpc{1, "m" + std::to_string(n), static_cast<uint8_t>(RpcRoute::Others), 0, flags,
                    0, RawArray{args}};
}

// Reads numbered calls on a thread of its own until `count` arrived or the link closed.
// A sender that waits for each call (WaitFor) keeps this reader from falling behind.
class CallReader {
public:
    CallReader(RawPeer& peer, int count)
        : thread_([this, &peer, count] {
              while (static_cast<int>(methods.size()) < count) {
                  // Ten seconds without a message ends the loop, as a closed link does, so Join
                  // cannot hang on a call that never comes.
                  auto m = peer.Next(10);
                  if (!m) break;
                  // Other traffic, such as notices about players joining, is skipped and does not
                  // count.
                  if (msg::RpcEvent e; PeekKind(*m) == Kind::RpcEvent && Decode(*m, e)) {
                      methods.push_back(e.method);
                      ++received_;
                  }
              }
              // Set on every way out of the loop, so a sender in WaitFor goes on even when the
              // count was never reached. InOrder then reports the shortfall.
              done_ = true;
          }) {}
    ~CallReader() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    // Looks only at the atomics. The methods vector is growing on the other thread and may not be
    // touched before Join.
    void WaitFor(int count) const {
        while (received_ < count && !done_)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // InOrder(0, 92) wants exactly m0 to m91, so a lost, repeated or swapped call fails.
    bool InOrder(int first, int count) const {
        if (static_cast<int>(methods.size()) != count) return false;
        for (int i = 0; i < count; ++i)
            if (methods[i] != "m" + std::to_string(first + i)) return false;
        return true;
    }
    std::vector<std::string> methods;  // read once joined

private:
    std::atomic<int> received_{0};
    std::atomic<bool> done_{false};
    // Last on purpose: members are initialized in order of declaration, and the thread uses
    // methods, received_ and done_ as soon as it starts.
    std::thread thread_;
};

struct Disconnects : RoomCallbacks {
    std::vector<DisconnectCause> causes;
    void OnDisconnected(DisconnectCause cause) override { causes.push_back(cause); }
};

TEST(RoomServer, ClientsMeetInARoomAndCallEachOther) {
    ServerThread server;
    TcpClient a(server.Port()), b(server.Port());
    ASSERT_TRUE(Until({&a, &b}, [&] {
        return a.client().IsConnectedAndReady() && b.client().IsConnectedAndReady();
    }));
    a.client().CreateRoom("r", {});
    ASSERT_TRUE(Until({&a, &b}, [&] { return a.client().InRoom(); }));
    b.client().JoinRoom("r");
    // Each side learns of the join by its own message, so both are waited for: b that it is
    // inside, a that it counts two players.
    ASSERT_TRUE(Until({&a, &b}, [&] {
        return b.client().InRoom() && a.client().CurrentRoom()->playerCount == 2;
    }));

    Object* echo = a.client().Instantiate("Test/Echo", {});
    int id = echo->GetComponent<NetworkObject>()->ViewID();
    // The object exists on a at once but reaches b over the network. The lookups in calls() below
    // don't check for null, so b must have it first.
    ASSERT_TRUE(Until({&a, &b}, [&] { return b.client().FindView(id) != nullptr; }));
    // AllViaServer brings the call back to its sender through the server too, so a as well as b
    // has to record it exactly once.
    a.client().FindView(id)->RPC("Say", RpcTarget::AllViaServer, int32_t{7}, std::string("hi"),
                                 Vec2{1.5f, 0});
    // Both clients add 1 before another frame runs. If both start from the same value, one is
    // refused and tries again, so the sum is still 2.
    b.client().AddToRoomProperty("InGame", 1);
    a.client().AddToRoomProperty("InGame", 1);
    auto calls = [&](TcpClient& c) {
        return c.client().FindView(id)->object().GetComponent<Echo>()->calls;
    };
    ASSERT_TRUE(Until({&a, &b}, [&] {
        return calls(a).size() == 1 && calls(b).size() == 1 &&
               b.client().CurrentRoom()->Get("InGame") == Value(2) &&
               a.client().CurrentRoom()->Get("InGame") == Value(2);
    }));
    EXPECT_EQ(calls(b), (std::vector<std::string>{"1:7:hi:" + std::to_string(1.5f)}));
    EXPECT_GT(b.client().ServerTime(), 0);
}

// A client that quits right after a call still delivers it: the others would
// wait for it forever otherwise (a match's last call, then the process ends).
TEST(RoomServer, ACallMadeJustBeforeQuittingStillArrives) {
    ServerThread server;
    auto a = std::make_unique<TcpClient>(server.Port());
    TcpClient b(server.Port());
    ASSERT_TRUE(Until({a.get(), &b}, [&] {
        return a->client().IsConnectedAndReady() && b.client().IsConnectedAndReady();
    }));
    b.client().CreateRoom("r", {});
    ASSERT_TRUE(Until({a.get(), &b}, [&] { return b.client().InRoom(); }));
    a->client().JoinRoom("r");
    ASSERT_TRUE(Until({a.get(), &b}, [&] {
        return a->client().InRoom() && b.client().CurrentRoom()->playerCount == 2;
    }));
    // The object is made by b, so the pointer kept here stays usable after a's world is destroyed.
    Object* echo = b.client().Instantiate("Test/Echo", {});
    int id = echo->GetComponent<NetworkObject>()->ViewID();
    ASSERT_TRUE(Until({a.get(), &b}, [&] { return a->client().FindView(id) != nullptr; }));

    a->client().SetSendRate(1);  // the call waits in the queue until the client goes
    a->world().Frames(2);
    a->client().FindView(id)->RPC("Say", RpcTarget::Others, int32_t{9}, std::string("bye"),
                                  Vec2{0, 0});
    // No frame runs between the call and this line, so the call can leave only while the client is
    // being torn down.
    a.reset();
    auto& calls = echo->GetComponent<Echo>()->calls;
    ASSERT_TRUE(Until({&b}, [&] { return !calls.empty(); }));
    EXPECT_NE(calls.front().find(":9:bye:"), std::string::npos) << calls.front();
}

TEST(RoomServer, OverTheUserLimitAClientIsRefusedWithCause32757) {
    ServerThread server(1);
    TcpClient a(server.Port());
    // Client a has to hold the one place before b is built; otherwise either could be the one
    // refused.
    ASSERT_TRUE(Until({&a}, [&] { return a.client().IsConnectedAndReady(); }));
    TcpClient b(server.Port());
    Disconnects seen;
    // Added before b runs its first frame, so the refusal cannot pass unrecorded.
    b.client().AddCallbackTarget(&seen);
    ASSERT_TRUE(Until({&a, &b}, [&] { return !seen.causes.empty(); }));
    EXPECT_EQ(seen.causes, (std::vector<DisconnectCause>{DisconnectCause::MaxUsers}));
    EXPECT_TRUE(a.client().IsConnectedAndReady());
}

TEST(RoomServer, AnUnreachableServerEndsInConnectFailed) {
    uint16_t port;
    {
        // A port that was free a moment ago and has nobody listening now.
        asio::io_context io;
        asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    TcpClient a(port);
    Disconnects seen;
    a.client().AddCallbackTarget(&seen);
    ASSERT_TRUE(Until({&a}, [&] { return !seen.causes.empty(); }));
    EXPECT_EQ(seen.causes, (std::vector<DisconnectCause>{DisconnectCause::ConnectFailed}));
}

TEST(RoomServer, AFramingErrorClosesOnlyThatConnection) {
    ServerThread server;
    TcpClient a(server.Port());
    ASSERT_TRUE(Until({&a}, [&] { return a.client().IsConnectedAndReady(); }));
    a.client().CreateRoom("r", {});
    ASSERT_TRUE(Until({&a}, [&] { return a.client().InRoom(); }));

    asio::io_context io;
    asio::ip::tcp::socket raw(io);
    raw.connect({asio::ip::make_address("127.0.0.1"), server.Port()});
    const uint8_t overCap[] = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3};
    asio::write(raw, asio::buffer(overCap));
    uint8_t byte;
    asio::error_code ec;
    // An orderly close reads as eof, while a reset would give another error, so the check below
    // also pins down how the server hangs up.
    raw.read_some(asio::buffer(&byte, 1), ec);  // blocks until the server closes it
    EXPECT_EQ(ec, asio::error::eof);

    // The room's own client goes on as before.
    Object* echo = a.client().Instantiate("Test/Echo", {});
    int id = echo->GetComponent<NetworkObject>()->ViewID();
    // Sent via the server so that it has to travel both ways over a's connection; a call run
    // locally would prove nothing about the link.
    a.client().FindView(id)->RPC("Say", RpcTarget::AllViaServer, int32_t{1}, std::string("still"),
                                 Vec2{});
    EXPECT_TRUE(Until({&a}, [&] { return echo->GetComponent<Echo>()->calls.size() == 1; }));
    // Stopping joins the server's thread, so the counter is final when it is read.
    server.Stop();
    EXPECT_EQ(server.server().FramingErrors(), 1u);
}

TEST(RoomServer, SilentAndIdleConnectionsAreCutWhileARunningClientStays) {
    RoomServerOptions o = Options();
    // The two limits catch different peers: silent never says Hello and falls to the 0.3 s one,
    // while quiet says Hello and then falls to the 2.5 s one. Pings a second apart keep a below
    // the second limit.
    o.helloTimeout = 0.3;
    o.idleTimeout = 2.5;  // the client pings every second
    ServerThread server(o);
    TcpClient a(server.Port());
    RawPeer silent(server.Port());
    RawPeer quiet(server.Port());
    quiet.Send(msg::Hello{"v1", "quiet"});
    ASSERT_TRUE(quiet.Next());  // welcomed, then says nothing more
    bool silentCut = false, quietCut = false;
    // Used as a timer: the condition never holds, so a's frames run for the full 4 s, past the
    // longer limit of 2.5 s. The false result is expected and ignored.
    Until(
        {&a},
        [&] {
            // Zero seconds makes this a quick look that doesn't hold up a's frames. Once a cut is
            // seen the flag stays set.
            silentCut = silentCut || silent.ClosedWithin(0);
            quietCut = quietCut || quiet.ClosedWithin(0);
            return false;
        },
        4.0);
    EXPECT_TRUE(silentCut);
    EXPECT_TRUE(quietCut);
    EXPECT_TRUE(a.client().IsConnectedAndReady());
    auto stats = server.server().ServerStats();
    EXPECT_EQ(stats.Cutoffs(Cutoff::HelloTimeout), 1u);
    EXPECT_EQ(stats.Cutoffs(Cutoff::IdleTimeout), 1u);
}

TEST(RoomServer, AJoinerCatchesUpOnMoreThanTheBacklogWhileAStuckReaderIsCut) {
    RoomServerOptions o = Options();
    // The cache has to take all 960 KiB of buffered calls, and 1024 KiB leaves 64 KiB for what
    // goes around the payloads. The backlog limit is far smaller, so the joiner's catch-up alone
    // exceeds it.
    o.maxBacklogBytes = 256 * 1024;
    o.maxCachedBytes = 1024 * 1024;
    ServerThread server(o);
    RawPeer owner(server.Port());
    ASSERT_TRUE(owner.Enter("r", true));
    constexpr int kBuffered = 12;  // 960 KiB, almost four backlogs
    for (int i = 0; i < kBuffered; ++i)
        owner.Send(Numbered(i, 80 * 1024, kRpcBuffered));
    owner.Send(msg::Ping{1});  // answered once every call before it is in the cache
    for (auto m = owner.Next(); m && PeekKind(*m) != Kind::Pong; m = owner.Next()) {
    }

    RawPeer joiner(server.Port());
    ASSERT_TRUE(joiner.Enter("r", false));
    constexpr int kLive = 80;  // 6.4 MB, past what the kernel holds for a stuck reader
    // Expects 12 + 80 = 92 calls, the cached ones first. It starts before the stuck peer enters,
    // so the joiner is reading from the start.
    CallReader caughtUp(joiner, kBuffered + kLive);
    // This peer reads only until it is inside and then stops, so what the server sends it piles
    // up.
    RawPeer stuck(server.Port(), 4096);
    ASSERT_TRUE(stuck.Enter("r", false));
    for (int i = kBuffered; i < kBuffered + kLive; ++i) {
        owner.Send(Numbered(i, 80 * 1024));
        // The count includes the 12 cached calls: after live call 12 it waits for 13 arrivals. The
        // joiner is thus never more than about one live call behind, and only the stuck peer can
        // grow a backlog.
        caughtUp.WaitFor(i + 1);
    }
    caughtUp.Join();
    EXPECT_TRUE(caughtUp.InOrder(0, kBuffered + kLive)) << caughtUp.methods.size();
    EXPECT_TRUE(stuck.ClosedWithin(10));
    server.Stop();
    // Exactly one cutoff shows that the joiner's large catch-up was not counted against it.
    EXPECT_EQ(server.server().ServerStats().Cutoffs(Cutoff::Backlog), 1u);
}

TEST(RoomServer, TheBiggestBacklogsPayForTheMemoryBudgetAndReadersThatKeepUpStay) {
    RoomServerOptions o = Options();
    o.maxBacklogBytes = 256 * 1024 * 1024;  // only the budget applies
    o.memoryBudgetBytes = 6 * 1024 * 1024;
    ServerThread server(o);
    RawPeer owner(server.Port());
    ASSERT_TRUE(owner.Enter("r", true));
    RawPeer bystander(server.Port());
    ASSERT_TRUE(bystander.Enter("r", false));
    // A deque builds each peer in place and never moves it as it grows, which a vector would need
    // and RawPeer does not allow.
    std::deque<RawPeer> stuck;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stuck.emplace_back(server.Port(), 4096).Enter("r", false));

    // 6 MiB / 80 KiB is about 77 calls, so even the last stuck peer, alone with the whole budget,
    // goes over it long before call 250. The rest covers what the kernel takes in.
    constexpr int kCalls = 250;  // 20 MB to every member
    CallReader reader(bystander, kCalls);
    for (int i = 0; i < kCalls; ++i) {
        owner.Send(Numbered(i, 80 * 1024));
        // Waiting for each arrival keeps the bystander's backlog near one call, so the biggest
        // backlogs belong to the stuck peers.
        reader.WaitFor(i + 1);
    }
    reader.Join();
    EXPECT_TRUE(reader.InOrder(0, kCalls)) << reader.methods.size();
    for (auto& s : stuck)
        EXPECT_TRUE(s.ClosedWithin(10));
    EXPECT_LE(server.server().UnsentBytes(), o.memoryBudgetBytes);
    server.Stop();
    auto stats = server.server().ServerStats();
    EXPECT_EQ(stats.Cutoffs(Cutoff::MemoryBudget), 3u);
    // The 256 MiB limit per connection is far above the 20 MB sent to each member, so the budget
    // must account for every cut.
    EXPECT_EQ(stats.Cutoffs(Cutoff::Backlog), 0u);
}

// Connections are dealt out to the I/O threads in turn, so the members of one room
// sit on different threads; every member still sees the room's calls in one order,
// and each sender's calls in the order it sent them.
TEST(RoomServer, MembersOnDifferentThreadsSeeTheRoomsCallsInOneOrder) {
    RoomServerOptions o = Options();
    o.threads = 4;
    ServerThread server(o);
    ASSERT_EQ(server.server().Threads(), 4u);
    constexpr int kRooms = 3, kMembers = 3, kCalls = 200;
    std::deque<RawPeer> peers;
    // Peer r * kMembers + m is member m of room r, and member 0 creates the room. Dealt in turn
    // over 4 threads, three neighbours always land on three different ones.
    for (int r = 0; r < kRooms; ++r)
        for (int m = 0; m < kMembers; ++m)
            ASSERT_TRUE(peers.emplace_back(server.Port()).Enter("r" + std::to_string(r), m == 0));

    // Static, so the sender lambdas can use it without capturing it, and built before their
    // threads start.
    static const Bytes args = EncodeArray({Value(int32_t{1})});
    std::vector<std::thread> senders;
    for (size_t p = 0; p < peers.size(); ++p)
        senders.emplace_back([&peers, p] {
            // The method name carries the order: "4:17" is call 17 of peer 4. Sent to all via the
            // server, a call also returns to its sender, so each member gets 3 * 200 = 600.
            for (int n = 0; n < kCalls; ++n)
                peers[p].Send(msg::Rpc{1, std::to_string(p) + ":" + std::to_string(n),
                                       static_cast<uint8_t>(RpcRoute::All), 0, kRpcViaServer, 0,
                                       RawArray{args}});
        });
    for (auto& t : senders)
        t.join();
    // Reading starts after all sending is done. These calls are small enough to wait in the server
    // and the kernel, so no pacing is needed here.
    std::deque<CallReader> readers;
    for (auto& peer : peers)
        readers.emplace_back(peer, kMembers * kCalls);
    for (auto& r : readers)
        r.Join();

    for (int r = 0; r < kRooms; ++r) {
        const auto& first = readers[static_cast<size_t>(r * kMembers)].methods;
        // Checked first, because lists that were cut short alike would also compare equal.
        ASSERT_EQ(first.size(), static_cast<size_t>(kMembers * kCalls)) << "room " << r;
        for (int m = 1; m < kMembers; ++m)
            EXPECT_EQ(readers[static_cast<size_t>(r * kMembers + m)].methods, first)
                << "room " << r << ", member " << m;
        std::map<std::string, int> lastOf;  // sender -> its last call seen
        for (const std::string& method : first) {
            auto colon = method.find(':');
            std::string sender = method.substr(0, colon);
            int n = std::stoi(method.substr(colon + 1));
            // A sender seen for the first time starts at -1, so its first call has to be 0. After
            // that each call has to be one more than the last, which catches gaps, repeats and
            // swaps.
            auto [it, fresh] = lastOf.emplace(sender, -1);
            EXPECT_EQ(n, it->second + 1) << "room " << r << ", sender " << sender;
            // Taken from the call seen and not counted up, so one gap is reported once and not
            // again for each later call.
            it->second = n;
        }
    }
}

TEST(RoomServer, FailingAcceptsArePacedAndConnectedClientsGoOn) {
    ServerThread server;
    TcpClient a(server.Port());
    ASSERT_TRUE(Until({&a}, [&] { return a.client().IsConnectedAndReady(); }));
    // Client a is connected before this, since it could not get in afterwards. Creating a room
    // next shows that its open connection is still served.
    ASSERT_TRUE(duel::test::BreakListener(server.Port()));
    a.client().CreateRoom("r", {});
    EXPECT_TRUE(Until({&a}, [&] { return a.client().InRoom(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // About ten tries in half a second at one per 50 ms; retrying at once makes it millions.
    uint64_t failures = server.server().ServerStats().acceptFailures;
    // The lower bound shows that the server keeps trying. The upper one leaves room for tries made
    // during the wait above, which come on top of the half second.
    EXPECT_GE(failures, 5u);
    EXPECT_LE(failures, 30u);
    EXPECT_TRUE(a.client().IsConnectedAndReady());
}

TEST(RoomServer, TheExecutableServesAndStopsCleanlyOnSigterm) {
    duel::test::ChildProcess child("duel-roomserver", {"--port", "0", "--max-users", "10"});
    ASSERT_TRUE(child.Started());
    // The line gives the port the system chose, and waiting for it also ensures the server is
    // listening before a connects.
    std::string line = child.ReadLine(5s);
    const std::string prefix = "duel-roomserver listening on 127.0.0.1:";
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    auto port = static_cast<uint16_t>(std::stoi(line.substr(prefix.size())));

    TcpClient a(port);
    EXPECT_TRUE(Until({&a}, [&] { return a.client().IsConnectedAndReady(); }));
    a.client().CreateRoom("r", {});
    EXPECT_TRUE(Until({&a}, [&] { return a.client().InRoom(); }));

    child.Signal(SIGTERM);
    // Exit status 0 takes a normal exit; a process killed by an unhandled SIGTERM would have none.
    EXPECT_EQ(child.WaitExit(5s), 0);
    Disconnects seen;
    // No frame of a has run since the server went, so a has not yet acted on the loss and adding
    // the target now is early enough.
    a.client().AddCallbackTarget(&seen);
    EXPECT_TRUE(Until({&a}, [&] { return !seen.causes.empty(); }));
    EXPECT_EQ(seen.causes, (std::vector<DisconnectCause>{DisconnectCause::ServerClosed}));
}

TEST(RoomServer, TheExecutableRejectsBadOptions) {
    // One case for each kind of mistake: a port above 65535, a value that is no number, a count
    // too small, and an unknown option. Status 2 keeps a refusal apart from the 0 of a normal
    // stop.
    for (auto args : std::vector<std::vector<std::string>>{
             {"--port", "70000"}, {"--max-users", "x"}, {"--threads", "0"}, {"--nope", "1"}}) {
        duel::test::ChildProcess child("duel-roomserver", args);
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.WaitExit(5s), 2) << args[0];
    }
}

}  // namespace
