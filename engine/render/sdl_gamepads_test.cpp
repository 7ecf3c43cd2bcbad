// SDL's game-controller events reach the virtual keys: a virtual pad made with
// SDL's own virtual joysticks is plugged in, pressed and unplugged.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/input/gamepads.hpp"
#include "engine/render/sdl_gamepads.hpp"

namespace engine {
namespace {

// Feeds SDL's queue to the handler as a window would, without opening one. sdl keeps a reference
// to world, so it is declared after it and destroyed before it.
struct SdlPad : testing::Test {
    World world;
    SdlGamepads sdl{world};
    void Pump() {
        // Makes SDL read the virtual pad's state and queue the changes as events.
        SDL_JoystickUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            sdl.Handle(e);
        world.Frame(1.f / 60);
    }
};

TEST_F(SdlPad, AVirtualPadJumpsWalksAndLetsGoWhenUnplugged) {
    ASSERT_TRUE(sdl.Start());
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    // Setting the virtual buttons and axes needs an open joystick, apart from the controller that
    // the handler opens itself.
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    Pump();
    EXPECT_EQ(Gamepads::Of(world).Count(), 1) << "plugged in";

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    // 30000 / 32767 is about 0.92, a firm push to the right.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 30000);
    Pump();
    Input& input = Input::Of(world);
    EXPECT_TRUE(input.WentDown(KeyCode::Space));
    EXPECT_TRUE(input.Held(KeyCode::D));

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    Pump();
    // No button release was sent: the unplugging alone must let the held keys go.
    EXPECT_TRUE(input.WentUp(KeyCode::Space));
    EXPECT_TRUE(input.WentUp(KeyCode::D));
    EXPECT_EQ(Gamepads::Of(world).Count(), 0);
}

}  // namespace
}  // namespace engine
