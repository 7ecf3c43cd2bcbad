// Whole online matches in the scene "Gameplay": two or four clients in one room
// of the in-process room service, stepped in lockstep, each player's fighter
// played by autoplay. Every match must end, and every client must reach the same
// result with the same health on every fighter.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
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
    std::map<int, int> health;  // by the fighter's network id
    bool operator==(const Result&) const = default;
};

Result ResultOf(World& world) {
    Result r;
    if (game::NetworkGP* d = game::NetworkGP::instance) {
        r.teamWin = static_cast<int>(d->teamWin);
        r.green = d->CountGreenWon;
        r.red = d->CountRedWon;
        r.round = d->CountRound;
    }
    r.shown = game::EndMatch::instance && game::EndMatch::instance->Shown();
    for (game::Controller* c : world.FindObjectsOfType<game::Controller>())
        r.health[c->object().GetComponent<engine::net::NetworkObject>()->ViewID()] =
            c->hm->CurrentHealth;
    return r;
}

struct MatchSetup {
    uint8_t stage = 1;  // the room's "Map"
    engine::net::LinkConditions link;
    uint64_t seed = 1000;
    // Both autoplay brains draw from one seed, and so often choose alike at once.
    bool sameSeed = false;
    std::vector<game::Characters> characters;  // client i's; the stored default without
};

// Client i plays for Green when i is even, for Red when odd, in the order it joined.
std::unique_ptr<Lockstep> StartOnlineMatch(int players, const MatchSetup& setup = {}) {
    duel::test::LockstepOptions options = duel::test::Clients(players, setup.link);
    options.seed = setup.seed;
    options.sameSeed = setup.sameSeed;
    options.setup = [characters = setup.characters](int client, World& world) {
        world.Get<engine::Input>();
        game::Library::Reset();
        if (client < static_cast<int>(characters.size()))
            game::Library::CurrentCharacter = characters[static_cast<size_t>(client)];
        game::DevLaunch::Current() = {};
        game::DevLaunch::Current().autoplay = true;
    };
    auto net = std::make_unique<Lockstep>(options);
    engine::net::RoomOptions room;
    room.maxPlayers = static_cast<uint8_t>(players);
    room.customRoomProperties = {{"Map", Value(setup.stage)}, {"InGame", Value(int32_t{0})}};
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
// the match must still end, alike on both clients.
struct SweepCase {
    uint8_t stage;
    uint64_t seed;
};

class OnlineMatchSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(OnlineMatchSweep, EndsAlikeOnBothClients) {
    MatchSetup setup;
    setup.stage = GetParam().stage;
    setup.link.delay = 0.05;
    setup.link.jitter = 0.01;
    setup.seed = GetParam().seed;
    setup.sameSeed = true;
    setup.characters = {game::Characters::SwordMaster, game::Characters::Shadow};
    auto net = StartOnlineMatch(2, setup);
    ASSERT_TRUE(net);
    ExpectSameResultEverywhere(*net);
}

std::vector<SweepCase> SweepCases() {
    std::vector<SweepCase> cases;
    for (uint8_t stage = 1; stage <= 4; ++stage)
        for (uint64_t seed = 1; seed <= 24; ++seed)
            cases.push_back({stage, seed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Stages, OnlineMatchSweep, testing::ValuesIn(SweepCases()),
                         [](const testing::TestParamInfo<SweepCase>& info) {
                             return "Stage" + std::to_string(info.param.stage) + "_Seed" +
                                    std::to_string(info.param.seed);
                         });

}  // namespace
