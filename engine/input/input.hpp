#pragma once
// Virtual keys with per-frame edges. Several sources drive a key (the keyboard,
// named on-screen buttons, scripted presses in tests); a key is held while any
// source holds it. Edges are fixed once per frame in the input step:
//   held:       every frame from the press until the release;
//   went down:  exactly one frame, the first frame of a press;
//   went up:    exactly one frame, the frame of the release.
// A press and release that both fall between two frames still give one frame
// of went down (and held), then one frame of went up.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/world.hpp"

namespace engine {

// The engine's keyboard codes (ASCII for printable keys).
enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A = 97,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Delete = 127,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    F11 = 292,
    LeftShift = 304,
    // The device's back key arrives as Escape.
    Back = Escape,
};
inline constexpr int kMaxKeyCode = 512;

// Key name ("J", "Space", "Escape", "A") to code; None when unknown.
KeyCode KeyCodeFromName(std::string_view name);
std::string KeyCodeName(KeyCode code);

// Autoplay: a brain pressing a player's keys for an unattended run.
enum class InputSource : uint8_t { Keyboard = 0, Touch = 1, Script = 2, Autoplay = 3, Gamepad = 4 };

class Input : public Service {
public:
    explicit Input(World& world);

    // Queries for the current frame.
    static bool GetKey(KeyCode code);
    static bool GetKeyDown(KeyCode code);
    static bool GetKeyUp(KeyCode code);
    static bool GetKey(int code) { return GetKey(static_cast<KeyCode>(code)); }
    static bool GetKeyDown(int code) { return GetKeyDown(static_cast<KeyCode>(code)); }
    static bool GetKeyUp(int code) { return GetKeyUp(static_cast<KeyCode>(code)); }
    static Input& Of(World& world) { return world.Get<Input>(); }

    bool Held(KeyCode code) const;
    bool WentDown(KeyCode code) const;
    bool WentUp(KeyCode code) const;

    // A source presses or releases a key; takes effect at the next input step.
    void SetKey(InputSource source, KeyCode code, bool pressed);
    // The same, with the edge in the current frame: for a driver that presses while
    // the frame's readers have yet to look (a reader that has looked misses it).
    void SetKeyNow(InputSource source, KeyCode code, bool pressed);
    // A press of one frame that goes down in the current frame (up at the next step);
    // a key that went up in this frame is pressed again in the next one.
    void TapNow(KeyCode code);
    void ReleaseAll(InputSource source);

    // A locked key reads as released whatever holds it (keyboard, touch, script,
    // autoplay): a held key goes up at the next input step, and presses made while
    // it is locked are dropped. A key still held when unlocked goes down again.
    void SetLocked(KeyCode code, bool locked);
    bool Locked(KeyCode code) const;
    static bool IsLocked(KeyCode code);

    // On-screen controls by object name ("Button J" → J). The touch layer calls these.
    void BindButton(const std::string& buttonName, KeyCode code);
    void SetButton(const std::string& buttonName, bool pressed);
    KeyCode ButtonKey(const std::string& buttonName) const;

    // Scripted presses for tests and demos: pressed from frame `down` to `up`
    // (released at the input step of frame `up`).
    void ScriptPress(KeyCode code, int64_t downFrame, int64_t upFrame);
    void ScriptTap(KeyCode code, int64_t frame) { ScriptPress(code, frame, frame + 1); }

    void OnPhase(Phase phase) override;

private:
    struct KeyState {
        uint8_t sources = 0;  // bit per source holding the key
        bool pressedSinceStep = false;
        bool held = false;
        bool down = false;
        bool up = false;
        bool releaseNext = false;  // tapped between frames: up on the next step
        bool locked = false;
    };
    struct ScriptedPress {
        KeyCode code;
        int64_t down, up;
    };
    KeyState* State(KeyCode code);
    const KeyState* State(KeyCode code) const;
    void Step();

    World& world_;
    std::array<KeyState, kMaxKeyCode> keys_{};
    std::unordered_map<std::string, KeyCode> buttons_;
    std::vector<ScriptedPress> script_;
};

}  // namespace engine
