/*
 * Checks how bodies move: frozen axes, impulses, teleports, layers, friction, and bodies that
 * carry only triggers. A test places bodies through the PhysicsScene helpers, changes their fields
 * or pushes them, runs a number of fixed steps of 0.02 seconds and compares the transforms and
 * velocities with worked-out values. Fields are often set after the body was created, so the tests
 * also rely on such changes reaching the simulation before the next push or step.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics_test_scene.hpp"

namespace engine::test {
namespace {

using Bodies = PhysicsScene;

// One set of frozen axes, with the position axes that are expected to stay put under it.
struct Freeze {
    const char* name;
    Constraints constraints;
    bool xHeld, yHeld;
};

class FrozenAxes : public PhysicsScene, public testing::WithParamInterface<Freeze> {};

// Gravity, an impulse and a crate thrown into it all try to move the body.
TEST_P(FrozenAxes, HoldUnderGravityImpulsesAndContacts) {
    Rigidbody& fighter = Body("Fighter", {0, 5}, {1, 2}, "Player", false, 1);
    fighter.constraints = GetParam().constraints;
    // The gap to the fighter is 2 units and the crate covers 0.4 a step, so they meet early in the
    // 40 steps. It has no gravity and stays level.
    Rigidbody& crate = Body("Crate", {-3, 5}, {1, 1}, "Enemy");
    crate.SetVelocity({20, 0});
    fighter.AddImpulse({4, -2});
    Steps(40);

    Vec3 p = fighter.transform().Position();
    EXPECT_EQ(fighter.transform().Rotation(), 0) << "all these sets freeze rotation";
    if (GetParam().xHeld) {
        // Compared exactly, not within a tolerance: a held axis may not drift at all.
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(fighter.Velocity().x, 0);
        // Touching the fighter's left edge at -0.5, a crate of half width 0.5 has its centre at
        // -1; the rest is slack for the contact.
        EXPECT_LT(crate.transform().Position().x, -0.9f) << "the fighter stopped the crate";
    } else {
        EXPECT_GT(p.x, 1);
    }
    if (GetParam().yHeld) {
        EXPECT_EQ(p.y, 5);
        EXPECT_EQ(fighter.Velocity().y, 0);
    } else {
        EXPECT_LT(p.y, 4);
    }
}

// The last argument turns each name into the test's suffix, so the names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sets, FrozenAxes,
    testing::Values(Freeze{"XAndRotation",
                           Constraints::FreezePositionX | Constraints::FreezeRotation, true, false},
                    Freeze{"YAndRotation",
                           Constraints::FreezePositionY | Constraints::FreezeRotation, false, true},
                    Freeze{"All", Constraints::FreezeAll, true, true}),
    [](const testing::TestParamInfo<Freeze>& info) { return info.param.name; });

TEST_F(Bodies, ImpulseChangesVelocityByImpulseOverMass) {
    for (float mass : {1.f, 2.f, 0.5f}) {
        Rigidbody& rb = Body("Shot", {0, 0}, {1, 1}, "Default");
        // Changed after the body was made and with no step in between, so the impulse must already
        // see the new mass: 30 gives 30, 15 and 60 for the three masses.
        rb.mass = mass;
        rb.AddImpulse({0, 30});
        EXPECT_NEAR(rb.Velocity().y, 30 / mass, 1e-4) << mass;
        // Removes this round's body and runs a step before the next one is created at the same
        // spot.
        Object::Destroy(&rb.object());
        Steps(1);
    }
}

// A body carrying only triggers is moved without Box2D's solver; with no contacts in
// play it must move exactly as a solved body does.
TEST_F(Bodies, TriggerOnlyBodyMovesAsASolvedOneWould) {
    Rigidbody& solved = Body("Solved", {-20, 10}, {1, 1}, "Default", false, 1);
    Rigidbody& sensor = Body("Sensor", {20, 10}, {1, 1}, "Default", true, 1);
    Rigidbody& pinned = Body("Pinned", {40, 10}, {1, 1}, "Default", true, 1);
    pinned.constraints = Constraints::FreezePositionX | Constraints::FreezeRotation;
    // With mass 2 the impulse gives each body a velocity of (2, 3). The spin must show on the
    // first two and be held back on the pinned one.
    for (Rigidbody* rb : {&solved, &sensor, &pinned}) {
        rb->mass = 2;
        rb->AddImpulse({4, 6});
        rb->SetAngularVelocity(90);
    }
    Steps(30);
    // Pushed halfway through, a force lasts one step: 100 / 2 * 0.02 adds 1 to the x velocity. A
    // force that was kept or lost on one side would drive the two paths apart.
    sensor.AddForce({100, 0});
    solved.AddForce({100, 0});
    Steps(30);
    Vec3 a = solved.transform().Position(), b = sensor.transform().Position();
    // The sensor started 40 units to the right of the solved body, so the offset is taken out
    // before comparing.
    EXPECT_NEAR(b.x - 40, a.x, 1e-3);
    EXPECT_NEAR(b.y, a.y, 1e-3);
    EXPECT_LT(b.y, 7) << "gravity pulled it down (13.6 without)";
    EXPECT_NEAR(sensor.transform().Rotation(), solved.transform().Rotation(), 1e-2);
    EXPECT_NEAR(sensor.Velocity().y, solved.Velocity().y, 1e-3);
    EXPECT_EQ(pinned.transform().Position().x, 40);
    EXPECT_NEAR(pinned.transform().Position().y, a.y, 1e-3);
    EXPECT_EQ(pinned.transform().Rotation(), 0);
}

TEST_F(Bodies, TriggerTurnedSolidLandsInsteadOfFallingThrough) {
    Box("Ground", {0, -0.5f}, {20, 1}, "Ground");
    Rigidbody& crate = Body("Crate", {0, 3}, {1, 1}, "Default", true, 1);
    crate.constraints = Constraints::FreezeRotation;
    auto& log = crate.object().AddComponent<NoticeLog>();
    Steps(60);
    EXPECT_LT(crate.transform().Position().y, -1);
    EXPECT_EQ(log.Count("enter Ground"), 1);

    // The same crate is put back above the ground at rest and made solid, so this fall must end on
    // the surface: top edge 0 plus half a height gives 0.5.
    crate.transform().SetPosition({0, 3});
    crate.SetVelocity({0, 0});
    crate.object().GetComponent<BoxCollider>()->isTrigger = false;
    Steps(100);
    EXPECT_NEAR(crate.transform().Position().y, 0.5f, 0.02f);
    // The one exit ends the overlap from the first fall; the landing is reported as a collision
    // instead.
    EXPECT_EQ(log.Count("exit Ground"), 1);
    EXPECT_EQ(log.Count("collision Ground"), 1);
}

TEST_F(Bodies, VelocitySetBeforeTheBodyJoinsIsKept) {
    world.BeginBatch();  // as a template is built: nothing is enabled yet
    Rigidbody& rb = Body("Shot", {0, 0}, {0.2f, 0.2f}, "Bullet", true);
    rb.SetVelocity({10, 0});
    // The batch holds back enabling, so the velocity waits in the component until EndBatch lets
    // the body join. Five steps at 10 then give 5 * 0.02 * 10 = 1.
    EXPECT_FALSE(rb.InSimulation());
    world.EndBatch();
    Steps(5);
    EXPECT_NEAR(rb.transform().Position().x, 1, 1e-4);
}

TEST_F(Bodies, TransformSetByCodeTeleportsTheBodyAndKeepsItsVelocity) {
    Rigidbody& rb = Body("Fighter", {0, 0}, {1, 1}, "Player");
    rb.SetVelocity({1, 0});
    Steps(1);
    rb.transform().SetPosition({20, 3});
    Steps(1);
    // The step after the jump starts from the new place and still moves by 1 * 0.02.
    EXPECT_NEAR(rb.transform().Position().x, 20.02f, 1e-4);
    EXPECT_NEAR(rb.transform().Position().y, 3, 1e-4);
    EXPECT_NEAR(rb.Velocity().x, 1, 1e-4);
}

TEST_F(Bodies, LayersDecideWhatAFallingFighterStandsOn) {
    Box("Ground", {0, -10.5f}, {20, 1}, "Ground");
    // Its top edge is at 0 and the ground's at -10, so a 2-high fighter rests with its centre at 1
    // or at -9. Both start above this box; only their layers differ.
    Box("Enemy", {0, -0.5f}, {4, 1}, "Enemy");
    Rigidbody& alive = Body("Alive", {-1, 2}, {1, 2}, "Player", false, 1);
    Rigidbody& dead = Body("Dead", {1, 2}, {1, 2}, "Bone", false, 1);
    alive.constraints = dead.constraints = Constraints::FreezeRotation;
    Steps(150);
    EXPECT_NEAR(alive.transform().Position().y, 1, 0.05) << "stands on the enemy";
    EXPECT_NEAR(dead.transform().Position().y, -9, 0.05) << "falls through onto the ground";
}

TEST_F(Bodies, ZeroFrictionMaterialSlides) {
    Box("Ground", {0, -0.5f}, {40, 1}, "Ground");
    Rigidbody& rough = Body("Rough", {-5, 1}, {1, 2}, "Player", false, 1);
    Rigidbody& slick = Body("Slick", {5, 1}, {1, 2}, "Enemy", false, 1);
    slick.object().GetComponent<BoxCollider>()->material.friction = 0;
    for (Rigidbody* rb : {&rough, &slick}) {
        // Keeps the tall boxes from tipping over as friction brakes them at the foot.
        rb->constraints = Constraints::FreezeRotation;
        rb->SetVelocity({5, 0});
    }
    Steps(75);
    EXPECT_NEAR(rough.Velocity().x, 0, 0.01);
    EXPECT_NEAR(slick.Velocity().x, 5, 0.01);
}

}  // namespace
}  // namespace engine::test
