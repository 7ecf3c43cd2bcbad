// The start-up scene against real duel-gameserver and duel-roomserver child
// processes, driven as a player would (the scripted UI player): from launch to
// the sign-in panel, and every way the servers can turn it back.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "engine/platform/test_device.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/ui_script.hpp"
#include "game/server/connect_to_servers.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/duel_cluster.hpp"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using engine::net::RoomClient;
using game::ConnectToServers;
using game::SocketServer;
using nlohmann::json;
using Texts = game::Languages::Current;

constexpr const char* kBoxText = "MsgBox Canvas/MsgBox/Text";
constexpr const char* kBoxOk = "MsgBox Canvas/MsgBox/Bt OK";
constexpr const char* kBoxYes = "MsgBox Canvas/MsgBox/Bt Yes";
constexpr const char* kPanel = "Start/Login UI";
// The game time each frame advances; Play sleeps about the same in real time, so script seconds
// and the servers' seconds pass together.
constexpr float kFrame = 1.f / 60;

// Wraps text as one script argument, putting a backslash before quotes and backslashes: say "hi"
// becomes "say \"hi\"".
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Builds one script line that waits for the message box to show `text`. The closing newline lets
// callers append further steps directly.
std::string Expect(const std::string& text, float within) {
    return "expect " + Quoted(text) + " at " + Quoted(kBoxText) + " within " +
           std::to_string(within) + "\n";
}

// A loopback socket that listens and never accepts: a request sent there is
// taken by the kernel and never answered.
class SilentServer {
public:
    // The address leaves the port at zero, so the kernel picks a free one at bind and getsockname
    // reads it back. If any step fails, port_ stays 0.
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port that nothing listens on, for a server started later.
int UnusedPort() {
    // The port number is read before `probe` is destroyed; its destructor then closes the socket,
    // so connections to that port are refused.
    SilentServer probe;
    return probe.Port();
}

// Declared ahead because StartUp::Start takes a Case while the functions in Case take a StartUp.
struct Case;

// One start-up: the servers a case asks for, and a client world in the scene "Start".
class StartUp {
public:
    // Starts the servers `c` asks for and loads "Start"; fails the test when one does not start.
    void Start(const Case& c);
    // The client worlds go first, while the servers they talk to still run. SocketServer is then
    // shut down explicitly because its connection is static and would outlive this run into the
    // next case. The server processes stop afterwards, as the members are destroyed.
    ~StartUp() {
        world_.reset();
        occupant_.reset();
        SocketServer::Shutdown();
    }

    engine::World& world() { return *world_; }
    engine::TestDevice& device() { return *device_; }
    // Starts the game server on the port the client was pointed at.
    void StartLateGameServer() {
        // Uses a directory of its own, because the first game server is still running with its
        // database in dir_. The port given here comes after the default "--port 0" in the argument
        // list.
        late_ = std::make_unique<duel::test::GameServerProcess>(
            lateDir_.path(), std::vector<std::string>{"--port", std::to_string(gamePort_)});
        ASSERT_EQ(late_->Port(), gamePort_) << "duel-gameserver did not start on its port";
    }

    // The game server goes away: its end of the connection closes.
    void StopGameServer() { game_.reset(); }

