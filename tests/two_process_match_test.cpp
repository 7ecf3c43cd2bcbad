// The whole stack on loopback: duel-roomserver and duel-gameserver on ports chosen
// at run time, and two `duel` processes that sign in, meet in one room through
// --join and play a whole match by autoplay. Both must end cleanly and report the
// same result.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using duel::test::ChildProcess;
using nlohmann::json;

std::string Tail(const fs::path& file, size_t lines = 40) {
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    std::ostringstream out;
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
        out << all[i] << "\n";
    return out.str();
}

std::optional<json> ReadReport(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    json report = json::parse(in, nullptr, false);
    if (report.is_discarded()) return std::nullopt;
    return report;
}

TEST(TwoProcessMatch, TwoClientsPlayAWholeMatchOverTheServersAndReportTheSameResult) {
    duel::test::TempDir dir;
    ChildProcess rooms("duel-roomserver", {"--port", "0"});
    ASSERT_TRUE(rooms.Started());
    std::optional<int> roomPort = duel::test::NumberAfter(
        rooms.ReadLine(std::chrono::seconds(5)), "duel-roomserver listening on 127.0.0.1:");
    ASSERT_TRUE(roomPort);

    duel::test::GameServerProcess game(dir.path());
    ASSERT_GT(game.Port(), 0);
    const std::string config = (dir.path() / "config.json").string();

    struct Player {
        std::string user, character, seed;
    };
    const Player players[] = {{"alice", "SwordMaster", "11"}, {"bob", "SwordMaster", "12"}};
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (const Player& p : players) {
        fs::path data = dir.path() / p.user;
        fs::create_directories(data);
        clients.push_back(std::make_unique<ChildProcess>(
            "duel",
            std::vector<std::string>{"--headless", "--join",
                                     "duel-test",  "--user",
                                     p.user,       "--character",
                                     p.character,  "--autoplay",
                                     "--seed",     p.seed,
                                     "--report",   (data / "report.json").string(),
                                     "--config",   config,
                                     "--data-dir", data.string(),
                                     "--set",      "RoomServerPort=" + std::to_string(*roomPort),
                                     "--set",      "GameServerPort=" + std::to_string(game.Port())},
            ChildProcess::Output{data / "log.txt", data / "log.txt"}));
        ASSERT_TRUE(clients.back()->Started());
    }

    // The clients play on the wall clock; a match takes a minute or two.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(8);
    auto allEnded = [&] {
        for (auto& c : clients)
            if (!c->Exited()) return false;
        return true;
    };
    while (!allEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::string logs;
    for (const Player& p : players)
        logs += "--- " + p.user + "\n" + Tail(dir.path() / p.user / "log.txt");
    std::vector<json> reports;
    for (size_t i = 0; i < clients.size(); ++i) {
        fs::path data = dir.path() / players[i].user;
        std::optional<int> code = clients[i]->Exited();
        ASSERT_TRUE(code) << players[i].user << " did not end\n" << logs;
        ASSERT_EQ(*code, 0) << players[i].user << "\n" << logs;
        std::optional<json> report = ReadReport(data / "report.json");
        ASSERT_TRUE(report) << players[i].user << " wrote no readable report";
        reports.push_back(*report);
    }
    for (const json& report : reports)
        EXPECT_EQ(report.value("ending", ""), "rounds") << "played to its last round";
    const json& first = reports[0];
    std::string winner = first.value("winner", "");
    EXPECT_TRUE(winner == "Green" || winner == "Red") << first.dump();
    int green = first["rounds"].value("Green", -1), red = first["rounds"].value("Red", -1);
    EXPECT_EQ(std::max(green, red), 2) << first.dump();
    EXPECT_EQ(first["rounds"][winner], 2);
    EXPECT_EQ(reports[1]["winner"], first["winner"]);
    EXPECT_EQ(reports[1]["rounds"], first["rounds"]);

    // Each played its own fighter, one per team, and both saw the same health.
    auto byTeam = [](const json& report, const char* what) {
        std::map<std::string, json> out;
        for (const json& f : report["fighters"])
            out[f.value("team", "")] = f[what];
        return out;
    };
    auto ownTeam = [](const json& report) {
        for (const json& f : report["fighters"])
            if (f.value("own", false)) return f.value("team", "");
        return std::string();
    };
    EXPECT_NE(ownTeam(reports[0]), ownTeam(reports[1]));
    EXPECT_EQ(byTeam(reports[0], "health"), byTeam(reports[1], "health"));
}

}  // namespace
