// The whole server on a loopback port, driven by the game's own client
// (SocketServer), one client world per thread as in the game.
#include "tools/gameserver/server_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "game/server/socket_server.hpp"
#include "tests/support/test_support.hpp"
#include "tools/gameserver/test_helpers.hpp"

namespace gameserver {
namespace {
using namespace std::chrono_literals;
using game::SocketServer;
using nlohmann::json;

// One game client: a world on its own thread, running frames, and a way to run
// code on that thread (where SocketServer's state lives).
class Client {
public:
    // The thread starts in the body, not in the initialiser list: thread_ is declared before
    // mutex_, tasks_ and quit_, and Loop uses those three at once.
    explicit Client(int port) {
        thread_ = std::thread([this] { Loop(); });
        std::optional<bool> connected;
        Do([&] {
            SocketServer::ConnectToServer("127.0.0.1", port, [&](bool ok) { connected = ok; });
        });
        EXPECT_TRUE(Until([&] { return connected.has_value(); }));
        EXPECT_TRUE(connected.value_or(false));
        Do([&] {
            SocketServer::SocketServerDisconnected() = [this](game::TypeDisconnect type) {
                disconnects.push_back(type);
            };
        });
    }
    // Loop looks at quit_ at the top of a pass, so the frame in progress still finishes. The join
    // has to come before the members go, since the thread uses them until it ends.
    ~Client() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        thread_.join();
    }

    // Runs `fn` on the client's thread between two frames and returns its result.
    template <typename Fn>
    std::invoke_result_t<Fn> Do(Fn fn) {
        // The packaged task carries the result, or an exception thrown by `fn`, back to the
        // caller. Do must not be called from the client's own thread, for instance inside a
        // callback: it would wait for a task that this same thread has yet to run.
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            // std::function needs something copyable and a packaged_task can only be moved, so the
            // queue holds a reference to the local one; the wait below keeps this call from
            // returning before the result is ready.
            tasks_.push_back([&task] { task(); });
        }
        result.wait();
        return result.get();
    }
    // Frames run until `done` holds on the client's thread; false after five seconds.
    bool Until(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        // The condition is tested before the clock, so one that already holds succeeds at once. A
        // later test is queued after the earlier one has run and is picked up in a later pass of
        // Loop, so at least one frame runs in between. The `else` belongs to the `if`: it sleeps
        // between tries.
        while (!Do(done))
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(2ms);
        return true;
    }

    // A request with a reply; the reply's "data".
    std::string Ask(const std::string& method, const game::wire::RequestFields& fields = nullptr) {
        // The callback fills this on the client's thread and Until checks it there too. After a
        // timeout the caller gets "<no reply>", which is not JSON, so a test that parses it fails
        // with an exception as well.
        std::optional<std::string> reply;
        Do([&] {
            SocketServer::QueryDatabase(fields, method, [&](const std::string& d) { reply = d; });
        });
        EXPECT_TRUE(Until([&] { return reply.has_value(); })) << method;
        return reply.value_or("<no reply>");
    }
    // The key is built from the name: SignUp("Ann") registers "fb-Ann", which another client can
    // use to sign in to the same account. A refusal such as "EXIST" is not JSON, so the parse
    // throws instead of returning a wrong ID.
    std::string SignUp(const std::string& name) {
        Ask("GetUser", {{"EmailOrID", "fb-" + name}});
        return json::parse(Ask("CreateUser", {{"EmailOrID", "fb-" + name}, {"UserName", name}}))
            .at("ID");
    }

    std::vector<game::TypeDisconnect> disconnects;  // client thread only

private:
    // The world is created, run and destroyed on this thread, and tasks run between its frames, so
    // the SocketServer calls inside a task are made on the thread of the world they belong to.
    void Loop() {
        engine::WorldOptions options;
        options.dataDir = dir_.str();
        options.settings = *engine::Resources::ReadJson("settings/defaults.json");
        engine::World world(options);
        while (true) {
            std::vector<std::function<void()>> tasks;
            {
                std::lock_guard lock(mutex_);
                // This comes before the swap, so tasks still queued when the client quits are
                // dropped.
                if (quit_) break;
                // Taking the whole queue lets the tasks run without the lock, in the order they
                // were added, while other threads can go on queueing for the next pass.
                tasks.swap(tasks_);
            }
            // Tasks run ahead of the frame, so whatever one task asks for is in place when that
            // frame begins. Tests that need two things sent back to back put both in one Do.
            for (auto& task : tasks)
                task();
            world.Frame(1.f / 60);
            std::this_thread::sleep_for(1ms);
        }
    }

