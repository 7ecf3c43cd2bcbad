#include "engine/render/presenter.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/headless_presenter.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

TEST(PresenterTest, ScreenshotWritesTheFrameAsPng) {
    duel::test::TempDir dir;
    World world;
    HeadlessPresenter& presenter = world.Get<HeadlessPresenter>();
    ASSERT_TRUE(presenter.Open(64, 32));
    world.Frame(1.f / 60);
    std::string path = (dir.path() / "shots/frame.png").string();
    ASSERT_TRUE(presenter.SaveScreenshot(path));
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 64);
    EXPECT_EQ(png->h, 32);
    SDL_FreeSurface(png);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    std::ofstream(dir.path() / "blocker") << "a file where a folder should be";
    EXPECT_FALSE(presenter.SaveScreenshot((dir.path() / "blocker/frame.png").string()));
}

}  // namespace
}  // namespace engine
