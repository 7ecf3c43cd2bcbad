/*
 * Turns script lines into queued steps and plays them at the end of each frame, by sending
 * pointer, text and key events that the next frame's input step reads. Add parses a line into
 * steps_; OnPhase hands the step at next_ to Advance, whose handler returns true when done, or
 * false to be called again next frame. A handler that fails also returns false, but sets failure_
 * first, and that stops the script. stage_, stepStarted_ and lastRect_ belong to the step under
 * way and are cleared before the next one. Objects are looked up by path on each try, so a step
 * can wait for something that does not exist yet.
 */
#include "engine/ui/ui_script.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/object.hpp"
#include "engine/input/key_bindings.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/render/headless_presenter.hpp"
#include "engine/render/presenter.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"

namespace engine {
namespace {

// A rectangle whose position and size each change by less than this between two tries counts as
// standing still.
constexpr float kStill = 0.01f;  // canvas units

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Words of a line: quoted words keep their spaces (\" and \\ inside quotes);
// an unquoted '#' ends the line. nullopt (and `error`) for an open quote.
std::optional<std::vector<std::string>> Words(std::string_view line, std::string& error) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Tested only where a word begins, so a#b stays one word and keeps its '#'.
        if (c == '#') break;
        std::string word;
        if (c == '"') {
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                // The character after a backslash is taken as it is, whatever it is: \" gives a
                // quote, and \n gives a plain n.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    word += line[++i];
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    word += line[i];
                }
            }
            if (!closed) {
                error = "a quote is not closed";
                return std::nullopt;
            }
        } else {
            // An unquoted word runs to the next blank, so a quote in the middle of it is an
            // ordinary character.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        // An empty pair of quotes still adds a word, so that expect "" at PATH has the four words
        // its form needs.
        words.push_back(std::move(word));
    }
    return words;
}

// The whole word must be a number: "1s" leaves the s unread and is refused, as are "inf" and "-1".
// `out` may have been written even when the result is false.
bool ParseSeconds(const std::string& text, float& out) {
    auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), out);
    return parsed == std::errc() && end == text.data() + text.size() && std::isfinite(out) &&
           out >= 0;
}

// Gives nullopt for a key that does not edit text; Press then sends it as an ordinary key.
std::optional<EditKey> EditKeyFor(KeyCode key) {
    switch (key) {
        case KeyCode::Backspace:
            return EditKey::Backspace;
        case KeyCode::Delete:
            return EditKey::Delete;
        case KeyCode::LeftArrow:
            return EditKey::Left;
        case KeyCode::RightArrow:
            return EditKey::Right;
        case KeyCode::Return:
            return EditKey::Return;
        case KeyCode::Escape:
            return EditKey::Escape;
        default:
            return std::nullopt;
    }
}

// The text a player reads on an object: an input field's, its own, or its first child's.
std::optional<std::string> ShownText(const Object& object) {
    // Asked first, so that the field's value answers and not one of its child texts, such as the
    // placeholder.
    if (auto* field = object.GetComponent<InputField>()) return field->GetText();
    if (auto* text = object.GetComponent<Text>()) return text->text;
    if (auto* text = object.GetComponentInChildren<Text>()) return text->text;
    return std::nullopt;
}

// Walks up through the parents and puts each name in front: a Sheet under Cover gives
// "Cover/Sheet".
std::string PathOf(const Object& object) {
    std::string path = object.name;
    for (const Transform* t = object.transform().Parent(); t; t = t->Parent())
        path = t->object().name + "/" + path;
    return path;
}

// An object waiting to be destroyed counts as gone, even while it is still active.
bool Usable(const Object& object) {
    return object.ActiveInHierarchy() && !object.DestroyPending();
}

}  // namespace

std::string UiScriptFailure::Describe() const {
    return "line " + std::to_string(line) + ": " + step + ": " + reason;
}

// Only the part before the first slash is compared with the world's objects; the rest goes to
// Transform::Find. For "Menu/Status" it looks for an object named Menu, then for Status below it.
// If that child is missing or not usable, the search goes on with the next object of the same
// name.
Object* FindUiObject(World& world, std::string_view path) {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (const auto& object : world.Objects()) {
        if (!Usable(*object) || object->name != first) continue;
        if (slash == std::string_view::npos) return object.get();
        Transform* found = object->transform().Find(path.substr(slash + 1));
        if (found && Usable(found->object())) return &found->object();
    }
    return nullptr;
}

