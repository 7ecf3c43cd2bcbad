// Requests and their answers against the real duel-gameserver (a child process on a
// loopback port chosen at run time): every request ends once, at its own caller,
// with its reply or its failure; and a development run whose sign-in is refused
// stops with a line naming the refusal.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/core/world.hpp"
#include "game/server/socket_server.hpp"
#include "tests/support/server_world.hpp"

namespace {
using namespace std::chrono_literals;
using game::RequestFailure;
using game::SocketServer;
using nlohmann::json;

// What one caller saw of its request, in the order the events came.
struct Caller {
    std::vector<std::string> replies;
    std::vector<RequestFailure> failures;
    size_t Ends() const { return replies.size() + failures.size(); }
    void Ask(const char* method, const game::wire::RequestFields& fields = nullptr) {
        SocketServer::QueryDatabase(
            fields, method, [this](const std::string& d) { replies.push_back(d); },
            [this](const RequestFailure& f) { failures.push_back(f); });
    }
};

class GameServerRequestsTest : public testing::Test {
protected:
    bool Until(const std::function<bool()>& done) { return env_.Until(done); }
    void Connect() { ASSERT_TRUE(env_.Connect()); }

    duel::test::ServerWorld env_;
};

TEST_F(GameServerRequestsTest, RequestsSentBackToBackEachEndAtTheirOwnCaller) {
    Connect();
    Caller getUser, shortName, check, create;
    getUser.Ask("GetUser", {{"EmailOrID", "fb-new"}});
    shortName.Ask("CreateUser", {{"EmailOrID", "fb-new"}, {"UserName", "ab"}});
    check.Ask("CheckServer", {{"Version", 1}});
    create.Ask("CreateUser", {{"EmailOrID", "fb-new"}, {"UserName", "Newcomer"}});
    ASSERT_TRUE(Until([&] { return create.Ends() == 1; }));

    EXPECT_EQ(getUser.replies, std::vector<std::string>{"NOT FOUND"});
    ASSERT_EQ(shortName.failures.size(), 1u);
    EXPECT_TRUE(shortName.replies.empty());
    EXPECT_EQ(shortName.failures[0].reason, RequestFailure::Reason::Refused);
    EXPECT_EQ(shortName.failures[0].code, "BAD REQUEST");
    ASSERT_EQ(check.replies.size(), 1u);
    EXPECT_TRUE(json::parse(check.replies[0]).contains("Version")) << check.replies[0];
    ASSERT_EQ(create.replies.size(), 1u);
    EXPECT_TRUE(json::parse(create.replies[0]).contains("ID")) << create.replies[0];
    for (const Caller* c : {&getUser, &shortName, &check, &create})
        EXPECT_EQ(c->Ends(), 1u);
}

TEST_F(GameServerRequestsTest, ALostConnectionFailsEveryWaitingCallerOnceBeforeTheNotice) {
    Connect();
    Caller callers[3];
    std::vector<size_t> failedAtNotice;  // one entry per notice
    SocketServer::SocketServerDisconnected() = [&](game::TypeDisconnect) {
        size_t failed = 0;
        for (const Caller& c : callers)
            failed += c.failures.size();
        failedAtNotice.push_back(failed);
    };
    // A stopped server reads nothing and answers nothing; then it dies.
    env_.server().process().Signal(SIGSTOP);
    for (Caller& c : callers)
        c.Ask("CheckServer", {{"Version", 1}});
    env_.server().process().Signal(SIGKILL);
    ASSERT_TRUE(Until([&] { return !failedAtNotice.empty(); }));
    for (int i = 0; i < 10; ++i)
        env_.world().Frame(1.f / 60);

    for (const Caller& c : callers) {
        ASSERT_EQ(c.failures.size(), 1u);
        EXPECT_EQ(c.failures[0].reason, RequestFailure::Reason::ConnectionLost);
        EXPECT_TRUE(c.replies.empty());
    }
    EXPECT_EQ(failedAtNotice, std::vector<size_t>{3});
    EXPECT_EQ(SocketServer::Stats().requestsWaiting, 0u);
}

// `duel --headless --scene Bot --user NAME` against the server; its exit code
// and its log, or nothing when it did not end within five seconds.
struct SignInResult {
    std::optional<int> code;
    std::string log;
};
SignInResult SignInRun(const std::filesystem::path& dir, int port, const std::string& user) {
    std::filesystem::path data = dir / ("run-" + user);
    std::filesystem::create_directories(data);
    std::ofstream(dir / "client.json") << "{}";
    std::filesystem::path log = data / "log.txt";
    duel::test::ChildProcess duel(
        "duel",
        {"--headless", "--scene", "Bot", "--user", user, "--config", (dir / "client.json").string(),
         "--data-dir", data.string(), "--set", "GameServerPort=" + std::to_string(port)},
        {.stdoutFile = log, .stderrFile = log});
    SignInResult run;
    run.code = duel.WaitExit(5s);
    std::ostringstream text;
    text << std::ifstream(log).rdbuf();
    run.log = text.str();
    return run;
}

TEST_F(GameServerRequestsTest, ADevelopmentRunWhoseSignInIsRefusedStopsWithExitCode2) {
    // The account "audit1" exists; "Audit1" is the same nickname in another case.
    Connect();
    Caller create;
    create.Ask("CreateUser", {{"EmailOrID", "audit1"}, {"UserName", "audit1"}});
    ASSERT_TRUE(Until([&] { return create.Ends() == 1; }));
    ASSERT_EQ(create.replies.size(), 1u);

    struct Case {
        const char* user;
        const char* reason;
    };
    for (const Case& c : {Case{"ab", "refused (BAD REQUEST)"}, Case{"bad_user!", "NotAllowed"},
                          Case{"Audit1", "the nickname 'Audit1' is taken"}}) {
        SignInResult run = SignInRun(env_.serverDir(), env_.server().Port(), c.user);
        EXPECT_EQ(run.code, 2) << c.user << "\n" << run.log;
        EXPECT_NE(run.log.find(c.reason), std::string::npos) << c.user << "\n" << run.log;
    }
}

}  // namespace
