/*
 * Collects pointer, text and wheel reports in pending queues and, in the input phase, turns them
 * into the current frame's events. One sequence counter runs through the three queues, so the
 * order of arrival can be restored across them. reported_ follows the reports as they come in,
 * while pressed_ changes only in the input step, so the two can differ between frames.
 */
#include "engine/input/touch_input.hpp"

namespace engine {

TouchInput::TouchInput(World&) {}

void TouchInput::PointerDown(int pointer, Vec2 position) {
    // A second press without a release (a lost event) first lifts the pointer.
    if (reported_.count(pointer))
        pendingPointers_.push_back(
            {nextSequence_++, pointer, PointerPhase::Up, reported_[pointer]});
    reported_[pointer] = position;
    pendingPointers_.push_back({nextSequence_++, pointer, PointerPhase::Down, position});
}

// A move without a press, such as a hovering mouse, is still queued but must not enter reported_,
// where it would count as held.
void TouchInput::PointerMove(int pointer, Vec2 position) {
    if (reported_.count(pointer)) reported_[pointer] = position;
    pendingPointers_.push_back({nextSequence_++, pointer, PointerPhase::Move, position});
}

void TouchInput::PointerUp(int pointer, Vec2 position) {
    if (!reported_.erase(pointer)) return;  // a release without a press
    pendingPointers_.push_back({nextSequence_++, pointer, PointerPhase::Up, position});
}

void TouchInput::Wheel(Vec2 position, float notches) {
    if (notches != 0) pendingWheel_.push_back({nextSequence_++, position, notches});
}

void TouchInput::Type(std::string utf8) {
    if (!utf8.empty())
        pendingText_.push_back({nextSequence_++, TextEvent::Kind::Typed, std::move(utf8)});
}

void TouchInput::Paste(std::string utf8) {
    if (!utf8.empty())
        pendingText_.push_back({nextSequence_++, TextEvent::Kind::Pasted, std::move(utf8)});
}

void TouchInput::PressEditKey(EditKey key) {
    pendingText_.push_back({nextSequence_++, TextEvent::Kind::Key, {}, key});
}

void TouchInput::ReleaseAll() {
    // Copied, because PointerUp erases from reported_ during the loop.
    std::vector<std::pair<int, Vec2>> held(reported_.begin(), reported_.end());
    for (auto& [pointer, position] : held)
        PointerUp(pointer, position);
}

std::optional<Vec2> TouchInput::PressedPosition(int pointer) const {
    auto it = pressed_.find(pointer);
    if (it == pressed_.end()) return std::nullopt;
    return it->second;
}

// Looks at the events rather than pressed_, so a tap that starts and ends within one frame still
// counts.
bool TouchInput::AnyWentDown() const {
    for (const PointerEvent& e : pointerEvents_)
        if (e.phase == PointerPhase::Down) return true;
    return false;
}

void TouchInput::OnPhase(Phase phase) {
    if (phase != Phase::Input) return;
    // Swapping and then clearing drops the previous frame's events and lets each pair of vectors
    // reuse its buffers.
    pointerEvents_.swap(pendingPointers_);
    pendingPointers_.clear();
    textEvents_.swap(pendingText_);
    pendingText_.clear();
    wheelEvents_.swap(pendingWheel_);
    pendingWheel_.clear();
    for (const PointerEvent& e : pointerEvents_) {
        lastPosition_ = e.position;
        if (e.pointer != kMousePointer) fingerSeen_ = true;
        // Events apply in order, so a down and up in one frame leave the pointer unpressed.
        if (e.phase == PointerPhase::Up)
            pressed_.erase(e.pointer);
        else if (e.phase == PointerPhase::Down || pressed_.count(e.pointer))
            pressed_[e.pointer] = e.position;
    }
}

}  // namespace engine
