// The control layout editor under a player's finger: dragging a control, the
// size slider with its two bases, the auto-hide toggle of the special buttons,
// and Reset back to the scene's layout.
#include "game/menu/layout_editor.hpp"

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/toggle.hpp"
#include "game/fighter/setting_controller.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {

using engine::Vec2;

// The editor alone on a screen of the canvas's reference size (a pixel per unit).
class Editor : public testing::Test {
protected:
    Editor() : world(Options()) {
        // Set before Create, so the editor is built for this size.
        engine::Screen::Of(world).SetSize(812, 457);
        Languages::GetLanguage::LoadJson("English");
        editor = &LayoutEditor::Create(world);
        world.Frames(1);
    }
    // The loaded language is static and would otherwise carry over into the next test.
    ~Editor() override { Languages::GetLanguage::current.reset(); }
    engine::WorldOptions Options() {
        engine::WorldOptions options;
        options.dataDir = dir.str();
        return options;
    }

    // Looks a control up by its object's name. ADD_FAILURE records the failure without leaving the
    // function, which must still return a reference, so the first control stands in; Buttons must
    // not be empty for that.
    engine::RectTransform& Rect(const std::string& name) {
        for (auto& ref : editor->Buttons)
            if (ref && ref->name == name) return *ref->GetComponent<engine::RectTransform>();
        ADD_FAILURE() << "no control " << name;
        return *editor->Buttons.front()->GetComponent<engine::RectTransform>();
    }
    Vec2 Centre(engine::RectTransform& rect) { return rect.CanvasRect().Center(); }
    // Reached through Button J, so the tests need that control in the layout.
    engine::Canvas& Canvas() { return *Rect("Button J").RootCanvas(); }
    // Takes a point in canvas units and turns it into screen units for the touch input. Each event
    // gets a frame of its own, so it is handled before the next one is sent.
    void Pointer(engine::PointerPhase phase, Vec2 canvasPoint) {
        auto& touch = engine::TouchInput::Of(world);
        Vec2 at = Canvas().CanvasToScreen(canvasPoint);
        if (phase == engine::PointerPhase::Down) touch.PointerDown(engine::kMousePointer, at);
        if (phase == engine::PointerPhase::Move) touch.PointerMove(engine::kMousePointer, at);
        if (phase == engine::PointerPhase::Up) touch.PointerUp(engine::kMousePointer, at);
        world.Frames(1);
    }
    // Moves in four equal steps, the last landing exactly on the target: a drag of {-150, 80}
    // advances by {-37.5, 20} each time.
    void Drag(Vec2 from, Vec2 to) {
        Pointer(engine::PointerPhase::Down, from);
        for (int i = 1; i <= 4; ++i)
            Pointer(engine::PointerPhase::Move, from + (to - from) * (static_cast<float>(i) / 4));
        Pointer(engine::PointerPhase::Up, to);
    }
    // Presses and releases on one point, so the control is picked without being moved.
    void Touch(const std::string& control) {
        Vec2 at = Centre(Rect(control));
        Pointer(engine::PointerPhase::Down, at);
        Pointer(engine::PointerPhase::Up, at);
    }
    // Goes through the pointer instead of setting the toggle's value, so the path from touch to
    // listener is tested as well.
    void ClickToggle() {
        Vec2 at =
            editor->toggle->object().GetComponent<engine::RectTransform>()->CanvasRect().Center();
        Pointer(engine::PointerPhase::Down, at);
        Pointer(engine::PointerPhase::Up, at);
    }

    // Must stay declared before world: members are built in this order, and Options reads the
    // directory's path to build the world. It also outlives the world on the way out.
    duel::test::TempDir dir;
    engine::World world;
    SettingController* editor = nullptr;
};

TEST_F(Editor, AControlFollowsTheFingerAndStaysOnTheScreen) {
    engine::RectTransform& j = Rect("Button J");
    Vec2 start = j.AnchoredPosition();
    // Taken off its centre: the offset stays.
    Vec2 grip = Centre(j) + Vec2{10, -5};
    Drag(grip, grip + Vec2{-150, 80});
    // The control has moved by the finger's travel; had it jumped to the finger, the grip's {10,
    // -5} would show here.
    EXPECT_EQ(j.AnchoredPosition(), (start + Vec2{-150, 80}));

    Pointer(engine::PointerPhase::Move, {0, 0});  // no finger on it: nothing moves
    EXPECT_EQ(j.AnchoredPosition(), (start + Vec2{-150, 80}));

    Drag(Centre(j), Centre(j) + Vec2{900, -900});
    // Half of 812 is 406 and half of 457 is 228.5, so the overshoot of 900 is cut on both axes.
    EXPECT_EQ(Centre(j), (Vec2{406, -228.5f})) << "its centre stops at the screen's corner";
}