    duel::test::TempDir dir_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    bool quit_ = false;
};

// Stands in for a game class that receives pushed calls: it notes the operation and its arguments
// instead of acting on them. The registered lambdas hold `this`, so a Recorder must stay where it
// was built.
class Recorder : public game::RpcHandler {
public:
    Recorder(std::string className, const std::vector<std::string>& operations)
        : RpcHandler(className) {
        // `op` is captured by copy because the loop variable refers into the caller's vector,
        // which may be a temporary that is gone once the constructor returns.
        for (const auto& op : operations)
            AddRpcOperation(op, [this, op](const Arguments& args) { calls.push_back({op, args}); });
    }
    std::vector<std::pair<std::string, Arguments>> calls;
};

// Gives each test its own server, with a fresh database in a temporary folder and a port picked by
// the system, so tests share no accounts; clients must connect to app_->Port(). Clients are locals
// of the test body, so they are gone before the server stops.
class GameServerTest : public testing::Test {
protected:
    GameServerTest() {
        std::ofstream(dir_.path() / "config.json") << "{}";
        ServerOptions options;
        options.port = 0;
        options.httpPort = -1;
        options.threads = 3;  // so that connections are really served side by side
        options.dbPath = (dir_.path() / "game.db").string();
        options.configPath = (dir_.path() / "config.json").string();
        auto created = ServerApp::Create(options);
        // ADD_FAILURE lets the constructor go on, so the reason is reported first; std::get on the
        // next line then throws, because the variant holds the string and not the app.
        if (auto* problem = std::get_if<std::string>(&created)) ADD_FAILURE() << *problem;
        app_ = std::move(std::get<std::unique_ptr<ServerApp>>(created));
        EXPECT_TRUE(app_->Start());
        app_->RunInBackground();
    }
    ~GameServerTest() override { app_->Stop(); }

    // A second connection to the database file, as an operator would inspect it.
    std::string Digest() {
        Database db((dir_.path() / "game.db").string());
        return test::Digest(db);
    }
    // Reads what is in the database file, past the running server's own objects. `userId` must be
    // a decimal ID of an existing account, as the result is dereferenced directly.
    Account Stored(const std::string& userId) {
        Store store((dir_.path() / "game.db").string());
        return *store.FindAccount(std::stoll(userId));
    }

    // Declared before app_ so that it is destroyed after it: the folder outlives the server that
    // keeps its database there.
    duel::test::TempDir dir_;
    std::unique_ptr<ServerApp> app_;
};

TEST_F(GameServerTest, NewPlayerSignsUpAndSignsInAgain) {
    Client ann(app_->Port());
    EXPECT_EQ(ann.Ask("GetUser", {{"EmailOrID", "fb-1"}}), "NOT FOUND");
    json created = json::parse(ann.Ask("CreateUser", {{"EmailOrID", "fb-1"}, {"UserName", "Ann"}}));
    EXPECT_EQ(created["More"]["ADS"], true);

    // This signs in with the key that `ann` is still using, which makes the server close her
    // connection; `ann` is not used again below.
    Client later(app_->Port());
    json profile = json::parse(later.Ask("GetUser", {{"EmailOrID", "fb-1"}}));
    EXPECT_EQ(profile["UserID"], created["ID"]);
    EXPECT_EQ(profile["UserName"], "Ann");
    EXPECT_EQ(profile["Coins"], 0);

    // "gp-2" is a new key, so the clash can come only from the name: "ANN" counts as taken once
    // "Ann" exists.
    Client rival(app_->Port());
    EXPECT_EQ(rival.Ask("CreateUser", {{"EmailOrID", "gp-2"}, {"UserName", "ANN"}}), "EXIST");
}

TEST_F(GameServerTest, ChosenCharacterFightsAtLevelOne) {
    Client ann(app_->Port());
    ann.SignUp("Ann");
    EXPECT_EQ(json::parse(ann.Ask("ChooseCharacter", {{"Name", "Shadow"}}))["bought"], true);
    // The request names no character, so the answer shows what the server kept from the choice
    // before it.
    json fighter = json::parse(ann.Ask("GetCurrentCharacter"));
    EXPECT_EQ(fighter["Name"], "Shadow");
    EXPECT_EQ(fighter["Level"], 1);
    EXPECT_EQ(fighter["Health"], 520000);
}

