#pragma once
// A scripted player of the UI: it clicks, types and presses keys through the
// same pointer, text and key events a player's hands make, waits for screens
// and checks their texts, one step a line. Used by `duel --ui-script FILE` and
// by C++ tests, which feed lines and run frames:
//
//   UiScript& script = UiScript::Of(world);
//   script.Add(R"(click "Menu/Bt Play")");
//   script.Add(R"(expect "Searching" at "Menu/Status" within 2)");
//   while (script.Running()) world.Frame(1.f / 60);
//   EXPECT_TRUE(script.Passed()) << script.Failure()->Describe();
//
// Steps (a PATH names an object: its name, or a root object's name followed by
// "/Child/Grandchild"; words with spaces go in double quotes, with \" and \\):
//   wait-for PATH [within SECONDS]       until the object is active (default 10 s)
//   click PATH                           press and release on its middle, once it
//                                        stands still and nothing covers it (10 s)
//   type TEXT into PATH                  click the field, then type the text
//   press KEY                            e.g. Return, Escape, Space, J
//   wait SECONDS
//   screenshot FILE                      a PNG of the screen as it is now
//   expect TEXT at PATH [within SECONDS] the object's text (its own, an input
//                                        field's, or its first child text)
// A '#' outside quotes starts a comment. Time counts on the frame clock
// (unscaled), so a test running frames faster than real time waits less.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

class Object;

struct UiScriptFailure {
    int line = 0;
    std::string step;    // the step's text as written
    std::string reason;  // what went wrong

    // "line 12: wait-for "X" within 2: ..."
    std::string Describe() const;
};

class UiScript : public Service {
public:
    static constexpr float kDefaultLimit = 10;

    explicit UiScript(World& world);
    static UiScript& Of(World& world) { return world.Get<UiScript>(); }

    // Reads one more line (numbered in the order they are fed). A line that is
    // not a step is refused and nothing of it is queued.
    std::optional<UiScriptFailure> Add(std::string_view line);
    // Every line of a text; stops at the first refused one.
    std::optional<UiScriptFailure> AddLines(std::string_view text);

    // Steps are queued and none has failed.
    bool Running() const { return !failure_ && next_ < steps_.size(); }
    bool Passed() const { return !failure_ && next_ >= steps_.size(); }
    const std::optional<UiScriptFailure>& Failure() const { return failure_; }
    // The step under way, or the last one when the script has ended.
    int CurrentLine() const;

    // When set, the world is asked to quit when the script ends: exit code 0
    // after its last step, 1 when a step failed.
    bool quitWhenDone = false;
    // Writes the screenshot of a `screenshot` step; by default the world's
    // presenter draws the frame as it is (a headless one is opened if needed).
    std::function<bool(const std::string& path)> saveScreenshot;

    void OnPhase(Phase phase) override;

private:
    enum class Kind { WaitFor, Click, Type, Press, Wait, Screenshot, Expect };
    struct Step {
        Kind kind = Kind::Wait;
        int line = 0;
        std::string source;
        std::string path, text;
        KeyCode key = KeyCode::None;
        float seconds = 0;
    };
    // One step at a time: Advance returns true when it is done, sets failure_
    // when it failed, and false to be called again next frame.
    bool Advance(Step& step);
    bool WaitFor(const Step& step);
    bool Click(const Step& step);
    bool Type(const Step& step);
    bool Press(const Step& step);
    bool Screenshot(const Step& step);
    bool Expect(const Step& step);
    bool Fail(const Step& step, std::string reason);
    bool OverLimit(float seconds) const;
    // Why the object cannot take a click now; empty when it can.
    std::string Unclickable(const std::string& path, Vec2& screenPoint);
    bool DefaultScreenshot(const std::string& path);
    void End();

    World& world_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    int linesRead_ = 0;
    std::optional<UiScriptFailure> failure_;
    // Progress of the step under way.
    double stepStarted_ = -1;  // -1: not begun
    int stage_ = 0;
    int64_t stageFrame_ = 0;
    Vec2 clickPoint_;
    std::optional<UiRect> lastRect_;  // where the click's target was a frame ago
    bool ended_ = false;
};

// The active object at a path (see above); nullptr when there is none.
Object* FindUiObject(World& world, std::string_view path);

}  // namespace engine
