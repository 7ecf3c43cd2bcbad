// The match director's round decisions and the fighters' round cycle, on the
// fighter test stage (the director counts deaths there but runs no banners).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/online_fighters.hpp"

namespace {

using duel::test::FighterStage;
using game::Controller;
using game::NetworkGP;
using game::Teams;

// BotLevel adds the draw to the player's level and does not go below 1: the sums -1, 0 and 1 all
// give level 1, while 8 + 2 and 10 + 0 both give 10. BotHealth is then asked with the level that
// came out, so a wrong level shows up in both checks.
TEST(BotFighter, LevelAndHealthFollowThePlayersLevel) {
    struct Case {
        int playerLevel, drawn, level, health;
    };
    const Case cases[] = {{1, -2, 1, 520000},
                          {2, -2, 1, 520000},
                          {3, -2, 1, 520000},
                          {8, 2, 10, 700000},
                          {10, 0, 10, 700000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.playerLevel) + " " + std::to_string(c.drawn));
        int level = NetworkGP::BotLevel(c.playerLevel, c.drawn);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(NetworkGP::BotHealth(level), c.health);
    }
}

// Two fighters, Green on the left and Red on the right; deaths are reported to
// the director as HealthManager reports them.
struct Round {
    // The stage must exist before the fighters it spawns. The teams are set by hand afterwards,
    // because a round goes to the team opposite the fighter whose death is reported.
    explicit Round(bool botMatch = true) : stage(Options(botMatch)) {
        green = &stage.SpawnPlayer("SwordMaster", -3);
        red = &stage.SpawnOpponent("SwordMaster", 3);
        green->team = Teams::Green;
        red->team = Teams::Red;
    }
    static duel::test::FighterStageOptions Options(bool botMatch) {
        duel::test::FighterStageOptions o;
        o.botMatch = botMatch;
        return o;
    }
    // Goes straight to the director without a blow being struck, so a test can report the same
    // death twice or both deaths of one round.
    void Die(Controller& c) { stage.director().SetDeath(c, true); }
    // A win flag left over from the last round would spoil the next one's checks: in "rgg" Green
    // wins the first round and dies in the second, where it must not count as the winner.
    void Next() {
        green->IsWin = red->IsWin = false;
        stage.director().ResetNetwork();
    }
    FighterStage stage;
    // Both pointers borrow fighters spawned on the stage, so they are good only while the fighter
    // lives; a test that destroys one must take what it needs from it first.
    Controller* green = nullptr;
    Controller* red = nullptr;
};

