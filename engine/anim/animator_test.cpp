/*
 * Runs animators inside a World frame by frame and checks the states, sprites, events and clocks
 * that result. A test gives the animator a controller, sets parameters or calls Play, steps the
 * World, then reads back the state name, the normalised time and the renderer on the child object.
 * Handlers registered on the animator record events, often tagged with the World's frame count, so
 * a shift of one frame shows up. Most expected numbers follow from the 1/60 s step: the 0.4 s
 * attack lasts 24 frames and its hit at 0.5 falls on frame 12.
 */
#include "engine/anim/animator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animation_service.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr const char* kFighter = "anim/test_fighter.json";

// Collects this thread's log lines while alive.
class LogCapture {
public:
    LogCapture() {
        Log::SetThreadSink([this](LogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    ~LogCapture() { Log::SetThreadSink(nullptr); }
    // Counts matching lines, not occurrences: each comparison adds 0 or 1.
    int Count(std::string_view fragment) const {
        int n = 0;
        for (const std::string& l : lines)
            n += l.find(fragment) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

// A fighter-like object: the animator on the root, the renderer on child "Sprites".
struct Animated {
    // Plain pointers to objects living in the World, so the World must outlive this struct's use.
    Object* root = nullptr;
    Animator* anim = nullptr;
    SpriteRenderer* sprite = nullptr;
};

Animated MakeAnimated(World& world, const std::string& name = "Fighter") {
    Animated a;
    a.root = world.CreateObject(name);
    Object* sprites = world.CreateObject("Sprites", &a.root->transform());
    a.sprite = &sprites->AddComponent<SpriteRenderer>();
    a.anim = &a.root->AddComponent<Animator>();
    return a;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
// function that returns one. A refused document therefore comes back as null.
std::shared_ptr<const AnimatorController> Inline(const char* json) {
    auto c = AnimatorController::Parse(nlohmann::json::parse(json), "inline");
    EXPECT_TRUE(c);
    return c;
}

// Gives each test a fresh World with one fighter playing the test controller, its handlers already
// registered without an owner.
class FighterAnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fighter = MakeAnimated(world);
        ASSERT_TRUE(fighter.anim->LoadController(kFighter));
        // Every event of the test controller has a handler that records it.
        for (const char* name : {"HandlePunch", "EndAttack", "StartAttack3", "OnShowIntro"})
            fighter.anim->RegisterEvent(name, [this, name](const AnimEventArg&) {
                // Stored as "name@frame", so one comparison covers which events fired, their order
                // and their timing.
                events.push_back(fmt::format("{}@{}", name, world.FrameCount()));
            });
        // Lets a clip set the animator's speed through its event argument. It records nothing, so
        // this event does not appear in the lists the tests compare.
        fighter.anim->RegisterEvent("SetSpeedAnimation", [this](const AnimEventArg& arg) {
            fighter.anim->SetSpeed(arg.Float());
        });
    }

    Animator& anim() { return *fighter.anim; }

    World world;
    Animated fighter;
    std::vector<std::string> events;
};

// --- transitions

struct TransitionCase {
    // One scenario: act prepares the animator, then the World runs the given number of frames
    // before the state is compared.
    const char* label;
    std::function<void(Animator&)> act;
    int frames;
    const char* expectedState;
    const char* expectedSprite;  // nullptr: not checked
};

TEST_F(FighterAnimatorTest, ParameterChangesMoveToTheMatchingState) {
    // The two Wakeup cases bracket the exit time: after 23 frames (about 0.383 s) the state still
    // holds, after 25 (about 0.417 s) it has been left.
    const TransitionCase cases[] = {
        {"int through the hub, same frame", [](Animator& a) { a.SetInteger("Attacks", 1); }, 1,
         "Attack1", "TestFighter/Attack1_0"},
        {"another int value", [](Animator& a) { a.SetInteger("Attacks", 3); }, 1, "Attack3",
         nullptr},
        {"combo step from a running attack",
         [](Animator& a) {
             a.SetInteger("Attacks", 1);
             // Steps the animator directly so that Attack1 is really entered first. Without it the
             // second SetInteger would overwrite the first before any transition had seen it.
             a.Advance(kFrame);
             a.SetInteger("Attacks", 2);
         },
         1, "Attack2", nullptr},
        {"attack ends when the int returns to 0",
         [](Animator& a) {
             a.SetInteger("Attacks", 1);
             a.Advance(kFrame);
             a.SetInteger("Attacks", 0);
         },
         1, "Idle", "TestFighter/Idle_0"},
        {"float greater", [](Animator& a) { a.SetFloat("Speed", 4); }, 1, "Walk",
         "TestFighter/Walk_0"},
        {"float less", [](Animator& a) { a.SetFloat("Speed", -4); }, 1, "Back", nullptr},
        {"float below the threshold stays", [](Animator& a) { a.SetFloat("Speed", 0.05f); }, 5,
         "Idle", nullptr},
        {"bool and float together",
         [](Animator& a) {
             // Ground defaults to true, so the jump needs it cleared as well as a Jumping value;
             // the next case clears it alone and must stay in Idle.
             a.SetBool("Ground", false);
             a.SetFloat("Jumping", 5);
         },
         1, "Jump", nullptr},
        {"bool false alone is not enough", [](Animator& a) { a.SetBool("Ground", false); }, 3,
         "Idle", nullptr},
        {"played hub picks the hit kind",
         [](Animator& a) {
             // Set before the hub is entered, so the value is already there when the hub's
             // transitions are tried on the next frame.
             a.SetInteger("Hit", 3);
             a.Play("Hits");
         },
         1, "Hit3", "TestFighter/Hit3_0"},
        {"exit time leaves after one pass", [](Animator& a) { a.Play("Wakeup"); }, 25, "Idle",
         nullptr},
        {"exit time not yet reached", [](Animator& a) { a.Play("Wakeup"); }, 23, "Wakeup", nullptr},
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A separate World for each case, so no parameter or state carries over from the one
        // before.
        World w;
        Animated a = MakeAnimated(w);
        ASSERT_TRUE(a.anim->LoadController(kFighter));
        c.act(*a.anim);
        w.Frames(c.frames, kFrame);
        EXPECT_EQ(a.anim->CurrentStateName(0), c.expectedState);
        if (c.expectedSprite) {
            EXPECT_EQ(a.sprite->sprite, c.expectedSprite);
        }
    }
}

TEST(AnimatorTransitionTest, AnyStateTransitionRestartsItsDestinationOnlyWhenAsked) {
    // While "Down" holds, an any-state transition into "Fall" must not restart
    // "Fall" every frame, unless the data says "self".
    for (bool self : {false, true}) {
        SCOPED_TRACE(self);
        // fmt writes a bool as true or false, which is also valid JSON. The temporary string lives
        // until the whole statement ends, so c_str() stays valid during the call.
        auto controller = Inline(fmt::format(R"({{
            "parameters": [{{"name": "Down", "type": "bool"}}],
            "clips": {{"Fall": {{"length": 1, "events": [{{"at": 0, "function": "Enter"}}]}}}},
            "layers": [{{"states": [{{"name": "Idle"}}, {{"name": "Fall", "clip": "Fall"}}],
                         "transitions": [{{"from": "*", "to": "Fall", "when": "Down",
                                           "self": {}}}]}}]}})",
                                             self)
                                     .c_str());
        World world;
        Animated a = MakeAnimated(world);
        a.anim->SetController(controller);
        int entries = 0;
        a.anim->RegisterEvent("Enter", [&](const AnimEventArg&) { ++entries; });
        a.anim->SetBool("Down", true);
        world.Frames(30, kFrame);
        // The event at time 0 fires on each entry, which makes entries countable: a restart on
        // each of the 30 frames gives 30, a single entry gives 1.
        EXPECT_EQ(entries, self ? 30 : 1);
        EXPECT_EQ(a.anim->CurrentStateName(), "Fall");
    }
}

// --- events

TEST_F(FighterAnimatorTest, EventFiresOnItsFrameExactlyOnce) {
    // HandlePunch sits at 0.5 of the 0.4 s attack: 0.2 s, the 12th frame of 1/60 s.
    anim().SetInteger("Attacks", 1);
    // Replaces the fixture's EndAttack handler, as both are registered without an owner. It
    // therefore has to record the event itself besides clearing the int; had both stayed, the list
    // below would hold EndAttack twice.
    anim().RegisterEvent("EndAttack", [this](const AnimEventArg&) {
        events.push_back(fmt::format("EndAttack@{}", world.FrameCount()));
        anim().SetInteger("Attacks", 0);
    });
    // 11 frames are about 0.183 s, one short of the hit at 0.2 s.
    world.Frames(11, kFrame);
    EXPECT_TRUE(events.empty());
    // Runs on to 60 frames, 1 s in all, well past the 0.4 s clip, so a repeated event would show
    // up in the list.
    world.Frames(49, kFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"HandlePunch@12", "EndAttack@24"}));
    EXPECT_EQ(anim().CurrentStateName(), "Idle");
}