// Width = base x (1 + slider), base 180 for the stick and 75 for the buttons;
// the height keeps the control's aspect. Touching a control shows its size on
// the slider without resizing it (Button W is narrower than the base).
TEST_F(Editor, TheSizeSliderScalesFromTheControlsBase) {
    // An aspect of 2 to 1 makes the height rule visible: at slider 1 the width is 75 x 2 = 150 and
    // the height 75.
    Rect("Button K").SetSize({80, 40});
    struct Case {
        const char* control;
        // This is width / base - 1, not below 0. Button J's 0.2 stands for a width of 90, and
        // Button W, narrower than 75, shows 0.
        float shown;  // the slider on touching
        float value;
        Vec2 size;
    } cases[] = {
        {"Button J", 0.2f, 0.5f, {112.5f, 112.5f}},
        {"Joystick", 0, 0.5f, {270, 270}},
        {"Button W", 0, 1, {150, 150}},
        {"Button K", 80.f / 75 - 1, 1, {150, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        Vec2 before = Rect(c.control).Size();
        Vec2 at = Rect(c.control).AnchoredPosition();
        Touch(c.control);
        ASSERT_TRUE(editor->slider->object().ActiveSelf());
        EXPECT_NEAR(editor->slider->Value(), c.shown, 1e-5f);
        // If showing the size also applied it, Button W would grow to 75 here, because its slider
        // stands at 0.
        EXPECT_EQ(Rect(c.control).Size(), before) << "showing the size changes nothing";
        editor->slider->SetValue(c.value);
        EXPECT_EQ(Rect(c.control).Size(), c.size);
        EXPECT_EQ(Rect(c.control).AnchoredPosition(), at);
    }
}

TEST_F(Editor, OnlyTheSpecialButtonsShowTheAutoHideToggle) {
    // Compares the picture with the handle's own picked colour, so it tells something only while
    // that differs from the normal colour.
    auto tinted = [&](const char* control) {
        auto* handle = Rect(control).object().GetComponent<LayoutControlHandle>();
        return handle->picture->color == handle->picked;
    };
    EXPECT_FALSE(editor->toggle->object().ActiveSelf()) << "nothing picked yet";
    EXPECT_TRUE(editor->textHint->object().ActiveSelf()) << "the hint stands in for the tools";
    Touch("Button J");
    EXPECT_FALSE(editor->toggle->object().ActiveSelf());
    EXPECT_FALSE(editor->textHint->object().ActiveSelf()) << "the size slider takes its place";
    EXPECT_TRUE(tinted("Button J"));
    Touch("Button K");
    EXPECT_TRUE(tinted("Button K"));
    EXPECT_FALSE(tinted("Button J")) << "one control is picked at a time";
    ASSERT_TRUE(editor->toggle->object().ActiveSelf());
    EXPECT_FALSE(editor->toggle->IsOn());
    ClickToggle();
    EXPECT_TRUE(SettingController::AutoHideKeys["Button K"]);
    Touch("Button L");
    EXPECT_TRUE(editor->toggle->IsOn()) << "L hides by default";
    // K is read again after L was touched: the two share one toggle, and loading L's flag into it
    // must not write to K.
    EXPECT_TRUE(SettingController::AutoHideKeys["Button K"]);
    EXPECT_TRUE(SettingController::AutoHideKeys["Button L"]) << "showing a flag keeps it";
    Touch("Joystick");
    EXPECT_FALSE(editor->toggle->object().ActiveSelf());
}

TEST_F(Editor, ResetBringsBackTheScenesLayoutAndFlags) {
    engine::RectTransform& j = Rect("Button J");
    Vec2 sceneAt = j.AnchoredPosition();
    Vec2 sceneSize = j.Size();
    Drag(Centre(j), Centre(j) + Vec2{-100, 100});
    // The drag has picked Button J, so the slider resizes that control.
    editor->slider->SetValue(1);
    Touch("Button K");
    ClickToggle();
    // Saving the changed layout first shows that Reset returns to the scene's layout and not to
    // the last saved one.
    editor->BtSave();
    ASSERT_TRUE(engine::Prefs::HasKey(SettingController::kLayoutKey));

    editor->BtReset();
    EXPECT_EQ(j.AnchoredPosition(), sceneAt);
    EXPECT_EQ(j.Size(), sceneSize);
    EXPECT_FALSE(SettingController::AutoHideKeys["Button K"]);
    EXPECT_FALSE(editor->toggle->IsOn()) << "the toggle shows K's restored flag";
    editor->BtSave();
    // Saved once more after the reset, the stored layout must equal the default one.
    EXPECT_EQ(SettingController::LoadController(), SettingController::LoadDefaultController());
}

}  // namespace
}  // namespace game
