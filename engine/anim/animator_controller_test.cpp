/*
 * Feeds JSON to the controller parser and checks both what it keeps and what it logs. Inline
 * documents go through ParseText to AnimatorController::Parse, while asset paths go through Load,
 * which adds file access and sharing. LogCapture must be alive before the parse, since it sees
 * just the lines written during its lifetime. The bad-input tests are tables: each entry pairs one
 * defect with the log text it must cause and a check that the rest of the document survived, or
 * that no controller came back.
 */
#include "engine/anim/animator_controller.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"

namespace engine {
namespace {

// Redirects this thread's log lines into a vector for as long as it lives. The sink holds a
// pointer to this object, so the destructor has to clear it. It clears rather than restores an
// earlier sink, so use one at a time per thread.
class LogCapture {
public:
    LogCapture() {
        // Copies the text into an owned string, because the view need not stay valid after the
        // call.
        Log::SetThreadSink([this](LogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    ~LogCapture() { Log::SetThreadSink(nullptr); }
    bool Has(std::string_view fragment) const {
        for (const std::string& l : lines)
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// The text must be well-formed JSON: json::parse throws on a syntax error before Parse is reached.
// Cases here are therefore wrong in content, not in syntax.
std::shared_ptr<const AnimatorController> ParseText(const std::string& text) {
    return AnimatorController::Parse(nlohmann::json::parse(text), "case.json");
}

TEST(AnimatorControllerTest, FighterControllerLoadsCleanly) {
    LogCapture log;
    auto c = AnimatorController::Load("anim/test_fighter.json");
    ASSERT_TRUE(c);
    // The streamed operand is evaluated only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    // Comparing shared pointers compares addresses, so this proves the same object came back and
    // not an equal copy.
    EXPECT_EQ(AnimatorController::Load("anim/test_fighter.json"), c);  // shared, not re-read

    for (const char* name :
         {"Attacks", "Hit", "SubAttack4", "SubAttack4_1", "Speed", "Jumping", "Ground"})
        EXPECT_GE(c->FindParameter(name), 0) << name;
    // Asserted, not expected, because the lines below index both layers.
    ASSERT_EQ(c->layers.size(), 2u);
    for (const char* state : {"Idle", "Walk", "Back", "Defense", "Fly", "Intro", "Win", "Death",
                              "Walkup3", "Attacks", "Hits", "Wakeup"})
        EXPECT_GE(c->layers[0].FindState(state), 0) << state;
    EXPECT_GE(c->layers[1].FindState("Shake"), 0);
    EXPECT_GE(c->layers[1].FindState("Shake02"), 0);
}

TEST(AnimatorControllerTest, ReadsFramesEventsAndArguments) {
    // Clip A lists its latest event first and clip B its later frame first, so the checks below
    // fail if the parser keeps file order.
    auto c = ParseText(R"({
        "clips": {"A": {"length": 0.4, "loop": true,
                        "frames": ["s/0", "s/1", "s/2", "s/3"],
                        "events": [{"at": 1, "function": "End", "arg": "done"},
                                   {"at": 0.5, "function": "Half", "arg": 2},
                                   {"at": 0.5, "function": "Speed", "arg": 1.0}]},
                  "B": {"length": 1, "frames": [{"time": 0.5, "sprite": "b/1"},
                                                {"time": 0, "sprite": "b/0"}]}},
        "layers": [{"states": [{"name": "S", "clip": "A"},
                               {"name": "T", "clip": "B", "loop": true, "speed": 2}]}]})");
    ASSERT_TRUE(c);
    const AnimationClip& a = c->clips[0];
    ASSERT_EQ(a.frames.size(), 4u);
    EXPECT_FLOAT_EQ(a.frames[3].time, 0.3f);  // names spread evenly over the pass
    // The keys lie at 0, 0.1, 0.2 and 0.3 s: 0.15 is still key 1, and a time on a key belongs to
    // that key. 9 gives the last key although the clip loops, so FrameAt itself does not wrap.
    EXPECT_EQ(a.FrameAt(0.15), 1);
    EXPECT_EQ(a.FrameAt(0.2), 2);
    EXPECT_EQ(a.FrameAt(9), 3);
    ASSERT_EQ(a.events.size(), 3u);  // sorted by time, ties in file order
    EXPECT_EQ(a.events[0].function, "Half");
    // The JSON number's kind is kept: 2 arrives as an int, while 1.0 stays a float that Int()
    // still converts to 1.
    EXPECT_TRUE(a.events[0].arg.IsInt());
    EXPECT_TRUE(a.events[1].arg.IsFloat());
    EXPECT_EQ(a.events[1].arg.Int(), 1);
    EXPECT_EQ(a.events[2].arg.String(), "done");
    EXPECT_EQ(c->clips[1].frames[0].sprite, "b/0");  // keys sorted by time
    // Clip B declares no loop, so the flag seen here comes from the state's own entry.
    const AnimatorState& t = c->layers[0].states[1];
    EXPECT_TRUE(t.loop);
    EXPECT_FLOAT_EQ(t.speed, 2);
}

// One defective document. The label names it in failure output, and logged is a fragment that must
// occur within a single captured line.
struct BadCase {
    const char* label;
    std::string json;
    const char* logged;
    // Checks what was kept; nullptr: the whole document is refused.
    std::function<void(const AnimatorController&)> kept;
};

// A bare JSON member without enclosing braces; WithTransition supplies those and the comma after
// it.
const char* const kParams = R"("parameters": [{"name": "Attacks", "type": "int"},
                                              {"name": "Speed", "type": "float"},
                                              {"name": "Ground", "type": "bool"}])";

// Doubled braces are fmt's escape for literal ones, which leaves two real placeholders: the
// parameters and the transition under test.
std::string WithTransition(const char* transition) {
    return fmt::format(R"({{{}, "layers": [{{"states": [{{"name": "A"}}, {{"name": "B"}}],
                         "transitions": [{}, {{"from": "A", "to": "B", "when": "Ground"}}]}}]}})",
                       kParams, transition);
}