UiScript::UiScript(World& world) : world_(world) {
    // The pointer and key services must exist before this one, so that what a
    // step reports at the end of a frame is read in the next frame's input step.
    EventSystem::Of(world);
}

std::optional<UiScriptFailure> UiScript::Add(std::string_view line) {
    // Blank lines and comments are counted too, so the number matches the line in the script's
    // text.
    int number = ++linesRead_;
    std::string source(line);
    // Trimmed only for messages; the words are read from the untrimmed line.
    while (!source.empty() && (source.back() == '\r' || source.back() == ' '))
        source.pop_back();
    auto refuse = [&](std::string reason) {
        return UiScriptFailure{number, source, std::move(reason)};
    };
    std::string error;
    auto words = Words(line, error);
    if (!words) return refuse(error);
    if (words->empty()) return std::nullopt;
    const std::vector<std::string>& w = *words;
    Step step;
    step.line = number;
    step.source = source;
    const std::string& verb = w[0];
    // An optional "within SECONDS" at `at`; false when something else is there.
    auto within = [&](size_t at, float fallback) {
        // The fallback goes in first and ParseSeconds overwrites it. For wait-for, `at` is 2: two
        // words keep the default, four words with "within" set the limit, and three words are
        // refused.
        step.seconds = fallback;
        if (w.size() == at) return true;
        return w.size() == at + 2 && w[at] == "within" && ParseSeconds(w[at + 1], step.seconds);
    };
    // The calls to within and ParseSeconds write to the step, so they stand last in each
    // condition, after the checks on the verb.
    if (verb == "wait-for" && w.size() >= 2 && within(2, kDefaultLimit)) {
        step.kind = Kind::WaitFor;
        step.path = w[1];
    } else if (verb == "click" && w.size() == 2) {
        step.kind = Kind::Click;
        step.path = w[1];
    } else if (verb == "type" && w.size() == 4 && w[2] == "into") {
        step.kind = Kind::Type;
        step.text = w[1];
        step.path = w[3];
    } else if (verb == "press" && w.size() == 2) {
        step.kind = Kind::Press;
        // An unknown name comes back as None and is refused here, before any step plays.
        step.key = KeyCodeFromName(w[1]);
        if (step.key == KeyCode::None) return refuse("no key named " + Quoted(w[1]));
    } else if (verb == "wait" && w.size() == 2 && ParseSeconds(w[1], step.seconds)) {
        step.kind = Kind::Wait;
    } else if (verb == "screenshot" && w.size() == 2) {
        step.kind = Kind::Screenshot;
        step.path = w[1];
    } else if (verb == "expect" && w.size() >= 4 && w[2] == "at" && within(4, 0)) {
        // Without "within" the limit is 0, so the text must be right on the first look.
        step.kind = Kind::Expect;
        step.text = w[1];
        step.path = w[3];
    } else {
        return refuse(
            "not a step (wait-for PATH [within S], click PATH, type TEXT into PATH, press KEY, "
            "wait S, screenshot FILE, expect TEXT at PATH [within S])");
    }
    steps_.push_back(std::move(step));
    ended_ = false;  // a script that had run out goes on with this step
    return std::nullopt;
}

// Steps from the lines before a refused one stay queued.
std::optional<UiScriptFailure> UiScript::AddLines(std::string_view text) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (auto refused = Add(text.substr(0, end))) return refused;
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return std::nullopt;
}

// Gives 0 when no step was ever queued.
int UiScript::CurrentLine() const {
    if (failure_) return failure_->line;
    if (next_ < steps_.size()) return steps_[next_].line;
    return steps_.empty() ? 0 : steps_.back().line;
}

