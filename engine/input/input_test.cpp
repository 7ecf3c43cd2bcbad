// Edges of virtual keys: held, went down and went up, from every source.
#include <gtest/gtest.h>

#include "engine/input/input.hpp"

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace {

// Drives the input service through whole frames and compares what a component sees of one key with
// a list of expected strings, one per frame. Presses come from outside between frames, from a
// script by frame number, or from another component's Update within the frame. The probe asks
// GetKeyDown twice, so the frame of a press reads "HDD", where a query that used up the edge would
// give "HD". The last test checks key names apart from any world.
struct Probe : Component {
    KeyCode key = KeyCode::J;
    std::vector<std::string> frames;  // per frame: "H" held, "D" down, "U" up
    void Update() override {
        std::string s;
        if (Input::GetKey(key)) s += "H";
        if (Input::GetKeyDown(key)) s += "D";
        if (Input::GetKeyDown(key)) s += "D";  // asking twice changes nothing
        if (Input::GetKeyUp(key)) s += "U";
        frames.push_back(s);
    }
};

// The world is declared first because the two references below are initialised from it, in
// declaration order.
struct InputTest : testing::Test {
    World world;
    Input& input = Input::Of(world);
    Probe& probe = world.CreateObject("probe")->AddComponent<Probe>();
};

TEST_F(InputTest, ScriptedPressGivesOneDownThenHeldThenOneUp) {
    // Frames count from 1: the press covers frames 2, 3 and 4, and the step of frame 5 releases
    // it, so the up edge is the fifth entry.
    input.ScriptPress(KeyCode::J, 2, 5);
    world.Frames(6);
    EXPECT_EQ(probe.frames, (std::vector<std::string>{"", "HDD", "H", "H", "U", ""}));
}

TEST_F(InputTest, TapBetweenFramesStillGivesDownThenUp) {
    world.Frame(1.f / 60);
    // Both calls land before the next step, when no source holds the key any more; the press must
    // still show as one frame of held and down, with the up edge a frame later.
    input.SetKey(InputSource::Keyboard, KeyCode::J, true);
    input.SetKey(InputSource::Keyboard, KeyCode::J, false);
    world.Frames(3);
    EXPECT_EQ(probe.frames, (std::vector<std::string>{"", "HDD", "U", ""}));
}

TEST_F(InputTest, KeyStaysHeldWhileAnySourceHoldsIt) {
    input.SetKey(InputSource::Keyboard, KeyCode::J, true);
    world.Frame(1.f / 60);
    // The button takes over before the keyboard lets go, so the second frame must show no new
    // edge. The test binds no name itself and relies on a new Input already mapping "Button J" to
    // J.
    input.SetButton("Button J", true);
    input.SetKey(InputSource::Keyboard, KeyCode::J, false);
    world.Frame(1.f / 60);
    input.SetButton("Button J", false);
    world.Frame(1.f / 60);
    EXPECT_EQ(probe.frames, (std::vector<std::string>{"HDD", "H", "U"}));
}

TEST_F(InputTest, ReleaseAndPressAgainGivesASecondDown) {
    probe.key = KeyCode::D;
    input.ScriptPress(KeyCode::D, 1, 3);
    // Starts at frame 4, one frame after the first press is released at frame 3, so the up edge
    // has a frame to itself between the two.
    input.ScriptPress(KeyCode::D, 4, 6);
    world.Frames(6);
    EXPECT_EQ(probe.frames, (std::vector<std::string>{"HDD", "H", "U", "HDD", "H", "U"}));
}

// A driver pressing during the frame (before the probe reads) is read in that
// frame; the edges after it are those of any press. A locked key ignores it.
TEST_F(InputTest, PressesMadeWithinTheFrameAreReadInThatFrame) {
    struct Presser : Component {
        std::function<void(int64_t)> act;
        void Update() override { act(object().world().FrameCount()); }
    };
    struct Case {
        const char* name;
        std::function<void(Input&, int64_t)> act;
        bool locked;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"tap",
         [](Input& in, int64_t f) {
             if (f == 2) in.TapNow(KeyCode::J);
         },
         false,
         {"", "HDD", "U", ""}},
        {"hold and release",
         [](Input& in, int64_t f) {
             if (f == 2) in.SetKeyNow(InputSource::Autoplay, KeyCode::J, true);
             if (f == 4) in.SetKeyNow(InputSource::Autoplay, KeyCode::J, false);
         },
         false,
         {"", "HDD", "H", "U"}},
        {"tap of a locked key",
         [](Input& in, int64_t f) {
             if (f == 2) in.TapNow(KeyCode::J);
         },
         true,
         {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case restarts the frame count that the cases compare with, and
        // carries no lock over.
        World w;
        Input& in = Input::Of(w);
        in.SetLocked(KeyCode::J, c.locked);
        // Created before the probe, as the expected frames need its Update to run first: a press
        // made at frame 2 has to show in the probe's second entry.
        auto& presser = w.CreateObject("presser")->AddComponent<Presser>();
        presser.act = [&in, &c](int64_t f) { c.act(in, f); };
        Probe& p = w.CreateObject("probe")->AddComponent<Probe>();
        w.Frames(4);
        EXPECT_EQ(p.frames, c.frames);
    }
}

TEST_F(InputTest, ALockedKeyIsReleasedForEverySource) {
    struct Case {
        const char* name;
        InputSource source;
    };
    for (Case c : {Case{"keyboard", InputSource::Keyboard}, Case{"touch", InputSource::Touch},
                   Case{"script", InputSource::Script}, Case{"autoplay", InputSource::Autoplay}}) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's world, so each clears the record first and ends with the
        // key unlocked and released, leaving nothing held for the next source.
        probe.frames.clear();
        input.SetKey(c.source, KeyCode::J, true);
        world.Frame(1.f / 60);
        input.SetLocked(KeyCode::J, true);  // held: goes up
        world.Frame(1.f / 60);
        input.SetKey(c.source, KeyCode::J, false);
        input.SetKey(c.source, KeyCode::J, true);  // a new press while locked: dropped
        world.Frame(1.f / 60);
        input.SetLocked(KeyCode::J, false);  // still held: down again
        world.Frame(1.f / 60);
        input.SetKey(c.source, KeyCode::J, false);
        world.Frame(1.f / 60);
        EXPECT_EQ(probe.frames, (std::vector<std::string>{"HDD", "U", "", "HDD", "U"}));
    }
}

TEST(KeyCodes, NamesMapToEngineCodes) {
    // A lower-case "j" gives the same code as "J", and an unknown name gives 0, which is
    // KeyCode::None.
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"A", 97},  {"D", 100}, {"W", 119},     {"Space", 32}, {"J", 106}, {"K", 107},
                 {"L", 108}, {"O", 111}, {"Escape", 27}, {"j", 106},    {"Nope", 0}};
    for (auto& c : cases)
        EXPECT_EQ(static_cast<int>(KeyCodeFromName(c.name)), c.code) << c.name;
    EXPECT_EQ(KeyCodeName(KeyCode::J), "J");
}

}  // namespace
}  // namespace engine
