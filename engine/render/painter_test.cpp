#include "engine/render/painter.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/world.hpp"
#include "engine/render/font_library.hpp"
#include "engine/render/headless_presenter.hpp"

namespace engine {
namespace {

// Counters that change every frame leave a line texture behind each time: the
// cache stays within its budget, and the lines of the frame being drawn survive
// the sweeps (drawing a freed texture would crash or show nothing).
TEST(PainterTest, TextCacheStaysWithinItsBudgetAndKeepsTheFramesLines) {
    World world;
    HeadlessPresenter& presenter = world.Get<HeadlessPresenter>();
    ASSERT_TRUE(presenter.Open(400, 200));
    if (!FontLibrary::Of(world).Available()) GTEST_SKIP() << "no font file";
    Painter& painter = *presenter.painter();
    constexpr int kLinesPerFrame = 6;
    size_t mostPixels = 0, oneFrame = 0;
    for (int frame = 0; frame < 200; ++frame) {
        painter.BeginFrame();
        painter.Clear(Color::Black());
        size_t before = painter.CachedTextPixels();
        for (int line = 0; line < kLinesPerFrame; ++line)
            painter.DrawTextLine("Damage -" + std::to_string(frame * 100 + line), 40,
                                 {10, 30.f * static_cast<float>(line)}, Color::White(), 3);
        if (frame == 0) oneFrame = painter.CachedTextPixels() - before;
        mostPixels = std::max(mostPixels, painter.CachedTextPixels());
    }
    EXPECT_LE(mostPixels, Painter::kTextPixelBudget + oneFrame);
    EXPECT_GE(painter.CachedTextLines(), static_cast<size_t>(kLinesPerFrame));
    SDL_RenderFlush(painter.Renderer());
    SDL_Surface* s = presenter.Surface();
    int lit = 0;
    for (int y = 0; y < 30 * kLinesPerFrame && y < s->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            y * s->pitch);
        for (int x = 0; x < 200; ++x)
            if ((row[x] & 0xFFFFFF) != 0) ++lit;
    }
    EXPECT_GT(lit, 500) << "the last frame's lines are drawn";
}

}  // namespace
}  // namespace engine
