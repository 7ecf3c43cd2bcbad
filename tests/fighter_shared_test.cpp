// The shared fighter services on the test stage: the enemy lookup, the walls,
// effects by name, slides, pushes, placing the enemy for a grab, pausing, and
// the thrown-down sequence from the flight into a wall to the wake-up.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/anim/animator.hpp"
#include "engine/net/network_object.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/timed_effect.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "tests/support/fighter_stage.hpp"

namespace {

using duel::test::FighterStage;
using engine::Constraints;
using engine::Vec2;
using engine::Vec3;
using game::Controller;
using game::SharedScript;

// What a fighter's body goes back to when a push or move ends: it can rise and fall but not be
// shoved sideways.
constexpr Constraints kFreezeXAndRotation =
    Constraints::FreezePositionX | Constraints::FreezeRotation;

float X(const Controller& c) {
    return c.transform().Position().x;
}

// The player at 0 facing right and the bot's fighter at 3 facing left, on a stage
// with walls at -8 and 8.
struct Stage {
    Stage() {
        me = &stage.SpawnPlayer("SwordMaster", 0);
        bot = &stage.SpawnOpponent("Shadow", 3);
        stage.Frames(10);
    }
    SharedScript& ss(Controller& c) { return *c.ss; }
    int Layer(const char* name) { return engine::PhysicsLayers::NameToLayer(name); }
    // The height is counted from where a fighter stands, so above = 0 is on the floor and 2 is in
    // the air.
    void Place(Controller& c, float x, float above = 0) {
        c.transform().SetPosition({x, stage.StandY() + above, 0});
    }
    // Holds a fighter in a hit, as a throw does before it lets go.
    void Hold(Controller& c) {
        // IsHit keeps the controller off the body, SetLayer(false) puts the fighter on "Bone", and
        // freezing the rotation alone frees x, so that a flight can carry it sideways.
        c.hm->IsHit = true;
        c.SetLayer(false);
        c.rgb->constraints = Constraints::FreezeRotation;
    }

