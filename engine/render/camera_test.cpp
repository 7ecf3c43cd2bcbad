/*
 * Checks the camera's projection, zoom and choice of main camera against geometry worked out by
 * hand. Each test gets a fresh world with one camera, which Place moves, and the screen is 800 x
 * 600 throughout. Projected points are also turned back into world points to show that the two
 * conversions agree.
 */
#include "engine/render/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/world.hpp"

namespace engine {
namespace {

constexpr Vec2 kScreen{800, 600};

class CameraTest : public testing::Test {
protected:
    World world;
    Camera& camera = world.CreateObject("Main Camera")->AddComponent<Camera>();
    void Place(Vec3 p) { camera.transform().SetPosition(p); }
};

TEST_F(CameraTest, ProjectsTheStagePlaneAroundTheScreenCentre) {
    Place({2, 1, -10});
    // Half the view height at depth 10 with the default 60 degree field of view: 10 x tan 30,
    // about 5.77 units, which fills the 300 pixels from centre to edge.
    float halfHeight = 10 * std::tan(30 * mathf::kDeg2Rad);
    struct Case {
        Vec3 world;
        Vec2 screen;
    } cases[] = {
        {{2, 1, 0}, {400, 300}},                                // on the view axis
        {{2, 1 + halfHeight, 0}, {400, 0}},                     // top edge of the view
        {{2 - halfHeight, 1, 0}, {400 - 300, 300}},             // a half-height left
        {{2, 1 - halfHeight / 2, 10}, {400, 300 + 150.f / 2}},  // twice as far: half as big
    };
    for (const Case& c : cases) {
        auto p = camera.WorldToScreenPoint(c.world, kScreen);
        ASSERT_TRUE(p.has_value());
        EXPECT_NEAR(p->x, c.screen.x, 0.01f) << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_NEAR(p->y, c.screen.y, 0.01f) << c.world.x << "," << c.world.y << "," << c.world.z;
        Vec3 back = camera.ScreenToWorldPoint(*p, c.world.z, kScreen);
        EXPECT_NEAR(back.x, c.world.x, 1e-3f);
        EXPECT_NEAR(back.y, c.world.y, 1e-3f);
    }
}

TEST_F(CameraTest, MovingInZoomsAndNothingBehindIsSeen) {
    Place({0, 0, -10});
    float far = camera.PixelsPerUnit(10, kScreen);
    Place({0, 0, -5});
    EXPECT_NEAR(camera.PixelsPerUnit(5, kScreen), 2 * far, 1e-3f);
    EXPECT_NEAR(camera.HalfExtentsAt(0, kScreen).x, 5 * std::tan(30 * mathf::kDeg2Rad) * 800 / 600,
                1e-4f);
    EXPECT_FALSE(camera.WorldToScreenPoint({0, 0, -6}, kScreen).has_value());
    // Depth 0.15 is in front of the eye but nearer than the near clip of 0.3.
    EXPECT_FALSE(camera.WorldToScreenPoint({0, 0, -5 + camera.nearClip / 2}, kScreen).has_value());
}

TEST_F(CameraTest, MainPrefersTheTaggedCamera) {
    Object* other = world.CreateObject("Other");
    other->tag = "MainCamera";
    Camera& tagged = other->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(world), &tagged);
    // Switching the tagged object off leaves the fixture's own camera as the first enabled one.
    other->SetActive(false);
    EXPECT_EQ(Camera::Main(world), &camera);
}

}  // namespace
}  // namespace engine
