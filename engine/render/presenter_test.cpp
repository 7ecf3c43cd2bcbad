/*
 * Runs both presenters without a display: the headless one draws a frame that is saved and loaded
 * back, and the window one uses SDL's dummy video driver. Made-up events go into SDL's own queue,
 * PumpEvents hands them to the input services, and a world frame follows before the results are
 * read.
 */
#include "engine/render/presenter.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/input/input.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/render/headless_presenter.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

TEST(PresenterTest, ScreenshotWritesTheFrameAsPng) {
    duel::test::TempDir dir;
    World world;
    HeadlessPresenter& presenter = world.Get<HeadlessPresenter>();
    ASSERT_TRUE(presenter.Open(64, 32));
    // A frame has to be drawn before there is anything to save.
    world.Frame(1.f / 60);
    std::string path = (dir.path() / "shots/frame.png").string();
    ASSERT_TRUE(presenter.SaveScreenshot(path));
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 64);
    EXPECT_EQ(png->h, 32);
    SDL_FreeSurface(png);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    // A plain file takes the place of the parent folder, so the folder cannot be made and the save
    // must report failure.
    std::ofstream(dir.path() / "blocker") << "a file where a folder should be";
    EXPECT_FALSE(presenter.SaveScreenshot((dir.path() / "blocker/frame.png").string()));
}

// The window presenter on SDL's dummy video driver: events become virtual keys,
// pointers and edit keys; typing into a text field keeps keys from the game.
TEST(PresenterTest, WindowEventsReachKeysPointersAndText) {
    // Must be set before Open, which starts SDL's video part and picks the driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    World world;
    WindowPresenter& window = world.Get<WindowPresenter>();
    ASSERT_TRUE(window.Open("test", 320, 200, false));
    Input& input = Input::Of(world);
    TouchInput& touch = TouchInput::Of(world);
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    auto key = [&](Uint32 type, SDL_Keycode code) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    };

    key(SDL_KEYDOWN, SDLK_j);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 10;
    click.button.y = 20;
    push(click);
    ASSERT_TRUE(window.PumpEvents());
    world.Frame(1.f / 60);
    EXPECT_TRUE(input.WentDown(KeyCode::J));
    ASSERT_TRUE(touch.PressedPosition(kMousePointer).has_value());
    // The click at 10, 20 comes out unchanged because the points and pixels of this window are the
    // same size.
    EXPECT_EQ(*touch.PressedPosition(kMousePointer), (Vec2{10, 20}));

    touch.SetTextEntryWanted(true);
    key(SDL_KEYDOWN, SDLK_k);
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    ASSERT_TRUE(window.PumpEvents());
    world.Frame(1.f / 60);
    EXPECT_FALSE(input.Held(KeyCode::K));
    // Two presses leave one edit event: K has no edit key and would bring its letter through a
    // text event, which is not sent here.
    ASSERT_EQ(touch.TextEvents().size(), 1u);
    EXPECT_EQ(touch.TextEvents()[0].key, EditKey::Backspace);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(window.PumpEvents());
    EXPECT_TRUE(window.QuitRequested());
}

}  // namespace
}  // namespace engine
