#include "engine/render/font_library.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

struct Size {
    int w, h;
};

Size RenderedSize(FontLibrary& fonts, int pixelSize, int outline) {
    SDL_Surface* s = fonts.RenderLine("Fight 123", pixelSize, outline);
    if (!s) return {0, 0};
    Size size{s->w, s->h};
    SDL_FreeSurface(s);
    return size;
}

// Outlined lines are drawn with the face of their size: the outline must not stay
// on it for the plain lines and measurements that follow.
TEST(FontLibraryTest, OutlinedLinesShareTheFaceOfTheirSizeAndLeaveItPlain) {
    World world;
    FontLibrary& fonts = FontLibrary::Of(world);
    if (!fonts.Available()) GTEST_SKIP() << "no font file";
    Size plain = RenderedSize(fonts, 24, 0);
    float width = fonts.MeasureLine("Fight 123", 24);
    ASSERT_GT(plain.w, 0);
    Size ringed = RenderedSize(fonts, 24, 3);
    EXPECT_EQ(ringed.w, plain.w + 6);
    EXPECT_EQ(ringed.h, plain.h + 6);
    Size after = RenderedSize(fonts, 24, 0);
    EXPECT_EQ(after.w, plain.w);
    EXPECT_EQ(after.h, plain.h);
    EXPECT_EQ(fonts.MeasureLine("Fight 123", 24), width);
    EXPECT_EQ(fonts.OpenFaces(), 1u);
    RenderedSize(fonts, 30, 2);
    EXPECT_EQ(fonts.OpenFaces(), 2u);
}

}  // namespace
}  // namespace engine
