// The bot's brain on the test stage: where close begins, how often a far decision
// dashes, how far attack 4 reaches, hits that end the brain's timed actions, and
// the payment of repeated skills. The stage stands in for the move set and
// accepts every attack; a recording driver notes what the brain asks of the
// fighter and passes it on to the controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "game/characters/brain.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "tests/support/fighter_stage.hpp"

namespace {

using duel::test::FighterStage;
using duel::test::FighterStageOptions;
using game::Brain;
using game::Controller;

enum class Ask { Walk, Back, Dash, Jump, Attack, Skill };

struct Call {
    Ask ask;
    float direction = 0;
    int64_t frame = 0;
};

// Notes every request that moves or attacks (standing still is not noted).
class RecordingDriver : public game::ControllerDriver {
public:
    RecordingDriver(engine::World& world, std::vector<Call>& calls)
        : world_(world), calls_(calls) {}
    void Walk(Controller& self, float direction) override {
        Note(Ask::Walk, direction);
        ControllerDriver::Walk(self, direction);
    }
    void WalkFacingEnemy(Controller& self, float direction) override {
        Note(Ask::Back, direction);
        ControllerDriver::WalkFacingEnemy(self, direction);
    }
    void Dash(Controller& self, float direction) override {
        Note(Ask::Dash, direction);
        ControllerDriver::Dash(self, direction);
    }
    void Jump(Controller& self) override {
        Note(Ask::Jump, 0);
        ControllerDriver::Jump(self);
    }
    void PressAttack(Controller& self) override {
        Note(Ask::Attack, 0);
        ControllerDriver::PressAttack(self);
    }
    bool UseSkill(Controller& self, int attackId) override {
        Note(Ask::Skill, 0);
        return ControllerDriver::UseSkill(self, attackId);
    }

private:
    void Note(Ask ask, float direction) { calls_.push_back({ask, direction, world_.FrameCount()}); }
    engine::World& world_;
    std::vector<Call>& calls_;
};

struct Started {
    int attack;
    int manaAtStart;
};

// The player's fighter standing still at `playerX`, the bot's at `playerX + distance`.
struct BotFight {
    struct Setup {
        float distance = 3;
        const char* character = "SwordMaster";
        uint64_t seed = 1;
        float playerX = 0;
        float halfWidth = 8;  // the walls stand this far from the middle
        int mana = 0;         // the bot's: none by default, so no skill interferes
    };

    explicit BotFight(Setup s) : setup(s), stage(Options(s)) {
        me = &stage.SpawnPlayer("SwordMaster", s.playerX);
        bot = &stage.SpawnOpponent(s.character, s.playerX + s.distance);
        brain = bot->object().GetComponent<Brain>();
        brain->SetDriver(std::make_unique<RecordingDriver>(stage.world(), calls));
        bot->mn->CurrentMana = s.mana;
        bot->CallbackAttack = [this](int id) {
            started.push_back({id, bot->mn->CurrentMana});
            bot->_StartAttack(id);
        };
    }
    static FighterStageOptions Options(const Setup& s) {
        FighterStageOptions o;
        o.brain = true;
        o.seed = s.seed;
        o.wallLeft = -s.halfWidth;
        o.wallRight = s.halfWidth;
        return o;
    }

    // Until the start delay is over; the brain then plays from the next frame.
    void UntilPlaying() {
        ASSERT_TRUE(stage.FramesUntil([&] { return brain->CanPlay; }, 60));
    }
    // Until the brain has made a decision; the frame of it.
    int64_t UntilDecision() {
        double before = brain->NextTime;
        EXPECT_TRUE(stage.FramesUntil([&] { return brain->NextTime != before; }, 120));
        return stage.Frame();
    }
    // Keeps the brain from deciding, as a running timed action does.
    void HoldDecisions() {
        brain->EndAction = false;
        stage.Frames(1);  // the distance is refreshed
    }
    void MakeOnlyAffordable(int attack) {
        for (int id : {game::attack::kHeld, game::attack::kSpecialO, game::attack::kSpecialL})
            if (id != attack) bot->config->Manas[game::attack::Entry(id)] = 1000000;
    }
    std::vector<Call> CallsIn(int64_t from, int64_t to) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.frame >= from && c.frame <= to) out.push_back(c);
        return out;
    }

    Setup setup;
    FighterStage stage;
    Controller* me = nullptr;
    Controller* bot = nullptr;
    Brain* brain = nullptr;
    std::vector<Call> calls;
    std::vector<Started> started;
};

