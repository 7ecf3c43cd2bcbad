/*
 * Merges key presses from several sources into one state per key that stays the same for scripts
 * throughout a frame. SetKey only notes which sources hold a key; Step, run in the input phase,
 * turns those notes into held, down and up. SetKeyNow and TapNow change the visible state at once,
 * and leave marks that keep the next Step from counting the press twice or forgetting the release.
 * Scripted presses are fed in by frame number at the start of Step.
 */
#include "engine/input/input.hpp"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {
struct NamedKey {
    const char* name;
    KeyCode code;
};
constexpr NamedKey kNamedKeys[] = {
    {"None", KeyCode::None},
    {"Backspace", KeyCode::Backspace},
    {"Tab", KeyCode::Tab},
    {"Return", KeyCode::Return},
    {"Escape", KeyCode::Escape},
    {"Space", KeyCode::Space},
    {"Delete", KeyCode::Delete},
    {"UpArrow", KeyCode::UpArrow},
    {"DownArrow", KeyCode::DownArrow},
    {"RightArrow", KeyCode::RightArrow},
    {"LeftArrow", KeyCode::LeftArrow},
    {"F11", KeyCode::F11},
    {"LeftShift", KeyCode::LeftShift},
};
}  // namespace

KeyCode KeyCodeFromName(std::string_view name) {
    if (name.size() == 1) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(c);
    }
    // "Alpha7" gives the code of the character 7; letter and digit codes are their ASCII values,
    // letters in lower case.
    if (name.size() == 6 && name.substr(0, 5) == "Alpha" && std::isdigit(name[5]))
        return static_cast<KeyCode>('0' + (name[5] - '0'));
    for (const auto& k : kNamedKeys)
        if (name == k.name) return k.code;
    return KeyCode::None;
}

std::string KeyCodeName(KeyCode code) {
    int c = static_cast<int>(code);
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(std::toupper(c)));
    if (c >= '0' && c <= '9') return std::string("Alpha") + static_cast<char>(c);
    for (const auto& k : kNamedKeys)
        if (k.code == code) return k.name;
    // A code without a name still prints as something readable, but KeyCodeFromName does not read
    // this form back.
    return "Key" + std::to_string(c);
}

Input::Input(World& world) : world_(world) {
    // The fight's on-screen buttons; the stick binds its own directions.
    BindButton("Button J", KeyCode::J);
    BindButton("Button K", KeyCode::K);
    BindButton("Button L", KeyCode::L);
    BindButton("Button O", KeyCode::O);
    BindButton("Button W", KeyCode::W);
    BindButton("Button Space", KeyCode::Space);
}

// Null for codes outside 1 to kMaxKeyCode - 1. The queries then answer false and the setters do
// nothing.
Input::KeyState* Input::State(KeyCode code) {
    int c = static_cast<int>(code);
    return c > 0 && c < kMaxKeyCode ? &keys_[static_cast<size_t>(c)] : nullptr;
}
const Input::KeyState* Input::State(KeyCode code) const {
    int c = static_cast<int>(code);
    return c > 0 && c < kMaxKeyCode ? &keys_[static_cast<size_t>(c)] : nullptr;
}

bool Input::GetKey(KeyCode code) {
    return World::Current().Get<Input>().Held(code);
}
bool Input::GetKeyDown(KeyCode code) {
    return World::Current().Get<Input>().WentDown(code);
}
bool Input::GetKeyUp(KeyCode code) {
    return World::Current().Get<Input>().WentUp(code);
}

bool Input::Held(KeyCode code) const {
    auto* s = State(code);
    return s && s->held;
}
bool Input::WentDown(KeyCode code) const {
    auto* s = State(code);
    return s && s->down;
}
bool Input::WentUp(KeyCode code) const {
    auto* s = State(code);
    return s && s->up;
}

void Input::SetKey(InputSource source, KeyCode code, bool pressed) {
    KeyState* s = State(code);
    if (!s) return;
    // One bit for each source, so a key held by both keyboard and pad stays held until both have
    // let go.
    uint8_t bit = static_cast<uint8_t>(1u << static_cast<unsigned>(source));
    if (pressed) {
        // Remembers a press that may be over before the next Step. A repeat from a source already
        // holding the key is not a new press.
        if (!(s->sources & bit)) s->pressedSinceStep = true;
        s->sources |= bit;
    } else {
        s->sources &= static_cast<uint8_t>(~bit);
    }
}

