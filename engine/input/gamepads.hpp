#pragma once
// Game pads as a source of virtual keys. The window feeds pad events (SDL's
// game-controller interface); tests feed the same calls directly. Each pad
// control drives the virtual key the key bindings give it; a key is held while
// any control of any pad holds it, and a pad unplugged releases what it held.
#include <map>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/input/key_bindings.hpp"

namespace engine {

class Gamepads : public Service {
public:
    explicit Gamepads(World& world);
    static Gamepads& Of(World& world) { return world.Get<Gamepads>(); }

    // Pads by the window's instance id.
    void Connected(int pad);
    void Disconnected(int pad);
    void ControlChanged(int pad, PadControl control, bool down);
    // Left stick, each axis from -1 to 1 (y grows downwards, as SDL gives it).
    void StickMoved(int pad, float x, float y);
    // A trigger from 0 (released) to 1 (pulled).
    void TriggerMoved(int pad, PadControl trigger, float value);

    int Count() const { return static_cast<int>(pads_.size()); }
    std::vector<int> Pads() const;

    // How far a stick or trigger must go before it counts as pressed.
    static constexpr float kStickThreshold = 0.4f;
    static constexpr float kTriggerThreshold = 0.5f;

private:
    struct Pad {
        std::vector<bool> down = std::vector<bool>(kPadControls, false);
    };
    void Set(Pad& pad, PadControl control, bool down);

    World& world_;
    std::map<int, Pad> pads_;
    std::vector<int> holds_ = std::vector<int>(kMaxKeyCode, 0);  // controls holding each key
};

}  // namespace engine