TEST(AnimatorEventsTest, SameEventsWhateverTheFrameStep) {
    // A 0.25 s loop with events at its start, inside and at its very end, run for
    // 1 s in steps of every size: each pass fires each event once, in order.
    auto controller = Inline(R"({
        "clips": {"Loop": {"length": 0.25, "loop": true, "events": [
            {"at": 0, "function": "S"}, {"at": 0.3, "function": "A", "arg": 7},
            {"at": 1, "function": "E"}]}},
        "layers": [{"states": [{"name": "Loop", "clip": "Loop"}]}]})");
    std::vector<std::string> reference;
    // The steps go from a fraction of a pass to 1 s, which crosses four whole passes in a single
    // frame.
    for (float step : {kFrame, 0.05f, 0.1f, 0.2f, 0.25f, 1.f}) {
        SCOPED_TRACE(step);
        World world;
        Animated a = MakeAnimated(world);
        a.anim->SetController(controller);
        std::vector<std::string> fired;
        for (const char* name : {"S", "A", "E"})
            a.anim->RegisterEvent(name, [&fired, name](const AnimEventArg& arg) {
                // Appending the argument, as in "A7", also proves that it reached the handler.
                fired.push_back(arg.HasValue() ? fmt::format("{}{}", name, arg.Int()) : name);
            });
        double played = 0;
        // The small margin prevents an extra step when the summed floats end just below 1.
        while (played < 1.0 - 1e-6) {
            world.Frame(step);
            played += step;
        }
        // Four passes, and the start of the fifth at exactly 1 s.
        EXPECT_EQ(fired.size(), 13u);
        // The run with the smallest step sets the reference, and the coarser steps must reproduce
        // its order exactly. The count above is 4 passes of 3 events plus one more S.
        if (reference.empty()) reference = fired;
        EXPECT_EQ(fired, reference);
    }
    // Guards the begin() + 4 below, which would run past the end of a shorter list.
    ASSERT_GE(reference.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(reference.begin(), reference.begin() + 4)),
              (std::vector<std::string>{"S", "A7", "E", "S"}));
}

