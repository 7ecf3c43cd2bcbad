// The whole stack from the main menu: duel-roomserver and duel-gameserver on
// loopback, and two `duel` processes started at "New UI" (signed in by the
// development sign-in of --user) whose scripted players open the play panel and
// press Play. They find each other, play a whole match by autoplay, both report
// the same result, and both come back to the menu.
#include <chrono>
#include <filesystem>
#include <fstream>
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

constexpr const char* kScript = R"(# a player at the menu looking for a match
wait-for "New UI Canvas/Bt Play" within 30
click "New UI Canvas/Bt Play"
wait-for "Play Mode/Panel/Bt Play" within 5
click "Play Mode/Panel/Bt Play"
wait-for "Play Mode/Panel/Avatars/3" within 60
wait-for "EndMatch Canvas/EndMatch/Panel/Bt Accept" within 400
wait 3
click "EndMatch Canvas/EndMatch/Panel/Bt Accept"
wait-for "New UI Canvas/Bt Play" within 30
)";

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

TEST(MenuMatch, TwoPlayersFindEachOtherFromTheMenuPlayAMatchAndReturnToIt) {
    duel::test::TempDir dir;
    ChildProcess rooms("duel-roomserver", {"--port", "0"});
    ASSERT_TRUE(rooms.Started());
    std::optional<int> roomPort = duel::test::NumberAfter(
        rooms.ReadLine(std::chrono::seconds(5)), "duel-roomserver listening on 127.0.0.1:");
    ASSERT_TRUE(roomPort);
    duel::test::GameServerProcess game(dir.path());
    ASSERT_GT(game.Port(), 0);
    const fs::path script = dir.path() / "play.txt";
    std::ofstream(script) << kScript;

    const std::vector<std::string> users = {"menualice", "menubob"};
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (size_t i = 0; i < users.size(); ++i) {
        fs::path data = dir.path() / users[i];
        fs::create_directories(data);
        clients.push_back(std::make_unique<ChildProcess>(
            "duel",
            std::vector<std::string>{
                "--headless",  "--scene",
                "New UI",      "--user",
                users[i],      "--character",
                "SwordMaster", "--autoplay",
                "--seed",      std::to_string(21 + i),
                "--ui-script", script.string(),
                "--report",    (data / "report.json").string(),
                "--data-dir",  data.string(),
                "--set",       "RoomServerPort=" + std::to_string(*roomPort),
                "--set",       "GameServerPort=" + std::to_string(game.Port())},
            ChildProcess::Output{data / "log.txt", data / "log.txt"}));
        ASSERT_TRUE(clients.back()->Started());
        // The second searcher arrives when the first has made its room.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(9);
    auto allEnded = [&] {
        for (auto& c : clients)
            if (!c->Exited()) return false;
        return true;
    };
    while (!allEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::string logs;
    for (const std::string& user : users)
        logs += "--- " + user + "\n" + Tail(dir.path() / user / "log.txt");
    std::vector<json> reports;
    for (size_t i = 0; i < clients.size(); ++i) {
        std::optional<int> code = clients[i]->Exited();
        ASSERT_TRUE(code) << users[i] << " did not end\n" << logs;
        ASSERT_EQ(*code, 0) << users[i] << " (its script failed or the run broke)\n" << logs;
        std::optional<json> report = ReadReport(dir.path() / users[i] / "report.json");
        ASSERT_TRUE(report) << users[i] << " wrote no readable report\n" << logs;
        reports.push_back(*report);
    }
    EXPECT_EQ(reports[0]["winner"], reports[1]["winner"]) << logs;
    EXPECT_EQ(reports[0]["rounds"], reports[1]["rounds"]);
    EXPECT_EQ(reports[0].value("ending", ""), "rounds");
    auto ownTeam = [](const json& report) {
        for (const json& f : report["fighters"])
            if (f.value("own", false)) return f.value("team", "");
        return std::string();
    };
    EXPECT_NE(ownTeam(reports[0]), ownTeam(reports[1]));
}

}  // namespace
