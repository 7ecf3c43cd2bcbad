/*
 * Checks circle overlaps, rays and box casts against boxes whose edges are known, so the expected
 * distances can be worked out by hand. The boxes come from the PhysicsScene helpers, and several
 * tests query before a single step has run, so a query has to take in new colliders by itself.
 * Layer masks decide which colliders may answer; a single query gives the nearest one, the "All"
 * forms give a list sorted by distance. The Rays fixture lays out one fixed row of boxes, the
 * other tests place their own.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics_test_scene.hpp"

namespace engine::test {
namespace {

using Queries = PhysicsScene;

// Keeps the order of the hits, so one comparison checks both which colliders were hit and how they
// were sorted.
std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> names;
    for (const auto& h : hits)
        names.push_back(h.collider->object().name);
    return names;
}

TEST_F(Queries, OverlapCircleAtTheFootFindsTheGroundWithinTheMask) {
    // The top edge is at -0.5 + 0.5 = 0. A circle of radius 0.1 around y 0.05 reaches down to
    // -0.05 and touches it; around y 0.3 it ends at 0.2 and misses.
    Box("Ground", {0, -0.5f}, {20, 1}, "Ground");
    Box("Enemy", {0.3f, 1}, {1, 2}, "Enemy");  // its lower edge is at the foot as well
    Box("Shot", {0, 0.05f}, {0.2f, 0.2f}, "Bullet", true);
    Vec2 foot{0, 0.05f};

    Collider* found = physics.OverlapCircle(foot, 0.1f, LayerMask::GetMask({"Ground"}));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->object().name, "Ground");
    EXPECT_EQ(physics.OverlapCircle(foot, 0.1f, LayerMask::GetMask({"Limit", "Player"})), nullptr);
    EXPECT_EQ(physics.OverlapCircle({0, 0.3f}, 0.1f, LayerMask::GetMask({"Ground"})), nullptr)
        << "a circle that stops short of the ground";
    // Several within the mask: the one nearest the centre.
    found = physics.OverlapCircle({0.2f, 0.15f}, 0.2f, LayerMask::GetMask({"Ground", "Enemy"}));
    // The centre (0.2, 0.15) lies inside Enemy, which spans x -0.2 to 0.8 from y 0 upwards, so its
    // distance is 0. Ground is 0.15 below, also within the radius of 0.2, and loses.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->object().name, "Enemy");
}

// Along y 0 the "Limit" boxes span x 1.5 to 2.5, 3.5 to 4.5 and 5.5 to 6.5. "Above" starts at y
// 2.5, out of reach of a level ray.
class Rays : public PhysicsScene {
protected:
    void SetUp() override {
        Box("Near", {2, 0}, {1, 1}, "Limit");
        Box("Middle", {4, 0}, {1, 1}, "Limit");
        Box("Far", {6, 0}, {1, 1}, "Limit");
        // Stands between Near and Middle on another layer, so it would show up in the results if
        // the mask were ignored.
        Box("Other", {3, 0}, {0.5f, 0.5f}, "Bone");
        Box("Above", {5, 3}, {1, 1}, "Limit");
    }
    LayerMask walls = LayerMask::GetMask({"Limit"});
};

TEST_F(Rays, FirstHitIsTheNearestWithPointNormalAndDistance) {
    RaycastHit hit = physics.Raycast({0, 0}, {1, 0}, 10, walls);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->object().name, "Near");
    EXPECT_NEAR(hit.point.x, 1.5f, 1e-4);
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4);
    // The fraction is the share of the ray's length that was used: 1.5 / 10.
    EXPECT_NEAR(hit.fraction, 0.15f, 1e-4);
    EXPECT_NEAR(hit.normal.x, -1, 1e-4);

    EXPECT_EQ(
        physics.Raycast({0, 0}, {1, 0}, 10, LayerMask::GetMask({"Bone"})).collider->object().name,
        "Other");
    EXPECT_FALSE(physics.Raycast({0, 0}, {1, 0}, 1.4f, walls)) << "too short";
    EXPECT_FALSE(physics.Raycast({0, 0}, {-1, 0}, 10, walls)) << "nothing behind";
    EXPECT_FALSE(physics.Raycast({0, 0}, {0, 0}, 10, walls)) << "no direction";
}

TEST_F(Rays, AllHitsComeByDistanceAndAnInsideStartHitsAtZero) {
    EXPECT_EQ(Names(physics.RaycastAll({0, 0}, {1, 0}, 10, walls)),
              (std::vector<std::string>{"Near", "Middle", "Far"}));
    // Seven units to the left of x 10 end at x 3. Far's right edge (6.5) and Middle's (4.5) are
    // passed, Near's (2.5) is not.
    EXPECT_EQ(Names(physics.RaycastAll({10, 0}, {-1, 0}, 7, walls)),
              (std::vector<std::string>{"Far", "Middle"}));

    // The ray starts in the centre of Middle, which counts as a hit at 0; Far's left edge is 5.5 -
    // 4 = 1.5 away.
    auto hits = physics.RaycastAll({4, 0}, {1, 0}, 10, walls);
    ASSERT_EQ(Names(hits), (std::vector<std::string>{"Middle", "Far"}));
    EXPECT_EQ(hits[0].distance, 0);
    EXPECT_NEAR(hits[1].distance, 1.5f, 1e-4);
}

TEST_F(Rays, BoxCastSweepsTheTurnedBoxAndFindsEveryColliderOnItsPath) {
    auto upright = physics.BoxCastAll({0, 0}, {0.1f, 2}, 0, {1, 0}, 10, walls);
    ASSERT_EQ(Names(upright), (std::vector<std::string>{"Near", "Middle", "Far"}));
    // The distance is how far the box travels, not how far its centre is from the wall: its front
    // edge starts at 0.05, so 1.5 - 0.05 = 1.45.
    EXPECT_NEAR(upright[0].distance, 1.45f, 0.02f);
    EXPECT_NEAR(upright[0].normal.x, -1, 1e-3);
    EXPECT_NEAR(upright[2].distance, 5.45f, 0.02f);

    // Upright, a 6-high box also sweeps "Above"; turned by 90 degrees it lies flat
    // (and starts over "Near", which it hits at 0).
    EXPECT_EQ(Names(physics.BoxCastAll({0, 0.5f}, {0.1f, 6}, 0, {1, 0}, 10, walls)),
              (std::vector<std::string>{"Near", "Middle", "Above", "Far"}));
    // Lying flat, the box covers x -3 to 3 and y 0.45 to 0.55, which just grazes the row's top
    // edge at 0.5 and stays well below Above.
    EXPECT_EQ(Names(physics.BoxCastAll({0, 0.5f}, {0.1f, 6}, 90, {1, 0}, 10, walls)),
              (std::vector<std::string>{"Near", "Middle", "Far"}));

    RaycastHit first = physics.BoxCast({0, 0}, {0.1f, 2}, 0, {1, 0}, 10, walls);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.collider->object().name, "Near");
    RaycastHit inside = physics.BoxCast({2, 0}, {0.1f, 0.1f}, 30, {1, 0}, 10, walls);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside.collider->object().name, "Near");
    EXPECT_EQ(inside.distance, 0);
    // The box needs 1.45 to reach Near, so a cast of 1.3 ends before it.
    EXPECT_FALSE(physics.BoxCast({0, 0}, {0.1f, 2}, 0, {1, 0}, 1.3f, walls)) << "stops short";
}

TEST_F(Queries, MovedByCodeIsFoundAtItsNewPlaceByTheNextQuery) {
    Rigidbody& fighter = Body("Fighter", {0, 0}, {1, 2}, "Enemy");
    BoxCollider& prop = Box("Prop", {0, 5}, {1, 1}, "Enemy");
    Steps(1);
    LayerMask enemy = LayerMask::GetMask({"Enemy"});

    // No step runs between these moves and the queries, so the queries themselves must pick up the
    // new transforms, both for a body and for a collider without one.
    fighter.transform().SetPosition({8, 0});
    prop.transform().SetPosition({-8, 0});
    EXPECT_EQ(physics.OverlapCircle({0, 0}, 0.2f, enemy), nullptr);
    EXPECT_EQ(physics.OverlapCircle({8, 0}, 0.2f, enemy),
              fighter.object().GetComponent<BoxCollider>());
    EXPECT_EQ(physics.OverlapCircle({-8, 0}, 0.2f, enemy), &prop);

    // A shape changed by code (a fighter lying down) is queried as it is now.
    auto* box = fighter.object().GetComponent<BoxCollider>();
    // The box now spans y -0.75 - 0.25 = -1 to -0.5, so a circle at y 0.5 that the old shape would
    // have caught finds nothing.
    box->size = {1, 0.5f};
    box->offset = {0, -0.75f};
    EXPECT_EQ(physics.OverlapCircle({8, 0.5f}, 0.1f, enemy), nullptr);
    EXPECT_EQ(physics.OverlapCircle({8, -0.8f}, 0.1f, enemy), box);
    EXPECT_NEAR(box->WorldBounds().Max().y, -0.5f, 1e-5);
}

TEST_F(Queries, TriggersCountUnlessTurnedOff) {
    Box("Area", {0, 0}, {1, 1}, "Default", true);
    Body("Shot", {0, 3}, {0.5f, 0.5f}, "Bullet", true).SetVelocity({1, 0});
    Steps(10);  // the shot, moved by the physics itself, is now at x 0.2
    EXPECT_NE(physics.OverlapCircle({0, 0}, 0.1f), nullptr);
    RaycastHit shot = physics.Raycast({-2, 3}, {1, 0}, 5);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot.collider->object().name, "Shot");
    // The shot's left edge is at 0.2 - 0.25 = -0.05, which is 1.95 from the ray's start at -2.
    EXPECT_NEAR(shot.distance, 1.95f, 1e-3);
    EXPECT_EQ(physics.BoxCast({0.2f, 5}, {0.1f, 0.1f}, 0, {0, -1}, 3).collider, shot.collider);

    // Both colliders in this scene are triggers, so with the switch off the same places come up
    // empty.
    physics.queriesHitTriggers = false;
    EXPECT_EQ(physics.OverlapCircle({0, 0}, 0.1f), nullptr);
    EXPECT_FALSE(physics.Raycast({-2, 0}, {1, 0}, 5));
    EXPECT_FALSE(physics.Raycast({-2, 3}, {1, 0}, 5));
}

}  // namespace
}  // namespace engine::test
