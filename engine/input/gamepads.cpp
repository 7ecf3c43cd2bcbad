/*
 * Turns pad events into virtual key presses by counting, for each key, the controls that hold it.
 * Sticks and triggers are first reduced to pressed or released, then Set drops repeats, looks up
 * the bound key and tells Input only when the count leaves or returns to zero.
 */
#include "engine/input/gamepads.hpp"

#include <algorithm>

#include "engine/core/log.hpp"

namespace engine {

Gamepads::Gamepads(World& world) : world_(world) {}

void Gamepads::Connected(int pad) {
    if (pads_.emplace(pad, Pad{}).second) Log::Info("input: game pad {} connected", pad);
}

void Gamepads::Disconnected(int pad) {
    auto it = pads_.find(pad);
    if (it == pads_.end()) return;
    // The counts are shared by all pads, so this pad's share must be taken back before it is
    // erased, or its keys would stay held.
    for (size_t i = 0; i < kPadControls; ++i)
        Set(it->second, static_cast<PadControl>(i), false);
    pads_.erase(it);
    Log::Info("input: game pad {} disconnected", pad);
}

std::vector<int> Gamepads::Pads() const {
    std::vector<int> ids;
    for (const auto& [id, pad] : pads_)
        ids.push_back(id);
    return ids;
}

void Gamepads::ControlChanged(int pad, PadControl control, bool down) {
    auto it = pads_.find(pad);
    if (it == pads_.end()) {
        // Events of a pad the window has not announced yet still count.
        Connected(pad);
        it = pads_.find(pad);
    }
    Set(it->second, control, down);
}

// Reports all four directions each time, so a stick thrown from left to right also releases left.
// With a threshold of 0.4, x = 0.4 already presses.
void Gamepads::StickMoved(int pad, float x, float y) {
    ControlChanged(pad, PadControl::StickLeft, x <= -kStickThreshold);
    ControlChanged(pad, PadControl::StickRight, x >= kStickThreshold);
    ControlChanged(pad, PadControl::StickUp, y <= -kStickThreshold);
    ControlChanged(pad, PadControl::StickDown, y >= kStickThreshold);
}

void Gamepads::TriggerMoved(int pad, PadControl trigger, float value) {
    if (trigger != PadControl::LeftTrigger && trigger != PadControl::RightTrigger) return;
    ControlChanged(pad, trigger, value >= kTriggerThreshold);
}

void Gamepads::Set(Pad& pad, PadControl control, bool down) {
    size_t i = static_cast<size_t>(control);
    if (i >= kPadControls || pad.down[i] == down) return;
    pad.down[i] = down;
    KeyCode key = KeyBindings::Of(world_).FromPad(control);
    int k = static_cast<int>(key);
    if (k <= 0 || k >= kMaxKeyCode) return;
    int& holds = holds_[static_cast<size_t>(k)];
    int before = holds;
    holds = down ? holds + 1 : std::max(0, holds - 1);
    // 0 to 1 presses and 1 to 0 releases; 1 to 2 or 2 to 1 changes nothing, as another control
    // still holds the key.
    if ((before == 0) != (holds == 0))
        Input::Of(world_).SetKey(InputSource::Gamepad, key, holds > 0);
}

}  // namespace engine
