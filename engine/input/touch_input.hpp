#pragma once
// Pointers on the screen: the mouse and every finger, with their positions in
// screen pixels (origin top-left, y down), plus the text typed while a text
// field has the focus. The presenter (or a test) reports events between frames;
// the input step makes them this frame's events, which the UI routes to its
// elements and game code may query.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/world.hpp"

namespace engine {

inline constexpr int kMousePointer = -1;

enum class PointerPhase { Down, Move, Up };

// Every event carries its place in the order events arrived in, so the UI can
// handle pointers, text and the wheel of one frame in that order.
struct PointerEvent {
    uint64_t sequence = 0;
    int pointer = kMousePointer;  // kMousePointer, or a finger id (0, 1, ...)
    PointerPhase phase = PointerPhase::Down;
    Vec2 position;
};

enum class EditKey { Backspace, Delete, Left, Right, Home, End, Return, Escape };

struct TextEvent {
    uint64_t sequence = 0;
    enum class Kind { Typed, Pasted, Key } kind = Kind::Typed;
    std::string text;  // Typed and Pasted: UTF-8 as received (it may be invalid)
    EditKey key = EditKey::Return;
};

struct WheelEvent {
    uint64_t sequence = 0;
    Vec2 position;
    float notches = 0;  // positive: away from the player (the content moves down)
};

class TouchInput : public Service {
public:
    explicit TouchInput(World& world);
    static TouchInput& Of(World& world) { return world.Get<TouchInput>(); }

    // Reported between frames; they take effect in the next input step.
    void PointerDown(int pointer, Vec2 position);
    void PointerMove(int pointer, Vec2 position);
    void PointerUp(int pointer, Vec2 position);
    void Wheel(Vec2 position, float notches);
    void Type(std::string utf8);
    void Paste(std::string utf8);
    void PressEditKey(EditKey key);
    // Lifts every pointer (the window lost the focus).
    void ReleaseAll();

    // This frame's events, in the order they happened.
    const std::vector<PointerEvent>& PointerEvents() const { return pointerEvents_; }
    const std::vector<TextEvent>& TextEvents() const { return textEvents_; }
    const std::vector<WheelEvent>& WheelEvents() const { return wheelEvents_; }

    // Pointers held down at the end of this frame's events.
    int PressedCount() const { return static_cast<int>(pressed_.size()); }
    std::optional<Vec2> PressedPosition(int pointer) const;
    // A mouse button or a first finger went down this frame.
    bool AnyWentDown() const;
    Vec2 LastPosition() const { return lastPosition_; }

    // Whether the screen takes fingers: the window reports it when it opens, and a
    // finger's touch proves it.
    void SetTouchScreen(bool present) { touchScreen_ = present; }
    bool TouchScreen() const { return touchScreen_ || fingerSeen_; }
    bool FingerSeen() const { return fingerSeen_; }

    // Set by the UI while a text field has the focus: the presenter then starts
    // text entry (the on-screen keyboard) and keeps typed keys from the game.
    void SetTextEntryWanted(bool wanted) { textEntryWanted_ = wanted; }
    bool TextEntryWanted() const { return textEntryWanted_; }

    void OnPhase(Phase phase) override;

private:
    std::vector<PointerEvent> pendingPointers_, pointerEvents_;
    std::vector<TextEvent> pendingText_, textEvents_;
    std::vector<WheelEvent> pendingWheel_, wheelEvents_;
    std::unordered_map<int, Vec2> pressed_;
    std::unordered_map<int, Vec2> reported_;  // pressed as reported so far (ahead of the step)
    Vec2 lastPosition_;
    bool textEntryWanted_ = false;
    bool touchScreen_ = false;
    bool fingerSeen_ = false;
    uint64_t nextSequence_ = 1;
};

}  // namespace engine
