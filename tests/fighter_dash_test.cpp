// The dash on the test stage: double taps, the ground strike and the combo it
// opens, its cool-down, the air dash and its strike, and the walking dust.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "tests/support/fighter_stage.hpp"

namespace {

using duel::test::FighterStage;
using engine::KeyCode;
using game::Controller;

// Expected speeds derive from this: a ground dash runs at 2 * 3.5 = 7, and the air dash glides
// down at about 3.5.
constexpr float kSpeed = 3.5f;  // the Sword Master's walking speed

float X(const Controller& c) {
    return c.transform().Position().x;
}

struct DoubleTapCase {
    const char* name;
    KeyCode first, second;
    // Frames between the two taps; at 60 frames a second, 20 is a third of a second and 54 is 0.9
    // s, which is too late to dash.
    int gapFrames;
    bool dashes;
    // Signed by direction, negative to the left. Cases that don't dash return before it is
    // compared.
    float speed;  // CurrentSpeed of the dash
};

class DoubleTap : public testing::TestWithParam<DoubleTapCase> {};

TEST_P(DoubleTap, TheSameDirectionTwiceWithinTheWindowDashes) {
    const DoubleTapCase& c = GetParam();
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    stage.Frames(10);
    stage.Tap(c.first);
    // Both taps are scheduled before a frame runs, and the run below stops on the frame of the
    // second one, so the dash is checked as it starts.
    stage.Tap(c.second, 1 + c.gapFrames);
    stage.Frames(1 + c.gapFrames);
    EXPECT_EQ(me.UseFlash, c.dashes);
    if (!c.dashes) return;
    EXPECT_EQ(me.CurrentSpeed, c.speed);
    EXPECT_EQ(me.SpeedSync, Controller::kSpeedSyncDash);
    // A ground dash lasts 0.3 s.
    stage.Frames(17);
    // The two checks bracket the 18 frames that make 0.3 s: after 17 the dash still runs, after 19
    // it is over.
    EXPECT_TRUE(me.UseFlash);
    stage.Frames(2);
    EXPECT_FALSE(me.UseFlash);
    EXPECT_EQ(me.SpeedSync, Controller::kSpeedSyncNormal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleTap,
    testing::Values(DoubleTapCase{"AA", KeyCode::A, KeyCode::A, 20, true, -2 * kSpeed},
                    DoubleTapCase{"DD", KeyCode::D, KeyCode::D, 20, true, 2 * kSpeed},
                    DoubleTapCase{"AD", KeyCode::A, KeyCode::D, 20, false, 0},
                    DoubleTapCase{"AALate", KeyCode::A, KeyCode::A, 54, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The player facing an opponent, with a move set that accepts every attack.
struct Duel {
    // Attacks are hooked up once the player exists; the ten frames let both fighters settle before
    // a test moves them or presses keys.
    explicit Duel(float enemyX, float meX = 0) {
        me = &stage.SpawnPlayer("SwordMaster", meX);
        enemy = &stage.SpawnOpponent("Shadow", enemyX);
        stage.AcceptAttacks(*me, started);
        stage.Frames(10);
    }
    // Taps five frames apart and returns on the frame of the second, so callers can read UseFlash
    // straight away.
    void DoubleTap(KeyCode key) {
        stage.Tap(key);
        stage.Tap(key, 6);
        stage.Frames(6);
    }
    FighterStage stage;
    Controller* me = nullptr;
    Controller* enemy = nullptr;
    std::vector<int> started;
};

TEST(DashStrike, AForwardGroundDashStrikesTheEnemyItRunsInto) {
    Duel d(2.5f);
    // Scale 1 is facing right, which makes the D dash below a forward one.
    ASSERT_EQ(d.me->transform().LocalScale().x, 1);
    d.DoubleTap(KeyCode::D);
    ASSERT_TRUE(d.me->UseFlash);
    // 20 frames is barely longer than the 0.3 s dash, so the strike has to come out of the dash
    // itself.
    ASSERT_TRUE(d.stage.FramesUntil([&] { return !d.started.empty(); }, 20));
    EXPECT_EQ(d.started, (std::vector<int>{5}));
    EXPECT_EQ(d.me->StepAttack, 5);
    EXPECT_EQ(d.me->CurrentSpeed, 0);
    EXPECT_TRUE(d.me->DelayFlash);
    EXPECT_LT(X(*d.me), X(*d.enemy));
}

TEST(DashStrike, ABackwardDashNeverStrikes) {
    Duel d(-1.3f);
    // Held facing right, with the enemy right behind.
    d.me->transform().SetLocalScale({1, 1, 1});
    // Without this lock the fighter would turn towards the enemy on its left, and the dash would
    // become a forward one.
    d.me->StopChangeScaleX = true;
    d.DoubleTap(KeyCode::A);
    ASSERT_TRUE(d.me->UseFlash);
    d.stage.Frames(25);
    EXPECT_TRUE(d.started.empty());
    EXPECT_FALSE(d.me->DelayFlash);
}

TEST(DashStrike, TheStrikeOpensTheDashComboForPressesWithinItsWindow) {
    Duel d(2.5f);
    d.DoubleTap(KeyCode::D);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return !d.started.empty(); }, 20));
    for (int press = 0; press < 3; ++press) {
        // A press while an attack plays is ignored, so each J waits for the previous attack to end
        // and then lands on the next frame, inside the combo window.
        ASSERT_TRUE(d.stage.FramesUntil([&] { return d.me->CurrentAttack == 0; }));
        d.stage.Tap(KeyCode::J);
        d.stage.Frames(1);
    }
    EXPECT_EQ(d.started, (std::vector<int>{5, 6, 7, 8}));
}

TEST(DashStrike, WithoutAPressTheDashStepEndsAfterItsWindow) {
    Duel d(2.5f);
    d.DoubleTap(KeyCode::D);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return !d.started.empty(); }, 20));
    d.stage.Frames(37);  // 0.6 s after the strike
    EXPECT_EQ(d.me->StepAttack, 0);
    d.stage.Tap(KeyCode::J);
    d.stage.Frames(1);
    ASSERT_EQ(d.started.size(), 2u);
    // With the dash step back at 0, J opens an ordinary combo with 1 or 9 instead of continuing
    // with 6.
    EXPECT_TRUE(d.started[1] == 1 || d.started[1] == 9) << d.started[1];
}