bool Moves(const Call& c) {
    return c.ask == Ask::Walk || c.ask == Ask::Back || c.ask == Ask::Dash || c.ask == Ask::Jump;
}

// At exactly the stop distance the player is within reach: the first decision
// attacks (at once or a little later) and never moves. A little farther the bot
// walks up or retreats, and never attacks from there.
TEST(BotBrain, ExactlyTheStopDistanceCountsAsClose) {
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        for (float distance : {1.0f, 1.05f}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " distance " << distance);
            BotFight f({.distance = distance, .seed = seed});
            f.UntilPlaying();
            int64_t decision = f.UntilDecision();
            ASSERT_EQ(f.brain->Distance, distance);
            f.stage.Frames(54);
            std::vector<Call> soon = f.CallsIn(decision, decision + 54);  // 0.9 s
            bool attacked = std::any_of(soon.begin(), soon.end(),
                                        [](const Call& c) { return c.ask == Ask::Attack; });
            bool moved = std::any_of(soon.begin(), soon.end(), Moves);
            if (distance == 1.0f) {
                EXPECT_TRUE(attacked);
                EXPECT_FALSE(moved);
                ASSERT_FALSE(f.started.empty());
                EXPECT_TRUE(f.started[0].attack == 1 || f.started[0].attack == 9);
            } else {
                ASSERT_TRUE(moved);
                const Call& first = *std::find_if(soon.begin(), soon.end(), Moves);
                // Towards the player is left; a retreat goes right.
                bool walksUp = first.ask == Ask::Walk && first.direction < 0;
                bool retreats =
                    (first.ask == Ask::Back || first.ask == Ask::Dash) && first.direction > 0;
                EXPECT_TRUE(walksUp || retreats) << static_cast<int>(first.ask);
                for (const Call& c : f.CallsIn(decision, decision + 6))
                    EXPECT_NE(c.ask, Ask::Attack);
            }
        }
    }
}

enum class FarChoice { Walk, DashOrKick, Retreat };

// The movement the decision of `frame` chose. A decision that paused first leaves
// its choice in `currentAction` for after the pause.
FarChoice ChoiceOf(const BotFight& f, int64_t frame) {
    for (const Call& c : f.CallsIn(frame, frame)) {
        if (c.ask == Ask::Jump || (c.ask == Ask::Dash && c.direction < 0))
            return FarChoice::DashOrKick;
        if (c.ask == Ask::Walk) return FarChoice::Walk;
        if (c.ask == Ask::Back || c.ask == Ask::Dash) return FarChoice::Retreat;
    }
    switch (f.brain->currentAction) {
        case Brain::Actions::Walk:
            return FarChoice::Walk;
        case Brain::Actions::Flash:
        case Brain::Actions::Jupingkick:
            return FarChoice::DashOrKick;
        case Brain::Actions::None:
            break;
    }
    return FarChoice::Retreat;
}

// Counts the first decisions of `rounds` rounds with the bot `distance` away. The
// round stops and starts again between samples; the bot is put back in place.
std::vector<int> FirstDecisions(float distance, int rounds) {
    BotFight f({.distance = distance, .seed = 7, .playerX = -distance / 2});
    std::vector<int> counts(3);
    for (int round = 0; round < rounds; ++round) {
        f.stage.director().StartMatch = false;
        f.stage.Frames(2);  // the brain stands, and the controller takes the stop
        EXPECT_TRUE(f.stage.FramesUntil([&] {
            return f.bot->isGround && !f.bot->UseFlash && f.bot->CurrentAttack == 0 &&
                   f.bot->rgb->Velocity().Length() < 1e-3f;
        }));
        f.me->transform().SetPosition({-distance / 2, f.stage.StandY(), 0});
        f.bot->transform().SetPosition({distance / 2, f.stage.StandY(), 0});
        f.stage.Frames(1);
        f.stage.director().StartMatch = true;
        int64_t frame = f.UntilDecision();
        EXPECT_EQ(f.brain->Distance, distance) << "round " << round;
        ++counts[static_cast<int>(ChoiceOf(f, frame))];
    }
    return counts;
}

