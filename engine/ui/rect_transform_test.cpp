/*
 * Checks rectangle placement against numbers worked out by hand, then the canvas's scaling to the
 * screen. The fixture puts a parent's lower-left corner at the canvas origin with its pivot there,
 * so a child's place in the parent reads directly as canvas coordinates. The tests change anchors,
 * sizes, transforms and parents, and read the outcome through CanvasRect, which syncs the chain
 * first.
 */
#include "engine/ui/rect_transform.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/ui/ui_test_support.hpp"

namespace engine {
namespace {

void ExpectRect(const UiRect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}

class RectTransformTest : public testing::Test, public test::UiWorld {
protected:
    // A 200 × 100 parent whose lower-left corner is at the canvas origin.
    RectTransform& parent = [this]() -> RectTransform& {
        RectTransform& p = ui::CreateElement(root, "Parent", {0, 0}, {200, 100});
        p.SetPivot({0, 0});
        // SetPivot shifts the anchored position as well, so the zero has to be written after it.
        p.SetAnchoredPosition({0, 0});
        return p;
    }();
    RectTransform& Child() { return ui::CreateElement(parent, "Child", {0, 0}, {20, 10}); }
};

// In the top-right case the anchor point is (200, 100); the offset of -5 puts the upper-right
// corner at (195, 95), and taking off 20 by 10 leaves the lower-left at (175, 85). In the case
// with margins the size is 200 - 20 by 100 - 10, centred on (100, 50), so it starts at (10, 5).
TEST_F(RectTransformTest, AnchorsPivotAndPositionPlaceTheRectangle) {
    struct Case {
        const char* what;
        Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
        UiRect expected;  // canvas space
    } cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 10}, {90, 45, 20, 10}},
        {"top-right corner, pivot there",
         {1, 1},
         {1, 1},
         {1, 1},
         {-5, -5},
         {20, 10},
         {175, 85, 20, 10}},
        {"lower-left, offset", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {20, 10}, {10, 20, 20, 10}},
        {"stretched with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -10},
         {10, 5, 180, 90}},
        {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 30}, {0, 70, 200, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RectTransform& r = Child();
        r.SetAnchors(c.anchorMin, c.anchorMax);
        r.SetPivot(c.pivot);
        r.SetSizeDelta(c.sizeDelta);
        // Set last, because SetPivot changes the anchored position.
        r.SetAnchoredPosition(c.position);
        ExpectRect(r.CanvasRect(), c.expected.x, c.expected.y, c.expected.width, c.expected.height);
        EXPECT_EQ(r.AnchoredPosition(), c.position);
    }
}

TEST_F(RectTransformTest, FollowsTheParentsSizeAndTheTransform) {
    RectTransform& r = Child();
    r.SetAnchors({1, 0}, {1, 1});  // right edge, full height
    r.SetPivot({1, 0.5f});
    r.SetSizeDelta({30, 0});
    r.SetAnchoredPosition({0, 0});
    parent.SetSize({300, 50});
    // The right edge is pinned to x 300, so the left one is at 300 - 30 = 270, and the height
    // follows the parent's 50.
    ExpectRect(r.CanvasRect(), 270, 0, 30, 50);

    // Code that moves the transform moves the element; the anchored position follows.
    r.transform().SetLocalPosition({250, 25, 0});
    // The anchor point is now (300, 25), so x 250 means an offset of -50. The read also syncs,
    // which settles that offset before the parent grows; at width 400 the pivot then lands on 350
    // and the left edge on 320.
    EXPECT_EQ(r.AnchoredPosition(), (Vec2{-50, 0}));
    parent.SetSize({400, 50});
    ExpectRect(r.CanvasRect(), 320, 0, 30, 50);

    // A scaled parent scales the child about the parent's pivot.
    parent.transform().SetLocalScale({0.5f, 0.5f, 1});
    ExpectRect(r.CanvasRect(), 160, 0, 15, 25);
    // Re-parenting keeps the pivot where it is on screen.
    parent.transform().SetLocalScale({1, 1, 1});
    r.transform().SetParent(&root.transform());
    UiRect moved = r.CanvasRect();
    // Only the pivot point, the middle of the right edge, is checked: the height is stretched, so
    // under the new parent it follows the root's size.
    EXPECT_NEAR(moved.xMax(), 350, 1e-3f);
    EXPECT_NEAR(moved.Center().y, 25, 1e-3f);
}

// At 1624 by 457 the width ratio is 2 and the height ratio 1. Match 0 takes the first, match 1 the
// second, and 0.5 gives their geometric mean, the square root of 2, not 1.5.
TEST_F(RectTransformTest, TheCanvasScalesTheReferenceResolutionToTheScreen) {
    struct Case {
        int w, h;
        float match, scale;
    } cases[] = {
        {812, 457, 0.5f, 1}, {1624, 914, 0.5f, 2}, {1280, 720, 0.5f, 1280.f / 812},
        {1624, 457, 0, 2},   {1624, 457, 1, 1},    {1624, 457, 0.5f, std::sqrt(2.f)},
    };
    for (const Case& c : cases) {
        Screen::Of(world).SetSize(c.w, c.h);
        canvas.matchWidthOrHeight = c.match;
        // The tolerance covers 1280 by 720, where the two ratios differ slightly, about 1.5764 and
        // 1.5755.
        EXPECT_NEAR(canvas.ScaleFactor(), c.scale, 2e-3f)
            << c.w << "x" << c.h << " match " << c.match;
        EXPECT_NEAR(canvas.Size().x * canvas.ScaleFactor(), static_cast<float>(c.w), 0.01f);
    }
    // A corner-anchored element stays in its corner of the screen.
    Screen::Of(world).SetSize(1280, 720);
    RectTransform& corner = ui::CreateElement(root, "Corner", {-10, -10}, {40, 40});
    corner.SetAnchors({1, 1}, {1, 1});
    corner.SetPivot({1, 1});
    corner.SetAnchoredPosition({-10, -10});
    ScreenRect onScreen = canvas.ToScreen(corner.CanvasRect());
    float s = canvas.ScaleFactor();
    EXPECT_NEAR(onScreen.Right(), 1280 - 10 * s, 0.01f);
    // Screen y runs down, so the element's y is its distance from the top edge: 10 canvas units
    // times the scale.
    EXPECT_NEAR(onScreen.y, 10 * s, 0.01f);
    EXPECT_NEAR(canvas.ScreenToCanvas(canvas.CanvasToScreen({12, -34})).y, -34, 1e-3f);
}

}  // namespace
}  // namespace engine