    // Plays `script` to its end (or its first failure) on paced frames.
    void Play(const std::string& script) {
        engine::UiScript& player = engine::UiScript::Of(*world_);
        // AddLines returns a value only when it rejects the script, so a set `refused` is the
        // failure.
        auto refused = player.AddLines(script);
        ASSERT_FALSE(refused) << refused->Describe();
        auto next = std::chrono::steady_clock::now();
        // The cap is 3600 frames, about one minute at this pace, so a script that never finishes
        // fails the test instead of hanging it.
        for (int frame = 0; player.Running() && frame < 60 * 60; ++frame) {
            world_->Frame(kFrame);
            // The occupant needs frames as well, so that its room client keeps running while it
            // holds the place.
            if (occupant_) occupant_->Frame(kFrame);
            // Each wake-up time is counted from the previous target, not from now. A frame that
            // took 20 ms is followed by a shorter sleep, so delays do not add up over a long
            // script.
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        ASSERT_TRUE(player.Passed()) << (player.Failure() ? player.Failure()->Describe()
                                                          : std::string("the script did not end"));
    }

private:
    // Declared before the processes and worlds, so the directories are destroyed after everything
    // that has files open in them.
    duel::test::TempDir dir_, lateDir_, data_, occupantData_;
    std::unique_ptr<duel::test::GameServerProcess> game_, late_;
    std::unique_ptr<duel::test::RoomServerProcess> room_;
    std::unique_ptr<SilentServer> silent_;
    std::unique_ptr<engine::World> occupant_;  // takes the room server's one place
    std::unique_ptr<engine::World> world_;
    // Not owned: it refers to the device installed in world_ and is valid only as long as that
    // world.
    engine::TestDevice* device_ = nullptr;
    // The port the client is told to use. It differs from game_->Port() when the case wants the
    // game server to seem down.
    int gamePort_ = 0;
};

// One row of the table. `script` and `check` must be set, because FromLaunch calls them without
// testing; `between` and `after` may stay empty. The scripts are functions, so texts from
// Texts::MsgBox are looked up when the case runs and not while kCases is initialised before main.
// Designated initialisers must follow the order of the members.
struct Case {
    const char* name;
    json status = nullptr;  // served as Config.json; null: the server's open status
    json tuning = nullptr;  // members that replace the shipped tuning's
    // Empty means the language preference is not written at all.
    std::string storedLanguage = "";
    bool gameServerLate = false;  // its port is closed until `between` starts it
    int roomMaxUsers = 50;
    bool roomFull = false;
    bool silentCountry = false;
    bool network = true;
    // What the player does and sees, before and after `between` (may be empty).
    std::function<std::string()> script = nullptr;
    // Changes the surroundings while no frames run, such as starting a server or restoring the
    // network; `after` then plays on in the same world.
    std::function<void(StartUp&)> between = nullptr;
    std::function<std::string()> after = nullptr;
    std::function<void(StartUp&)> check = nullptr;
};

// Each client gets its own data directory, so the occupant and the player under test do not share
// stored files. The settings are a copy that Start then overrides.
engine::WorldOptions ClientOptions(const fs::path& dataDir) {
    engine::WorldOptions options;
    options.dataDir = dataDir.string();
    options.settings = *engine::Resources::ReadJson("settings/defaults.json");
    return options;
}

void StartUp::Start(const Case& c) {
    // GameServerProcess turns HTTP off by default with -1. Asking for port 0 opens it, as the
    // status file and the country lookup are both served from there.
    std::vector<std::string> args{"--http-port", "0"};
    if (!c.status.is_null()) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the server starts.
        std::ofstream(dir_.path() / "Config.json") << c.status.dump();
        args.insert(args.end(), {"--status-file", (dir_.path() / "Config.json").string()});
    }
    if (!c.tuning.is_null()) {
        auto tuning =
            engine::ReadFile(std::string(DUEL_ASSETS_DIR) + "/../tools/gameserver/tuning.json");
        ASSERT_TRUE(tuning);
        json merged = json::parse(*tuning);
        // update replaces whole top-level members: {"MinimumClientVersion", 2} changes that one
        // and keeps the rest of the shipped tuning, while a nested object would be replaced
        // entirely.
        merged.update(c.tuning);
        std::ofstream(dir_.path() / "tuning.json") << merged.dump();
        args.insert(args.end(), {"--tuning", (dir_.path() / "tuning.json").string()});
    }
    game_ = std::make_unique<duel::test::GameServerProcess>(dir_.path(), args);
    ASSERT_GT(game_->Port(), 0) << "duel-gameserver did not start";
    ASSERT_GT(game_->HttpPort(), 0);
    // Even in the late case the first game server runs, because it serves the status file over
    // HTTP. Only the client's game port points to a closed one.
    gamePort_ = c.gameServerLate ? UnusedPort() : game_->Port();
    room_ = std::make_unique<duel::test::RoomServerProcess>(
        std::vector<std::string>{"--max-users", std::to_string(c.roomMaxUsers)});
    ASSERT_GT(room_->Port(), 0) << "duel-roomserver did not start";

