// The room service over TCP: clients against a server on a loopback port chosen at
// run time, in-process and as the duel-roomserver executable.
#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <asio.hpp>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/net/room_client.hpp"
#include "engine/net/room_server.hpp"
#include "tests/support/child_process.hpp"

namespace {
using namespace std::chrono_literals;
using engine::Object;
using engine::Vec2;
using engine::World;
using namespace engine::net;

struct Echo : engine::Component {
    std::vector<std::string> calls;
    void Awake() override {
        object().GetComponent<NetworkObject>()->RegisterRpc(
            "Say", [this](int32_t n, std::string text, Vec2 at, const MessageInfo& info) {
                calls.push_back(std::to_string(info.sender) + ":" + std::to_string(n) + ":" + text +
                                ":" + std::to_string(at.x));
            });
    }
};
DUEL_REGISTER_TEMPLATE("Test/Echo", [](Object& o) {
    o.AddComponent<NetworkObject>();
    o.AddComponent<Echo>();
});

// A server on its own thread, on a free loopback port.
class ServerThread {
public:
    explicit ServerThread(int maxUsers = 0) : server_(Options(maxUsers)) {
        std::string error;
        started_ = server_.Start(error);
        EXPECT_TRUE(started_) << error;
        port_ = server_.Port();
        thread_ = std::thread([this] { server_.Run(); });
    }
    ~ServerThread() { Stop(); }
    void Stop() {
        if (!thread_.joinable()) return;
        server_.Stop();
        thread_.join();
    }
    uint16_t Port() const { return port_; }
    RoomServer& server() { return server_; }

private:
    static RoomServerOptions Options(int maxUsers) {
        RoomServerOptions o;
        o.port = 0;
        o.maxUsers = maxUsers;
        return o;
    }
    RoomServer server_;
    bool started_ = false;
    uint16_t port_ = 0;
    std::thread thread_;
};

// A client world that finds the server through its settings, as the game does.
class TcpClient {
public:
    explicit TcpClient(uint16_t port) : world_(Options(port)) {
        client().SetSendRate(60);
        client().ConnectUsingSettings("v1");
    }
    RoomClient& client() { return RoomClient::Of(world_); }
    World& world() { return world_; }

private:
    static engine::WorldOptions Options(uint16_t port) {
        engine::WorldOptions o;
        o.settings = *engine::Resources::ReadJson("settings/defaults.json");
        o.settings["RoomServerPort"] = port;
        return o;
    }
    World world_;
};

// Runs frames of every client in real time until `done` holds.
bool Until(std::initializer_list<TcpClient*> clients, const std::function<bool()>& done,
           double seconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        for (TcpClient* c : clients)
            c->world().Frame(1.f / 60.f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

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
    ASSERT_TRUE(Until({&a, &b}, [&] {
        return b.client().InRoom() && a.client().CurrentRoom()->playerCount == 2;
    }));

    Object* echo = a.client().Instantiate("Test/Echo", {});
    int id = echo->GetComponent<NetworkObject>()->ViewID();
    ASSERT_TRUE(Until({&a, &b}, [&] { return b.client().FindView(id) != nullptr; }));
    a.client().FindView(id)->RPC("Say", RpcTarget::AllViaServer, int32_t{7}, std::string("hi"),
                                 Vec2{1.5f, 0});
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

TEST(RoomServer, OverTheUserLimitAClientIsRefusedWithCause32757) {
    ServerThread server(1);
    TcpClient a(server.Port());
    ASSERT_TRUE(Until({&a}, [&] { return a.client().IsConnectedAndReady(); }));
    TcpClient b(server.Port());
    Disconnects seen;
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
    raw.read_some(asio::buffer(&byte, 1), ec);  // blocks until the server closes it
    EXPECT_EQ(ec, asio::error::eof);

    // The room's own client goes on as before.
    Object* echo = a.client().Instantiate("Test/Echo", {});
    int id = echo->GetComponent<NetworkObject>()->ViewID();
    a.client().FindView(id)->RPC("Say", RpcTarget::AllViaServer, int32_t{1}, std::string("still"),
                                 Vec2{});
    EXPECT_TRUE(Until({&a}, [&] { return echo->GetComponent<Echo>()->calls.size() == 1; }));
    server.Stop();
    EXPECT_EQ(server.server().FramingErrors(), 1u);
}

TEST(RoomServer, TheExecutableServesAndStopsCleanlyOnSigterm) {
    duel::test::ChildProcess child("duel-roomserver", {"--port", "0", "--max-users", "10"});
    ASSERT_TRUE(child.Started());
    std::string line = child.ReadLine(5s);
    const std::string prefix = "duel-roomserver listening on 127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    auto port = static_cast<uint16_t>(std::stoi(line.substr(prefix.size())));

    TcpClient a(port);
    EXPECT_TRUE(Until({&a}, [&] { return a.client().IsConnectedAndReady(); }));
    a.client().CreateRoom("r", {});
    EXPECT_TRUE(Until({&a}, [&] { return a.client().InRoom(); }));

    child.Signal(SIGTERM);
    EXPECT_EQ(child.WaitExit(5s), 0);
    Disconnects seen;
    a.client().AddCallbackTarget(&seen);
    EXPECT_TRUE(Until({&a}, [&] { return !seen.causes.empty(); }));
    EXPECT_EQ(seen.causes, (std::vector<DisconnectCause>{DisconnectCause::ServerClosed}));
}

TEST(RoomServer, TheExecutableRejectsBadOptions) {
    for (auto args : std::vector<std::vector<std::string>>{
             {"--port", "70000"}, {"--max-users", "x"}, {"--nope", "1"}}) {
        duel::test::ChildProcess child("duel-roomserver", args);
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.WaitExit(5s), 2) << args[0];
    }
}

}  // namespace
