// The fight camera: depth and height from the fighters' spread, the view edge
// at the stage marks, the shake and its fade, the lock and the release.
#include "game/fighter/camera.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/touch_controls.hpp"
#include "game/fighter/controller.hpp"

namespace game {
namespace {

using engine::Vec3;

constexpr float kNear = -6, kFar = -11;

struct Stage {
    Stage() {
        world.BeginBatch();
        engine::Object* eye = world.CreateObject("Main Camera");
        eye->transform().SetPosition({0, 0, -8});
        eye->AddComponent<engine::Camera>().fieldOfView = 60;
        camera = &eye->AddComponent<_Camera>();
        camera->MinDistanceX = kNear;
        camera->MaxDistanceX = kFar;
        camera->FixZoomLeftRight = {-4, 4};
        camera->FixZoomTopBottom = {-1, 1};
        world.EndBatch();
        world.CreateObject("Max Left X")->transform().SetPosition({-10, 0, 0});
        world.CreateObject("Max Right X")->transform().SetPosition({10, 0, 0});
    }
    engine::Object& Fighter(float x, float y) {
        engine::Object* o = world.CreateObject("Fighter");
        o->transform().SetPosition({x, y, 0});
        camera->PlayerTransforms.emplace_back(o);
        return *o;
    }
    Vec3 Eye() const { return camera->transform().Position(); }
    // Half the width of the view on the stage plane, as the camera reckons it.
    float HalfWidth() const {
        return std::tan(30 * engine::mathf::kDeg2Rad) * _Camera::kAssumedAspect * -Eye().z;
    }

