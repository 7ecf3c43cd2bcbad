// A fighter on the test stage: facing, the ground line, the guard keys, the
// stuck-in-air fix and the push-off from an enemy's head.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "game/fighter/controller.hpp"
#include "tests/support/fighter_stage.hpp"

namespace {

using duel::test::FighterStage;
using engine::KeyCode;
using game::Controller;

float X(const Controller& c) {
    return c.transform().Position().x;
}
float Y(const Controller& c) {
    return c.transform().Position().y;
}
float ScaleX(const Controller& c) {
    return c.transform().LocalScale().x;
}
void Place(Controller& c, float x, float y) {
    c.transform().SetPosition({x, y, 0});
}

struct FacingCase {
    const char* name;
    float enemyX;  // NAN: no enemy listed
    KeyCode key;
    float scale;  // facing after walking
    float sign;   // direction of motion
};

class Facing : public testing::TestWithParam<FacingCase> {};

// A fighter only faces a side where an enemy stands; otherwise it walks backwards.
TEST_P(Facing, WalkingTurnsTowardsAnEnemyOnlyWhenOneStandsThere) {
    const FacingCase& c = GetParam();
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    if (!std::isnan(c.enemyX)) stage.SpawnOpponent("Shadow", c.enemyX);
    stage.Frames(10);
    stage.Hold(c.key, 1, 30);
    stage.Frames(31);
    EXPECT_EQ(ScaleX(me), c.scale);
    EXPECT_GT(X(me) * c.sign, 0.5f) << "moved " << X(me);
    // Standing still, it keeps that facing.
    stage.Frames(5);
    EXPECT_EQ(ScaleX(me), c.scale);
}

INSTANTIATE_TEST_SUITE_P(Cases, Facing,
                         testing::Values(FacingCase{"NoEnemyD", NAN, KeyCode::D, -1, 1},
                                         FacingCase{"NoEnemyA", NAN, KeyCode::A, 1, -1},
                                         FacingCase{"EnemyRightD", 4, KeyCode::D, 1, 1},
                                         FacingCase{"EnemyRightA", 4, KeyCode::A, 1, -1},
                                         FacingCase{"EnemyLeftA", -4, KeyCode::A, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sunk more than 0.1 below the ground line (deeper than the floor's contact pushes
// it back in one step), a fighter is back on the line by the end of that frame.
TEST(GroundLine, ASunkFighterIsLiftedInTheSameFrame) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    stage.Frames(10);
    Place(me, 0, stage.StandY() - 0.5f);
    stage.Frames(1);
    EXPECT_NEAR(Y(me), stage.StandY(), 1e-4f);
}

TEST(Guard, WRaisesTheGuardOnTheGroundAndItsReleaseAlwaysLowersIt) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    stage.Frames(10);

    // Held W: the stick neither walks nor dashes.
    stage.Hold(KeyCode::W, 1, 40);
    stage.Hold(KeyCode::D, 5, 2);
    stage.Hold(KeyCode::D, 10, 30);
    stage.Frames(20);
    EXPECT_TRUE(me.isDefense);
    EXPECT_NEAR(X(me), 0, 0.01f);
    EXPECT_FALSE(me.UseFlash);

    // Let go of W with D still held: the guard comes down.
    stage.Frames(25);
    EXPECT_FALSE(me.isDefense);
}

TEST(Guard, WInTheAirRaisesNothingButItsReleaseStillLowersAGuard) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    stage.Frames(10);
    Place(me, 0, stage.StandY() + 3);
    stage.Tap(KeyCode::W);
    stage.Frames(4);
    EXPECT_FALSE(me.isGround);
    EXPECT_FALSE(me.isDefense);

    // A guard raised before the fighter was knocked up comes down on release.
    me._SetDefense(true);
    Place(me, 0, stage.StandY() + 3);
    stage.Hold(KeyCode::W, 1, 2);
    stage.Frames(5);
    EXPECT_FALSE(me.isGround);
    EXPECT_FALSE(me.isDefense);
}

// A fighter resting on a ledge that is not floor stays for 0.3 s, then is pushed
// towards the stage centre and lands.
TEST(StuckInAir, AFighterRestingInTheAirIsFreedTowardsTheCentre) {
    FighterStage stage;
    engine::Object* ledge = stage.world().CreateObject("Ledge");
    ledge->layer = engine::PhysicsLayers::NameToLayer("Limit");
    ledge->transform().SetPosition({3, 2, 0});
    ledge->AddComponent<engine::BoxCollider>().size = {1, 0.2f};
    Controller& me = stage.SpawnPlayer("SwordMaster", 3);
    Place(me, 3, 2.1f + stage.StandY() + 0.05f);

    stage.FramesUntil([&] { return me.StartWaitToFixMove; }, 60);
    ASSERT_TRUE(me.StartWaitToFixMove);
    stage.Frames(15);  // 0.25 s
    EXPECT_FALSE(me.isGround);
    EXPECT_NEAR(X(me), 3, 0.01f);
    EXPECT_EQ(me.DirectionFixCanMove, 0);

    ASSERT_TRUE(stage.FramesUntil([&] { return me.isGround; }, 120));
    EXPECT_LT(X(me), 2.4f);
    stage.Frames(10);
    EXPECT_EQ(me.DirectionFixCanMove, 0);
    EXPECT_FALSE(me.StartWaitToFixMove);
    EXPECT_NEAR(Y(me), stage.StandY(), 0.05f);
}

// Dropped onto an enemy's head, a fighter slides off and lands beside it.
TEST(HeadStand, AFighterOnAnEnemysHeadIsPushedOff) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    Controller& enemy = stage.SpawnOpponent("Shadow", 0);
    Place(me, 0.1f, stage.StandY() + Controller::kBoxHeight + 0.3f);

    ASSERT_TRUE(stage.FramesUntil([&] { return me.isMoving; }, 60));
    ASSERT_TRUE(stage.FramesUntil([&] { return !me.isMoving && me.isGround; }, 120));
    stage.Frames(30);
    EXPECT_GT(std::fabs(X(me) - X(enemy)), 0.79f);
    EXPECT_NEAR(Y(me), stage.StandY(), 0.05f);
    EXPECT_EQ(me.CurrentSpeed, 0);
}

// Landed on an enemy's head while its head area was not honoured (in a throw), a
// fighter is still pushed off once it is honoured again.
TEST(HeadStand, AFighterLandedOnAHeadDuringAThrowIsPushedOffAfterIt) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    Controller& enemy = stage.SpawnOpponent("Shadow", 0);
    me.UsingTriggerHead = false;
    Place(me, 0.1f, stage.StandY() + Controller::kBoxHeight + 0.3f);
    stage.Frames(60);
    ASSERT_FALSE(me.isMoving);
    ASSERT_GT(Y(me), stage.StandY() + 1) << "standing on the enemy's head";
    me.UsingTriggerHead = true;
    ASSERT_TRUE(stage.FramesUntil([&] { return me.isMoving; }, 5));
    ASSERT_TRUE(stage.FramesUntil([&] { return !me.isMoving && me.isGround; }, 120));
    stage.Frames(30);
    EXPECT_GT(std::fabs(X(me) - X(enemy)), 0.79f);
    EXPECT_NEAR(Y(me), stage.StandY(), 0.05f);
}

}  // namespace