TEST_F(GameServerTest, UploadedAvatarReachesAnotherPlayerAndTheNextRequestIsNotSwallowed) {
    Client ann(app_->Port());
    Client ben(app_->Port());
    std::string annId = ann.SignUp("Ann");
    ben.SignUp("Ben");
    std::vector<uint8_t> avatar = test::EncodePicture(32, true);

    // The upload and a request leave in the same frame, back to back.
    std::optional<bool> uploaded;
    std::optional<std::string> reply;
    // If the server misjudged where the upload ends, it would take the request's bytes for file
    // content, and `reply` would stay empty until the wait below gives up.
    ann.Do([&] {
        SocketServer::SendFile(avatar, "avatar.jpg", [&](bool ok) { uploaded = ok; });
        SocketServer::QueryDatabase(nullptr, "GetCurrentCharacter",
                                    [&](const std::string& d) { reply = d; });
    });
    ASSERT_TRUE(ann.Until([&] { return uploaded.has_value() && reply.has_value(); }));
    EXPECT_TRUE(*uploaded);
    EXPECT_EQ(json::parse(*reply)["Level"], 1);

    std::vector<std::pair<std::string, game::wire::Bytes>> files;
    ben.Do([&] {
        SocketServer::GetUserFiles(
            "avatar.jpg", {annId},
            [&](const std::string& id, const std::string&, const game::wire::Bytes& bytes) {
                files.push_back({id, bytes});
            });
    });
    ASSERT_TRUE(ben.Until([&] { return !files.empty(); }));
    EXPECT_EQ(files[0].first, annId);
    // The picture must come back byte for byte, so a server that encoded it anew would fail here.
    EXPECT_EQ(files[0].second, avatar);
}

TEST_F(GameServerTest, RelayedCallArrivesAsAPushedCall) {
    Client ann(app_->Port());
    Client ben(app_->Port());
    std::string annId = ann.SignUp("Ann");
    std::string benId = ben.SignUp("Ben");
    // Calls are relayed between friends only.
    ann.Do([&] { SocketServer::QueryDatabase({{"FriendID", benId}}, "AddFriend"); });
    ann.Ask("GetCurrentCharacter");  // answered after the request before it
    // Ben's request travels on another connection, and nothing orders the two connections by
    // themselves. Ann's answered request above guarantees that her AddFriend has been handled
    // before this one is sent.
    ASSERT_NE(ben.Ask("AcceptFriend", {{"Person", annId}}).find("true"), std::string::npos);
    Recorder invite("Invite", {"InviteRequest"});
    ben.Do([&] { SocketServer::AddClassRPC(invite); });

    // The part before the dot selects the handler by its class name and the rest is the operation,
    // which is why the Recorder notes just "InviteRequest".
    ann.Do([&] { SocketServer::RPC(benId, "Invite.InviteRequest", {annId, "Ann"}); });
    ASSERT_TRUE(ben.Until([&] { return !invite.calls.empty(); }));
    EXPECT_EQ(invite.calls[0].first, "InviteRequest");
    EXPECT_EQ(invite.calls[0].second, (game::RpcHandler::Arguments{annId, "Ann"}));
}

TEST_F(GameServerTest, EndOfMatchChangesTheStoredProfile) {
    Client ann(app_->Port());
    std::string annId = ann.SignUp("Ann");
    // The match starts from InGame so that the "Online" checked at the end shows a change made by
    // the end of the match.
    ann.Do([] { SocketServer::ChangeUserStatus(game::UserStatus::InGame); });
    std::optional<std::string> reply;
    ann.Do([&] {
        SocketServer::SendDataCallback(
            R"({"endmatch": 1, "Completed": true, "win": 1, "index": 7})",
            [&](const std::string& d) { reply = d; });
    });
    ASSERT_TRUE(ann.Until([&] { return reply.has_value(); }));
    json result = json::parse(*reply);
    // Read from the file once the reply has arrived, so the result must be stored by then. The
    // checks compare reply and file with each other and leave the exact rewards open.
    Account stored = Stored(annId);
    EXPECT_EQ(stored.wins, 1);
    EXPECT_GT(stored.rank, 0);
    EXPECT_EQ(result["Rank"], stored.rank);
    EXPECT_EQ(result["Exp"], stored.exp);
    EXPECT_EQ(result["Coins"], stored.coins);
    EXPECT_EQ(result["Status"], "Online");
}

