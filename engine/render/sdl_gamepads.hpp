#pragma once
// SDL's game controllers in a window: opens pads as they are plugged in (with
// the mapping database SDL ships, plus a file named by the environment's
// SDL_GAMECONTROLLERCONFIG_FILE), closes them when they go, and turns their
// events into the engine's pad calls.
#include <map>

#include "engine/core/world.hpp"

typedef union SDL_Event SDL_Event;
typedef struct _SDL_GameController SDL_GameController;

namespace engine {

class SdlGamepads {
public:
    explicit SdlGamepads(World& world) : world_(world) {}
    ~SdlGamepads();
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    // Starts SDL's game-controller part; false (logged) when it cannot, and the
    // window then simply has no pads.
    bool Start();
    // True when the event was a pad's.
    bool Handle(const SDL_Event& event);

private:
    World& world_;
    bool started_ = false;
    std::map<int, SDL_GameController*> open_;  // by joystick instance id
};

}  // namespace engine
