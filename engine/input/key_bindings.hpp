#pragma once
// Which keyboard key and which pad control drive each of the game's virtual
// keys. By default every virtual key is its own keyboard key; a remap moves a
// virtual key to another keyboard key (the old one then drives nothing) and a
// physical key never drives two virtual keys: a bind that would do so is
// refused. Keys that are no virtual key (menus, text, F11) pass through.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"

namespace engine {

// The controls of a game pad, in SDL's game-controller layout; the stick's four
// directions count as controls of their own.
enum class PadControl : uint8_t {
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    StickLeft,
    StickRight,
    StickUp,
    StickDown,
    Count
};
inline constexpr size_t kPadControls = static_cast<size_t>(PadControl::Count);

std::string_view PadControlName(PadControl control);
std::optional<PadControl> PadControlFromName(std::string_view name);

class KeyBindings : public Service {
public:
    explicit KeyBindings(World& world);
    static KeyBindings& Of(World& world) { return world.Get<KeyBindings>(); }

    // The game's virtual keys, in the order a settings screen lists them.
    static const std::vector<KeyCode>& VirtualKeys();
    static bool IsVirtualKey(KeyCode code);

    // A keyboard key as the window reads it: a pending capture takes a press;
    // otherwise the key drives its virtual key, if it has one.
    void PhysicalKey(KeyCode physical, bool down);
    // The next keyboard key pressed goes to `onKey` instead of the game.
    void CaptureNextKey(std::function<void(KeyCode)> onKey);
    void CancelCapture() { capture_ = nullptr; }
    bool Capturing() const { return static_cast<bool>(capture_); }

    // The virtual key a physical keyboard key drives now (None when it drives none).
    KeyCode FromKeyboard(KeyCode physical) const;
    // The virtual key a pad control drives (None when unbound).
    KeyCode FromPad(PadControl control) const;
    // The keyboard key / pad controls bound to a virtual key.
    KeyCode KeyboardKeyOf(KeyCode virtualKey) const;
    std::vector<PadControl> PadControlsOf(KeyCode virtualKey) const;

    enum class BindResult { Bound, Conflict, NotAVirtualKey };
    // Refused (Conflict) when `physical` already drives another virtual key.
    BindResult BindKeyboard(KeyCode virtualKey, KeyCode physical);
    // Moves `control` to `virtualKey`; refused when it drives another one.
    BindResult BindPad(KeyCode virtualKey, PadControl control);
    void ClearPad(PadControl control);
    void ResetDefaults();

    // {"keyboard": {"J": "U", ...}, "pad": {"A": "Space", ...}} (virtual key by
    // name to physical key / virtual key by pad control name).
    nlohmann::json ToJson() const;
    // Applies a stored form over the defaults; unreadable or conflicting entries
    // are dropped and counted in the result.
    int FromJson(const nlohmann::json& doc);

private:
    World& world_;
    std::function<void(KeyCode)> capture_;
    std::array<KeyCode, kMaxKeyCode> keyboardOf_{};  // virtual key → physical key
    std::array<KeyCode, kPadControls> pad_{};        // pad control → virtual key
};

}  // namespace engine
