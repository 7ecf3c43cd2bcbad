/*
 * Checks the text widget from its font up to its pixels: that the UI font covers Vietnamese
 * letters, that measured sizes follow the content, that wrapping keeps lines inside the rectangle,
 * and that drawn ink lands where the alignment puts it. The tests change fields on a live text and
 * then measure it, read its lines or draw a frame, with no call in between to announce the change.
 * So the widget has to notice new values by itself.
 */
#include "engine/ui/text.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/render/headless_presenter.hpp"
#include "engine/render/utf8.hpp"
#include "engine/ui/ui_test_support.hpp"

namespace engine {
namespace {

class TextTest : public testing::Test, public test::UiWorld {
protected:
    Text& Make(std::string s, int size = 16, float width = 200) {
        Text& t = ui::CreateText(root, "Text", std::move(s), {0, 0}, {width, 100}, size);
        return t;
    }
};

TEST_F(TextTest, UsesTheUiFont) {
    ASSERT_TRUE(FontLibrary::Of(world).Available()) << "fonts-dejavu-core provides the UI font";
    const std::string vietnamese =
        "Tiếng Việt: ăâđêôơư ạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹ";
    // The loop has no step of its own: Decode moves i past the bytes of the character it read.
    for (size_t i = 0; i < vietnamese.size();) {
        char32_t c = utf8::Decode(vietnamese, i);
        EXPECT_TRUE(FontLibrary::Of(world).HasGlyph(c)) << "U+" << std::hex << static_cast<int>(c);
    }
}

TEST_F(TextTest, PreferredWidthGrowsWithLengthAndSize) {
    Text& t = Make("Xin chào");
    float shortWidth = t.PreferredWidth();
    EXPECT_GT(shortWidth, 0);
    t.text = "Xin chào các bạn";
    float longWidth = t.PreferredWidth();
    // The new string has 16 characters against 8. Asking for 1.5 times the width and not 2 leaves
    // room for letters of different widths.
    EXPECT_GT(longWidth, shortWidth * 1.5f);
    t.fontSize = 32;
    // Going from size 16 to 32 should about double the width; the tenth of slack covers glyphs
    // that do not scale exactly.
    EXPECT_NEAR(t.PreferredWidth(), 2 * longWidth, 0.1f * longWidth);
    // Preferred width ignores the rectangle; it is what the text wants.
    t.rect().SetWidth(20);
    EXPECT_NEAR(t.PreferredWidth(), 2 * longWidth, 0.1f * longWidth);
    // Empty text measures zero in height too, not one blank line.
    t.text.clear();
    EXPECT_EQ(t.PreferredWidth(), 0);
    EXPECT_EQ(t.PreferredHeight(), 0);
}

TEST_F(TextTest, WrapsAtTheRectangleWidth) {
    Text& t = Make("Một tin nhắn dài cần được ngắt thành nhiều dòng trong bong bóng chat", 16, 120);
    float lineHeight = FontLibrary::Of(world).LineHeight(16);
    const TextLayout& lines = t.Lines();
    ASSERT_GT(lines.lines.size(), 2u);
    for (const TextLine& line : lines.lines) {
        EXPECT_LE(line.width, 120.01f) << line.text;
        EXPECT_FALSE(line.text.empty());
        EXPECT_NE(line.text.front(), ' ') << "breaks drop the space";
    }
    // The expected height is the plain product of line count and line height, so extra spacing
    // between lines would fail here.
    EXPECT_NEAR(t.PreferredHeight(), lineHeight * static_cast<float>(lines.lines.size()), 1e-3f);
    EXPECT_NEAR(t.PreferredHeightFor(999), lineHeight, 1e-3f) << "fits one line when wide enough";
    EXPECT_GT(t.PreferredWidth(), 120) << "the unwrapped width still tells how long it is";

    // Explicit breaks always break; a word wider than the line is cut between characters.
    t.text = "một\nhai\n\nbốn";
    // The four lines are "một", "hai", an empty one between the two breaks, and "bốn".
    EXPECT_EQ(t.Lines().lines.size(), 4u);
    t.text = "Siêuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuudàiiiiii";
    ASSERT_GT(t.Lines().lines.size(), 1u);
    std::string joined;
    for (const TextLine& line : t.Lines().lines) {
        EXPECT_LE(line.width, 120.01f);
        joined += line.text;
    }
    // The word has no space to drop at a break, so the pieces put together must give back every
    // byte.
    EXPECT_EQ(joined, t.text);
    t.horizontalOverflow = HorizontalWrap::Overflow;
    EXPECT_EQ(t.Lines().lines.size(), 1u);

    // Text from other players has no length limit: a huge word still breaks into fitting lines.
    t.horizontalOverflow = HorizontalWrap::Wrap;
    // Each 'w' is one byte, so adding up the piece sizes is enough to show that nothing was lost.
    t.text = std::string(20000, 'w');
    size_t total = 0;
    for (const TextLine& line : t.Lines().lines) {
        EXPECT_LE(line.width, 120.01f);
        total += line.text.size();
    }
    EXPECT_EQ(total, t.text.size());
}

// Where the ink of a drawn text lands in a headless frame follows its alignment.
TEST_F(TextTest, DrawsAlignedInItsRectangle) {
    HeadlessPresenter& presenter = world.Get<HeadlessPresenter>();
    ASSERT_TRUE(presenter.Open(812, 457));
    Text& t = Make("Căn lề", 20, 400);
    t.color = Color::White();
    // Draws a frame and returns the first and last columns that hold bright ink, or -1 for both
    // when there is none. Each call draws anew, so it sees the alignment and text set just before
    // it.
    auto inkColumns = [&] {
        Frame();
        SDL_Surface* s = presenter.Surface();
        int first = -1, last = -1;
        for (int x = 0; x < s->w; ++x)
            for (int y = 0; y < s->h; ++y) {
                // The pitch counts bytes, so the row is found on a byte pointer before the cast to
                // 32-bit pixels.
                uint32_t p =
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
                // One channel is enough to test because the text is white; the threshold of 200
                // leaves out faint edge pixels.
                if ((p & 0xff) > 200) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        return std::pair{first, last};
    };
    // The 400-wide rectangle spans x 206..606 of the frame.
    t.alignment = TextAnchor::MiddleLeft;
    auto [leftStart, leftEnd] = inkColumns();
    EXPECT_NEAR(leftStart, 206, 3);
    t.alignment = TextAnchor::MiddleRight;
    auto [rightStart, rightEnd] = inkColumns();
    EXPECT_NEAR(rightEnd, 606, 3);
    EXPECT_NEAR(rightEnd - rightStart, leftEnd - leftStart, 1);
    t.alignment = TextAnchor::MiddleCenter;
    auto [centreStart, centreEnd] = inkColumns();
    // The rectangle's middle is (206 + 606) / 2 = 406, which is also half of the 812-wide frame.
    EXPECT_NEAR((centreStart + centreEnd) / 2.f, 406, 3);

    // A line far wider than any screen, ending at the rectangle's right edge, shows its end.
    t.horizontalOverflow = HorizontalWrap::Overflow;
    t.alignment = TextAnchor::MiddleRight;
    // Both strings end in the same bar, so the short one gives the column where the long one must
    // end too.
    t.text = "mm|";
    auto [shortStart, shortEnd] = inkColumns();
    t.text = std::string(30000, 'm') + "|";
    auto [longStart, longEnd] = inkColumns();
    EXPECT_NEAR(longEnd, shortEnd, 1);
    EXPECT_EQ(longStart, 0) << "and runs off the left of the frame";
}

}  // namespace
}  // namespace engine