TEST_F(FighterAnimatorTest, SpeedZeroHoldsStateAndEventsUntilItReturns) {
    anim().SetInteger("Attacks", 1);
    // 6 frames are 0.1 s, half of the way to the hit at 0.2 s.
    world.Frames(6, kFrame);
    anim().SetSpeed(0);
    const float heldAt = anim().NormalisedTime();
    const std::string heldSprite = fighter.sprite->sprite;
    anim().SetInteger("Attacks", 0);  // would leave the attack, were the animator running
    world.Frames(120, kFrame);
    EXPECT_EQ(anim().CurrentStateName(), "Attack1");
    EXPECT_FLOAT_EQ(anim().NormalisedTime(), heldAt);
    EXPECT_EQ(fighter.sprite->sprite, heldSprite);
    EXPECT_TRUE(events.empty());

    // Put back before the speed returns; otherwise the first running frame would see 0 and leave
    // the attack.
    anim().SetInteger("Attacks", 1);
    anim().SetSpeed(1);
    world.Frames(6, kFrame);  // the other half of the way to the hit frame
    // The World keeps counting while the animator is held: 6 + 120 + 6 = 132.
    EXPECT_EQ(events, (std::vector<std::string>{"HandlePunch@132"}));
}

TEST_F(FighterAnimatorTest, ClipPausingItselfStopsAtItsEvent) {
    // Attack3 sets its own speed to 0 at 0.6; even a single 1 s step stops there.
    anim().SetInteger("Attacks", 3);
    // The step is longer than the way to the pause. The handler sets the speed to 0 in the middle
    // of it, and the unused rest is dropped rather than played or saved up.
    world.Frame(1.f);
    EXPECT_EQ(events, (std::vector<std::string>{"StartAttack3@1"}));
    EXPECT_NEAR(anim().NormalisedTime(), 0.6f, 1e-5f);
    world.Frames(30, kFrame);
    EXPECT_NEAR(anim().NormalisedTime(), 0.6f, 1e-5f);
    anim().SetSpeed(1);
    world.Frame(1.f);
    // Frame 1 reached the pause, 30 frames were held and one more finishes the clip, hence 32. The
    // size check below shows that resuming at 0.6 does not fire StartAttack3 again.
    EXPECT_EQ(events.back(), "EndAttack@32");
    EXPECT_EQ(events.size(), 2u);
}

