/*
 * Turns SDL's controller events into calls on the world's Gamepads service. Start must come first,
 * so that SDL sends device events; Handle then opens each added pad and keeps it in open_ under
 * its joystick instance id, the same id that later button, axis and removal events carry. Buttons
 * and triggers are passed on from the event itself, while the stick is read from the open
 * controller.
 */
#include "engine/render/sdl_gamepads.hpp"

#include <SDL.h>

#include <optional>

#include "engine/core/log.hpp"
#include "engine/input/gamepads.hpp"

namespace engine {
namespace {
// Buttons without a match, such as the guide button or a stick press, give nullopt and are dropped
// by Handle.
std::optional<PadControl> ControlOf(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadControl::A;
        case SDL_CONTROLLER_BUTTON_B:
            return PadControl::B;
        case SDL_CONTROLLER_BUTTON_X:
            return PadControl::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadControl::Y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadControl::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return PadControl::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadControl::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadControl::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadControl::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadControl::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadControl::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadControl::DpadRight;
        default:
            return std::nullopt;
    }
}

// The 16-bit range reaches one step further below zero, so each side has its own divisor: -32768
// gives exactly -1 and 32767 exactly 1.
float AxisValue(Sint16 value) {
    return value < 0 ? static_cast<float>(value) / 32768.f : static_cast<float>(value) / 32767.f;
}
}  // namespace

// Controllers are closed while SDL's controller part is still running, and that part is given back
// only if Start had claimed it.
SdlGamepads::~SdlGamepads() {
    for (auto& [id, controller] : open_)
        SDL_GameControllerClose(controller);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlGamepads::Start() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Warn("input: no game pads: {}", SDL_GetError());
        return false;
    }
    started_ = true;
    // Pads already plugged in arrive as device-added events too.
    return true;
}

bool SdlGamepads::Handle(const SDL_Event& e) {
    Gamepads& pads = Gamepads::Of(world_);
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // For an added pad, which is a device index that is good only for opening it. The
            // lasting id is asked from the opened joystick below.
            SDL_GameController* controller = SDL_GameControllerOpen(e.cdevice.which);
            if (!controller) {
                Log::Warn("input: cannot open game pad {}: {}", e.cdevice.which, SDL_GetError());
                return true;
            }
            int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            // SDL counts how often a controller is opened, so this close undoes only the second
            // opening and the stored pointer stays valid.
            if (!open_.emplace(id, controller).second) {
                SDL_GameControllerClose(controller);  // announced twice
                return true;
            }
            Log::Info("input: game pad \"{}\"", SDL_GameControllerName(controller)
                                                    ? SDL_GameControllerName(controller)
                                                    : "unnamed");
            pads.Connected(id);
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            // For a removed pad, the same field holds the instance id and so matches the key in
            // open_.
            int id = e.cdevice.which;
            pads.Disconnected(id);
            if (auto it = open_.find(id); it != open_.end()) {
                SDL_GameControllerClose(it->second);
                open_.erase(it);
            }
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (auto control = ControlOf(e.cbutton.button))
                pads.ControlChanged(e.cbutton.which, *control, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        case SDL_CONTROLLERAXISMOTION: {
            int id = e.caxis.which;
            auto it = open_.find(id);
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                case SDL_CONTROLLER_AXIS_LEFTY:
                    // An event tells of one axis only, but StickMoved takes both, so both are read
                    // from the controller. Moving X alone thus still passes on the current Y.
                    if (it != open_.end())
                        pads.StickMoved(id,
                                        AxisValue(SDL_GameControllerGetAxis(
                                            it->second, SDL_CONTROLLER_AXIS_LEFTX)),
                                        AxisValue(SDL_GameControllerGetAxis(
                                            it->second, SDL_CONTROLLER_AXIS_LEFTY)));
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    pads.TriggerMoved(id, PadControl::LeftTrigger, AxisValue(e.caxis.value));
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    pads.TriggerMoved(id, PadControl::RightTrigger, AxisValue(e.caxis.value));
                    break;
                default:
                    break;
            }
            return true;
        }
        default:
            // Tells the caller that the event was not one of the pad's.
            return false;
    }
}

}  // namespace engine
