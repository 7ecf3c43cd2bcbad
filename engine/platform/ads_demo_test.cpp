/*
 * Runs the demo scene without a window and checks that the opening interstitial darkens the
 * corners of the picture and stops time, then that closing it starts time again.
 */
#include "engine/platform/ads_demo.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/core/world.hpp"
#include "engine/platform/dev_ads.hpp"
#include "engine/render/headless_presenter.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

TEST(AdsDemoTest, OpensWithAnInterstitialOverTheWholePicture) {
    RegisterAdsDemo();
    World world;
    HeadlessPresenter& presenter = world.Get<HeadlessPresenter>();
    ASSERT_TRUE(presenter.Open(1280, 720));
    world.LoadScene("Ads Demo");
    world.FlushSceneLoads();
    // Gives Start time to store its request and Update time to find the placement ready and show
    // it.
    world.Frames(30);
    EXPECT_TRUE(Ads::Of(world).IsShowing());
    EXPECT_EQ(world.TimeScale(), 0);

    duel::test::TempDir dir;
    std::string path = (dir.path() / "ads.png").string();
    ASSERT_TRUE(presenter.SaveScreenshot(path));
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
    // The corners show the stand-in's dark backdrop, not the demo screen's blue.
    for (auto [x, y] : {std::pair{3, 3}, {1276, 3}, {3, 716}, {1276, 716}}) {
        // Rows are found through the pitch, which counts bytes and may include padding; the
        // conversion above makes each pixel four bytes, red first.
        const uint8_t* pixel = static_cast<uint8_t*>(rgb->pixels) + y * rgb->pitch + x * 4;
        // The backdrop's channels add up to about 36 of 765, the demo screen's blue to about 166,
        // so 60 separates them.
        EXPECT_LT(pixel[0] + pixel[1] + pixel[2], 60) << x << "," << y;
    }
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(png);

    dynamic_cast<DevAds&>(Ads::Of(world)).Close();
    EXPECT_EQ(world.TimeScale(), 1);
}

}  // namespace
}  // namespace engine
