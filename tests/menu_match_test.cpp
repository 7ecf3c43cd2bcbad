// The whole stack from the main menu: duel-roomserver and duel-gameserver on
// loopback, and two `duel` processes started at "New UI" (signed in by the
// development sign-in of --user) whose scripted players open the play panel and
// press Play. They find each other, play a whole match by autoplay, both report
// the same result, and both come back to the menu.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nlohmann/json.hpp"
#include "tests/support/duel_cluster.hpp"

namespace {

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

TEST(MenuMatch, TwoPlayersFindEachOtherFromTheMenuPlayAMatchAndReturnToIt) {
    duel::test::DuelCluster cluster;
    ASSERT_TRUE(cluster.Started());
    const std::string script = cluster.Write("play.txt", kScript).string();

    const std::vector<std::string> users = {"menualice", "menubob"};
    for (size_t i = 0; i < users.size(); ++i) {
        cluster.Launch(users[i],
                       {"--scene", "New UI", "--user", users[i], "--character", "SwordMaster",
                        "--autoplay", "--seed", std::to_string(21 + i), "--ui-script", script},
                       true);
        // The second searcher arrives when the first has made its room.
        if (i + 1 < users.size()) std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    cluster.WaitAll(std::chrono::minutes(9));
    std::vector<json> reports;
    ASSERT_TRUE(cluster.EveryClientReported(reports));
    EXPECT_EQ(reports[0]["winner"], reports[1]["winner"]) << cluster.Logs();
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
