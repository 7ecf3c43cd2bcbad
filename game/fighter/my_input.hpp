#pragma once
// A second source of virtual keys that on-screen buttons drive by key name. A
// button press is reported once by GetKeyDown, held until its release, and its
// release once by GetKeyUp. Class-wide state belongs to the calling thread's client.
#include <string>

#include "engine/input/input.hpp"

namespace game {

class MyInput {
public:
    static inline thread_local engine::KeyCode keyCodeDown = engine::KeyCode::None;
    static inline thread_local engine::KeyCode keyCodeUp = engine::KeyCode::None;
    static inline thread_local engine::KeyCode keyCodeStay = engine::KeyCode::None;

    static void SetKeyDown(const std::string& NameKey);
    static void SetKeyUp(const std::string& NameKey);
    // None for a name that is not a key.
    static engine::KeyCode NameToKeyCode(const std::string& NameKey);

    static bool GetKeyDown(engine::KeyCode code);
    static bool GetKeyUp(engine::KeyCode code);
    static bool GetKey(engine::KeyCode code);
    static void ClearKey() {}
};

}  // namespace game
