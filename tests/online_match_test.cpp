// Whole online matches in the scene "Gameplay": two or four clients in one room
// of the in-process room service, stepped in lockstep, each player's fighter
// played by autoplay. Every match must end, and every client must reach the same
// result with the same health on every fighter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "engine/ui/text.hpp"
#include "game/fighter/controller.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "tests/support/online_match.hpp"

namespace {

using duel::test::Lockstep;
using duel::test::MatchSetup;
using duel::test::ResultOf;
using duel::test::StartOnlineMatch;
using engine::World;
using engine::net::RoomClient;
using Result = duel::test::MatchResult;

void ExpectSameResultEverywhere(Lockstep& net) {
    ASSERT_TRUE(duel::test::StepUntilEveryResultShown(net));
    Result first = net.Get(0, ResultOf);
    EXPECT_NE(first.teamWin, static_cast<int>(game::Teams::None));
    EXPECT_EQ(std::max(first.green, first.red), 2);
    for (int i = 1; i < net.Size(); ++i) {
        Result other = net.Get(i, ResultOf);
        EXPECT_EQ(other, first) << "client " << i;
    }
}

TEST(OnlineMatch, OneVersusOneReachesTheSameResultOnBothClients) {
    auto net = StartOnlineMatch(2);
    ASSERT_TRUE(net);
    ExpectSameResultEverywhere(*net);
}

TEST(OnlineMatch, AnOpponentLeavingMidMatchLosesByForfeit) {
    auto net = StartOnlineMatch(2);
    ASSERT_TRUE(net);
    auto fighting = [](World&) {
        return game::NetworkGP::instance && game::NetworkGP::instance->StartMatch;
    };
    ASSERT_TRUE(
        net->StepUntil([&] { return net->Get(0, fighting) && net->Get(1, fighting); }, 60 * 30));
    auto pingShown = [](World&) {
        game::NetworkGP* director = game::NetworkGP::instance;
        return director && director->text && director->text->object().ActiveSelf();
    };
    EXPECT_TRUE(net->Get(0, pingShown)) << "an online fight shows its ping";
    net->Run(1, [](World& world) { RoomClient::Of(world).LeaveRoom(); });
    auto forfeit = [](World&) {
        game::EndMatch* end = game::EndMatch::instance;
        return end && end->isEnemyOut && end->Shown() && game::EndMatch::isLoaded;
    };
    ASSERT_TRUE(net->StepUntil([&] { return net->Get(0, forfeit); }, 120));
    net->Run(0, [](World&) {
        game::EndMatch* end = game::EndMatch::instance;
        ASSERT_TRUE(end->Player);
        EXPECT_TRUE(end->Player->IsMine());
        EXPECT_TRUE(end->Player->IsWin);
        EXPECT_TRUE(end->EndGame);
        EXPECT_EQ(game::NetworkGP::instance->CountGreenWon, 0) << "no round was won";
    });
    net->Step();
    EXPECT_FALSE(net->Get(0, pingShown)) << "the result covers the ping";
}

// Every call and property change 50 ms late each way, 10 ms of jitter, and 1 % of
// the position stream lost.
TEST(OnlineMatch, OneVersusOneOnALaggyLink) {
    engine::net::LinkConditions link;
    link.delay = 0.05;
    link.jitter = 0.01;
    link.loss = 0.01;
    MatchSetup setup;
    setup.link = link;
    auto net = StartOnlineMatch(2, setup);
    ASSERT_TRUE(net);
    ExpectSameResultEverywhere(*net);
}

// Four clients: one won round per round for the winning team, as in 1 vs 1.
TEST(OnlineMatch, TwoVersusTwoCountsOneWonRoundPerRound) {
    auto net = StartOnlineMatch(4);
    ASSERT_TRUE(net);
    ExpectSameResultEverywhere(*net);
    Result r = net->Get(0, ResultOf);
    EXPECT_GE(r.round, 2) << "the match took at least two rounds";
}

// A Sword Master against a Shadow, both clients seeded alike, on a laggy link and
// on every stage: the brains often start their specials on the same frame, and
// the match must still end, alike on both clients. Two seeds per stage here:
// the one with the longest match of seeds 1 to 24 (the most chances for the
// specials to meet) and one of middling length; bench_online_sweep plays all 24.
struct SweepCase {
    uint8_t stage;
    uint64_t seed;
};

class OnlineMatchSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(OnlineMatchSweep, EndsAlikeOnBothClients) {
    auto net = StartOnlineMatch(2, duel::test::SweepSetup(GetParam().stage, GetParam().seed));
    ASSERT_TRUE(net);
    ExpectSameResultEverywhere(*net);
}

const SweepCase kSweepCases[] = {{1, 21}, {1, 13}, {2, 3}, {2, 14},
                                 {3, 20}, {3, 18}, {4, 3}, {4, 12}};

INSTANTIATE_TEST_SUITE_P(Stages, OnlineMatchSweep, testing::ValuesIn(kSweepCases),
                         [](const testing::TestParamInfo<SweepCase>& info) {
                             return "Stage" + std::to_string(info.param.stage) + "_Seed" +
                                    std::to_string(info.param.seed);
                         });

}  // namespace
