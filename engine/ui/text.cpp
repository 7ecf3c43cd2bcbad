/*
 * Lays text out in canvas units for measuring and wrapping, and draws it in screen pixels with y
 * down. Layouts are cached by text, font size, width and spacing, with separate slots for
 * unwrapped, drawn and measured text. Draw takes the line breaks from the cached layout but
 * measures each line again at the rounded pixel size, so alignment and caret match the glyphs
 * drawn.
 */
#include "engine/ui/text.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/painter.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {
namespace {
// Column and Row rely on the order of TextAnchor, three to a row: MiddleRight is 5, so 5 % 3 = 2
// is right and 5 / 3 = 1 is middle.
int Column(TextAnchor a) {
    return static_cast<int>(a) % 3;
}  // 0 left, 1 centre, 2 right
int Row(TextAnchor a) {
    return static_cast<int>(a) / 3;
}  // 0 upper, 1 middle, 2 lower
}  // namespace

// The reference points into the given cache, so a later call with the same slot and other values
// overwrites what it shows.
const TextLayout& Text::LayoutFor(float wrapWidth, Cached& cache) {
    if (cache.size != fontSize || cache.width != wrapWidth || cache.spacing != lineSpacing ||
        cache.text != text) {
        cache.text = text;
        cache.size = fontSize;
        cache.width = wrapWidth;
        cache.spacing = lineSpacing;
        cache.layout =
            FontLibrary::Of(object().world()).Layout(text, fontSize, wrapWidth, lineSpacing);
    }
    return cache.layout;
}

float Text::PreferredWidth() {
    return LayoutFor(0, unwrapped_).width;
}

// Uses a slot of its own, so trying out other widths does not throw away the layout kept for
// drawing.
float Text::PreferredHeightFor(float width) {
    if (horizontalOverflow == HorizontalWrap::Overflow) return LayoutFor(0, unwrapped_).height;
    // A width of 0 would mean "no wrapping" to the layout; a sliver still wraps every word.
    return LayoutFor(std::max(width, 0.001f), measured_).height;
}

float Text::PreferredHeight() {
    return PreferredHeightFor(rect().Size().x);
}

const TextLayout& Text::Lines() {
    if (horizontalOverflow == HorizontalWrap::Overflow) return LayoutFor(0, unwrapped_);
    return LayoutFor(std::max(rect().Size().x, 0.001f), wrapped_);
}

void Text::Draw(const UiDrawContext& context) {
    Color c = DrawColor(context.alpha);
    bool showCaret = caret != std::string::npos;
    // Empty text goes on when there is a caret to draw, as in an empty input field.
    if ((text.empty() && !showCaret) || c.a <= 0) return;
    UiRect r = rect().CanvasRect();
    const TextLayout& layout = Lines();
    Vec3 scale = transform().LossyScale();
    float k = context.canvas.ScaleFactor() * std::fabs(scale.y);  // pixels per unit of this text
    int pixelSize = static_cast<int>(std::lround(fontSize * k));
    if (pixelSize < 1) return;
    Painter& painter = context.painter;
    ScreenRect box = context.canvas.ToScreen(r);
    float lineHeight = layout.lineHeight * k;
    // Counts at least one line, so a caret without any text still gets a vertical place.
    size_t lineCount = std::max<size_t>(layout.lines.size(), 1);
    float blockHeight = lineHeight * static_cast<float>(lineCount);
    // A block taller than its box overflows according to the row: three lines of 10 in a box of
    // 20, set to the middle, start 5 pixels above it.
    float top = Row(alignment) == 0   ? box.y
                : Row(alignment) == 1 ? box.y + (box.h - blockHeight) / 2
                                      : box.Bottom() - blockHeight;
    auto lineLeft = [&](float width) {
        return Column(alignment) == 0   ? box.x
               : Column(alignment) == 1 ? box.x + (box.w - width) / 2
                                        : box.Right() - width;
    };
    // An outline that is on keeps at least one pixel at small scales, where rounding would give 0.
    int outlinePixels = outline ? std::max(1, static_cast<int>(std::lround(outlineWidth * k))) : 0;
    Color outlineShown{outlineColor.r, outlineColor.g, outlineColor.b, outlineColor.a * c.a};
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const TextLine& line = layout.lines[i];
        Vec2 size = painter.TextLineSize(line.text, pixelSize);
        // Rounded to whole pixels, after aligning by the measured width.
        Vec2 at{std::round(lineLeft(size.x)), std::round(top + lineHeight * static_cast<float>(i))};
        painter.DrawTextLine(line.text, pixelSize, at, c, outlinePixels, outlineShown);
    }
    if (!showCaret) return;
    // The caret sits on the line that holds its byte offset.
    size_t lineIndex = 0;
    // The last line starting at or before the caret wins: with starts 0 and 6, offset 6 belongs to
    // the second line and offset 5 to the first.
    for (size_t i = 0; i < layout.lines.size(); ++i)
        if (layout.lines[i].start <= caret) lineIndex = i;
    // The place of a caret on a line of no width, used when the layout has no lines: the middle of
    // the box for centred text.
    float x = lineLeft(0);
    if (lineIndex < layout.lines.size()) {
        const TextLine& line = layout.lines[lineIndex];
        // Limited to the line's text, as the offset can lie beyond its end.
        size_t within = std::min(caret - line.start, line.text.size());
        float lineWidth = painter.TextLineSize(line.text, pixelSize).x;
        x = lineLeft(lineWidth) +
            painter.Fonts().MeasureLine(std::string_view(line.text).substr(0, within), pixelSize);
    }
    // One canvas unit wide at the text's scale, but never thinner than a pixel.
    float width = std::max(1.f, std::round(k));
    painter.FillRect(
        {std::round(x), top + lineHeight * static_cast<float>(lineIndex), width, lineHeight},
        {caretColor.r, caretColor.g, caretColor.b, caretColor.a * context.alpha});
}

}  // namespace engine