TEST(AnimatorEventsTest, LeavingTheStateInAHandlerDropsTheRestOfThePass) {
    auto controller = Inline(R"({
        "clips": {"A": {"length": 1, "events": [{"at": 0.25, "function": "Leave"},
                                                  {"at": 0.75, "function": "Late"}]},
                  "B": {"length": 1, "events": [{"at": 0, "function": "BStart"}]}},
        "layers": [{"states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "B"}]}]})");
    World world;
    Animated a = MakeAnimated(world);
    a.anim->SetController(controller);
    std::vector<std::string> fired;
    a.anim->RegisterEvent("Leave", [&](const AnimEventArg&) {
        fired.push_back("Leave");
        // Changes the state while the animator is still working through A's events for this frame.
        a.anim->Play("B");
    });
    a.anim->RegisterEvent("Late", [&](const AnimEventArg&) { fired.push_back("Late"); });
    a.anim->RegisterEvent("BStart", [&](const AnimEventArg&) { fired.push_back("BStart"); });
    world.Frame(1.f);
    // Late is gone, and B's event at time 0 has not fired either: what was left of the 1 s step is
    // not passed on to B. Its start event comes with the next frame.
    EXPECT_EQ(fired, (std::vector<std::string>{"Leave"}));
    EXPECT_EQ(a.anim->CurrentStateName(), "B");
    world.Frame(kFrame);
    EXPECT_EQ(fired, (std::vector<std::string>{"Leave", "BStart"}));
}

TEST_F(FighterAnimatorTest, HandlersFollowTheirOwnersAndFaultsStayContained) {
    LogCapture log;
    // An empty component that serves only as a handler owner with a lifetime of its own.
    struct Listener : Component {};
    Listener& owner = fighter.root->AddComponent<Listener>();
    int ownerCalls = 0, survivorCalls = 0;
    // The same owner registering twice replaces its handler rather than doubling it.
    anim().RegisterEvent(
        "HandlePunch", [&](const AnimEventArg&) { ownerCalls += 100; }, &owner);
    // Adds 1 where the first registration adds 100, so a leftover first handler would be obvious
    // in the total.
    anim().RegisterEvent(
        "HandlePunch", [&](const AnimEventArg&) { ++ownerCalls; }, &owner);
    anim().UnregisterEvents(nullptr);  // drops the fixture's handlers
    // Registered before the survivor on the same event, so the throw comes first and would block
    // it if exceptions were not contained per handler.
    anim().RegisterEvent("EndAttack", [](const AnimEventArg&) { throw std::runtime_error("x"); });
    anim().RegisterEvent(
        "EndAttack", [&](const AnimEventArg&) { ++survivorCalls; }, &owner);
    // The throwing handler runs once in each of the two passes below.
    duel::test::ExpectCaughtExceptions(2);

    anim().SetInteger("Attacks", 1);
    for (int pass = 0; pass < 2; ++pass) {
        // An explicit time of 0 restarts the state even when it is current. The 25 frames then
        // cover both events, at frames 12 and 24 of the clip.
        anim().Play("Attack1", 0, 0);
        world.Frames(25, kFrame);
    }
    EXPECT_EQ(ownerCalls, 2);
    EXPECT_EQ(survivorCalls, 2);  // ran after the throwing handler, both passes

    // Removes the throwing handler, so the later passes do not add to the two exceptions announced
    // above.
    anim().UnregisterEvents(nullptr);
    Object::Destroy(&owner);
    // Runs a frame after the destruction and before the replay, so the handlers are tested with
    // their owner gone.
    world.Frame(kFrame);
    anim().Play("Attack1", 0, 0);
    world.Frames(25, kFrame);
    EXPECT_EQ(ownerCalls, 2);
    // HandlePunch now has nobody: one warning, however often it fires.
    anim().Play("Attack1", 0, 0);
    world.Frames(25, kFrame);
    // The event has fired twice without a handler by now, once in each of the last two passes.
    EXPECT_EQ(log.Count("no component handles event 'HandlePunch'"), 1);
}

// --- clocks

TEST(AnimatorClockTest, UnscaledAnimatorRunsWhileTimeIsFrozen) {
    World world;
    Animated scaled = MakeAnimated(world, "Scaled");
    Animated unscaled = MakeAnimated(world, "Unscaled");
    ASSERT_TRUE(scaled.anim->LoadController(kFighter));
    ASSERT_TRUE(unscaled.anim->LoadController(kFighter));
    unscaled.anim->SetUpdateMode(AnimatorUpdateMode::UnscaledTime);
    int punches = 0;
    unscaled.anim->RegisterEvent("HandlePunch", [&](const AnimEventArg&) { ++punches; });
    // Does nothing on purpose: an event nobody handles logs a warning.
    unscaled.anim->RegisterEvent("EndAttack", [](const AnimEventArg&) {});
    // Play puts both animators in the attack at time 0 directly, since the scaled one could not
    // get there by a transition while time is frozen.
    for (Animator* a : {scaled.anim, unscaled.anim}) {
        a->SetInteger("Attacks", 1);
        a->Play("Attack1", 0, 0);
    }

    world.SetTimeScale(0);
    world.Frames(30, kFrame);
    EXPECT_FLOAT_EQ(scaled.anim->NormalisedTime(), 0);
    // 0.5 s over a 0.4 s clip is 1.25, so normalised time runs on past 1 and is not clamped. The
    // clip does not repeat, hence the single punch.
    EXPECT_NEAR(unscaled.anim->NormalisedTime(), 30 * kFrame / 0.4f, 1e-4);
    EXPECT_EQ(punches, 1);

    world.SetTimeScale(0.5f);
    world.Frames(24, kFrame);
    // 24 frames at half speed are 0.2 s, half of the clip.
    EXPECT_NEAR(scaled.anim->NormalisedTime(), 0.5f, 1e-4);
}

TEST(AnimatorClockTest, InactiveAnimatorStandsStill) {
    World world;
    Animated a = MakeAnimated(world);
    ASSERT_TRUE(a.anim->LoadController(kFighter));
    a.anim->SetFloat("Speed", 4);
    auto& service = world.Get<AnimationService>();
    EXPECT_EQ(service.Count(), 1u);
    world.Frames(3, kFrame);
    const float at = a.anim->NormalisedTime();

    a.anim->SetEnabled(false);
    world.Frames(10, kFrame);
    // Enabled again before the object is deactivated, with no frame in between, so the second wait
    // tests the inactive object alone.
    a.anim->SetEnabled(true);
    a.root->SetActive(false);
    world.Frames(10, kFrame);
    EXPECT_FLOAT_EQ(a.anim->NormalisedTime(), at);
    // The service counts running animators, so an inactive one drops out and comes back with its
    // object.
    EXPECT_EQ(service.Count(), 0u);

    a.root->SetActive(true);
    world.Frame(kFrame);
    // Greater than the held time, so the animator carries on from where it stood instead of
    // restarting.
    EXPECT_GT(a.anim->NormalisedTime(), at);
    Object::Destroy(a.root);
    world.Frame(kFrame);
    EXPECT_EQ(service.Count(), 0u);
}

// --- Play and poses

TEST_F(FighterAnimatorTest, PlayAtTheEndHoldsTheLastFrame) {
    anim().Play("Death", 0, 1);
    // Shown at once, before any frame runs (a body left behind must never flash).
    EXPECT_EQ(fighter.sprite->sprite, "TestFighter/Death_2");
    world.Frames(60, kFrame);
    EXPECT_EQ(anim().CurrentStateName(), "Death");
    EXPECT_EQ(fighter.sprite->sprite, "TestFighter/Death_2");
    // Time may run on past 1, but the sprite stays on the last key because the clip does not loop.
    EXPECT_GE(anim().NormalisedTime(), 1.f);

    anim().Play("Death");  // already current: keeps its time
    EXPECT_GE(anim().NormalisedTime(), 1.f);
    anim().Play("Death", 0, 0);
    // Restarting with an explicit time also updates the sprite at once, without a frame.
    EXPECT_EQ(fighter.sprite->sprite, "TestFighter/Death_0");
    world.Frames(12, kFrame);  // 0.2 s: the second key
    EXPECT_EQ(fighter.sprite->sprite, "TestFighter/Death_1");
}

TEST_F(FighterAnimatorTest, ShakeLayerLeavesTheBaseLayerAlone) {
    // The twin gets the same parameters and frames but never shakes, so any difference between the
    // two comes from the shake layer.
    Animated twin = MakeAnimated(world, "Twin");
    ASSERT_TRUE(twin.anim->LoadController(kFighter));
    int twinPunches = 0;
    twin.anim->RegisterEvent("HandlePunch", [&](const AnimEventArg&) { ++twinPunches; });
    twin.anim->RegisterEvent("EndAttack", [](const AnimEventArg&) {});
    anim().SetInteger("Attacks", 1);
    twin.anim->SetInteger("Attacks", 1);
    world.Frames(3, kFrame);

    anim().Play("Shake", 1, 0);
    EXPECT_EQ(anim().CurrentStateName(1), "Shake");
    // Play applies the new pose immediately, so the offset is already non-zero before a frame has
    // run.
    EXPECT_NE(fighter.sprite->offset, Vec2{});
    bool shookEveryFrame = true;
    // 9 frames are 0.15 s, inside the 0.2 s shake. With the 3 before it the attack reaches frame
    // 12, so the punch falls during the shake.
    for (int i = 0; i < 9; ++i) {
        world.Frame(kFrame);
        EXPECT_EQ(anim().CurrentStateName(0), twin.anim->CurrentStateName(0));
        EXPECT_FLOAT_EQ(anim().NormalisedTime(0), twin.anim->NormalisedTime(0));
        EXPECT_EQ(fighter.sprite->sprite, twin.sprite->sprite);
        shookEveryFrame = shookEveryFrame && anim().IsInState("Shake", 1);
    }
    EXPECT_TRUE(shookEveryFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"HandlePunch@12"}));
    EXPECT_EQ(twinPunches, 1);

    // 19 frames since the shake began, about 0.317 s.
    world.Frames(10, kFrame);  // the 0.2 s shake is over: back to the empty state
    EXPECT_EQ(anim().CurrentStateName(1), "Empty");
    EXPECT_EQ(fighter.sprite->offset, Vec2{});
}

