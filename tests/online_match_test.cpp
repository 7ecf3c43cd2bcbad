// Whole online matches in the scene "Gameplay": two or four clients in one room
// of the in-process room service, stepped in lockstep, each player's fighter
// played by autoplay. Every client must reach the same result.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/controller.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "tests/support/lockstep.hpp"

namespace {

using duel::test::Lockstep;
using engine::World;
using engine::net::RoomClient;
using engine::net::Value;

struct Result {
    int teamWin = -1, green = 0, red = 0, round = 0;
    bool shown = false;
    bool operator==(const Result&) const = default;
};

Result ResultOf(World&) {
    Result r;
    if (game::NetworkGP* d = game::NetworkGP::instance) {
        r.teamWin = static_cast<int>(d->teamWin);
        r.green = d->CountGreenWon;
        r.red = d->CountRedWon;
        r.round = d->CountRound;
    }
    r.shown = game::EndMatch::instance && game::EndMatch::instance->isShow;
    return r;
}

// Client i plays for Green when i is even, for Red when odd, in the order it joined.
std::unique_ptr<Lockstep> StartOnlineMatch(int players, engine::net::LinkConditions link = {}) {
    duel::test::LockstepOptions options = duel::test::Clients(players, link);
    options.setup = [](int, World& world) {
        world.Get<engine::Input>();
        game::Library::Reset();
        game::DevLaunch::Current() = {};
        game::DevLaunch::Current().autoplay = true;
    };
    auto net = std::make_unique<Lockstep>(options);
    engine::net::RoomOptions room;
    room.maxPlayers = static_cast<uint8_t>(players);
    room.customRoomProperties = {{"Map", Value(uint8_t{1})}, {"InGame", Value(int32_t{0})}};
    if (!net->JoinAll("duel", room)) return nullptr;
    for (int i = 0; i < players; ++i)
        net->Run(i, [i](World& world) {
            int32_t team = i % 2, place = i / 2 + 1;
            RoomClient::Of(world).SetLocalPlayerProperties(
                {{"Team", Value(team)}, {"I", Value(place)}, {"ID", Value(std::to_string(i))}});
            game::Library::MyIndexInMatch = team * 2 + place;
        });
    net->Step(5);
    for (int i = 0; i < players; ++i)
        net->Run(i, [](World& world) { world.LoadScene("Gameplay"); });
    return net;
}

void ExpectSameResultEverywhere(Lockstep& net) {
    ASSERT_TRUE(net.StepUntil(
        [&] {
            for (int i = 0; i < net.Size(); ++i)
                if (!net.Get(i, ResultOf).shown) return false;
            return true;
        },
        60 * 60 * 8));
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
    net->Run(1, [](World& world) { RoomClient::Of(world).LeaveRoom(); });
    auto forfeit = [](World&) {
        game::EndMatch* end = game::EndMatch::instance;
        return end && end->isEnemyOut && end->isShow && game::EndMatch::isLoaded;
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
}

// Every call and property change 50 ms late each way, 10 ms of jitter, and 1 % of
// the position stream lost.
TEST(OnlineMatch, OneVersusOneOnALaggyLink) {
    engine::net::LinkConditions link;
    link.delay = 0.05;
    link.jitter = 0.01;
    link.loss = 0.01;
    auto net = StartOnlineMatch(2, link);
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

}  // namespace