    engine::World world;
    _Camera* camera = nullptr;
};

TEST(FightCamera, StartsFullyOutAndFindsTheMarksAndTheFighters) {
    Stage s;
    EXPECT_FLOAT_EQ(s.Eye().z, kFar);
    engine::Object* fighter = s.world.Instantiate("Characters/Shadow", {1, 0, 0});
    ASSERT_NE(fighter, nullptr);
    s.world.CreateObject("Prop")->transform().SetPosition({50, 0, 0});
    s.camera->SetReferences();
    s.camera->SetReferences();  // a second call lists nobody twice
    EXPECT_FLOAT_EQ(s.camera->MaxLeftX, -10.1f);
    EXPECT_FLOAT_EQ(s.camera->MaxRightX, 10.1f);
    ASSERT_EQ(s.camera->PlayerTransforms.size(), 1u);
    EXPECT_EQ(s.camera->PlayerTransforms[0].Get(), fighter);
}

// The depth follows the spread and the height of the fighters within the depth
// range; the camera lifts as it moves out.
TEST(FightCamera, DepthFollowsTheSpreadAndTheHeightOfTheFighters) {
    struct Case {
        float ax, ay, bx, by;
        float depth;
    } cases[] = {
        {-6, 0, 6, 0, -8},     // 12 apart
        {-6, 0, 6, 3, -9},     // one jumps to y 3
        {-1, 0, 1, 3, -9},     // height alone
        {-2, 0, 2, 0, kNear},  // close together: as near as it goes
        {-9, 0, 9, 0, kFar},   // far apart: as far as it goes
    };
    for (const Case& c : cases) {
        Stage s;
        s.camera->SetReferences();
        s.Fighter(c.ax, c.ay);
        s.Fighter(c.bx, c.by);
        s.world.Frames(240);
        EXPECT_NEAR(s.Eye().z, c.depth, 1e-3) << c.ax << "," << c.bx << " y " << c.by;
        float lift = (kNear - s.Eye().z) / (kNear - kFar) * 0.9f;
        EXPECT_NEAR(s.Eye().y, lift, 1e-4);
    }
}

TEST(FightCamera, CentresBetweenTheFightersButTheViewNeverPassesAMark) {
    struct Case {
        float a, b;
        bool right;  // which edge should rest on its mark
        bool atMark;
    } cases[] = {
        {8, 9.5f, true, true},
        {-9.5f, -8, false, true},
        {-1, 2, true, false},  // room on both sides: centred
    };
    for (const Case& c : cases) {
        Stage s;
        s.camera->SetReferences();
        s.Fighter(c.a, 0);
        s.Fighter(c.b, 0);
        s.world.Frames(240);
        if (!c.atMark) {
            EXPECT_NEAR(s.Eye().x, (c.a + c.b) / 2, 1e-3);
        } else if (c.right) {
            EXPECT_NEAR(s.Eye().x + s.HalfWidth(), s.camera->MaxRightX, 1e-3);
        } else {
            EXPECT_NEAR(s.Eye().x - s.HalfWidth(), s.camera->MaxLeftX, 1e-3);
        }
    }
}

// Shown touch controls frame the fighters in the strip between them, lower on the
// screen's stick and buttons; hidden ones leave the framing as it was.
TEST(FightCamera, ShownTouchControlsKeepTheFightersInTheStripBetweenThem) {
    struct Case {
        engine::TouchControlsMode mode;
        float a, b;
    } cases[] = {{engine::TouchControlsMode::On, -3, 3},
                 {engine::TouchControlsMode::On, -1, 0.5f},
                 {engine::TouchControlsMode::Off, -3, 3}};
    for (const Case& c : cases) {
        Stage s;
        s.camera->ControlsFreeWidth = 0.44f;
        s.camera->ControlsBodyWidth = 1.6f;
        s.camera->ControlsLift = 0.6f;
        engine::Object* controls = s.world.CreateObject("Control");
        controls->AddComponent<engine::TouchControlsPanel>().mode = c.mode;
        s.camera->SetReferences();
        s.Fighter(c.a, 0);
        s.Fighter(c.b, 0);
        s.world.Frames(240);
        bool shown = c.mode == engine::TouchControlsMode::On;
        float spreadDepth = std::clamp((c.a - c.b) / 1.5f, kFar, kNear);
        float lift = (kNear - s.Eye().z) / (kNear - kFar) * 0.9f - (shown ? 0.6f : 0.f);
        EXPECT_NEAR(s.Eye().y, lift, 1e-4) << c.a;
        if (!shown) {
            EXPECT_NEAR(s.Eye().z, spreadDepth, 1e-3);
            continue;
        }
        EXPECT_LE(s.Eye().z, spreadDepth + 1e-3f) << "never nearer than without controls";
        float freeHalf = s.HalfWidth() * 0.44f;
        for (float x : {c.a, c.b})
            EXPECT_LE(std::fabs(x - s.Eye().x) + 0.8f, freeHalf + 1e-3f) << x;
    }
}

TEST(FightCamera, ForgetsFightersThatAreGone) {
    Stage s;
    s.Fighter(-6, 0);
    engine::Object& gone = s.Fighter(6, 0);
    s.Fighter(-4, 0);
    engine::Object::Destroy(&gone);
    s.world.Frames(240);
    EXPECT_EQ(s.camera->PlayerTransforms.size(), 2u);
    EXPECT_NEAR(s.Eye().x, -5, 1e-3);
}

TEST(FightCamera, ZoomsInBeforeTheFirstRound) {
    Stage s;
    s.camera->ZoomInCamera();
    s.world.Frames(1);
    EXPECT_LT(s.Eye().z, kFar + 1);
    s.world.Frames(120);
    EXPECT_NEAR(s.Eye().z, kNear, 0.02f);
}

// Full strength for its time, then thirty steps of 0.01 s down to nothing; a
// new shake during the fade starts again at full strength.
TEST(FightCameraShake, HoldsThenFadesAndANewShakeRestartsAtFullStrength) {
    Stage s;
    s.Fighter(0, 0);
    s.world.Frames(240);
    float rest = s.Eye().y;
    s.camera->ShakeCamera(0.25f, 0.15f);
    bool jittered = false;
    for (int i = 0; i < 14; ++i) {  // less than 0.25 s
        s.world.Frames(1);
        EXPECT_FLOAT_EQ(s.camera->Shake, 0.15f);
        EXPECT_LE(std::fabs(s.Eye().y - rest), 0.15f + 1e-5f);
        jittered = jittered || s.Eye().y != rest;
    }
    EXPECT_TRUE(jittered);
    s.world.Frames(6);  // into the fade
    EXPECT_TRUE(s.camera->isShake);
    EXPECT_LT(s.camera->Shake, 0.15f);
    EXPECT_GT(s.camera->Shake, 0);

    s.camera->ShakeCamera(0.25f, 0.15f);
    s.world.Frames(10);
    EXPECT_FLOAT_EQ(s.camera->Shake, 0.15f);
    // 0.25 s held and 0.3 s of fade: done 33 frames after the shake began.
    s.world.Frames(22);
    EXPECT_TRUE(s.camera->isShake);
    s.world.Frames(1);
    EXPECT_FALSE(s.camera->isShake);
    EXPECT_FLOAT_EQ(s.camera->Shake, 0);
    EXPECT_FLOAT_EQ(s.Eye().y, rest);
}

TEST(FightCameraShake, AnEndlessShakeLastsUntilStopped) {
    Stage s;
    s.Fighter(0, 0);
    s.camera->ShakeCamera(_Camera::kEndlessShake, 0.2f);
    s.world.Frames(600);
    EXPECT_TRUE(s.camera->isShake);
    EXPECT_FLOAT_EQ(s.camera->Shake, 0.2f);
    s.camera->StopShakeAnimation();
    s.world.Frames(17);
    EXPECT_TRUE(s.camera->isShake);
    s.world.Frames(1);  // 0.3 s
    EXPECT_FALSE(s.camera->isShake);
}

// A death's zoom: the camera comes close, sits on the fighter within its
// bounds, follows it there, and on release stops shaking at once.
TEST(FightCameraLock, FollowsTheLockedFighterWithinBoundsAndReleasesWithoutShaking) {
    Stage s;
    s.Fighter(-3, 0);
    engine::Object& victim = s.Fighter(7, 0.5f);
    s.world.Frames(60);
    Vec3 before = s.Eye();
    s.camera->ShakeCamera(_Camera::kEndlessShake, 0.2f);
    s.camera->SetSizeCamera(-4);
    s.camera->LockAtPosition(victim);
    EXPECT_EQ(s.Eye(), (Vec3{4, 0.5f, -4}));
    victim.transform().SetPosition({2, -3, 0});
    s.world.Frames(1);
    EXPECT_FLOAT_EQ(s.Eye().x, 2);
    EXPECT_NEAR(s.Eye().y, -1, 0.2f + 1e-5f);  // clamped, and shaking
    EXPECT_FLOAT_EQ(s.Eye().z, -4);

    s.camera->UnLockAtPosition(before);
    EXPECT_FALSE(s.camera->isShake);
    EXPECT_FALSE(s.camera->isLock);
    EXPECT_EQ(s.Eye(), before);
    // Back to following, with no jitter on the height it works out.
    for (int i = 0; i < 120; ++i) {
        float lift = (kNear - s.Eye().z) / (kNear - kFar) * 0.9f;
        s.world.Frames(1);
        ASSERT_FALSE(s.camera->isShake);
        ASSERT_NEAR(s.Eye().y, lift, 1e-5f) << "frame " << i;
    }
}

TEST(FightCameraLock, HoldsStillWhenTheLockedFighterIsGone) {
    Stage s;
    s.Fighter(0, 0);
    engine::Object& victim = s.Fighter(1, 0);
    s.camera->LockAtPosition(victim);
    Vec3 locked = s.Eye();
    engine::Object::Destroy(&victim);
    s.world.Frames(10);
    EXPECT_EQ(s.Eye(), locked);
}

}  // namespace
}  // namespace game