// --- parameters

TEST_F(FighterAnimatorTest, ParameterChangesAreCountedAndMisuseIsLoggedOnce) {
    LogCapture log;
    // Compared relative to this value, because loading may already have counted changes.
    const uint64_t start = anim().ParametersVersion();
    anim().SetInteger("Attacks", 0);  // unchanged value
    anim().SetBool("Ground", true);   // the declared default
    EXPECT_EQ(anim().ParametersVersion(), start);
    anim().SetFloat("Speed", 2.5f);
    anim().SetInteger("Hit", 2);
    // Two real changes, so two steps: writing an equal value does not count.
    EXPECT_EQ(anim().ParametersVersion(), start + 2);

    anim().SetFloat("Attacks", 1);  // wrong type
    anim().SetFloat("Attacks", 2);
    anim().SetInteger("Nope", 1);
    // Reading an unknown parameter gives 0. It is the second misuse of this name, yet the log
    // below must hold one line for it.
    EXPECT_EQ(anim().GetInteger("Nope"), 0);
    EXPECT_EQ(anim().GetInteger("Attacks"), 0);
    // Rejected writes must leave the version alone, or observers would react to changes that never
    // happened.
    EXPECT_EQ(anim().ParametersVersion(), start + 2);
    EXPECT_EQ(log.Count("parameter 'Attacks' is int, not float"), 1);
    EXPECT_EQ(log.Count("no parameter 'Nope'"), 1);

    // An observer reads every value from the list.
    const auto& params = anim().Parameters();
    auto speed = std::find_if(params.begin(), params.end(),
                              [](const AnimatorParameter& p) { return p.name == "Speed"; });
    // Asserted because the next line dereferences the iterator.
    ASSERT_NE(speed, params.end());
    EXPECT_EQ(speed->floatValue, 2.5f);

    // Another animation set of the same character keeps the values it shares.
    anim().SetController(Inline(R"({"parameters": [{"name": "Speed", "type": "float"},
                                                   {"name": "Hit", "type": "bool"}],
                                    "layers": [{"states": [{"name": "Idle"}]}]})"));
    EXPECT_EQ(anim().GetFloat("Speed"), 2.5f);
    // A value carries over only when name and type both match. Hit was an int of 2 and is a bool
    // here, so it starts from its default.
    EXPECT_FALSE(anim().GetBool("Hit"));
    EXPECT_FALSE(anim().HasParameter("Attacks"));
}

}  // namespace
}  // namespace engine
