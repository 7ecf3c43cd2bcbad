#pragma once
// The whole stack on loopback: duel-gameserver (with its web side) and
// duel-roomserver on ports chosen at run time, and `duel` processes played
// against both, each headless in a data folder of its own, with its log (and,
// when asked, its match report) there.
//
//   duel::test::DuelCluster cluster({.seed = [](const auto& db) { SeedAccounts(db); }});
//   ASSERT_TRUE(cluster.Started());
//   auto& ann = cluster.Launch("ann", {"--user", "ann-key", "--ui-script", script});
//   cluster.WaitAll(std::chrono::minutes(2));
//   EXPECT_EQ(ann.Exited(), 0) << cluster.Logs();
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace duel::test {

class DuelCluster {
public:
    struct Options {
        // Runs before the servers start, given the game server's database file
        // (for accounts seeded there).
        std::function<void(const std::filesystem::path&)> seed = nullptr;
        std::vector<std::string> gameServerArgs = {}, roomServerArgs = {};
    };

    // One `duel` process of the cluster.
    struct Client {
        std::string name;
        std::filesystem::path data, log, report;
        std::unique_ptr<ChildProcess> process;

        // Its exit code once it has ended.
        std::optional<int> Exited() { return process->Exited(); }
        // The summary it wrote with --report; nothing when none is readable.
        std::optional<nlohmann::json> Report() const;
        // The last lines of its log.
        std::string Log(size_t lastLines = 40) const;
    };

    DuelCluster();
    explicit DuelCluster(const Options& options);

    // Whether both servers started (with what did not, for the failure).
    testing::AssertionResult Started() const;
    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path Database() const { return dir() / "game.db"; }
    GameServerProcess& gameServer() { return *game_; }
    RoomServerProcess& roomServer() { return *rooms_; }

    // Starts `duel --headless` as `name` in its data folder dir()/name (where
    // relative paths, such as a script's screenshots, land) pointed at both
    // servers and the web side, followed by `args`; with `withReport`, it writes
    // its match summary to the client's `report` (and stops after the match).
    Client& Launch(const std::string& name, const std::vector<std::string>& args,
                   bool withReport = false);
    // Launches `name` signed in as the account `user`, playing `steps` (a script
    // written to dir()/<name>.txt).
    Client& LaunchScript(const std::string& name, const std::string& user,
                         const std::string& steps);
    // Waits until every client has ended; false after `limit` (the ones still
    // running are stopped when the cluster goes).
    bool WaitAll(std::chrono::milliseconds limit);

    // Whether every client ended with exit code 0 and wrote a readable report
    // (launched withReport); the reports in launch order. The failure names the
    // client and holds the logs.
    testing::AssertionResult EveryClientReported(std::vector<nlohmann::json>& reports);

    // Whether every client ended with exit code 0; the failure holds the log of
    // each one that did not and the game server's log.
    testing::AssertionResult EveryClientPassed(size_t lastLines = 400);

    // Every client's log tail under its name; the game server's log.
    std::string Logs(size_t lastLines = 40) const;
    std::string ServerLog() const;

    // Writes `text` to dir()/file (a script of steps, say) and gives its path.
    std::filesystem::path Write(const std::string& file, const std::string& text) const;
    // A script of the repository's scripts/ui.
    static std::filesystem::path Script(const std::string& name);

private:
    TempDir dir_;
    std::unique_ptr<GameServerProcess> game_;
    std::unique_ptr<RoomServerProcess> rooms_;

public:
    // In launch order; stopped before the servers are.
    std::vector<std::unique_ptr<Client>> clients;
};

}  // namespace duel::test