// Between 1.5 and 9 about half of the far decisions that move the bot towards the
// player dash or jump-kick instead of walking; at both ends of that range (and
// beyond) the bot only walks, unless it retreats.
TEST(BotBrain, FarDecisionsDashOrJumpKickAboutHalfTheTimeWithinTheDashRange) {
    std::vector<int> mid = FirstDecisions(5, 300);
    int towards = mid[0] + mid[1];
    double dashShare = static_cast<double>(mid[1]) / towards;
    EXPECT_NEAR(dashShare, 0.5, 0.1) << mid[1] << " of " << towards;
    // Retreats take 1 in 6 decisions.
    EXPECT_NEAR(mid[2] / 300.0, 1 / 6.0, 0.07);

    for (float edge : {1.5f, 9.0f}) {
        std::vector<int> counts = FirstDecisions(edge, 40);
        EXPECT_EQ(counts[1], 0) << "distance " << edge;
        EXPECT_GT(counts[0], 0) << "distance " << edge;
    }
}

struct ReachCase {
    const char* character;
    float distance;
    bool throws;
};

// Attack 4 is the skill the brain picks when it alone is affordable, within its
// character's reach: a Shadow's thrown star flies 99, a Sword Master's chain 5.
TEST(BotBrain, AttackFourReachesAsFarAsItsCharacterThrows) {
    const ReachCase cases[] = {{"Shadow", 99, true},
                               {"Shadow", 99.5f, false},
                               {"SwordMaster", 5, true},
                               {"SwordMaster", 5.5f, false}};
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.character << " at " << c.distance);
        BotFight f({.distance = c.distance,
                    .character = c.character,
                    .playerX = -c.distance / 2,
                    .halfWidth = 60,
                    .mana = 500});
        f.MakeOnlyAffordable(game::attack::kHeld);
        // A price of its own, so that 500 pays for several throws whatever the shipped
        // table says.
        f.bot->config->Manas[game::attack::Entry(game::attack::kHeld)] = 100;
        f.UntilPlaying();
        f.HoldDecisions();
        ASSERT_EQ(std::fabs(f.brain->Distance), c.distance);
        int cost = f.bot->config->Manas[game::attack::Entry(game::attack::kHeld)];
        f.brain->UseOtherSkills();
        if (c.throws) {
            ASSERT_EQ(f.started.size(), 1u);
            EXPECT_EQ(f.started[0].attack, game::attack::kHeld);
            EXPECT_EQ(f.started[0].manaAtStart, 500 - cost) << "paid before it starts";
            EXPECT_FALSE(f.brain->EndAction);
        } else {
            EXPECT_TRUE(f.started.empty());
            EXPECT_TRUE(f.brain->EndAction) << "nothing to use: the routine ends at once";
            EXPECT_EQ(f.bot->mn->CurrentMana, 500);
        }
    }
}

enum class Action { DelayedAttack, Retreat };

// A hit ends the running timed action at once: the late attack press never comes,
// the retreat stops walking, and nothing more is asked while the hit lasts. Left
// alone, the same actions run to their end.
TEST(BotBrain, AHitDropsTheDelayedAttackOrTheRetreatAtOnce) {
    for (Action action : {Action::DelayedAttack, Action::Retreat}) {
        for (bool hit : {false, true}) {
            for (uint64_t seed = 1; seed <= 4; ++seed) {
                SCOPED_TRACE(testing::Message() << "action " << static_cast<int>(action) << " hit "
                                                << hit << " seed " << seed);
                BotFight f({.distance = 3, .seed = seed});
                f.UntilPlaying();
                f.HoldDecisions();
                if (action == Action::DelayedAttack)
                    f.brain->DelayAttack();
                else
                    f.brain->HandleGoBack();
                EXPECT_FALSE(f.brain->EndAction);
                f.stage.Frames(3);  // under the shortest delay of 0.1 s
                size_t before = f.calls.size();
                if (hit) f.bot->hm->IsHit = true;
                f.stage.Frames(1);
                if (hit) {
                    EXPECT_TRUE(f.brain->EndAction);
                    EXPECT_EQ(f.brain->currentAction, Brain::Actions::None);
                    EXPECT_EQ(f.bot->CurrentSpeed, 0) << "no sliding on after the hit";
                    f.stage.Frames(60);
                    EXPECT_EQ(f.calls.size(), before);
                    EXPECT_TRUE(f.started.empty());
                } else {
                    ASSERT_TRUE(f.stage.FramesUntil([&] { return f.brain->EndAction; }, 180));
                    if (action == Action::DelayedAttack) {
                        EXPECT_EQ(f.started.size(), 1u);
                    }
                }
            }
        }
    }
}

