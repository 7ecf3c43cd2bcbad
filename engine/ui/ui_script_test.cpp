/*
 * Plays short scripts against the widget gallery and checks what the widgets, the failure report
 * and the world's exit code say afterwards. GalleryScript ties a world to its script, and Play
 * feeds the lines and runs frames until the script ends. Refused lines are tested on an empty
 * world, since they never reach a widget. Each case gets a fresh world, so no failure or queued
 * step carries over.
 */
#include "engine/ui/ui_script.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/widget_gallery_demo.hpp"

namespace engine {
namespace {

// 3600 frames of 1/60 s make 60 s on the frame clock, well past the 10 s default limit, so a stuck
// step reports its own failure before the cap is hit.
constexpr int kFrameCap = 60 * 60;

// The widget gallery with a script driving it frame by frame.
struct GalleryScript {
    World world;
    // Initialised from `world`, so it must stay declared after it.
    UiScript& script = UiScript::Of(world);

    GalleryScript() { BuildWidgetGallery(world); }
    template <typename T>
    T& Widget(const char* path) {
        // The path must name an active object that has a T.
        return *FindUiObject(world, path)->GetComponent<T>();
    }
    // Feeds the lines and runs frames until the script has ended.
    void Play(std::string_view lines) {
        auto refused = script.AddLines(lines);
        // A fatal assertion leaves only Play, not the test that called it.
        ASSERT_FALSE(refused) << refused->Describe();
        for (int i = 0; i < kFrameCap && script.Running(); ++i)
            world.Frame(1.f / 60);
        ASSERT_FALSE(script.Running()) << "still at line " << script.CurrentLine();
    }
};

TEST(UiScriptTest, ClicksTypesAndReadsLikeAPlayer) {
    GalleryScript gallery;
    int clicks = 0;
    std::string ended;
    gallery.Widget<Button>("Canvas/Panel/Button").onClick.AddListener([&] { ++clicks; });
    gallery.Widget<InputField>("Canvas/Panel/Input Field")
        .onEndEdit.AddListener([&](const std::string& text) { ended = text; });
    // Typing "xin chào #1" and one Backspace leaves "xin chào #", which also shows that a '#'
    // inside quotes starts no comment. Return then ends the editing, which fills `ended` and drops
    // the focus.
    gallery.Play(R"(
        # the gallery's button and input field
        wait-for "Canvas/Panel" within 1
        click "Canvas/Panel/Button"
        expect "Bấm vào đây" at "Canvas/Panel/Button"
        type "xin chào #1" into "Canvas/Panel/Input Field"
        press Backspace
        press Return   # ends the editing
        expect "xin chào #" at "Canvas/Panel/Input Field"
        wait 0.5
    )");
    EXPECT_TRUE(gallery.script.Passed()) << gallery.script.Failure()->Describe();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ended, "xin chào #");
    EXPECT_FALSE(gallery.Widget<InputField>("Canvas/Panel/Input Field").IsFocused());
}

TEST(UiScriptTest, AFailedStepNamesItsLineAndStopsTheScript) {
    struct Case {
        const char* step;
        const char* reason;
    };
    // Each reason is searched for as a part of the full one, because a click's reason also ends
    // with the time waited.
    const Case cases[] = {
        {R"(wait-for "Canvas/Nowhere" within 0.5)",
         R"("Canvas/Nowhere" was not active within 0.5 s)"},
        {R"(expect "Hello" at "Canvas/Panel/Button")", R"(it shows "Bấm vào đây")"},
        {R"(expect "Hello" at "Canvas/Gone" within 0.2)", R"("Canvas/Gone" is not active)"},
        {R"(click "Canvas/Panel/Button")", R"("Canvas/Panel/Button" is covered by "Cover/Sheet")"},
        {R"(type "x" into "Canvas/Panel/Button")",
         R"("Canvas/Panel/Button" is not an input field)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        GalleryScript gallery;
        // A sheet over everything, as a modal box's background would be.
        Canvas& cover = Canvas::Create(gallery.world, "Cover");
        // Puts the sheet above the gallery's canvas, so the raycast meets it before the button.
        cover.sortingOrder = 10;
        Image& sheet = ui::CreateImage(cover.rect(), "Sheet", "", {0, 0}, {0, 0});
        ui::Stretch(sheet.rect());
        gallery.Play(std::string("wait 0.1\n\n") + c.step + "\nwait 1\n");
        ASSERT_TRUE(gallery.script.Failure());
        EXPECT_EQ(gallery.script.Failure()->line, 3);
        EXPECT_EQ(gallery.script.Failure()->step, c.step);
        EXPECT_NE(gallery.script.Failure()->reason.find(c.reason), std::string::npos)
            << gallery.script.Failure()->reason;
        EXPECT_FALSE(gallery.script.Passed());
    }
}

TEST(UiScriptTest, RefusesLinesThatAreNotSteps) {
    // Some are near misses: "-1" is a number but negative, and the last line has seven words where
    // the longest form of expect has six.
    const char* lines[] = {
        "clik Button",
        "click",
        "click \"Canvas/Panel",
        "type \"x\" \"Canvas/Panel/Input Field\"",
        "press NoSuchKey",
        "wait soon",
        "wait -1",
        "wait-for Button within",
        "expect \"a\" at Button within 1 2",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        World world;
        UiScript& script = UiScript::Of(world);
        // The comment in front queues nothing but still counts, so the refused line is number 2.
        auto refused = script.AddLines(std::string("# first\n") + line);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->line, 2);
        EXPECT_TRUE(script.Passed());  // nothing was queued
    }
}

TEST(UiScriptTest, AskedToQuitWhenDoneSetsTheExitCode) {
    for (bool fails : {false, true}) {
        GalleryScript gallery;
        gallery.script.quitWhenDone = true;
        // The script asks to quit at the end of the same frame in which it stops running, so both
        // values are set when Play returns.
        gallery.Play(fails ? "wait-for Nowhere within 0.1" : "wait-for Canvas");
        EXPECT_TRUE(gallery.world.QuitRequested());
        EXPECT_EQ(gallery.world.ExitCode(), fails ? 1 : 0);
    }
}

}  // namespace
}  // namespace engine
