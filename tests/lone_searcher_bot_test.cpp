// A player alone on the room service: duel-roomserver and duel-gameserver on
// loopback and one `duel` process started at "New UI", whose scripted player
// opens the play panel and presses Play. Nobody else searches, so the search
// runs out (a short one: nobody else is online) and the bot takes the other
// slot; the bot match is played to its end by autoplay and the player comes
// back to the menu.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/child_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using duel::test::ChildProcess;
using nlohmann::json;

constexpr const char* kScript = R"(# a lone player at the menu looking for a match
wait-for "New UI Canvas/Bt Play" within 30
click "New UI Canvas/Bt Play"
wait-for "Play Mode/Panel/Bt Play" within 5
click "Play Mode/Panel/Bt Play"
expect "Finding a match..." at "Play Mode/Panel/Search/Box/Title" within 10
# the search gives up after 5 to 10 s; the bot sits in the Red slot
wait-for "Play Mode/Panel/Avatars/3" within 20
wait-for "EndMatch Canvas/EndMatch/Panel/Bt Accept" within 400
wait 3
click "EndMatch Canvas/EndMatch/Panel/Bt Accept"
wait-for "New UI Canvas/Bt Play" within 30
)";

TEST(LoneSearcher, ASearchNobodyAnswersEndsInABotMatchPlayedToItsEndAndBackAtTheMenu) {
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

    const fs::path data = dir.path() / "loner";
    fs::create_directories(data);
    ChildProcess client("duel", {"--headless",  "--scene",
                                 "New UI",      "--user",
                                 "loner",       "--character",
                                 "SwordMaster", "--autoplay",
                                 "--seed",      "31",
                                 "--ui-script", script.string(),
                                 "--report",    (data / "report.json").string(),
                                 "--data-dir",  data.string(),
                                 "--set",       "RoomServerPort=" + std::to_string(*roomPort),
                                 "--set",       "GameServerPort=" + std::to_string(game.Port())},
                        ChildProcess::Output{data / "log.txt", data / "log.txt"});
    ASSERT_TRUE(client.Started());

    std::optional<int> code = client.WaitExit(std::chrono::minutes(8));
    std::string log = duel::test::TailOfFile(data / "log.txt", 60);
    ASSERT_TRUE(code) << "did not end\n" << log;
    ASSERT_EQ(*code, 0) << "its script failed or the run broke\n" << log;

    // It searched in a room of the room server before the bot came.
    std::ifstream whole(data / "log.txt");
    std::string text((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    size_t searched = text.find("lobby: in a listed room");
    size_t bot = text.find("lobby: in a private room");
    EXPECT_NE(searched, std::string::npos) << log;
    EXPECT_NE(bot, std::string::npos) << log;
    EXPECT_LT(searched, bot) << log;

    std::optional<json> report = duel::test::ReadJsonFile(data / "report.json");
    ASSERT_TRUE(report) << "wrote no readable report\n" << log;
    EXPECT_EQ(report->value("ending", ""), "rounds") << report->dump();
    ASSERT_EQ((*report)["fighters"].size(), 2u) << report->dump();
    for (const json& fighter : (*report)["fighters"]) {
        bool own = fighter.value("own", false);
        EXPECT_EQ(fighter.value("bot", !own), !own) << fighter.dump();
        EXPECT_EQ(fighter.value("team", ""), own ? "Green" : "Red") << fighter.dump();
    }
}

}  // namespace