// With mana for exactly two uses of attack 13 the skill routine uses it once or
// twice, paying its price just before each start, and never a third time.
TEST(BotBrain, TwoAffordableUsesOfAttackThirteenArePaidOneByOne) {
    std::set<size_t> useCounts;
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        BotFight f({.distance = 3, .seed = seed, .mana = 750});
        f.MakeOnlyAffordable(game::attack::kSpecialO);
        // A price of its own, so that 750 pays for two uses whatever the shipped table says.
        f.bot->config->Manas[game::attack::Entry(game::attack::kSpecialO)] = 300;
        int cost = f.bot->config->Manas[game::attack::Entry(game::attack::kSpecialO)];
        ASSERT_EQ(750 / cost, 2);
        f.UntilPlaying();
        f.HoldDecisions();
        f.brain->UseOtherSkills();
        ASSERT_TRUE(f.stage.FramesUntil(
            [&] { return f.brain->EndAction && f.bot->CurrentAttack == 0; }, 600));
        f.stage.Frames(120);  // no third use later on
        std::vector<Started> uses;
        for (const Started& s : f.started)
            if (s.attack == game::attack::kSpecialO) uses.push_back(s);
        ASSERT_GE(uses.size(), 1u);
        ASSERT_LE(uses.size(), 2u);
        for (size_t i = 0; i < uses.size(); ++i)
            EXPECT_EQ(uses[i].manaAtStart, 750 - cost * static_cast<int>(i + 1)) << "use " << i;
        EXPECT_EQ(f.bot->mn->CurrentMana, 750 - cost * static_cast<int>(uses.size()));
        useCounts.insert(uses.size());
    }
    EXPECT_EQ(useCounts, (std::set<size_t>{1, 2})) << "both counts come up";
}

// The whole loop: the bot waits for the round, then after its start delay walks
// up, and fights the player it reaches.
TEST(BotBrain, WaitsForTheRoundThenWalksUpAndFights) {
    BotFight f({.distance = 6, .seed = 3});
    f.stage.director().StartMatch = false;
    f.stage.Frames(30);
    EXPECT_TRUE(std::none_of(f.calls.begin(), f.calls.end(), Moves));
    int64_t start = f.stage.Frame();
    f.stage.director().StartMatch = true;
    ASSERT_TRUE(f.stage.FramesUntil(
        [&] { return std::any_of(f.calls.begin(), f.calls.end(), Moves); }, 120));
    EXPECT_GE(f.stage.Frame() - start, 12) << "the start delay is at least 0.2 s";
    ASSERT_TRUE(f.stage.FramesUntil(
        [&] {
            return std::any_of(f.started.begin(), f.started.end(),
                               [](const Started& s) { return s.attack != 5; });
        },
        600));
    EXPECT_LE(std::fabs(f.brain->Distance), 1.5f);
}

// Once the game-server connection is lost the match can no longer be counted:
// the bot stops where it is and decides nothing more.
TEST(BotBrain, StopsWhenTheGameServerConnectionIsLost) {
    BotFight f({.distance = 6, .seed = 3});
    game::EndMatch& end = game::EndMatch::Create(f.stage.world());
    ASSERT_TRUE(f.stage.FramesUntil(
        [&] { return std::any_of(f.calls.begin(), f.calls.end(), Moves); }, 120));
    end.Disconnected = true;
    f.stage.Frames(1);
    int64_t lost = f.stage.Frame();
    size_t attacks = f.started.size();
    f.stage.Frames(120);
    EXPECT_TRUE(f.CallsIn(lost, f.stage.Frame()).empty());
    EXPECT_EQ(f.started.size(), attacks);
    EXPECT_EQ(f.bot->CurrentSpeed, 0);
}

}  // namespace
