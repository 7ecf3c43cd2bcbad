/*
 * Loads the gallery scene by name, lets it run 30 frames, then checks it twice: first through the
 * objects in the world, then through the picture they leave. The presenter is opened before the
 * scene loads, and the screenshot is taken from it at the end. The saved PNG is read back with
 * SDL_image, so the size and colour checks look at the file itself.
 */
#include "engine/ui/widget_gallery_demo.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <set>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/object.hpp"
#include "engine/render/headless_presenter.hpp"
#include "engine/render/picture_library.hpp"
#include "engine/ui/ui_factory.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

TEST(WidgetGalleryTest, ShowsEveryWidgetAndWritesItsPicture) {
    RegisterWidgetGallery();
    World world;
    HeadlessPresenter& presenter = world.Get<HeadlessPresenter>();
    ASSERT_TRUE(presenter.Open(1280, 720));
    world.LoadScene("Widget Gallery");
    world.FlushSceneLoads();
    world.Frames(30);

    EXPECT_FALSE(world.FindObjectsOfType<Image>().empty());
    EXPECT_FALSE(world.FindObjectsOfType<Button>().empty());
    EXPECT_FALSE(world.FindObjectsOfType<Toggle>().empty());
    EXPECT_FALSE(world.FindObjectsOfType<Slider>().empty());
    EXPECT_FALSE(world.FindObjectsOfType<InputField>().empty());
    EXPECT_FALSE(world.FindObjectsOfType<ScrollRect>().empty());
    bool vietnamese = false;
    for (Text* t : world.FindObjectsOfType<Text>())
        vietnamese = vietnamese || t->text.find("Xin chào") == 0;
    EXPECT_TRUE(vietnamese);
    // Only fighters whose sprite name has no picture in the library count here, so one with real
    // art would not help to reach two.
    int placeholders = 0;
    for (SpriteRenderer* s : world.FindObjectsOfType<SpriteRenderer>())
        if (s->placeholder == PlaceholderShape::Fighter &&
            !PictureLibrary::Of(world).Exists(s->sprite))
            ++placeholders;
    EXPECT_GE(placeholders, 2);

    duel::test::TempDir dir;
    std::string path = (dir.path() / "gallery.png").string();
    ASSERT_TRUE(presenter.SaveScreenshot(path));
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 1280);
    EXPECT_EQ(png->h, 720);
    // A picture with many colours, not one flat backdrop.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
    // One pixel in seven is taken each way, 183 by 103 samples at this size. Rows are reached
    // through pitch, in bytes, because a surface may pad them.
    std::set<uint32_t> colours;
    for (int y = 0; y < argb->h; y += 7)
        for (int x = 0; x < argb->w; x += 7)
            colours.insert(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(argb->pixels) +
                                                       y * argb->pitch)[x]);
    EXPECT_GT(colours.size(), 50u);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(png);
}

}  // namespace
}  // namespace engine
