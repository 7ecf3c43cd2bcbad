// The whole stack on loopback: duel-roomserver and duel-gameserver on ports chosen
// at run time, and two `duel` processes that sign in, meet in one room through
// --join and play a whole match by autoplay. Both must end cleanly and report the
// same result.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "tests/support/duel_cluster.hpp"

namespace {

using nlohmann::json;

TEST(TwoProcessMatch, TwoClientsPlayAWholeMatchOverTheServersAndReportTheSameResult) {
    duel::test::DuelCluster cluster;
    ASSERT_TRUE(cluster.Started());

    struct Player {
        std::string user, character, seed;
    };
    const Player players[] = {{"alice", "SwordMaster", "11"}, {"bob", "SwordMaster", "12"}};
    for (const Player& p : players)
        cluster.Launch(p.user,
                       {"--join", "duel-test", "--user", p.user, "--character", p.character,
                        "--autoplay", "--seed", p.seed},
                       true);

    // The clients play on the wall clock; a match takes a minute or two.
    cluster.WaitAll(std::chrono::minutes(8));
    std::vector<json> reports;
    ASSERT_TRUE(cluster.EveryClientReported(reports));
    for (const json& report : reports) {
        EXPECT_EQ(report.value("ending", ""), "rounds") << "played to its last round";
        EXPECT_EQ(report.value("desyncs", -1), 0) << "the clients' fighters never parted";
    }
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
