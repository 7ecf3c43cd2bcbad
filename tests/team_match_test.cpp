// Two against two on the fighter test stage: the player's fighter and its teammate
// for Green, two fighters for Red. On this client every fighter but the player's
// is tagged "Enemy", the teammate too; the lookups, the autoplay brain and the
// round cycle must still tell the teams apart.
#include <gtest/gtest.h>

#include <memory>

#include "engine/anim/animator.hpp"
#include "engine/net/network_object.hpp"
#include "game/characters/brain.hpp"
#include "game/characters/sword_master.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/match/network_gp.hpp"
#include "tests/support/fighter_stage.hpp"

namespace {

using duel::test::FighterStage;
using game::Controller;
using game::Teams;

// Green: the player at 0 and its teammate at 1; Red: at 3 and at -4.
struct TwoVersusTwo {
    TwoVersusTwo() {
        me = &stage.SpawnPlayer("SwordMaster", 0);
        mate = &stage.SpawnOpponent("SwordMaster", 1);
        near = &stage.SpawnOpponent("SwordMaster", 3);
        far = &stage.SpawnOpponent("SwordMaster", -4);
        me->team = mate->team = Teams::Green;
        near->team = far->team = Teams::Red;
        stage.Frames(5);
    }
    // As a death leaves a fighter: flagged, untargetable.
    void Kill(Controller& c) {
        c.hm->isDeath = true;
        c.IsDeath = true;
        c.SetTag(false);
        c.SetLayer(false);
    }
    engine::Object* CurrentEnemyOf(Controller& c) { return c.ss->GetCurrentEnemy(); }

    FighterStage stage;
    Controller *me = nullptr, *mate = nullptr, *near = nullptr, *far = nullptr;
};

TEST(TeamMatch, TheEnemyIsTheNearestLivingFighterOfTheOtherTeamNeverTheTeammate) {
    TwoVersusTwo m;
    ASSERT_EQ(m.mate->object().tag, "Enemy") << "the teammate carries the enemy tag here";
    EXPECT_EQ(m.me->ss->GetEnemy(), m.near);
    EXPECT_EQ(m.CurrentEnemyOf(*m.me), &m.near->object());
    EXPECT_EQ(m.CurrentEnemyOf(*m.mate), &m.near->object())
        << "not the player's fighter, the one tagged \"Player\"";
    EXPECT_EQ(m.near->ss->GetEnemy(), m.mate);

    m.Kill(*m.near);
    EXPECT_EQ(m.me->ss->GetEnemy(), m.far);
    EXPECT_EQ(m.CurrentEnemyOf(*m.me), &m.far->object());

    m.Kill(*m.far);
    Controller* enemy = m.me->ss->GetEnemy();
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->team, Teams::Red) << "with the whole team dead, still one of it";
    EXPECT_EQ(m.CurrentEnemyOf(*m.me), nullptr);
}

TEST(TeamMatch, TheAutoplayBrainFightsALivingEnemyAndTurnsToTheNextWhenItDies) {
    TwoVersusTwo m;
    auto& brain = m.me->object().AddComponent<game::Brain>(
        std::make_unique<game::ControllerDriver>(), "Enemy");
    EXPECT_EQ(brain.player.Get(), &m.near->object());
    m.Kill(*m.near);
    m.stage.Frames(1);
    EXPECT_EQ(brain.player.Get(), &m.far->object());
    m.Kill(*m.far);
    m.stage.Frames(1);
    EXPECT_EQ(brain.player.Get(), &m.far->object()) << "kept while no enemy lives";
}

// A fighter hit after its target died lets go of that target; the dead one must
// keep its death and not become a target (or an obstacle) again.
TEST(TeamMatch, AHitOnAFighterWhoseTargetDiedLeavesTheDeadUntargetable) {
    TwoVersusTwo m;
    m.me->object().GetComponent<game::SwordMaster>()->TargetEnemy = &m.near->object();
    m.Kill(*m.near);
    int deadLayer = m.near->object().layer;
    m.me->hm->CallbackHit();
    EXPECT_EQ(m.near->object().tag, "Untagged");
    EXPECT_EQ(m.near->object().layer, deadLayer);
}

// The damage of a blow is the attacker's, for its grade and rewards, also when
// another enemy stands nearer the victim.
TEST(TeamMatch, TheDamageOfABlowIsCreditedToItsAttackerNotTheVictimsNearestEnemy) {
    TwoVersusTwo m;
    ASSERT_EQ(m.mate->ss->GetEnemy(), m.near);
    int attacker = m.far->object().GetComponent<engine::net::NetworkObject>()->ViewID();
    m.mate->hm->TakeDamage(attacker, false, false, {52, 100}, 1, 0.4f, 1, true, {}, 0, 0, 0, 0);
    ASSERT_TRUE(m.stage.FramesUntil([&] { return m.mate->hm->IsHit; }, 10));
    EXPECT_EQ(m.far->TotalDamage, 52);
    EXPECT_EQ(m.near->TotalDamage, 0);
}

// The whole beaten team stands up at the first winner's report, and the first to
// stand brings all four fighters into the next round, once.
TEST(TeamMatch, TheNextRoundStandsUpTheBeatenTeamAndResetsEveryFighterOnce) {
    TwoVersusTwo m;
    game::NetworkGP& director = m.stage.director();
    for (Controller* red : {m.near, m.far}) {
        m.Kill(*red);
        director.SetDeath(*red, true);
    }
    ASSERT_EQ(director.CountGreenWon, 1);
    ASSERT_TRUE(m.me->IsWin && m.mate->IsWin);

    m.me->CountWalkup();
    EXPECT_TRUE(m.near->anim->IsInState("Walkup3"));
    EXPECT_TRUE(m.far->anim->IsInState("Walkup3"));
    EXPECT_FALSE(m.mate->anim->IsInState("Walkup3"));

    m.near->OnShowIntro(true);
    for (Controller* c : {m.me, m.mate, m.near, m.far}) {
        EXPECT_FALSE(c->IsWin || c->IsDeath) << c->object().name;
        EXPECT_EQ(c->hm->CurrentHealth, c->hm->TotalHealth);
    }
    EXPECT_EQ(director.CountRound, 2);
    m.far->OnShowIntro(true);  // its stand-up ends later
    EXPECT_EQ(director.CountRound, 2) << "the round is not counted twice";
}

}  // namespace