// The fixture's second transition is always valid, so one bad one leaves exactly one.
void OnlyTheGoodTransition(const AnimatorController& c) {
    // Sums both lists because a transition from "*" is stored in anyState, not under state A. A
    // bad one that slipped through would make the sum 2 in either place.
    EXPECT_EQ(c.layers[0].states[0].transitions.size() + c.layers[0].anyState.size(), 1u);
}

TEST(AnimatorControllerTest, BadEntriesAreLoggedAndSkipped) {
    // Each entry breaks one rule, such as an unknown parameter, equality on a float, a fraction
    // for an int or missing spaces around the operator. The explicit exitTime of -1 matters
    // because that value means "none" in AnimatorTransition; taken as it stands, it would leave a
    // transition with nothing to wait for.
    const std::string badTransitions[] = {
        WithTransition(R"({"from": "A", "to": "B", "when": "Nope == 1"})"),
        WithTransition(R"({"from": "A", "to": "B", "when": "Speed == 1"})"),
        WithTransition(R"({"from": "A", "to": "B", "when": "Attacks == 1.5"})"),
        WithTransition(R"({"from": "A", "to": "B", "when": "Attacks"})"),
        WithTransition(R"({"from": "A", "to": "B", "when": "Attacks==1"})"),
        WithTransition(R"({"from": "*", "to": "B", "when": [3]})"),
        WithTransition(R"({"from": "A", "to": "Nowhere", "when": "Ground"})"),
        WithTransition(R"({"from": "A", "to": "B", "exitTime": -1})"),
    };
    for (const std::string& doc : badTransitions) {
        SCOPED_TRACE(doc);
        LogCapture log;
        auto c = ParseText(doc);
        ASSERT_TRUE(c);
        // Exactly one line: a rejected entry must not set off a follow-up message, and the valid
        // transition must log nothing.
        EXPECT_EQ(log.lines.size(), 1u);
        OnlyTheGoodTransition(*c);
    }

    const BadCase cases[] = {
        {"not an object", "[]", "not a JSON object", nullptr},
        {"no layers", R"({"clips": {}})", "'layers' must be a non-empty array", nullptr},
        {"no state anywhere", R"({"layers": [{"states": [{"name": "*"}]}]})",
         "no layer has a state", nullptr},
        {"transition that always holds", WithTransition(R"({"from": "A", "to": "B"})"),
         "neither a condition nor an exit time", OnlyTheGoodTransition},
        {"clip without length",
         R"({"clips": {"C": {"length": "long"}}, "layers": [{"states": [{"name": "S", "clip": "C"}]}]})",
         "'length' must be",
         [](const AnimatorController& c) {
             // The clip is dropped entirely, so the state's reference to it finds nothing and
             // becomes -1.
             EXPECT_TRUE(c.clips.empty());
             EXPECT_EQ(c.layers[0].states[0].clip, -1);  // the state stays, playing nothing
         }},
        {"event outside the pass",
         R"({"clips": {"C": {"length": 1, "events": [{"at": 1.5, "function": "F"},
                                                      {"at": 0.5, "function": "G"}]}},
             "layers": [{"states": [{"name": "S", "clip": "C"}]}]})",
         "needs 'at' between 0 and 1",
         [](const AnimatorController& c) { EXPECT_EQ(c.clips[0].events.size(), 1u); }},
        {"event argument of another kind",
         R"({"clips": {"C": {"length": 1, "events": [{"at": 0.5, "function": "F", "arg": [1]}]}},
             "layers": [{"states": [{"name": "S", "clip": "C"}]}]})",
         "'arg' that is not",
         [](const AnimatorController& c) { EXPECT_TRUE(c.clips[0].events.empty()); }},
        {"frame after the end",
         R"({"clips": {"C": {"length": 1, "frames": [{"time": 2, "sprite": "x"}, "y"]}},
             "layers": [{"states": [{"name": "S", "clip": "C"}]}]})",
         "'time' between 0 and the length",
         [](const AnimatorController& c) { EXPECT_EQ(c.clips[0].frames.size(), 1u); }},
        {"parameter declared twice",
         R"({"parameters": [{"name": "P", "type": "int"}, {"name": "P", "type": "bool"}],
             "layers": [{"states": [{"name": "S"}]}]})",
         "declared twice",
         [](const AnimatorController& c) {
             // The first declaration wins, so the type stays int and the later bool is discarded.
             ASSERT_EQ(c.parameters.size(), 1u);
             EXPECT_EQ(c.parameters[0].type, AnimatorParameterType::Int);
         }},
        {"parameter of an unknown type",
         R"({"parameters": [{"name": "P", "type": "double"}], "layers": [{"states": [{"name": "S"}]}]})",
         "type must be int, float or bool",
         [](const AnimatorController& c) { EXPECT_TRUE(c.parameters.empty()); }},
        {"unknown default state",
         R"({"layers": [{"default": "Z", "states": [{"name": "S"}, {"name": "T"}]}]})",
         "default state 'Z' does not exist",
         [](const AnimatorController& c) { EXPECT_EQ(c.layers[0].defaultState, 0); }},
        {"negative state speed", R"({"layers": [{"states": [{"name": "S", "speed": -2}]}]})",
         "'speed' must be",
         [](const AnimatorController& c) { EXPECT_FLOAT_EQ(c.layers[0].states[0].speed, 1); }},
        {"broken layer keeps the numbering", R"({"layers": [5, {"states": [{"name": "Shake"}]}]})",
         "layer 0 is not an object",
         [](const AnimatorController& c) {
             // The broken entry leaves an empty layer behind. Callers address layers by number, so
             // dropping it would turn layer 1 into layer 0.
             ASSERT_EQ(c.layers.size(), 2u);
             EXPECT_TRUE(c.layers[0].states.empty());
             EXPECT_EQ(c.layers[1].FindState("Shake"), 0);
         }},
    };
    for (const BadCase& bad : cases) {
        SCOPED_TRACE(bad.label);
        LogCapture log;
        auto c = ParseText(bad.json);
        EXPECT_TRUE(log.Has(bad.logged)) << (log.lines.empty() ? "no log" : log.lines.front());
        // Without a check function the document must yield no controller, so there is nothing
        // further to inspect.
        if (!bad.kept) {
            EXPECT_FALSE(c);
            continue;
        }
        ASSERT_TRUE(c);
        bad.kept(*c);
    }
}

TEST(AnimatorControllerTest, MissingOrMalformedFileIsRefused) {
    LogCapture log;
    EXPECT_FALSE(AnimatorController::Load("anim/no_such_controller.json"));
    EXPECT_FALSE(AnimatorController::Load("../outside.json"));
    // Two refused loads, a missing asset and a path climbing out with "..", must leave at least
    // two lines between them.
    EXPECT_GE(log.lines.size(), 2u);
}

}  // namespace
}  // namespace engine
