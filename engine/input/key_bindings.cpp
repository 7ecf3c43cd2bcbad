/*
 * Translates physical keyboard keys and pad controls into the game's virtual keys and converts
 * that mapping to and from JSON. The two tables run in opposite directions: keyboardOf_ is indexed
 * by virtual key and holds its one physical key, so a lookup from the keyboard searches it, while
 * pad_ is indexed by control, so several controls can share a virtual key. A keyboard event goes
 * through PhysicalKey, which feeds a pending capture or sets the translated key on Input; pad
 * controls are only looked up here. None marks an empty slot in both tables.
 */
#include "engine/input/key_bindings.hpp"

#include <algorithm>
#include <utility>

namespace engine {
namespace {
// Must follow the order of PadControl, since the enum value is the index. The names are also the
// keys of the stored "pad" section, so entries saved under a name that has since changed are
// dropped by FromJson.
constexpr std::string_view kPadNames[kPadControls] = {"A",
                                                      "B",
                                                      "X",
                                                      "Y",
                                                      "Back",
                                                      "Start",
                                                      "LeftShoulder",
                                                      "RightShoulder",
                                                      "LeftTrigger",
                                                      "RightTrigger",
                                                      "DpadUp",
                                                      "DpadDown",
                                                      "DpadLeft",
                                                      "DpadRight",
                                                      "StickLeft",
                                                      "StickRight",
                                                      "StickUp",
                                                      "StickDown"};

// Does no bounds check: callers pass virtual keys, which all lie below kMaxKeyCode.
size_t Index(KeyCode code) {
    return static_cast<size_t>(code);
}
// Leaves out None as well as codes past the table. None marks an empty keyboardOf_ slot, so
// letting it through would make FromKeyboard match an unbound virtual key.
bool InRange(KeyCode code) {
    int c = static_cast<int>(code);
    return c > 0 && c < kMaxKeyCode;
}
}  // namespace

std::string_view PadControlName(PadControl control) {
    size_t i = static_cast<size_t>(control);
    return i < kPadControls ? kPadNames[i] : std::string_view("None");
}

std::optional<PadControl> PadControlFromName(std::string_view name) {
    for (size_t i = 0; i < kPadControls; ++i)
        if (kPadNames[i] == name) return static_cast<PadControl>(i);
    return std::nullopt;
}

KeyBindings::KeyBindings(World& world) : world_(world) {
    ResetDefaults();
}

void KeyBindings::PhysicalKey(KeyCode physical, bool down) {
    // Only a press ends a capture. Releases still go on to the game meanwhile, so a key held when
    // the capture began can come up.
    if (down && capture_ && physical != KeyCode::None) {
        // Emptied before the call, so the callback may ask for another capture without having it
        // wiped afterwards.
        auto onKey = std::exchange(capture_, nullptr);
        onKey(physical);
        return;
    }
    KeyCode key = FromKeyboard(physical);
    if (key != KeyCode::None) Input::Of(world_).SetKey(InputSource::Keyboard, key, down);
}

void KeyBindings::CaptureNextKey(std::function<void(KeyCode)> onKey) {
    capture_ = std::move(onKey);
}

// Resetting, looking up, binding and saving all go by this one list, so a key added here gets its
// default and its stored entry without further code.
const std::vector<KeyCode>& KeyBindings::VirtualKeys() {
    // Walk back and forth, jump, guard, combo, held attack, the two specials, back.
    static const std::vector<KeyCode> keys = {KeyCode::A, KeyCode::D, KeyCode::Space,
                                              KeyCode::W, KeyCode::J, KeyCode::K,
                                              KeyCode::L, KeyCode::O, KeyCode::Escape};
    return keys;
}

bool KeyBindings::IsVirtualKey(KeyCode code) {
    const auto& keys = VirtualKeys();
    return std::find(keys.begin(), keys.end(), code) != keys.end();
}

void KeyBindings::ResetDefaults() {
    keyboardOf_.fill(KeyCode::None);
    for (KeyCode key : VirtualKeys())
        keyboardOf_[Index(key)] = key;
    // Controls not named below stay unbound: Back, and the up and down directions of both the Dpad
    // and the stick.
    pad_.fill(KeyCode::None);
    auto pad = [&](PadControl control, KeyCode key) { pad_[static_cast<size_t>(control)] = key; };
    pad(PadControl::StickLeft, KeyCode::A);
    pad(PadControl::DpadLeft, KeyCode::A);
    pad(PadControl::StickRight, KeyCode::D);
    pad(PadControl::DpadRight, KeyCode::D);
    pad(PadControl::A, KeyCode::Space);
    pad(PadControl::X, KeyCode::J);
    pad(PadControl::Y, KeyCode::K);
    pad(PadControl::B, KeyCode::L);
    pad(PadControl::RightShoulder, KeyCode::O);
    pad(PadControl::RightTrigger, KeyCode::O);
    pad(PadControl::LeftShoulder, KeyCode::W);
    pad(PadControl::LeftTrigger, KeyCode::W);
    pad(PadControl::Start, KeyCode::Escape);
}

// The search comes first because a virtual key's own key may now drive another one. With J moved
// to U, U gives J, J gives None, and F11 passes through as itself.
KeyCode KeyBindings::FromKeyboard(KeyCode physical) const {
    if (!InRange(physical)) return KeyCode::None;
    for (KeyCode key : VirtualKeys())
        if (keyboardOf_[Index(key)] == physical) return key;
    // A virtual key's own key that was moved elsewhere drives nothing.
    return IsVirtualKey(physical) ? KeyCode::None : physical;
}

KeyCode KeyBindings::FromPad(PadControl control) const {
    size_t i = static_cast<size_t>(control);
    return i < kPadControls ? pad_[i] : KeyCode::None;
}

KeyCode KeyBindings::KeyboardKeyOf(KeyCode virtualKey) const {
    return IsVirtualKey(virtualKey) ? keyboardOf_[Index(virtualKey)] : KeyCode::None;
}

// Lists the controls in enum order; by default W gives LeftShoulder, then LeftTrigger.
std::vector<PadControl> KeyBindings::PadControlsOf(KeyCode virtualKey) const {
    std::vector<PadControl> controls;
    for (size_t i = 0; i < kPadControls; ++i)
        if (pad_[i] == virtualKey) controls.push_back(static_cast<PadControl>(i));
    return controls;
}

// A physical code out of range is also answered with NotAVirtualKey. Binding a key to what it
// already has succeeds, since only the other virtual keys are checked. A refusal changes nothing.
KeyBindings::BindResult KeyBindings::BindKeyboard(KeyCode virtualKey, KeyCode physical) {
    if (!IsVirtualKey(virtualKey) || !InRange(physical)) return BindResult::NotAVirtualKey;
    for (KeyCode other : VirtualKeys())
        if (other != virtualKey && keyboardOf_[Index(other)] == physical)
            return BindResult::Conflict;
    keyboardOf_[Index(virtualKey)] = physical;
    return BindResult::Bound;
}

// A control in use has to be freed with ClearPad before it can move to another key, but one key
// may collect several controls.
KeyBindings::BindResult KeyBindings::BindPad(KeyCode virtualKey, PadControl control) {
    size_t i = static_cast<size_t>(control);
    if (!IsVirtualKey(virtualKey) || i >= kPadControls) return BindResult::NotAVirtualKey;
    if (pad_[i] != KeyCode::None && pad_[i] != virtualKey) return BindResult::Conflict;
    pad_[i] = virtualKey;
    return BindResult::Bound;
}

void KeyBindings::ClearPad(PadControl control) {
    size_t i = static_cast<size_t>(control);
    if (i < kPadControls) pad_[i] = KeyCode::None;
}

nlohmann::json KeyBindings::ToJson() const {
    nlohmann::json keyboard = nlohmann::json::object(), pad = nlohmann::json::object();
    for (KeyCode key : VirtualKeys())
        keyboard[KeyCodeName(key)] = KeyCodeName(keyboardOf_[Index(key)]);
    for (size_t i = 0; i < kPadControls; ++i)
        pad[std::string(kPadNames[i])] = KeyCodeName(pad_[i]);
    return {{"keyboard", keyboard}, {"pad", pad}};
}

int KeyBindings::FromJson(const nlohmann::json& doc) {
    ResetDefaults();
    // Null counts as nothing lost, any other non-object as one dropped entry; the defaults are in
    // place either way.
    if (!doc.is_object()) return doc.is_null() ? 0 : 1;
    int dropped = 0;
    auto section = [&](const char* name) {
        auto it = doc.find(name);
        // A missing section keeps its defaults and is not counted as dropped.
        if (it == doc.end()) return nlohmann::json::object();
        if (!it->is_object()) {
            ++dropped;
            return nlohmann::json::object();
        }
        return *it;
    };
    // Clear first, then bind, so a stored swap (J on K and K on J) is no conflict.
    nlohmann::json keyboard = section("keyboard"), pad = section("pad");
    std::vector<std::pair<KeyCode, KeyCode>> keys;
    for (auto& [name, value] : keyboard.items()) {
        KeyCode key = KeyCodeFromName(name);
        KeyCode physical =
            value.is_string() ? KeyCodeFromName(value.get<std::string>()) : KeyCode::None;
        // Checked before the slot is emptied, so an unusable entry leaves the default in place.
        if (!IsVirtualKey(key) || physical == KeyCode::None) {
            ++dropped;
            continue;
        }
        keys.emplace_back(key, physical);
        keyboardOf_[Index(key)] = KeyCode::None;
    }
    for (auto [key, physical] : keys)
        if (BindKeyboard(key, physical) != BindResult::Bound) {
            // Example: the entries put A on J and J on K. A takes J, then J is refused K, which K
            // still holds by default. J's own key now belongs to A, so J ends with no key and one
            // entry is counted.
            keyboardOf_[Index(key)] = key;  // the default stays when it is free
            if (BindKeyboard(key, key) != BindResult::Bound)
                keyboardOf_[Index(key)] = KeyCode::None;
            ++dropped;
        }
    for (auto& [name, value] : pad.items()) {
        auto control = PadControlFromName(name);
        if (!control || !value.is_string()) {
            ++dropped;
            continue;
        }
        std::string target = value.get<std::string>();
        KeyCode key = KeyCodeFromName(target);
        // Compared as text, because KeyCodeFromName also gives None for unknown names; only a
        // written "None" unbinds the control.
        if (target == "None") {
            ClearPad(*control);
        } else if (IsVirtualKey(key)) {
            // Written directly, because BindPad would refuse to replace a default such as Space on
            // A.
            pad_[static_cast<size_t>(*control)] = key;
        } else {
            ++dropped;
        }
    }
    return dropped;
}

}  // namespace engine