    FighterStage stage;
    Controller* me = nullptr;
    Controller* bot = nullptr;
};

TEST(SharedEnemy, TheEnemyIsTheOtherFighterOnTheOtherSide) {
    Stage s;
    EXPECT_EQ(s.ss(*s.me).GetEnemy(), s.bot);
    EXPECT_EQ(s.ss(*s.me).GetCurrentEnemy(), &s.bot->object());
    EXPECT_EQ(s.ss(*s.bot).GetCurrentEnemy(), &s.me->object());
    // The typed lookups go through the same enemy and the same owner, so they have to return the
    // very components the stage spawned.
    EXPECT_EQ(s.ss(*s.me).GetEnemyWithComponent<game::HealthManager>(), s.bot->hm.Get());
    EXPECT_EQ(s.ss(*s.bot).GetMine<Controller>(), s.me);
    EXPECT_EQ(s.ss(*s.me).GetCurrentEnemyName(), game::Characters::Shadow);
    EXPECT_TRUE(s.ss(*s.me).CanAttack());
    // Moves the enemy to the "Bone" layer. It comes after the positive check, since both read the
    // same fighter.
    s.bot->SetLayer(false);
    EXPECT_FALSE(s.ss(*s.me).CanAttack()) << "a fighter on \"Bone\" cannot be hit";
}

TEST(SharedEnemy, HitsAreNotClearedDuringAThrowOrTheEnemysThrowFinisher) {
    struct Case {
        const char* what;
        bool dropping;
        int enemyAttack;  // the Shadow is the enemy of the Sword Master
        bool clear;
    };
    // The enemy's attack blocks clearing for 3 but not for 8, so it is that attack that counts and
    // not the fact of attacking. Dropping alone blocks it as well, with no attack running.
    const Case cases[] = {{"plain", false, 0, true},
                          {"thrown", true, 0, false},
                          {"Shadow's attack 3", false, 3, false},
                          {"Shadow's attack 8", false, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        s.ss(*s.me).Dropping = c.dropping;
        // The enemy's current attack is read from its animator, so setting the integer is enough
        // to put it in that attack.
        s.bot->anim->SetInteger("Attacks", c.enemyAttack);
        EXPECT_EQ(s.ss(*s.me).GetCurrentEnemyAttack(), c.enemyAttack);
        EXPECT_EQ(s.ss(*s.me).CheckHitClear(), c.clear);
    }
}

TEST(SharedWalls, AnEnemyCloserThanTwoToAWallIsNearIt) {
    struct Case {
        float x;
        bool near;
    };
    // With walls at -8 and 8, x = 6.1 is 1.9 away and near, while 6 is exactly 2 away and not: the
    // limit itself is outside.
    for (const Case& c : {Case{6.1f, true}, Case{6, false}, Case{-6.1f, true}, Case{0, false}}) {
        SCOPED_TRACE(c.x);
        Stage s;
        s.Place(*s.bot, c.x);
        // Without a transform the distance is that of the caller's enemy; with one it is that of
        // the transform given. Both calls measure the bot's fighter here, so they have to agree.
        EXPECT_EQ(s.ss(*s.me).CheckDistanceWalls(0), c.near);
        EXPECT_EQ(s.ss(*s.bot).CheckDistanceWalls(0, &s.bot->transform()), c.near);
    }
}

TEST(SharedWalls, CheckWallPutsTheBodyBackBetweenTheWalls) {
    struct Case {
        float x;
        bool inside;
        float after;
    };
    // The body box is 0.8 wide.
    for (const Case& c : {Case{-7.9f, false, -7.6f}, Case{7.9f, false, 7.6f}, Case{2, true, 2}}) {
        SCOPED_TRACE(c.x);
        Stage s;
        s.Place(*s.me, c.x);
        // False means the body was out of bounds and has been moved; a body already inside is left
        // where it is.
        EXPECT_EQ(s.ss(*s.me).CheckWall(), c.inside);
        EXPECT_NEAR(X(*s.me), c.after, 1e-5f);
    }
}

TEST(SharedMoves, ASlideCoversAFifteenthOfItsPointInStepsOfAtMostPointThreeOverTheStep) {
    struct Case {
        float pointX;
        std::vector<float> positions;  // right after the call, then after each frame
    };
    // A point of 3 is a slide of 3 / 15 = 0.2, done in one step. A point of 30 is a slide of 2,
    // taken at 0.15 a frame: 0.15, 0.3, 0.45.
    const Case cases[] = {{3, {0.2f, 0.2f}}, {-3, {-0.2f, -0.2f}}, {30, {0.15f, 0.3f, 0.45f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointX);
        Stage s;
        s.ss(*s.me).MovePlayerNonRgb(c.pointX, 0.3f);
        for (size_t i = 0; i < c.positions.size(); ++i) {
            // No frame for the first position, because the first step is taken inside the call.
            if (i > 0) s.stage.Frames(1);
            EXPECT_NEAR(X(*s.me), c.positions[i], 1e-4f) << "frame " << i;
        }
    }
}

TEST(SharedMoves, ASlideStopsAtTheWall) {
    Stage s;
    s.Place(*s.bot, 7.2f);
    s.ss(*s.bot).MovePlayerNonRgb(30, 0.3f);  // 2 to the right, 0.15 a frame
    // Eleven steps of 0.15, counting the one at the call, make 1.65, less than the 2 of the whole
    // slide. So a slide that is no longer running was ended by the wall and had not simply
    // finished.
    s.stage.Frames(10);
    EXPECT_NEAR(X(*s.bot), 7.6f, 1e-4f);
    EXPECT_FALSE(s.ss(*s.bot).__MovePlayerNonRgb.Running());
}

TEST(SharedMoves, APushLastsItsTimeInHundredthsOfFramesAtAnyFrameRate) {
    // The duration is a count of frames, 0.3 * 100 = 30, so halving the frame rate leaves the
    // count as it is.
    for (float dt : {1 / 60.f, 1 / 30.f}) {
        SCOPED_TRACE(dt);
        Stage s;
        s.me->hm->IsHit = true;  // a push comes with a hit; the controller leaves the body alone
        s.ss(*s.me).MovingPlayer(-4, 0.3f, true);
        EXPECT_EQ(s.me->rgb->constraints, Constraints::FreezeRotation);
        EXPECT_FALSE(s.me->LockPosition) << "the owned fighter pushes itself anyway";
        int frames = 0;
        // The push gives the usual constraints back when it ends, which is what the loop waits
        // for; the limit of 100 keeps a push that does not end from hanging the test.
        while (s.me->rgb->constraints != kFreezeXAndRotation && frames < 100) {
            EXPECT_FLOAT_EQ(s.me->rgb->Velocity().x, -4);
            // Steps the world itself, because the length of the frame is what varies here.
            s.stage.world().Frame(dt);
            ++frames;
        }
        EXPECT_EQ(frames, 29) << "30 frames, the first one at the call";
        EXPECT_LT(X(*s.me), 0);
    }
}

TEST(SharedMoves, MovePlayerHoldsAVelocityForItsTimeThenSetsTheConstraints) {
    Stage s;
    s.me->hm->IsHit = true;
    s.ss(*s.me).MovePlayer({2, 0}, 0.2f, kFreezeXAndRotation);
    // The move lasts 0.2 s, or 12 frames: after 6 it is still running, and after 14 it is over and
    // the constraints asked for are set.
    s.stage.Frames(6);
    EXPECT_EQ(s.me->rgb->constraints, Constraints::FreezeRotation);
    EXPECT_NEAR(s.me->rgb->Velocity().x, 2, 1e-4f);
    s.stage.Frames(8);
    EXPECT_EQ(s.me->rgb->constraints, kFreezeXAndRotation);
}

TEST(SharedMoves, TheEnemyIsPlacedInFrontWithTouchingBoxesWhenTheyOverlap) {
    struct Case {
        const char* what;
        // The facing is the caller's, and it decides on which side an overlapping enemy is put.
        float facing, enemyX, enemyAbove;
        bool autoY;
        float x, above;
    };
    // Both boxes are 0.8 wide: touching centres are 0.8 apart.
    const Case cases[] = {
        {"overlapping on the right", 1, 0.5f, 0, false, 0.8f, 0},
        {"overlapping on the left", -1, -0.5f, 0, false, -0.8f, 0},
        {"on the same spot", 1, 0, 0, false, 0.8f, 0},
        {"apart, lifted to the floor", 1, 3, 2, true, 3, 0},
        {"apart, in the air", 1, 3, 2, false, 3, 2},
    };
    // An overlapping enemy goes 0.4 + 0.4 = 0.8 in front of the caller, even from the same spot,
    // where the facing alone gives the side. One standing apart keeps its x, and autoY brings it
    // from 2 above down to the floor.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        s.me->transform().SetLocalScale({c.facing, 1, 1});
        s.Place(*s.bot, c.enemyX, c.enemyAbove);
        s.ss(*s.me).AICaculatePosition(s.bot->transform(), c.autoY);
        EXPECT_NEAR(X(*s.bot), c.x, 1e-4f);
        EXPECT_NEAR(s.bot->transform().Position().y, s.stage.StandY() + c.above, 1e-4f);
    }
}

TEST(SharedMoves, APausedFighterHoldsItsPoseAndControls) {
    Stage s;
    // The flags go opposite ways: pausing clears LockController and sets StopChangeScaleX, and
    // resuming reverses both. Animator speed 0 is what holds the pose.
    s.ss(*s.me).OnPausePlayer(true);
    EXPECT_TRUE(s.me->isPausePlayer);
    EXPECT_FALSE(s.me->LockController);
    EXPECT_TRUE(s.me->StopChangeScaleX);
    EXPECT_EQ(s.me->anim->Speed(), 0);
    EXPECT_EQ(s.me->rgb->constraints, kFreezeXAndRotation);
    s.ss(*s.me).OnPausePlayer(false);
    EXPECT_FALSE(s.me->isPausePlayer);
    EXPECT_TRUE(s.me->LockController);
    EXPECT_FALSE(s.me->StopChangeScaleX);
    EXPECT_EQ(s.me->anim->Speed(), 1);
}

TEST(SharedEffects, AnEffectIsSpawnedByNameWhereAndHowItIsAsked) {
    struct Case {
        const char* what;
        bool setParent;
        Vec2 at;
        // Degrees, except that 361 is a signal: the effect is mirrored, with x scale -1, and not
        // turned at all.
        float rotation;
        // Lets go of the parent after placing, so the point still counts from the fighter but the
        // effect no longer follows it.
        bool withoutParent;
        bool child;
        Vec3 position;  // world
        float scaleX, turn;
    };
    // Positions are the fighter's local ones when it becomes the parent.
    const Case cases[] = {
        {"mirrored at a point", false, {1, 2}, 361, false, false, {1, 2, 0}, -1, 0},
        {"as a child", true, {0.5f, 0}, 0, false, true, {0.5f, 0, 0}, 1, 0},
        {"turned, then detached", true, {0, 0.5f}, 30, true, false, {0, 0.5f, 0}, 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        engine::Object* effect =
            s.ss(*s.me).Instances("Bui Flash", c.setParent, c.at, c.rotation, c.withoutParent);
        ASSERT_NE(effect, nullptr);
        // The last effect spawned is kept here, for callers that need it after the call.
        EXPECT_EQ(s.ss(*s.me).ObjectCache.Get(), effect);
        EXPECT_EQ(effect->transform().Parent() == &s.me->transform(), c.child);
        Vec3 expected = c.position;
        // A local point becomes a world point by plain addition, because the fighter faces right
        // at scale 1; a fighter turned left would mirror x.
        if (c.setParent) expected += s.me->transform().Position();
        EXPECT_NEAR(effect->transform().Position().x, expected.x, 1e-4f);
        EXPECT_NEAR(effect->transform().Position().y, expected.y, 1e-4f);
        EXPECT_FLOAT_EQ(effect->transform().LocalScale().x, c.scaleX);
        EXPECT_FLOAT_EQ(effect->transform().LocalRotation(), c.turn);
    }
}

TEST(SharedEffects, EffectsGoAwayAfterTheirTime) {
    Stage s;
    for (const char* name : {"Bui Flash", "Hieu ung tan cong 2", "Dom sang do", "Dom sang xanh",
                             "Vu lo vang", "Hieu ung bui", "Bui tung len", "Nut vo"}) {
        SCOPED_TRACE(name);
        engine::Object* effect = s.ss(*s.me).Instances(name, false, {0, 1}, 0, false);
        ASSERT_NE(effect, nullptr);
        // Read from the effect itself, so the wait follows whatever time that effect is given.
        float lifetime = effect->GetComponent<game::TimedEffect>()->lifetime;
        EXPECT_GT(lifetime, 0);
        // Turns false once the object is gone, whereas the plain pointer could no longer be looked
        // at.
        engine::Ref<engine::Object> alive(effect);
        // The time is rounded up to whole frames, with two more for the removal: a lifetime of 0.5
        // s waits 30 + 2 = 32 frames.
        s.stage.Frames(static_cast<int>(std::ceil(lifetime * 60)) + 2);
        EXPECT_FALSE(alive);
    }
}

TEST(SharedEffects, UnknownNamesSpawnNothingHereAndTheFirstEffectOverTheNetwork) {
    Stage s;
    EXPECT_EQ(s.ss(*s.me).Instances("no such effect", false, {0, 0}, 0, false), nullptr);
    EXPECT_FALSE(s.ss(*s.me).ObjectCache);
    // The network call falls back to the first effect for a name it cannot find, while the local
    // call above spawns nothing and leaves ObjectCache empty.
    s.ss(*s.me).InstancesRPC("no such effect", false, {2, 1}, 0, false);
    engine::Object* spawned = s.stage.world().Find("Bui Flash");
    ASSERT_NE(spawned, nullptr) << "index 0 of the effect list";
    EXPECT_NEAR(spawned->transform().Position().x, 2, 1e-5f);
}

TEST(SharedEffects, AFighterInAHitSpawnsNoStrikeEffect) {
    Stage s;
    s.me->hm->IsHit = true;
    // The refusal goes by the effect's name: the strike effect is held back during a hit, and the
    // dust still appears.
    EXPECT_EQ(s.ss(*s.me).Instances("Hieu ung tan cong 2", false, {0, 0}, 0, false), nullptr);
    EXPECT_NE(s.ss(*s.me).Instances("Hieu ung bui", false, {0, 0}, 0, false), nullptr);
}

// The thrown fighter (the bot's) falls from 2 above the floor.
struct Fall : Stage {
    // The order matters: the fighter is put in the air, then held so that its body is free, and
    // then the drop starts. The 0.3 is how long it lies, in seconds.
    Fall() {
        Place(*bot, 3, 2);
        Hold(*bot);
        bot->ss->DropAttack3BG(0.3f);
    }
    // The two landings leave different marks: the first sets a flag, and the second sets the
    // animator's Hit to 5.
    bool FirstContact() { return bot->ss->IsDropAttack3BG; }
    bool SecondContact() { return bot->anim->GetInteger("Hit") == 5; }
};

TEST(ThrownDown, AFallBouncesOnceLiesItsTimeAndStandsUp) {
    Fall f;
    EXPECT_TRUE(f.bot->ss->Dropping);
    ASSERT_TRUE(f.stage.FramesUntil([&] { return f.FirstContact(); }, 120));
    // Off its layer and without its tag, the fighter is no target between the first landing and
    // the end of the wake-up.
    EXPECT_EQ(f.bot->object().layer, f.Layer("None")) << "no hits while bouncing";
    EXPECT_EQ(f.bot->object().tag, "Untagged");
    EXPECT_EQ(f.bot->anim->GetInteger("Hit"), 4);
    // Upwards after the first landing, with x frozen again, so it bounces on the spot.
    EXPECT_GT(f.bot->rgb->Velocity().y, 0);
    EXPECT_EQ(f.bot->rgb->constraints, kFreezeXAndRotation);
    for (const char* effect : {"Hieu ung bui", "Bui tung len", "Nut vo"})
        EXPECT_NE(f.stage.world().Find(effect), nullptr) << effect;
    EXPECT_TRUE(f.stage.world().FindObjectOfType<game::_Camera>()->isShake);

    ASSERT_TRUE(f.stage.FramesUntil([&] { return f.SecondContact(); }, 120));
    EXPECT_TRUE(f.bot->anim->IsInState("Shake02", 1));
    // The fall is over at the second landing, but the throw is not: Dropping stays set, and with
    // it hits are still not cleared.
    EXPECT_FALSE(f.bot->ss->isTriggerAttack3BG);
    EXPECT_TRUE(f.bot->ss->Dropping) << "until it stands up";

    // The wake-up call goes round the server, then the fighter lies 0.3 s.
    ASSERT_TRUE(f.stage.FramesUntil([&] { return f.bot->anim->IsInState("Wakeup"); }, 60));
    EXPECT_FALSE(f.bot->ss->Dropping);
    EXPECT_EQ(f.bot->anim->GetInteger("Hit"), 0);
    // Standing up gives the body box its normal height back.
    EXPECT_FLOAT_EQ(f.bot->box2d->size.y, Controller::kBoxHeight);
    // The end of the wake-up makes it a target again.
    ASSERT_TRUE(f.stage.FramesUntil([&] { return !f.bot->hm->IsHit; }, 60));
    // Layer and tag return when the wake-up animation ends, not when it begins.
    EXPECT_EQ(f.bot->object().layer, f.Layer("Enemy"));
    EXPECT_EQ(f.bot->object().tag, "Enemy");
}

TEST(ThrownDown, AFighterThatDiesDuringTheFallPlaysItsDeathInsteadOfStandingUp) {
    Fall f;
    ASSERT_TRUE(f.stage.FramesUntil([&] { return f.FirstContact(); }, 120));
    // Set by hand to the state of a death that has been announced but not played; the end of the
    // fall has to notice it.
    f.bot->hm->CurrentHealth = 0;
    f.bot->hm->isDeath = true;  // announced while a priority reaction held it
    ASSERT_TRUE(f.stage.FramesUntil([&] { return f.bot->IsDeath; }, 120));
    EXPECT_TRUE(f.bot->anim->IsInState("Death"));
    // A time of 1 or more is the end of the clip, so the body is seen lying and does not fall over
    // again.
    EXPECT_GE(f.bot->anim->NormalisedTime(), 1) << "shown at its end";
    // One second, longer than the 0.3 s of lying, so a wake-up still pending would have started by
    // now.
    f.stage.Frames(60);
    EXPECT_FALSE(f.bot->anim->IsInState("Wakeup"));
    EXPECT_EQ(f.stage.director().GreenDeath + f.stage.director().RedDeath, 1);
}

TEST(ThrownDown, ADeathAnnouncedWhileLyingIsPlayedInsteadOfTheWakeUp) {
    Fall f;
    // One second of lying in place of 0.3, so that the death can be announced while the fighter is
    // down.
    f.bot->ss->TimeWakeup = 1;
    ASSERT_TRUE(f.stage.FramesUntil([&] { return f.SecondContact(); }, 240));
    f.bot->hm->isDeath = true;
    // 90 frames are 1.5 s, past the moment at which it would have stood up.
    f.stage.Frames(90);
    EXPECT_TRUE(f.bot->IsDeath);
    EXPECT_TRUE(f.bot->anim->IsInState("Death"));
}

TEST(ThrownDown, AFlightIntoAWallBurstsThereAndFallsFromIt) {
    Stage s;
    s.Place(*s.bot, 5);
    s.Hold(*s.bot);
    s.bot->ss->DropAttack8BG(1, 0.3f);
    EXPECT_TRUE(s.bot->ss->Dropping);
    // At 35 units a second two frames cover about 1.2. The wall is 8 - 5 - 0.4 = 2.6 from the
    // body's edge, so the fighter is still in flight.
    s.stage.Frames(2);
    EXPECT_NEAR(s.bot->rgb->Velocity().x, 35, 1e-3f);
    // This trigger clears when the wall is met, and the one for the fall is set in its place, so
    // the wall hit leads into the same landing and wake-up as a throw.
    ASSERT_TRUE(s.stage.FramesUntil([&] { return !s.bot->ss->isTriggerAttack8BG; }, 60));
    EXPECT_GT(X(*s.bot), 7);
    engine::Object* burst = s.stage.world().Find("Vu lo vang");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->transform().Parent(), nullptr) << "left where the wall was hit";
    EXPECT_TRUE(s.bot->ss->isTriggerAttack3BG) << "the fall follows";
    // The rebound is read one frame after the wall hit.
    s.stage.Frames(1);
    EXPECT_LT(s.bot->rgb->Velocity().x, 0) << "thrown back off the wall";
    EXPECT_GT(s.bot->rgb->Velocity().y, 0);

    ASSERT_TRUE(s.stage.FramesUntil([&] { return s.bot->anim->IsInState("Wakeup"); }, 300));
    EXPECT_LT(X(*s.bot), 8);
}

TEST(ThrownDown, AutoWakeUpAndAutoBreakHitEndTheLyingWithoutAFall) {
    Stage s;
    // Held but not thrown: no drop runs, so the timer alone has to bring on the wake-up.
    s.Hold(*s.bot);
    s.bot->ss->AutoWakeUp(0.2f);
    ASSERT_TRUE(s.stage.FramesUntil([&] { return s.bot->anim->IsInState("Wakeup"); }, 60));

    s.me->hm->IsHit = true;
    s.me->ss->AutoBreakHit(0.2f);
    // 0.2 s is 12 frames; the checks stand on either side, after 11 and after 13.
    s.stage.Frames(11);
    EXPECT_TRUE(s.me->hm->IsHit);
    s.stage.Frames(2);
    EXPECT_FALSE(s.me->hm->IsHit);
}

// A giant sword that met a protected victim lays it down all the same; the wake-up
// call must stand it up although no hit holds it.
TEST(ThrownDown, AFighterLaidDownWithoutAHitStandsUpAndIsATargetAgain) {
    Stage s;
    s.bot->SetTag(false);
    // Guards the set-up: if a hit held the fighter, the test would repeat the ordinary wake-up.
    ASSERT_FALSE(s.bot->hm->IsHit);
    s.bot->ss->AutoWakeUp(0.2f);
    ASSERT_TRUE(s.stage.FramesUntil([&] { return s.bot->anim->IsInState("Wakeup"); }, 60));
    ASSERT_TRUE(s.stage.FramesUntil([&] { return !s.bot->anim->IsInState("Wakeup"); }, 120));
    EXPECT_EQ(s.bot->object().tag, "Enemy");
    // By now the fighter stands, so the repeated call must not start the wake-up a second time.
    s.bot->ss->WalkUp(0, {});  // a late repeat of the call
    s.stage.Frames(2);
    EXPECT_FALSE(s.bot->anim->IsInState("Wakeup")) << "it finds nobody lying";
}

TEST(ThrownDown, StopScriptEndsTheSequence) {
    Fall f;
    // Stopped in mid-air, before the first landing.
    f.bot->ss->StopScript();
    EXPECT_FALSE(f.bot->ss->Dropping);
    EXPECT_FALSE(f.bot->ss->isTriggerAttack3BG);
    // The other falls from this height have to land within the same 120 frames, so the body has
    // had time to reach the floor.
    f.stage.Frames(120);
    EXPECT_FALSE(f.bot->ss->IsDropAttack3BG) << "the floor no longer counts";
}

}  // namespace