void Input::SetKeyNow(InputSource source, KeyCode code, bool pressed) {
    SetKey(source, code, pressed);
    KeyState* s = State(code);
    if (!s || s->locked) return;
    if (pressed && !s->held) {
        s->held = s->down = true;
        s->up = false;
        // The press is already visible. If the mark stayed and the key were released before the
        // next Step, that Step would press it a second time.
        s->pressedSinceStep = false;
    } else if (!pressed && s->held && s->sources == 0 && !s->releaseNext) {
        // Reached only when no other source holds the key and no tap is waiting for its own
        // release in Step.
        s->held = s->down = false;
        s->up = true;
    }
}

void Input::TapNow(KeyCode code) {
    KeyState* s = State(code);
    if (!s || s->locked || s->held) return;
    // A key that went up this very frame cannot also go down in it: the tap lands in
    // the next frame, as it would from a keyboard, so every press shows in the keys
    // held frame by frame (what a replay plays back).
    if (s->up) {
        ScriptTap(code, world_.FrameCount() + 1);
        return;
    }
    s->held = s->down = true;
    s->up = false;
    // With no source holding the key nothing would ever report a release, so the next Step is told
    // to make one.
    s->releaseNext = s->sources == 0;
}

void Input::SetLocked(KeyCode code, bool locked) {
    if (KeyState* s = State(code)) s->locked = locked;
}

bool Input::Locked(KeyCode code) const {
    const KeyState* s = State(code);
    return s && s->locked;
}

bool Input::IsLocked(KeyCode code) {
    return World::Current().Get<Input>().Locked(code);
}

// Clears this source's bit alone; keys that another source holds stay down.
void Input::ReleaseAll(InputSource source) {
    for (int c = 1; c < kMaxKeyCode; ++c)
        SetKey(source, static_cast<KeyCode>(c), false);
}

void Input::BindButton(const std::string& buttonName, KeyCode code) {
    buttons_[buttonName] = code;
}

KeyCode Input::ButtonKey(const std::string& buttonName) const {
    auto it = buttons_.find(buttonName);
    return it == buttons_.end() ? KeyCode::None : it->second;
}

void Input::SetButton(const std::string& buttonName, bool pressed) {
    SetKey(InputSource::Touch, ButtonKey(buttonName), pressed);
}

void Input::ScriptPress(KeyCode code, int64_t downFrame, int64_t upFrame) {
    // A press lasts at least one frame: down at 5 and up at 3 becomes down at 5, up at 6.
    script_.push_back({code, downFrame, std::max(upFrame, downFrame + 1)});
}

void Input::OnPhase(Phase phase) {
    if (phase == Phase::Input) Step();
}

void Input::Step() {
    int64_t frame = world_.FrameCount();
    for (auto& p : script_) {
        if (p.down == frame) SetKey(InputSource::Script, p.code, true);
        if (p.up == frame) SetKey(InputSource::Script, p.code, false);
    }
    // Runs after the loop so that a press ending in this frame has sent its release before it is
    // removed.
    std::erase_if(script_, [frame](const ScriptedPress& p) { return p.up <= frame; });

    for (auto& s : keys_) {
        // A locked key counts as not pressed, so one that is held goes up here. If a source still
        // holds it when the lock ends, it goes down again.
        bool pressedNow = s.sources != 0 && !s.locked;
        if (s.locked) s.pressedSinceStep = false;
        s.down = false;
        s.up = false;
        // Ends a press that no source was holding when it began, after it has been visible for one
        // frame.
        if (s.releaseNext) {
            s.releaseNext = false;
            s.held = false;
            s.up = true;
        }
        // The test of up keeps a key from going up and down in one frame; a source still holding
        // it presses it again in the next.
        if (!s.held && (pressedNow || s.pressedSinceStep) && !s.up) {
            s.held = true;
            s.down = true;
            // Pressed and released between two steps: the key shows as down for this frame and is
            // let go in the next.
            s.releaseNext = !pressedNow;
        } else if (s.held && !pressedNow) {
            s.held = false;
            s.up = true;
        }
        s.pressedSinceStep = false;
    }
}

}  // namespace engine