void UiScript::OnPhase(Phase phase) {
    if (phase != Phase::EndOfFrame) return;
    // Steps that are done at once (a wait for something already there) run in
    // the same frame; a step that acts waits for the frames its events need.
    while (Running()) {
        Step& step = steps_[next_];
        // The clock starts when a step is first tried, not when it is queued. Stage 0 can last
        // many frames, and the sign test keeps the first time.
        if (stage_ == 0 && stepStarted_ < 0) stepStarted_ = world_.UnscaledNow();
        // False means either "not yet" or "failed"; after a failure Running() is false too, so End
        // is reached in this same call.
        if (!Advance(step)) break;
        ++next_;
        stage_ = 0;
        stepStarted_ = -1;
        // Forgotten so that the next click measures its own target twice, rather than comparing it
        // with this one's.
        lastRect_.reset();
    }
    if (!Running()) End();
}

// Called on every idle frame once nothing is left to run; ended_ makes it act once until Add
// queues another step.
void UiScript::End() {
    if (ended_) return;
    ended_ = true;
    if (quitWhenDone) world_.RequestQuit(failure_ ? 1 : 0);
}

bool UiScript::Advance(Step& step) {
    switch (step.kind) {
        case Kind::WaitFor:
            return WaitFor(step);
        case Kind::Click:
            return Click(step);
        case Kind::Type:
            return Type(step);
        case Kind::Press:
            return Press(step);
        case Kind::Wait:
            // Here reaching the limit is success, not failure.
            return OverLimit(step.seconds);
        case Kind::Screenshot:
            return Screenshot(step);
        case Kind::Expect:
            return Expect(step);
    }
    return true;
}

// Returns false so that a handler can return the call directly. next_ stays on the failed step.
bool UiScript::Fail(const Step& step, std::string reason) {
    failure_ = UiScriptFailure{step.line, step.source, std::move(reason)};
    return false;
}

// A limit of 0 is reached on the first try, as stepStarted_ was set just before.
bool UiScript::OverLimit(float seconds) const {
    // The frame clock adds up float steps: a hair's breadth is forgiven.
    return world_.UnscaledNow() - stepStarted_ >= seconds - 1e-4;
}

std::string UiScript::Unclickable(const std::string& path, Vec2& screenPoint) {
    Object* object = FindUiObject(world_, path);
    if (!object) return Quoted(path) + " is not active";
    auto* rect = object->GetComponent<RectTransform>();
    Canvas* canvas = rect ? rect->RootCanvas() : nullptr;
    if (!canvas) return Quoted(path) + " is not on a canvas";
    // A player cannot hit a button that grows or slides in; wait until it stands still.
    UiRect now = rect->CanvasRect();
    // On the first try lastRect_ is empty, so the target counts as moving and the press comes a
    // frame later at the earliest.
    bool still = lastRect_ && std::abs(now.x - lastRect_->x) < kStill &&
                 std::abs(now.y - lastRect_->y) < kStill &&
                 std::abs(now.width - lastRect_->width) < kStill &&
                 std::abs(now.height - lastRect_->height) < kStill;
    // Stored before the early return, or the next frame would have nothing new to compare with.
    lastRect_ = now;
    if (!still) return Quoted(path) + " is moving";
    screenPoint = canvas->CanvasToScreen(now.Center());
    auto hit = EventSystem::Of(world_).Raycast(screenPoint);
    if (!hit) return "nothing at the middle of " + Quoted(path) + " takes pointers";
    // A hit on something below the target, such as a button's label, counts as the target itself.
    if (!hit->graphic->transform().IsChildOf(object->transform()))
        return Quoted(path) + " is covered by " + Quoted(PathOf(hit->graphic->object()));
    return {};
}

// Stage 0 waits and presses, stage 1 releases, stage 2 is done. A press sent at the end of frame
// 10 is handled in frame 11, the release sent then is handled in frame 12, and the step is done at
// the end of frame 12.
bool UiScript::Click(const Step& step) {
    TouchInput& touch = TouchInput::Of(world_);
    switch (stage_) {
        case 0: {
            std::string why = Unclickable(step.path, clickPoint_);
            if (why.empty()) {
                touch.PointerDown(kMousePointer, clickPoint_);
                stage_ = 1;
                return false;
            }
            // The failure carries the reason found on this last try, not the ones before it.
            if (!OverLimit(kDefaultLimit)) return false;
            return Fail(step, fmt::format("{} (waited {:g} s)", why, kDefaultLimit));
        }
        case 1:
            // Released at the point of the press, even if the target has moved since.
            touch.PointerUp(kMousePointer, clickPoint_);
            stage_ = 2;
            return false;
        default:
            return true;  // the release was handled in this frame's input step
    }
}