TEST(DashStrike, ASecondDashIsRefusedDuringTheCoolDown) {
    Duel d(2.5f);
    d.DoubleTap(KeyCode::D);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return !d.started.empty(); }, 20));
    // The first dash has to be over, or its own UseFlash would be mistaken for a second dash
    // below.
    ASSERT_TRUE(d.stage.FramesUntil([&] { return !d.me->UseFlash; }, 30));
    int64_t strike = d.stage.Frame();
    d.stage.Frames(24 - static_cast<int>(d.stage.Frame() - strike));  // 0.4 s
    d.DoubleTap(KeyCode::A);  // the second tap lands 0.5 s after the strike
    EXPECT_FALSE(d.me->UseFlash);

    // 24 + 6 frames have passed since the wait began; these 30 and the 6 of the next double tap
    // make 66, or 1.1 s.
    d.stage.Frames(30);  // past the 1 s cool-down
    d.DoubleTap(KeyCode::A);
    EXPECT_TRUE(d.me->UseFlash);
}

TEST(AirDash, OneThatMissesGlidesDownAndEndsOnLanding) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", -3);
    stage.Frames(10);
    me.transform().SetPosition({-3, stage.StandY() + 2, 0});
    stage.Tap(KeyCode::D);
    // The taps are close together because the fighter is already falling and must still be
    // airborne at the second one.
    stage.Tap(KeyCode::D, 4);
    stage.Frames(4);
    ASSERT_TRUE(me.isFly);
    EXPECT_TRUE(me.anim->IsInState("Fly"));
    stage.Frames(2);
    // The fall is held near walking speed, not left to build up under gravity.
    EXPECT_NEAR(me.rgb->Velocity().y, -kSpeed, 0.5f);

    ASSERT_TRUE(stage.FramesUntil([&] { return me.isGround; }, 120));
    stage.Frames(1);
    EXPECT_FALSE(me.isFly);
    EXPECT_FALSE(me.UseFlash);
    // The air dash locks the facing, so landing has to release it or the fighter could no longer
    // turn.
    EXPECT_FALSE(me.StopChangeScaleX);
}