    engine::WorldOptions options = ClientOptions(data_.path());
    options.settings["GameServerPort"] = gamePort_;
    options.settings["RoomServerPort"] = room_->Port();
    std::string web = "http://127.0.0.1:" + std::to_string(game_->HttpPort());
    options.settings["StatusFileUrl"] = web + "/Config.json";
    options.settings["CountryLookupUrl"] = web + "/country";
    if (c.silentCountry) {
        // Replaces only the country address; the status file still comes from the real server, so
        // start-up gets past its first step.
        silent_ = std::make_unique<SilentServer>();
        options.settings["CountryLookupUrl"] =
            "http://127.0.0.1:" + std::to_string(silent_->Port()) + "/country";
    }
    // The occupant has to be connected before the tested client starts, or the two would compete
    // for the one place. It polls up to 300 times with 10 ms sleeps, so for at least 3 seconds
    // before giving up.
    if (c.roomFull) {
        engine::WorldOptions occupant = ClientOptions(occupantData_.path());
        occupant.settings["RoomServerPort"] = room_->Port();
        occupant_ = std::make_unique<engine::World>(occupant);
        RoomClient& other = RoomClient::Of(*occupant_);
        ASSERT_TRUE(other.ConnectUsingSettings(ConnectToServers::kAppVersion));
        for (int i = 0; i < 300 && !other.IsConnectedAndReady(); ++i) {
            occupant_->Frame(kFrame);
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(other.IsConnectedAndReady()) << "the room server's one place was not taken";
    }
    // Library's values are static, so they are reset before each start; otherwise UseBot or
    // GoogleConfig from an earlier case could satisfy or break this one's checks.
    game::Library::Reset();
    world_ = std::make_unique<engine::World>(options);
    device_ = &engine::TestDevice::Install(*world_);
    // The network state and the stored language must be in place before "Start" loads, since the
    // scene acts on them from launch.
    device_->networkReachable = c.network;
    if (!c.storedLanguage.empty())
        engine::Prefs::SetString(game::Languages::kPrefKey, c.storedLanguage);
    world_->LoadScene("Start");
    world_->FlushSceneLoads();
}

// Test names and failures show the case by its name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class StartUpTest : public testing::TestWithParam<Case> {};

TEST_P(StartUpTest, FromLaunch) {
    const Case& c = GetParam();
    StartUp run;
    // A failed ASSERT inside a helper only returns from that helper. This wrapper ends the test as
    // well, so no script plays against a half-started run.
    ASSERT_NO_FATAL_FAILURE(run.Start(c));
    ASSERT_NO_FATAL_FAILURE(run.Play(c.script()));
    if (c.between) {
        ASSERT_NO_FATAL_FAILURE(c.between(run));
    }
    if (c.after) {
        ASSERT_NO_FATAL_FAILURE(run.Play(c.after()));
    }
    // Runs while `run` is still alive, so it can look into the world, the device and the static
    // connection state.
    c.check(run);
}

std::string ReachSignIn(float within) {
    return "wait-for " + Quoted(kPanel) + " within " + std::to_string(within) + "\n";
}

// The instance pointer is tested first, so this is simply false when no ConnectToServers exists.
bool SignInShown() {
    return ConnectToServers::instance && ConnectToServers::instance->isConnected;
}

const Case kCases[] = {
    {
        .name = "OpenStatusStoresTheLookedUpCountryAndShowsSignIn",
        .script = [] { return ReachSignIn(8); },
        .check =
            [](StartUp& run) {
                // The lookup address points to the test's own game server, so this value comes
                // from its /country answer and not from a public service.
                EXPECT_EQ(engine::Prefs::GetString("Country"), "Vietnam");
                EXPECT_TRUE(SignInShown());
                EXPECT_TRUE(SocketServer::IsConnected());
                EXPECT_TRUE(RoomClient::Of(run.world()).IsConnectedAndReady());
                EXPECT_EQ(RoomClient::Of(run.world()).SendRate(), 20);
                // Both values were cleared by Library::Reset, so finding them set shows that the
                // server's settings arrived.
                EXPECT_TRUE(game::Library::UseBot);
                EXPECT_TRUE(game::Library::GoogleConfig.is_object());
                EXPECT_TRUE(run.device().screenKeptOn);
                EXPECT_EQ(run.device().TargetFrameRate(), 60);
            },
    },
    {
        .name = "ClosedStatusShowsItsMessageInTheCurrentLanguageAndConnectsNothing",
        .status = {{"Active", false},
                   {"Message", {{"English", "Closed for repairs"}, {"Vietnamese", "Đang bảo trì"}}},
                   {"OpenURL", "https://example.org/news"}},
        .storedLanguage = "VI",
        .script =
            [] { return Expect("Đang bảo trì", 6) + "click " + Quoted(kBoxOk) + "\nwait 2\n"; },
        .check =
            [](StartUp& run) {
                // Compares the whole list, so the address must be opened exactly once. The
                // script's two-second wait after OK gives a wrongly started connection time to
                // show up in the checks below.
                EXPECT_EQ(run.device().openedUrls,
                          std::vector<std::string>{"https://example.org/news"});
                EXPECT_FALSE(SocketServer::IsConnected());
                EXPECT_FALSE(RoomClient::Of(run.world()).IsConnected());
                EXPECT_FALSE(SignInShown());
                EXPECT_FALSE(run.world().QuitRequested());
            },
    },
    {
        .name = "StatusWithoutTheCurrentLanguageShowsTheEnglishMessage",
        .status = {{"Active", false}, {"Message", {{"English", "Closed for repairs"}}}},
        .storedLanguage = "VI",
        .script = [] { return Expect("Closed for repairs", 6); },
        .check = [](StartUp& run) { EXPECT_TRUE(run.device().openedUrls.empty()); },
    },
    {
        .name = "StatusFileThatIsNoStatusCountsAsUnreachableAndQuits",
        .status = {{"Open", true}},
        .script =
            [] {
                // The served object has no Active member, so it gets the same message as a server
                // that cannot be reached. The half second after the click leaves frames for the
                // quit request.
                return Expect(Texts::MsgBox::ConnectFailed(), 6) + "click " + Quoted(kBoxOk) +
                       "\nwait 0.5\n";
            },
        .check =
            [](StartUp& run) {
                EXPECT_TRUE(run.world().QuitRequested());
                EXPECT_FALSE(SocketServer::IsConnected());
            },
    },
    {
        .name = "HugeStatusFileCountsAsUnreachable",
        .status = {{"Active", true}, {"Padding", std::string(200 * 1024, 'x')}},
        .script = [] { return Expect(Texts::MsgBox::ConnectFailed(), 6); },
        .check = [](StartUp&) { EXPECT_FALSE(SocketServer::IsConnected()); },
    },
    {
        .name = "NoNetworkAsksAgainOnOk",
        .network = false,
        .script = [] { return Expect(Texts::MsgBox::NoInternet(), 4); },
        .between = [](StartUp& run) { run.device().networkReachable = true; },
        .after = [] { return "click " + Quoted(kBoxOk) + "\n" + ReachSignIn(8); },
        .check = [](StartUp&) { EXPECT_TRUE(SignInShown()); },
    },
    {
        .name = "GameServerDownShowsConnectFailedAndRetryProceedsOnceItRuns",
        .gameServerLate = true,
        .script = [] { return Expect(Texts::MsgBox::ConnectFailed(), 12); },
        .between = [](StartUp& run) { run.StartLateGameServer(); },
        .after = [] { return "click " + Quoted(kBoxOk) + "\n" + ReachSignIn(12); },
        .check =
            [](StartUp& run) {
                // By now the game server runs on the very port the first attempt failed on, so the
                // retry needs no change of settings.
                EXPECT_TRUE(SignInShown());
                EXPECT_TRUE(RoomClient::Of(run.world()).IsConnectedAndReady());
            },
    },
    {
        .name = "OldClientVersionIsToldToUpdateThenQuits",
        .tuning = {{"MinimumClientVersion", 2}},
        .script =
            [] {
                return Expect(Texts::MsgBox::oldVersion(), 8) + "click " + Quoted(kBoxOk) +
                       "\nwait 0.5\n";
            },
        .check =
            [](StartUp& run) {
                EXPECT_TRUE(run.world().QuitRequested());
                EXPECT_FALSE(SignInShown());
            },
    },
    {
        .name = "ServerNoticeIsShownThenQuitsWithoutTakingItsTexts",
        .tuning = {{"Notice", "Back at six"}},
        .script =
            [] { return Expect("Back at six", 8) + "click " + Quoted(kBoxOk) + "\nwait 0.5\n"; },
        .check =
            [](StartUp& run) {
                EXPECT_TRUE(run.world().QuitRequested());
                // Both still hold their reset values, which shows that a reply carrying a notice
                // is not applied. The first case expects the opposite for a normal reply.
                EXPECT_FALSE(game::Library::UseBot);
                EXPECT_FALSE(game::Library::GoogleConfig.is_object());
            },
    },
    {
        .name = "FullRoomServerShowsTheFullServerMessage",
        .roomMaxUsers = 1,
        .roomFull = true,
        .script = [] { return Expect(Texts::MsgBox::MaxCCU(), 8); },
        .check = [](StartUp&) { EXPECT_FALSE(SignInShown()); },
    },
    {
        .name = "SilentCountryServiceStillReachesSignInWithinFiveSeconds",
        .silentCountry = true,
        .script = [] { return ReachSignIn(5); },
        .check =
            [](StartUp&) {
                EXPECT_TRUE(SignInShown());
                // The silent server never answers, so no country is stored, yet sign-in must
                // appear within the script's limit of 5 seconds.
                EXPECT_EQ(engine::Prefs::GetString("Country"), "");
            },
    },
    {
        .name = "ServerClosingTheConnectionBeforeSignInSaysSoAndQuitsOnOk",
        .script = [] { return ReachSignIn(8); },
        .between = [](StartUp& run) { run.StopGameServer(); },
        .after =
            [] {
                // The server process is stopped only after the panel was reached, so this message
                // comes from losing an established connection, not from failing to make one.
                return Expect(Texts::MsgBox::LostConnection(), 8) + "click " + Quoted(kBoxOk) +
                       "\nwait 0.5\n";
            },
        .check = [](StartUp& run) { EXPECT_TRUE(run.world().QuitRequested()); },
    },
    {
        .name = "BackKeyAsksBeforeQuitting",
        .script =
            [] {
                // The quit question must appear within 2 seconds of the key press, and only the
                // click on Yes leads to the quit checked below.
                return ReachSignIn(8) + "press Escape\n" + Expect(Texts::MsgBox::Quit(), 2) +
                       "click " + Quoted(kBoxYes) + "\nwait 0.5\n";
            },
        .check = [](StartUp& run) { EXPECT_TRUE(run.world().QuitRequested()); },
    },
};

INSTANTIATE_TEST_SUITE_P(Cases, StartUpTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The game as it ships: `duel` opens "Start" by default and a script reaches the
// sign-in panel against live servers, on the wall clock's pace.
TEST(StartUpScript, DuelReachesTheSignInPanel) {
    duel::test::DuelCluster cluster({.roomServerArgs = {"--max-users", "50"}});
    ASSERT_TRUE(cluster.Started());
    fs::path shot = cluster.dir() / "sign_in.png";
    // The screenshot is the last step, so the file exists only if the panel was reached and the
    // script got to its end.
    fs::path steps = cluster.Write(
        "steps.txt", ReachSignIn(10) + "wait 0.5\nscreenshot " + Quoted(shot.string()) + "\n");
    // Taken before the launch, so the elapsed time below includes the process's own loading.
    auto started = std::chrono::steady_clock::now();
    auto& duel = cluster.Launch("player", {"--ui-script", steps.string()});
    cluster.WaitAll(60s);
    EXPECT_EQ(duel.Exited(), 0) << duel.Log(400);
    EXPECT_TRUE(fs::exists(shot));
    // Headless, the start-up's waits take the wall clock's time.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
}

}  // namespace