// Borrows Click for stages 0 to 2, sharing stage_ with it, then adds stage 3 for the text.
bool UiScript::Type(const Step& step) {
    if (stage_ == 0) {
        Object* object = FindUiObject(world_, step.path);
        // A missing object is no failure yet, since Click waits for it; an object of the wrong
        // kind fails at once.
        if (object && !object->GetComponent<InputField>())
            return Fail(step, Quoted(step.path) + " is not an input field");
    }
    if (stage_ < 2) return Click(step);
    if (stage_ == 2) {
        if (!Click(step)) return false;
        auto* field = FindUiObject(world_, step.path)->GetComponent<InputField>();
        // The text goes to the input service and not to a named field, so the focus is checked
        // before it is sent.
        if (!field || !field->IsFocused())
            return Fail(step, Quoted(step.path) + " did not take the focus");
        TouchInput::Of(world_).Type(step.text);
        stage_ = 3;
        return false;
    }
    return true;  // typed in this frame's input step
}

bool UiScript::Press(const Step& step) {
    if (stage_ == 0) {
        // As on a keyboard: while a text field has the focus, editing keys edit.
        TouchInput& touch = TouchInput::Of(world_);
        auto edit = EditKeyFor(step.key);
        // Both must hold: a key such as J is not an editing key and goes on to the branches below,
        // even while a field has the focus.
        if (touch.TextEntryWanted() && edit) {
            touch.PressEditKey(*edit);
            stageFrame_ = world_.FrameCount() + 1;
        } else if (KeyBindings& keys = KeyBindings::Of(world_); keys.Capturing()) {
            keys.PhysicalKey(step.key, true);  // a screen waits for a key to bind
            stageFrame_ = world_.FrameCount() + 1;
        } else {
            Input::Of(world_).ScriptTap(step.key, world_.FrameCount() + 1);
            stageFrame_ = world_.FrameCount() + 2;  // the frame of its release
        }
        stage_ = 1;
        return false;
    }
    // If the key was sent with the frame count at 10, an editing or captured key is done at 11 and
    // a tap at 12.
    return world_.FrameCount() >= stageFrame_;
}

// Done in one call: it either succeeds or fails the script, and never waits for another frame.
bool UiScript::Screenshot(const Step& step) {
    bool saved = saveScreenshot ? saveScreenshot(step.path) : DefaultScreenshot(step.path);
    return saved || Fail(step, "cannot write " + Quoted(step.path));
}

// Uses the window when it has a renderer. Otherwise the headless presenter is opened at the
// screen's size, once: later screenshots find its surface and reuse it.
bool UiScript::DefaultScreenshot(const std::string& path) {
    Presenter* presenter = world_.TryGet<WindowPresenter>();
    if (!presenter || !presenter->Renderer()) {
        auto& headless = world_.Get<HeadlessPresenter>();
        Screen& screen = Screen::Of(world_);
        if (!headless.Surface() && !headless.Open(screen.Width(), screen.Height())) return false;
        presenter = &headless;
    }
    // Draws again before saving, so the picture holds what this frame has changed so far.
    presenter->RenderFrame();
    return presenter->SaveScreenshot(path);
}

// The object is looked up before the limit is checked, so one that appears on the very last try
// still passes.
bool UiScript::WaitFor(const Step& step) {
    if (FindUiObject(world_, step.path)) return true;
    if (!OverLimit(step.seconds)) return false;
    return Fail(step,
                fmt::format("{} was not active within {:g} s", Quoted(step.path), step.seconds));
}

// Tries again each frame until the text matches or the limit is reached; the failure then tells a
// missing object, one without text and a wrong text apart.
bool UiScript::Expect(const Step& step) {
    Object* object = FindUiObject(world_, step.path);
    std::optional<std::string> shown = object ? ShownText(*object) : std::nullopt;
    if (shown && *shown == step.text) return true;
    if (!OverLimit(step.seconds)) return false;
    if (!object) return Fail(step, Quoted(step.path) + " is not active");
    if (!shown) return Fail(step, Quoted(step.path) + " shows no text");
    return Fail(step, "it shows " + Quoted(*shown));
}

}  // namespace engine