// The air strike uses the tables' entry 11 and ends the dash.
TEST(AirDash, OneThatMeetsTheEnemyStrikesWithTheAirEntry) {
    Duel d(2);
    auto& enemyHealth = *d.enemy->object().GetComponent<game::HealthManager>();
    enemyHealth.TotalHealth = enemyHealth.CurrentHealth = 1000000;  // survives a critical
    // The strike never shows up in `started`, so the loss of health from this value is what proves
    // that it hit.
    int before = enemyHealth.CurrentHealth;
    d.me->transform().SetPosition({0, d.stage.StandY() + 1.5f, 0});
    d.DoubleTap(KeyCode::D);
    ASSERT_TRUE(d.me->isFly);
    ASSERT_TRUE(d.stage.FramesUntil([&] { return d.me->DelayFlash; }, 60));
    EXPECT_FALSE(d.me->isFly);
    EXPECT_FALSE(d.me->UseFlash);
    EXPECT_TRUE(d.me->WaitUsingChangeScaleX);
    EXPECT_TRUE(d.started.empty()) << "the air strike is no attack id of the move set";

    ASSERT_TRUE(d.stage.FramesUntil([&] { return enemyHealth.CurrentHealth < before; }, 10));
    int damage = before - enemyHealth.CurrentHealth;
    // A roll of 90 % to 120 % of the air entry, or a critical 150 %.
    int base =
        game::Config::At(d.me->config->Damages, game::attack::Entry(game::attack::kAirDashStrike));
    // Integer division truncates the bounds as well as the critical: a base of 55 would allow 49
    // to 66, or exactly 82.
    bool rolled = damage >= base * 9 / 10 && damage <= base * 12 / 10;
    EXPECT_TRUE(rolled || damage == base * 3 / 2) << damage << " of " << base;
}

TEST(Dust, AWalkingFighterDropsDustFacingItsMotionUntilItStops) {
    FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", 0);
    stage.Frames(10);
    // With no enemy present the fighter keeps this facing while it moves right, so dust that
    // copied the fighter's scale would fail the check below.
    me.transform().SetLocalScale({-1, 1, 1});  // walking right backwards
    stage.Hold(KeyCode::D, 1, 20);
    stage.Frames(21);
    int dropped = 0;
    for (auto& dust : me.DustFlashs) {
        // DustFlashs holds reused objects; an inactive one is not lying on the ground at the
        // moment.
        if (!dust->ActiveSelf()) continue;
        ++dropped;
        // Dropped dust is detached from the fighter, otherwise it would be carried along as the
        // fighter walks on.
        EXPECT_EQ(dust->transform().Parent(), nullptr);
        EXPECT_GT(dust->transform().LocalScale().x, 0) << "faces the motion, to the right";
        EXPECT_GT(dust->transform().Position().x, 0);
    }
    EXPECT_GE(dropped, 3);

    stage.Frames(30);  // standing: no new dust, the dropped ones fade
    for (auto& dust : me.DustFlashs)
        EXPECT_FALSE(dust->ActiveSelf());
    EXPECT_FALSE(me.isinitDustFlash);
}

}  // namespace
