#pragma once
// Whole online matches in the scene "Gameplay": two or four clients in one room
// of the in-process room service, stepped in lockstep, each player's fighter
// played by autoplay. Used by the online match tests and by the sweep over
// stages and seeds in bench/.
//
//   auto net = duel::test::StartOnlineMatch(2, duel::test::SweepSetup(stage, seed));
//   bool ended = net && duel::test::StepUntilEveryResultShown(*net);
//   duel::test::MatchResult first = net->Get(0, duel::test::ResultOf);
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/net/in_process_hub.hpp"
#include "game/server/game_types.hpp"
#include "tests/support/lockstep.hpp"

namespace duel::test {

// What one client saw of the match.
struct MatchResult {
    int teamWin = -1, green = 0, red = 0, round = 0;
    bool shown = false;
    std::map<int, int> health;  // by the fighter's network id
    bool operator==(const MatchResult&) const = default;
};

MatchResult ResultOf(engine::World& world);

struct MatchSetup {
    uint8_t stage = 1;  // the room's "Map"
    engine::net::LinkConditions link;
    uint64_t seed = 1000;
    // Both autoplay brains draw from one seed, and so often choose alike at once.
    bool sameSeed = false;
    std::vector<game::Characters> characters;  // client i's; the stored default without
};

// A Sword Master against a Shadow, both clients seeded alike with `seed`, on a
// 50 ms link with 10 ms of jitter, on `stage`: the brains often start their
// specials on the same frame.
MatchSetup SweepSetup(uint8_t stage, uint64_t seed);

// Client i plays for Green when i is even, for Red when odd, in the order it
// joined. Null when the clients cannot join.
std::unique_ptr<Lockstep> StartOnlineMatch(int players, const MatchSetup& setup = {});

// The longest a match may take, in frames.
constexpr int kMatchFrameLimit = 60 * 60 * 8;

// Steps until every client shows its result; false after `maxFrames`.
bool StepUntilEveryResultShown(Lockstep& net, int maxFrames = kMatchFrameLimit);

}  // namespace duel::test
