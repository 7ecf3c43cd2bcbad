#pragma once
// The UI font (DejaVu Sans unless assets/ui/fonts.json names another) at any
// size: measuring, line breaking and rendering lines of UTF-8 text. Sizes are in
// pixels of the font's em; measuring happens at the size a text asks for, so
// layout does not depend on the window, while drawing renders at the size the
// text has on screen.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/world.hpp"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace engine {

struct TextLine {
    std::string text;
    float width = 0;
    size_t start = 0;  // byte offset of the line in the laid out text
};

struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0;   // widest line
    float height = 0;  // lines × line height
    float lineHeight = 0;
};

class FontLibrary : public Service {
public:
    explicit FontLibrary(World& world);
    ~FontLibrary() override;
    static FontLibrary& Of(World& world) { return world.Get<FontLibrary>(); }

    // False when no font file could be opened; measuring then estimates and
    // drawing shows nothing, so a missing font never stops the game.
    bool Available() const { return !fontPath_.empty(); }
    const std::string& FontPath() const { return fontPath_; }

    float MeasureLine(std::string_view utf8, int size);
    // Width and height of the picture RenderLine makes (no outline).
    Vec2 LineSize(std::string_view utf8, int size);
    float LineHeight(int size);
    // How many bytes of `utf8` (whole characters) fit in `width`.
    size_t FitBytes(std::string_view utf8, int size, float width);
    // Lines split at '\n' and, when wrapWidth > 0, between words so that no line
    // is wider than wrapWidth; a word wider than that is split between characters.
    TextLayout Layout(std::string_view utf8, int size, float wrapWidth, float lineSpacing = 1);
    // A line in white on transparent, to be tinted when drawn; with outline > 0
    // the glyphs grown by that many pixels (drawn under the plain line). nullptr
    // for an empty line or without a font. The caller frees the surface.
    SDL_Surface* RenderLine(std::string_view utf8, int size, int outline = 0);
    bool HasGlyph(char32_t codepoint);
    // Font faces open (one per size).
    size_t OpenFaces() const { return fonts_.size(); }

    static constexpr int kMinSize = 1;
    static constexpr int kMaxSize = 300;

private:
    TTF_Font* Font(int size);
    void BreakParagraph(std::string_view paragraph, size_t offset, int size, float wrapWidth,
                        std::vector<TextLine>& out);

    std::string fontPath_;
    std::map<int, TTF_Font*> fonts_;  // by size; outlines are drawn with the same face
};

}  // namespace engine
