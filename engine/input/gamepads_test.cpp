// Game pads and key bindings: a pad drives the virtual keys exactly as the
// keyboard does, keys can be moved to other keys, and a pad that goes away
// lets go of what it held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/gamepads.hpp"
#include "engine/input/key_bindings.hpp"

namespace engine {
namespace {

// Per frame, for each watched key: "H" held, "D" went down, "U" went up.
struct Trace : Component {
    // The order fixes the columns of each recorded line, so "|HD|||" would mean that Space went
    // down.
    std::vector<KeyCode> keys{KeyCode::D, KeyCode::Space, KeyCode::J, KeyCode::W};
    std::vector<std::string> frames;
    void Update() override {
        std::string s;
        for (KeyCode key : keys) {
            if (Input::GetKey(key)) s += "H";
            if (Input::GetKeyDown(key)) s += "D";
            if (Input::GetKeyUp(key)) s += "U";
            s += "|";
        }
        frames.push_back(s);
    }
};

// The world must stay the first member: the others are initialised from it in order of
// declaration.
struct PadWorld {
    World world;
    Input& input = Input::Of(world);
    Gamepads& pads = Gamepads::Of(world);
    Trace& trace = world.CreateObject("trace")->AddComponent<Trace>();
};

// One step of a session: at `frame`, a physical action.
struct Step {
    int frame;
    KeyCode key;         // the keyboard's way
    PadControl control;  // the pad's way
    bool down;
};

// Plays one session into two worlds, by keyboard in one and by pad in the other, and expects the
// same trace of held, down and up from both.
TEST(Gamepads, WalkJumpAttackAndGuardAsTheKeysDo) {
    const std::vector<Step> session = {
        {1, KeyCode::D, PadControl::StickRight, true},
        {4, KeyCode::Space, PadControl::A, true},
        {5, KeyCode::Space, PadControl::A, false},
        {6, KeyCode::J, PadControl::X, true},
        {6, KeyCode::D, PadControl::StickRight, false},
        {7, KeyCode::J, PadControl::X, false},
        {8, KeyCode::W, PadControl::LeftShoulder, true},
        {11, KeyCode::W, PadControl::LeftShoulder, false},
    };
    PadWorld keyboard, pad;
    pad.pads.Connected(7);
    // The last step falls on frame 11, so the final release and the quiet frames after it are
    // recorded too.
    for (int frame = 0; frame < 14; ++frame) {
        for (const Step& s : session) {
            if (s.frame != frame) continue;
            keyboard.input.SetKey(InputSource::Keyboard, s.key, s.down);
            // The stick goes through its threshold instead of being set directly: 0.9 is beyond
            // 0.4 and presses, 0.1 is below it and releases.
            if (s.control == PadControl::StickRight)
                pad.pads.StickMoved(7, s.down ? 0.9f : 0.1f, 0);
            else
                pad.pads.ControlChanged(7, s.control, s.down);
        }
        keyboard.world.Frame(1.f / 60);
        pad.world.Frame(1.f / 60);
    }
    EXPECT_EQ(pad.trace.frames, keyboard.trace.frames);
    // Two traces that recorded nothing would also be equal, so one known entry is checked: D held
    // and just gone down, the other three keys idle.
    EXPECT_EQ(keyboard.trace.frames[1], "HD||||") << "the trace itself reads the walk";
}

TEST(Gamepads, AKeyStaysHeldUntilTheLastControlOfAnyPadLetsGo) {
    PadWorld w;
    w.pads.ControlChanged(1, PadControl::DpadRight, true);  // a pad not yet announced counts
    // Full right on a second pad makes two holders of D.
    w.pads.StickMoved(2, 1, 0);
    w.world.Frame(1.f / 60);
    // The count drops from 2 to 1, so Input is not told of a release.
    w.pads.ControlChanged(1, PadControl::DpadRight, false);
    w.world.Frame(1.f / 60);
    EXPECT_TRUE(w.input.Held(KeyCode::D)) << "the second pad's stick still holds it";
    w.pads.StickMoved(2, 0.2f, 0);  // inside the dead zone
    w.world.Frame(1.f / 60);
    EXPECT_TRUE(w.input.WentUp(KeyCode::D));
    // Letting go of every control does not remove a pad; only Disconnected does.
    EXPECT_EQ(w.pads.Count(), 2);
}

TEST(Gamepads, APadUnpluggedMidMatchReleasesItsKeys) {
    PadWorld w;
    w.pads.Connected(3);
    // Releasing a control that was never down must leave the key's count alone, or the press that
    // follows would start from a wrong number.
    w.pads.ControlChanged(3, PadControl::LeftTrigger, false);
    w.pads.TriggerMoved(3, PadControl::LeftTrigger, 0.8f);  // guard
    w.pads.StickMoved(3, -1, 0);                            // walking back
    w.world.Frame(1.f / 60);
    ASSERT_TRUE(w.input.Held(KeyCode::W));
    ASSERT_TRUE(w.input.Held(KeyCode::A));
    // Neither the trigger nor the stick reports a release here, so both keys can only come up
    // through the disconnection.
    w.pads.Disconnected(3);
    w.world.Frame(1.f / 60);
    EXPECT_TRUE(w.input.WentUp(KeyCode::W));
    EXPECT_TRUE(w.input.WentUp(KeyCode::A));
    EXPECT_EQ(w.pads.Count(), 0);
    w.pads.Disconnected(3);  // told twice: nothing more happens
    w.world.Frame(1.f / 60);
    EXPECT_FALSE(w.input.Held(KeyCode::A));
}

// FromKeyboard goes from the physical key to the virtual one, while BindKeyboard takes the virtual
// key first. After J is bound to U, pressing U gives J and pressing J gives nothing.
TEST(KeyBindings, ARemappedKeyDrivesItsVirtualKeyAndTheOldOneNoLonger) {
    World world;
    KeyBindings& keys = KeyBindings::Of(world);
    EXPECT_EQ(keys.FromKeyboard(KeyCode::J), KeyCode::J);
    ASSERT_EQ(keys.BindKeyboard(KeyCode::J, KeyCode::U), KeyBindings::BindResult::Bound);
    EXPECT_EQ(keys.FromKeyboard(KeyCode::U), KeyCode::J);
    EXPECT_EQ(keys.FromKeyboard(KeyCode::J), KeyCode::None);
    EXPECT_EQ(keys.FromKeyboard(KeyCode::Return), KeyCode::Return) << "menu keys pass through";

    struct Case {
        KeyCode virtualKey, physical;
        KeyBindings::BindResult expected;
    };
    // The cases run in order on the same bindings. K can take the physical J only because J moved
    // to U above, and the refused attempts before it must have changed nothing.
    const Case cases[] = {
        {KeyCode::K, KeyCode::U, KeyBindings::BindResult::Conflict},  // U drives J now
        {KeyCode::K, KeyCode::D, KeyBindings::BindResult::Conflict},  // D walks
        {KeyCode::K, KeyCode::J, KeyBindings::BindResult::Bound},     // J was freed
        {KeyCode::Return, KeyCode::P, KeyBindings::BindResult::NotAVirtualKey},
        {KeyCode::J, KeyCode::U, KeyBindings::BindResult::Bound},  // binding again is no conflict
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys.BindKeyboard(c.virtualKey, c.physical), c.expected)
            << KeyCodeName(c.virtualKey) << " on " << KeyCodeName(c.physical);
    // The physical J, free since the first binding, now drives K.
    EXPECT_EQ(keys.FromKeyboard(KeyCode::J), KeyCode::K);
}

TEST(KeyBindings, PadControlsMoveOnlyWhenFreeAndTheStoredFormRoundTrips) {
    World world;
    KeyBindings& keys = KeyBindings::Of(world);
    EXPECT_EQ(keys.BindPad(KeyCode::J, PadControl::A), KeyBindings::BindResult::Conflict)
        << "A jumps";
    // A control that is in use is not taken over; it has to be cleared before another key can have
    // it.
    keys.ClearPad(PadControl::A);
    EXPECT_EQ(keys.BindPad(KeyCode::J, PadControl::A), KeyBindings::BindResult::Bound);
    keys.BindKeyboard(KeyCode::J, KeyCode::U);
    nlohmann::json stored = keys.ToJson();

    World other;
    KeyBindings& restored = KeyBindings::Of(other);
    // The return value counts dropped entries, so 0 means that everything stored was accepted.
    EXPECT_EQ(restored.FromJson(stored), 0);
    EXPECT_EQ(restored.FromKeyboard(KeyCode::U), KeyCode::J);
    EXPECT_EQ(restored.FromPad(PadControl::A), KeyCode::J);
    // Compares the whole form, which also covers the bindings left at their defaults.
    EXPECT_EQ(restored.ToJson(), stored);
}

TEST(KeyBindings, AStoredFormWithBadEntriesKeepsTheRestAndCountsTheDropped) {
    World world;
    KeyBindings& keys = KeyBindings::Of(world);
    // A swap of J and K, one key aimed at a key another already uses, and junk.
    nlohmann::json doc = {{"keyboard", {{"J", "K"}, {"K", "J"}, {"L", "D"}, {"Zz", "P"}, {"O", 5}}},
                          {"pad", {{"A", "Nothing"}, {"Warp", "J"}, {"B", "None"}}}};
    // The five dropped are L on D, the unknown key Zz, the number given for O, the unknown key
    // name for pad control A, and the unknown control Warp. The swap of J and K is accepted
    // although each half alone would clash with a default, so the entries cannot be judged one at
    // a time against the old bindings.
    EXPECT_EQ(keys.FromJson(doc), 5);
    EXPECT_EQ(keys.FromKeyboard(KeyCode::K), KeyCode::J);
    EXPECT_EQ(keys.FromKeyboard(KeyCode::J), KeyCode::K);
    EXPECT_EQ(keys.FromKeyboard(KeyCode::L), KeyCode::L) << "refused: L keeps its own key";
    EXPECT_EQ(keys.FromKeyboard(KeyCode::D), KeyCode::D);
    // A bad entry leaves the control's default in place, whereas "None" for B is a valid entry
    // that unbinds it.
    EXPECT_EQ(keys.FromPad(PadControl::A), KeyCode::Space);
    EXPECT_EQ(keys.FromPad(PadControl::B), KeyCode::None);
    // A document of the wrong type counts as one dropped entry, and the swap loaded before it does
    // not survive.
    EXPECT_EQ(keys.FromJson("not an object"), 1);
    EXPECT_EQ(keys.FromKeyboard(KeyCode::J), KeyCode::J) << "the defaults are back";
}

}  // namespace
}  // namespace engine