TEST_F(GameServerTest, BadInputChangesNothingAndKeepsTheConnection) {
    Client ann(app_->Port());
    ann.SignUp("Ann");
    ann.Ask("ChooseCharacter", {{"Name", "Shadow"}});
    // Taken after the answered ChooseCharacter, so the legitimate changes are already in it and
    // any later difference comes from the refused input.
    std::string before = Digest();

    // Through the client: requests the server must refuse.
    ann.Do([] {
        SocketServer::QueryDatabase({{"Name", "Divine Amulet"}}, "ChooseCharacter");
        SocketServer::QueryDatabase({{"Anything", 1}}, "DropTables");
        SocketServer::RPC("100001", "Bag.CallbackNewCharacter", {"x", "Shadow", 99});
        SocketServer::SendData(R"({"userstatus": "Sleeping"})");
        SocketServer::SendData(R"({"endmatch": 1, "Completed": true, "win": 1, "index": 99})");
        SocketServer::SendData("[1, 2, 3]");
        SocketServer::SendData("not json at all");
    });
    // Straight onto the wire: text that is not encoded, and a message of 2 MiB; the
    // same connection then still gets its answer.
    asio::io_context io;
    asio::ip::tcp::socket raw(io);
    raw.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(app_->Port())});
    asio::write(raw, asio::buffer(std::string("%%% not base64 %%%|END|")));
    asio::write(raw, asio::buffer(std::string(2u << 20, 'A') + "|END|"));
    auto codec =
        *game::wire::Base64Codec::FromTable(engine::Resources::ReadJson("settings/defaults.json")
                                                ->at("Base64Substitution")
                                                .get<std::string>());
    auto check = game::wire::BuildRequest({{"Version", 1}}, "CheckServer");
    check["Callback"] = 1;
    asio::write(raw, asio::buffer(game::wire::EncodeClientMessage(codec, check.dump())));
    std::vector<game::wire::IncomingMessage::Kind> kinds;
    game::wire::MessageFramer framer;
    // One read may bring part of a message or several at once; the framer keeps an unfinished one
    // for the next read. If the server closed this connection, read_some would throw and fail the
    // test.
    while (kinds.empty() || kinds.back() != game::wire::IncomingMessage::Kind::Reply) {
        std::array<uint8_t, 4096> buffer;
        size_t n = raw.read_some(asio::buffer(buffer));
        std::vector<game::wire::Bytes> messages;
        framer.Append(std::span(buffer.data(), n), messages);
        for (auto& m : messages)
            kinds.push_back(game::wire::ReadIncoming(codec, m).kind);
    }
    EXPECT_EQ(kinds.size(), 3u);  // two refusals, then the reply

    // Requests are answered in order: this reply comes after all of the above.
    EXPECT_EQ(json::parse(ann.Ask("GetCurrentCharacter"))["Name"], "Shadow");
    EXPECT_EQ(Digest(), before);
    // Seven refusals come from Ann's client (two queries, one call, four data messages) and two
    // from the raw socket: 7 + 2 = 9.
    EXPECT_GE(app_->stats().problems.load(), 9u);
    EXPECT_TRUE(ann.Do([&] { return ann.disconnects.empty(); }));
}

TEST_F(GameServerTest, BrokenFramingClosesOnlyThatConnection) {
    Client ann(app_->Port());
    ann.SignUp("Ann");
    asio::io_context io;
    asio::ip::tcp::socket raw(io);
    raw.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(app_->Port())});
    // The header opens with "[FILE|" and runs on for 300 more characters without its closing
    // bracket, so the server cannot tell where a next message would begin.
    asio::write(raw, asio::buffer(std::string(300, '[').insert(0, "[FILE|")));  // never closes
    char byte;
    asio::error_code ec;
    // Blocks until the server acts. The overload with an error code turns the close into a value
    // to compare: eof means an orderly close, while a reset would give another error.
    raw.read_some(asio::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_EQ(json::parse(ann.Ask("GetCurrentCharacter"))["Level"], 1);
}

TEST_F(GameServerTest, SigningInElsewhereKicksTheOlderConnection) {
    Client phone(app_->Port());
    Client tablet(app_->Port());
    phone.SignUp("Ann");
    EXPECT_EQ(json::parse(tablet.Ask("GetUser", {{"EmailOrID", "fb-Ann"}}))["UserName"], "Ann");
    // The kick reaches the phone on its own connection, unordered with the tablet's reply, so it
    // has to be waited for; the ASSERT also guards the [0] below.
    ASSERT_TRUE(phone.Until([&] { return !phone.disconnects.empty(); }));
    EXPECT_EQ(phone.Do([&] { return phone.disconnects[0]; }), game::TypeDisconnect::Kick);
    EXPECT_EQ(json::parse(tablet.Ask("GetCurrentCharacter"))["Level"], 1);
}

}  // namespace
}  // namespace gameserver