TEST(RoundDecision, TwoWonRoundsEndTheMatchAndOnlyTheFirstDeathOfARoundCounts) {
    struct Case {
        const char* what;
        std::string deaths;  // per round: the team that died, "g" or "r"
        int green, red;
        Teams teamWin;
    };
    // In "rgg" Red's death gives Green one round, then Green's two deaths give Red two and the
    // match. "gr" stops at one round each, where no team has won yet.
    const Case cases[] = {
        {"two rounds to Green", "rr", 2, 0, Teams::Green},
        {"one each, the third decides", "rgg", 1, 2, Teams::Red},
        {"one each so far", "gr", 1, 1, Teams::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Round r;
        NetworkGP& d = r.stage.director();
        for (char who : c.deaths) {
            // Holds before every death, so a row's string must end with the round that decides the
            // match.
            EXPECT_EQ(d.teamWin, Teams::None) << "no round after the match is decided";
            Controller& dead = who == 'g' ? *r.green : *r.red;
            r.Die(dead);
            EXPECT_TRUE(d.isWin);
            EXPECT_FALSE(d.StartMatch);
            EXPECT_TRUE((who == 'g' ? r.red : r.green)->IsWin) << "the winner";
            EXPECT_FALSE(dead.IsWin);
            // Kept from just after the first death. The two reports that follow, the same fighter
            // again and then its opponent, must leave both counts as they are.
            int green = d.CountGreenWon, red = d.CountRedWon;
            r.Die(dead);  // a late death report of the decided round
            r.Die(who == 'g' ? *r.red : *r.green);
            EXPECT_EQ(d.CountGreenWon, green);
            EXPECT_EQ(d.CountRedWon, red);
            // An undecided round is followed by a reset, even after the last letter. For "gr" the
            // 1 and 1 below are therefore read after ResetNetwork, which must keep the won rounds.
            if (d.teamWin == Teams::None) r.Next();
        }
        EXPECT_EQ(d.CountGreenWon, c.green);
        EXPECT_EQ(d.CountRedWon, c.red);
        EXPECT_EQ(d.teamWin, c.teamWin);
    }
}

// In 2 vs 2 a round is won once both fighters of a team are down, and it counts
// one won round, as in 1 vs 1.
TEST(RoundDecision, TwoVersusTwoCountsOneWonRoundPerRound) {
    duel::test::FighterStageOptions options;
    // With a room size of four the director waits for two deaths in a team. One Green fighter is
    // enough here because only Red dies.
    options.roomSize = 4;
    FighterStage stage(options);
    NetworkGP& d = stage.director();
    Controller& green = stage.SpawnPlayer("SwordMaster", -3);
    Controller& redA = stage.SpawnOpponent("SwordMaster", 3);
    Controller& redB = stage.SpawnOpponent("Shadow", 5);
    green.team = Teams::Green;
    redA.team = redB.team = Teams::Red;
    d.SetDeath(redA, true);
    EXPECT_FALSE(d.isWin) << "one of two is down";
    d.SetDeath(redB, true);
    EXPECT_TRUE(d.isWin);
    EXPECT_EQ(d.CountGreenWon, 1);
    EXPECT_TRUE(green.IsWin);
    // Both Red fighters have to be reported again after the reset, since the deaths are counted
    // anew for every round.
    d.ResetNetwork();
    d.SetDeath(redA, true);
    d.SetDeath(redB, true);
    EXPECT_EQ(d.CountGreenWon, 2);
    EXPECT_EQ(d.teamWin, Teams::Green) << "after the second round, not the first";
}

TEST(RoundDecision, ResetNetworkStartsTheNextRoundsCounts) {
    Round r;
    NetworkGP& d = r.stage.director();
    r.Die(*r.red);
    r.Next();
    EXPECT_EQ(d.CountRound, 2);
    EXPECT_EQ(d.GreenDeath + d.RedDeath, 0);
    EXPECT_FALSE(d.isWin || d.isReady || d.isFight || d.ReadyFightCompleted);
    // The same fighter can lose again once the reset has reopened the round; the count goes from 1
    // to 2, so the reset clears deaths but not won rounds.
    r.Die(*r.red);
    EXPECT_EQ(d.CountGreenWon, 2);
}

TEST(WinnerWalk, ClearsTheLoserTowardsTheRoomyWall) {
    struct Case {
        const char* what;
        // The target lies six units from the loser. A loser at 1 gives 7, but for a loser at 3 the
        // spot at 9 is passed over in favour of -3 on the other side. Direction 2 stands for no
        // walk at all.
        float x, loser, direction, newX;
    };
    // Walls at -10 and 10.
    const Case cases[] = {
        {"right of the loser, room on the right", 2, 1, 1, 7},
        {"right of the loser, no room on the right", 4, 3, -1, -3},
        {"left of the loser", -1, 0, -1, -6},
        {"left of a loser near the left wall", -8, -7, 1, -1},
        {"six apart: no walk", -3, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Controller::WalkTarget walk = Controller::WinnerWalk(c.x, c.loser, -10, 10);
        EXPECT_EQ(walk.direction, c.direction);
        EXPECT_EQ(walk.newX, c.newX);
    }
}

TEST(RoundCycle, AWinInTheAirWaitsForTheLanding) {
    Round r;
    r.green->transform().SetPosition({-3, r.stage.StandY() + 3, 0});
    r.stage.Frames(2);
    // Guards the set-up: the fighter must really be in the air when the win arrives, or the wait
    // for the landing would not be tested.
    ASSERT_FALSE(r.green->isGround);
    r.Die(*r.red);
    ASSERT_TRUE(r.green->IsWin);
    r.stage.Frames(3);
    EXPECT_FALSE(r.green->IsWinCompleted);
    EXPECT_FLOAT_EQ(r.green->anim->GetFloat("Jumping"), -1);
    ASSERT_TRUE(r.stage.FramesUntil([&] { return r.green->IsWinCompleted; }, 240));
    EXPECT_TRUE(r.green->isGround);
    EXPECT_TRUE(r.green->anim->IsInState("Win"));
    EXPECT_TRUE(r.green->isPausePlayer);
}

// In a bot match the winner's own walk report stands the loser up.
TEST(RoundCycle, ABotMatchStandsTheLoserUpAfterTheFirstWalkReport) {
    Round r;
    r.Die(*r.red);
    r.green->CountWalkup();
    EXPECT_TRUE(r.red->anim->IsInState("Walkup3"));
    // Facing is the sign of the horizontal scale, so two fighters of the same size face each other
    // when their scales are opposite.
    EXPECT_EQ(r.red->transform().LocalScale().x, -r.green->transform().LocalScale().x)
        << "the loser faces the winner";
}

TEST(RoundCycle, ARoomOfTwoStandsTheLoserUpOnlyAfterBothReports) {
    auto net = duel::test::StartOnlineFighters(
        {{"Characters/SwordMaster", -2}, {"Characters/SwordMaster", 2}});
    ASSERT_TRUE(net);
    // Client 0 needs its copy of the other player's fighter before the walk reports, as that copy
    // is the loser to be stood up.
    ASSERT_TRUE(net->StepUntil([&] {
        return net->Get(
            0, [](engine::World& w) { return duel::test::FighterOf(w, false) != nullptr; });
    }));
    // Both reports are made on client 0 within one call, with no frame between them. A failed
    // ASSERT in here leaves the lambda alone, not the whole test.
    net->Run(0, [](engine::World& w) {
        Controller* me = duel::test::FighterOf(w, true);
        Controller* other = duel::test::FighterOf(w, false);
        ASSERT_TRUE(me && other);
        me->CountWalkup();
        EXPECT_FALSE(other->anim->IsInState("Walkup3")) << "one of two clients reported";
        me->CountWalkup();
        EXPECT_TRUE(other->anim->IsInState("Walkup3"));
    });
}

// A fighter that goes while the match is on (its player left) leaves its body.
TEST(RoundCycle, ADestroyedFighterLeavesALifelessBody) {
    Round r;
    game::EndMatch::Create(r.stage.world());
    r.stage.Frames(1);
    // Copied before the fighter is destroyed, because the body is compared with this place two
    // frames later, when red may no longer be used.
    engine::Vec3 at = r.red->transform().Position();
    engine::Object::Destroy(&r.red->object());
    r.stage.Frames(2);
    engine::Object* body = r.stage.world().Find("clone");
    ASSERT_TRUE(body);
    EXPECT_NEAR(body->transform().Position().x, at.x, 0.05f);
    EXPECT_NEAR(body->transform().Position().y, at.y, 0.2f);
    auto* anim = body->GetComponent<engine::Animator>();
    ASSERT_TRUE(anim);
    EXPECT_TRUE(anim->IsInState("Death"));
    EXPECT_TRUE(body->transform().Find("Sprites"));
}

// Coming back to the application repairs what a missed call could leave behind.
TEST(RoundCycle, ResetToDefaultRepairsTheOwnFighter) {
    Round r(false);
    engine::Time::SetTimeScale(0.3f);
    r.green->isDefense = true;
    r.green->DontUseAnyKey = r.green->LockController = true;
    r.green->DelayFlash = true;
    r.green->ResetToDefault();
    // The time scale is back at once, while the guard is checked after some frames. No death was
    // reported in this test, so the keys must be free again too.
    EXPECT_EQ(engine::Time::TimeScale(), 1);
    r.stage.Frames(3);  // the guard goes down through the server
    EXPECT_FALSE(r.green->isDefense);
    EXPECT_FALSE(r.green->DontUseAnyKey || r.green->LockController) << "the round is on";
    EXPECT_FALSE(r.green->DelayFlash);
}

}  // namespace
