/*
 * Starts a game server, a room server and headless `duel` clients for one test, then turns their
 * exit codes, reports and logs into assertion results. The constructor seeds the database, starts
 * both servers and writes a shared settings file. Launch hands the servers' ports to each client,
 * so Started is worth asserting first. WaitAll polls for the ends, after which the two EveryClient
 * checks read each client's exit code and the files in its own folder.
 */
#include "tests/support/duel_cluster.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/resources.hpp"
#include "tests/support/child_output.hpp"
#include "tests/support/server_world.hpp"

namespace duel::test {
namespace fs = std::filesystem;

namespace {
// A missing or empty file gives an empty string: inserting a buffer without characters only sets
// the fail bit of `text`.
std::string ReadAll(const fs::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// Works on a copy, so the caller's options stay as they were. Port 0 leaves the choice to the
// server, and Launch later asks HttpPort for the result.
std::vector<std::string> WithWebSide(std::vector<std::string> args) {
    args.insert(args.end(), {"--http-port", "0"});
    return args;
}
}  // namespace

std::optional<nlohmann::json> DuelCluster::Client::Report() const {
    return ReadJsonFile(report);
}

std::string DuelCluster::Client::Log(size_t lastLines) const {
    return TailOfFile(log, lastLines);
}

DuelCluster::DuelCluster() : DuelCluster(Options{}) {}

// A server that fails to start does not fail the construction; Started tells of it. The options
// are read here only and need not outlive the call.
DuelCluster::DuelCluster(const Options& options) {
    // Calling an empty std::function would throw, so a cluster without a seed skips this.
    if (options.seed) options.seed(Database());
    game_ = std::make_unique<GameServerProcess>(dir(), WithWebSide(options.gameServerArgs));
    rooms_ = std::make_unique<RoomServerProcess>(options.roomServerArgs);
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // client is pointed at it.
    std::ofstream(dir() / "client.json") << "{}";
}

// A port of 0 or less marks a server that is not up. The HTTP port counts too, because Launch
// passes it to every client.
testing::AssertionResult DuelCluster::Started() const {
    if (game_->Port() <= 0 || game_->HttpPort() <= 0)
        return testing::AssertionFailure() << "duel-gameserver did not start\n" << ServerLog();
    if (rooms_->Port() <= 0) return testing::AssertionFailure() << "duel-roomserver did not start";
    return testing::AssertionSuccess();
}

// Returns without waiting for the client to get anywhere. The reference survives later launches:
// `clients` holds pointers, so growing the vector does not move a Client. Names must differ, since
// two clients of one name would share folder, log and report.
DuelCluster::Client& DuelCluster::Launch(const std::string& name,
                                         const std::vector<std::string>& args, bool withReport) {
    auto client = std::make_unique<Client>();
    client->name = name;
    client->data = dir() / name;
    client->log = client->data / "log.txt";
    client->report = client->data / "report.json";
    // The folder must exist before the process starts, as it is the child's working directory and
    // receives its log.
    fs::create_directories(client->data);
    std::vector<std::string> all = {"--headless",
                                    "--data-dir",
                                    client->data.string(),
                                    "--config",
                                    (dir() / "client.json").string(),
                                    "--set",
                                    "GameServerPort=" + std::to_string(game_->Port()),
                                    "--set",
                                    "RoomServerPort=" + std::to_string(rooms_->Port())};
    for (const auto& [setting, value] : WebSideSettings(game_->HttpPort()))
        all.insert(all.end(), {"--set", setting + "=" + value});
    if (withReport) all.insert(all.end(), {"--report", client->report.string()});
    all.insert(all.end(), args.begin(), args.end());
    client->process = std::make_unique<ChildProcess>(
        "duel", all, ChildProcess::Output{.stdoutFile = client->log, .stderrFile = client->log},
        client->data);
    // The local pointer is empty after this move, hence the return through back().
    clients.push_back(std::move(client));
    return *clients.back();
}

// Write runs while the arguments are built, so the script is on disk before the process starts.
DuelCluster::Client& DuelCluster::LaunchScript(const std::string& name, const std::string& user,
                                               const std::string& steps) {
    return Launch(name, {"--user", user, "--ui-script", Write(name + ".txt", steps).string()});
}

// Checks every 50 ms, so it can overrun `limit` by about one sleep: with 120 ms, the checks fall
// near 0, 50, 100 and 150 ms. Without clients it returns true at once.
bool DuelCluster::WaitAll(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto allEnded = [&] {
        for (auto& c : clients)
            if (!c->Exited()) return false;
        return true;
    };
    while (!allEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Asks once more, for a client that ended during the last sleep.
    return allEnded();
}

// Does not wait: a client still running is a failure, so WaitAll comes first. It stops at the
// first failure, leaving in `reports` those of the clients before it; if the second of three
// fails, one report is there.
testing::AssertionResult DuelCluster::EveryClientReported(std::vector<nlohmann::json>& reports) {
    reports.clear();
    for (auto& client : clients) {
        std::optional<int> code = client->Exited();
        if (!code) return testing::AssertionFailure() << client->name << " did not end\n" << Logs();
        if (*code != 0)
            return testing::AssertionFailure() << client->name << " ended with " << *code
                                               << " (its script failed or the run broke)\n"
                                               << Logs();
        std::optional<nlohmann::json> report = client->Report();
        if (!report)
            return testing::AssertionFailure() << client->name << " wrote no readable report\n"
                                               << Logs();
        reports.push_back(*report);
    }
    return testing::AssertionSuccess();
}

// Unlike EveryClientReported, goes through all clients before it answers, so one failure message
// covers every client that went wrong.
testing::AssertionResult DuelCluster::EveryClientPassed(size_t lastLines) {
    std::string failed;
    for (auto& client : clients) {
        std::optional<int> code = client->Exited();
        // An empty optional never equals 0, so a client still running counts as failed too.
        if (code == 0) continue;
        failed += "--- " + client->name + " " +
                  (code ? "ended with " + std::to_string(*code) : std::string("did not end")) +
                  "\n" + client->Log(lastLines);
    }
    if (failed.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << failed << "--- server\n" << ServerLog();
}

std::string DuelCluster::Logs(size_t lastLines) const {
    std::string logs;
    for (const auto& c : clients)
        logs += "--- " + c->name + "\n" + c->Log(lastLines);
    return logs;
}

// Gives the whole file rather than a tail.
std::string DuelCluster::ServerLog() const {
    return ReadAll(dir() / "server.log");
}

// Replaces a file of that name. Folders within `file` must exist already, as none are created
// here.
fs::path DuelCluster::Write(const std::string& file, const std::string& text) const {
    std::ofstream(dir() / file) << text;
    return dir() / file;
}

// Only builds the path, starting one level above the resource root; whether the script exists is
// not checked.
fs::path DuelCluster::Script(const std::string& name) {
    return engine::Resources::Root() / ".." / "scripts/ui" / name;
}

}  // namespace duel::test
