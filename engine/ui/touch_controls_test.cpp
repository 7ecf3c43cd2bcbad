#include "engine/ui/touch_controls.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/ui/ui_test_support.hpp"

namespace engine {
namespace {

constexpr Vec2 kStick{-300, -120};  // centre of a 120-wide stick: radius 60

class TouchControlsTest : public testing::Test, public test::UiWorld {
protected:
    TouchStick& stick = CreateTouchStick(root, "Joystick", kStick, {120, 120});
    TouchButton& buttonJ = CreateTouchButton(root, "Button J", "", {300, -120}, {70, 70});
    Input& input = Input::Of(world);

    // One letter per frame for a key: D went down, H held, U went up, - nothing.
    std::string Frames(KeyCode key, int frames) {
        std::string out;
        for (int i = 0; i < frames; ++i) {
            Frame();
            out += input.WentDown(key) ? 'D'
                   : input.WentUp(key) ? 'U'
                   : input.Held(key)   ? 'H'
                                       : '-';
        }
        return out;
    }
};

TEST_F(TouchControlsTest, HoldingTheStickRightGivesOneWentDownThenHeldFrames) {
    Down(kStick + Vec2{45, 5}, 0);
    // The press reaches the key at the next frame's input step.
    EXPECT_EQ(Frames(KeyCode::D, 6), "-DHHHH");
    EXPECT_EQ(Frames(KeyCode::A, 1), "-");
    EXPECT_NEAR(stick.Value().x, 0.75f, 1e-3f);
    EXPECT_NEAR(stick.knob->AnchoredPosition().x, 45, 1e-3f);

    // Back to the middle without lifting the finger, then right again: a second went-down.
    Move(kStick + Vec2{5, 0}, 0);
    EXPECT_EQ(Frames(KeyCode::D, 3), "HU-");
    Move(kStick + Vec2{200, 0}, 0);  // beyond the rim still counts, the knob stops at the rim
    EXPECT_EQ(Frames(KeyCode::D, 3), "-DH");
    EXPECT_NEAR(stick.knob->AnchoredPosition().x, 60, 1e-3f);
    // Lifting the finger lets go, and the knob returns.
    Up(kStick + Vec2{200, 0}, 0);
    EXPECT_EQ(Frames(KeyCode::D, 3), "HU-");
    EXPECT_EQ(stick.knob->AnchoredPosition(), (Vec2{0, 0}));

    // A quick tap between two frames still gives one went-down and one went-up.
    Down(kStick + Vec2{-50, 0}, 0);
    Frame();
    Up(kStick + Vec2{-50, 0}, 0);
    EXPECT_EQ(Frames(KeyCode::A, 3), "DU-");
}

TEST_F(TouchControlsTest, FingersWorkControlsAtTheSameTime) {
    Down(kStick + Vec2{-50, 0}, 0);
    Down({300, -120}, 1);
    Frame();
    Frame();
    EXPECT_TRUE(input.WentDown(KeyCode::A));
    EXPECT_TRUE(input.WentDown(KeyCode::J));
    // A second finger on the stick does not take it over.
    Down(kStick + Vec2{50, 0}, 2);
    Up({300, -120}, 1);
    Frame();
    Frame();
    EXPECT_TRUE(input.WentUp(KeyCode::J));
    EXPECT_TRUE(input.Held(KeyCode::A));
    EXPECT_FALSE(input.Held(KeyCode::D));
    // Two fingers on one button: it is held until both are lifted.
    Down({300, -120}, 3);
    Down({310, -110}, 4);
    Frame();
    Up({300, -120}, 3);
    Frame();
    Frame();
    EXPECT_TRUE(input.Held(KeyCode::J));
    Up({310, -110}, 4);
    Frame();
    Frame();
    EXPECT_FALSE(input.Held(KeyCode::J));
    EXPECT_TRUE(input.Held(KeyCode::A));
}

TEST_F(TouchControlsTest, BindingsSwitchOnAndOffOneByOne) {
    stick.SetDirectionEnabled(TouchStick::Direction::Left, false);
    buttonJ.SetBindingEnabled(false);
    Down(kStick + Vec2{-50, 0}, 0);
    Down({300, -120}, 1);
    EXPECT_EQ(Frames(KeyCode::A, 3), "---");
    EXPECT_FALSE(input.Held(KeyCode::J));
    // Switched on while the finger is there: pressed from now on.
    buttonJ.SetBindingEnabled(true);
    EXPECT_EQ(Frames(KeyCode::J, 2), "DH");
    // Switched off while held: let go.
    buttonJ.SetBindingEnabled(false);
    EXPECT_EQ(Frames(KeyCode::J, 2), "U-");
    Move(kStick + Vec2{50, 0}, 0);
    EXPECT_EQ(Frames(KeyCode::D, 2), "-D") << "the other direction still works";

    // A control that goes away lets its keys go.
    stick.object().SetActive(false);
    EXPECT_EQ(Frames(KeyCode::D, 2), "U-");
}

TEST_F(TouchControlsTest, AControlCanShowOnlyWhileTouched) {
    buttonJ.stayVisible = false;
    Frame();
    CanvasGroup* group = buttonJ.object().GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->alpha, 0.f);
    Down({300, -120}, 0);  // it takes touches while hidden
    Frame();
    EXPECT_EQ(group->alpha, 1.f);
    Up({300, -120}, 0);
    Frame();
    EXPECT_EQ(group->alpha, 0.f);
    EXPECT_EQ(stick.object().GetComponent<CanvasGroup>()->alpha, 1.f) << "the stick stays visible";
}

// A panel over the controls: translucent when it shows, out of sight and out of
// the way of the mouse when it does not, and in "auto" shown from a finger's
// first touch on (or at once on a touch screen).
TEST(TouchControlsPanelTest, ShowsTheControlsAsItsModeSays) {
    struct Case {
        const char* setting;
        bool touchScreen;
        bool shownAtFirst, shownAfterAFinger;
    };
    const Case cases[] = {{"auto", false, false, true},
                          {"auto", true, true, true},
                          {"on", false, true, true},
                          {"off", true, false, false},
                          {"bogus", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        test::UiWorld ui;
        auto& panel = ui.root.object().AddComponent<TouchControlsPanel>();
        panel.mode = ParseTouchControlsMode(c.setting);
        panel.shownAlpha = 0.5f;
        ui.Touch().SetTouchScreen(c.touchScreen);
        ui.Click({0, 0});  // the mouse is no finger
        auto* group = ui.root.object().GetComponent<CanvasGroup>();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(panel.Shown(), c.shownAtFirst);
        EXPECT_EQ(group->alpha, c.shownAtFirst ? 0.5f : 0.f);
        EXPECT_EQ(group->blocksRaycasts, c.shownAtFirst);
        ui.Down({0, 0}, 0);
        ui.Frame();
        ui.Frame();
        EXPECT_EQ(panel.Shown(), c.shownAfterAFinger);
        EXPECT_EQ(group->alpha, c.shownAfterAFinger ? 0.5f : 0.f);
        ui.root.object().SetActive(false);
        EXPECT_FALSE(panel.Shown()) << "an inactive panel shows nothing";
    }
}

}  // namespace
}  // namespace engine
