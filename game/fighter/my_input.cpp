#include "game/fighter/my_input.hpp"

namespace game {

using engine::Input;
using engine::KeyCode;

void MyInput::SetKeyDown(const std::string& NameKey) {
    keyCodeDown = keyCodeStay = NameToKeyCode(NameKey);
}

void MyInput::SetKeyUp(const std::string& NameKey) {
    keyCodeUp = NameToKeyCode(NameKey);
    keyCodeDown = keyCodeStay = KeyCode::None;
}

KeyCode MyInput::NameToKeyCode(const std::string& NameKey) {
    return engine::KeyCodeFromName(NameKey);
}

// None never matches, so an idle source cannot answer for the "no key" code.
// A locked key is pressed by no source; a button press made meanwhile is dropped.
bool MyInput::GetKeyDown(KeyCode code) {
    if (Input::IsLocked(code)) {
        if (code == keyCodeDown) keyCodeDown = KeyCode::None;
        return false;
    }
    bool down = Input::GetKeyDown(code) || (code != KeyCode::None && code == keyCodeDown);
    if (down) keyCodeDown = KeyCode::None;
    return down;
}

bool MyInput::GetKeyUp(KeyCode code) {
    bool up = Input::GetKeyUp(code) || (code != KeyCode::None && code == keyCodeUp);
    if (up) keyCodeUp = KeyCode::None;
    return up;
}

bool MyInput::GetKey(KeyCode code) {
    if (Input::IsLocked(code)) return false;
    return Input::GetKey(code) || (code != KeyCode::None && code == keyCodeStay);
}

}  // namespace game
