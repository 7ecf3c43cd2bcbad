/*
 * Plays presses, moves and releases into a test world and checks which buttons report a click. The
 * fixture's two overlapping buttons count their clicks, and ClicksAfter clears both counters
 * first, so each pair it returns belongs to one click. The cases cover stacking, disabled and
 * pass-through elements, canvas order, transparent pixels, masks and throwing listeners.
 */
#include "engine/ui/event_system.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/render/picture_library.hpp"
#include "engine/ui/ui_test_support.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

// Two 100 × 100 buttons overlapping in the middle: "Lower" spans x −100..0,
// "Upper" (made later, so drawn above) spans x −50..50.
class PointerRoutingTest : public testing::Test, public test::UiWorld {
protected:
    // Members are initialised in the order declared, so swapping these two would swap which button
    // is on top.
    Button& lower = ui::CreateButton(root, "Lower", "", {-50, 0}, {100, 100});
    Button& upper = ui::CreateButton(root, "Upper", "", {0, 0}, {100, 100});
    int lowerClicks = 0, upperClicks = 0;

    void SetUp() override {
        lower.onClick.AddListener([this] { ++lowerClicks; });
        upper.onClick.AddListener([this] { ++upperClicks; });
    }
    std::pair<int, int> ClicksAfter(Vec2 at) {
        lowerClicks = upperClicks = 0;
        Click(at);
        return {lowerClicks, upperClicks};
    }
};

TEST_F(PointerRoutingTest, AClickReachesTheTopMostButtonOnly) {
    EXPECT_EQ(ClicksAfter({-25, 0}), std::pair(0, 1)) << "the overlap belongs to the upper one";
    EXPECT_EQ(ClicksAfter({-75, 0}), std::pair(1, 0)) << "the lower one where it shows";
    EXPECT_EQ(ClicksAfter({25, 0}), std::pair(0, 1)) << "the label is part of the button";
    EXPECT_EQ(ClicksAfter({200, 0}), std::pair(0, 0));

    // A disabled button still covers what is below it.
    upper.SetInteractable(false);
    // Lower gets nothing either: the search for a handler climbs the parents of the element hit
    // and does not try what lies beneath it.
    EXPECT_EQ(ClicksAfter({-25, 0}), std::pair(0, 0));
    upper.SetInteractable(true);

    // Elements that do not take pointers let them through.
    upper.targetGraphic->raycastTarget = false;
    EXPECT_EQ(ClicksAfter({-25, 0}), std::pair(1, 0));
    upper.targetGraphic->raycastTarget = true;
    CanvasGroup& group = upper.object().AddComponent<CanvasGroup>();
    group.blocksRaycasts = false;
    EXPECT_EQ(ClicksAfter({-25, 0}), std::pair(1, 0));
    group.blocksRaycasts = true;
    // Unlike blocksRaycasts, this leaves the button in the raycast, so it covers Lower without
    // clicking.
    group.interactable = false;
    EXPECT_EQ(ClicksAfter({-25, 0}), std::pair(0, 0));
    group.interactable = true;
    upper.object().SetActive(false);
    EXPECT_EQ(ClicksAfter({-25, 0}), std::pair(1, 0));
}

TEST_F(PointerRoutingTest, PressAndReleaseMustBeOnTheSameButton) {
    // x −75 lies on Lower alone and x 25 on Upper alone, so the release finds a different click
    // handler from the one stored at the press.
    Down({-75, 0});
    Frame();
    EXPECT_TRUE(lower.IsPressed());
    Move({25, 0});
    Frame();
    Up({25, 0});
    Frame();
    EXPECT_EQ(lowerClicks + upperClicks, 0);
    EXPECT_FALSE(lower.IsPressed()) << "the release goes to the pressed button wherever it is";

    // A press, a release and a press again in one frame still give one click.
    Down({25, 0});
    Up({25, 0});
    Frame();
    EXPECT_EQ(upperClicks, 1);
}

TEST_F(PointerRoutingTest, CanvasesStackBySortingOrder) {
    Canvas& overlay = Canvas::Create(world, "Popup");
    // Spans x −45..−5 and so covers the test point, which also lies on both fixture buttons.
    Button& popup = ui::CreateButton(overlay.rect(), "Popup Button", "", {-25, 0}, {40, 40});
    int popupClicks = 0;
    popup.onClick.AddListener([&] { ++popupClicks; });
    EXPECT_EQ(ClicksAfter({-25, 0}), std::pair(0, 0));
    EXPECT_EQ(popupClicks, 1);
    overlay.sortingOrder = -1;  // now below the first canvas
    EXPECT_EQ(ClicksAfter({-25, 0}), std::pair(0, 1));
    EXPECT_EQ(popupClicks, 1);
}

TEST_F(PointerRoutingTest, ARoundPictureTakesTouchesOnlyWhereItIsOpaque) {
    Image& knob = *upper.targetGraphic;
    knob.sprite = "UI/Knob";
    knob.alphaHitTestMinimumThreshold = 0.5f;
    // On a rectangle from −50 to 50 this is 5% in from both edges, about 64 from the centre and
    // outside a circle of radius 50.
    EXPECT_EQ(ClicksAfter({-45, -45}), std::pair(1, 0)) << "a transparent corner lets it through";
    EXPECT_EQ(ClicksAfter({-5, 0}), std::pair(0, 1));
}

TEST_F(PointerRoutingTest, MasksClipWhatTheirChildrenTake) {
    RectTransform& window = ui::CreateElement(root, "Window", {150, 0}, {100, 100});
    window.object().AddComponent<RectMask>();
    // The window spans x 100..200 and the button 150..250, so 180 is inside both while 230 is only
    // on the button.
    Button& inside = ui::CreateButton(window, "Half Outside", "", {50, 0}, {100, 100});
    int clicks = 0;
    inside.onClick.AddListener([&] { ++clicks; });
    Click({180, 0});
    EXPECT_EQ(clicks, 1);
    Click({230, 0});  // the button's part beyond the mask
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerRoutingTest, AThrowingListenerDoesNotStopTheOthers) {
    duel::test::ExpectCaughtExceptions(1);
    upper.onClick.AddListener([] { throw std::runtime_error("listener fault"); });
    int after = 0;
    upper.onClick.AddListener([&] { ++after; });
    EXPECT_EQ(ClicksAfter({25, 0}), std::pair(0, 1));
    // The listeners added before and after the throwing one must both have run.
    EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace engine
