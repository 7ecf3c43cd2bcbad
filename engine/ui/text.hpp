#pragma once
// A block of UTF-8 text in the UI font: size, colour, alignment in its
// rectangle, an optional outline, explicit line breaks and wrapping at the
// rectangle's width. Its preferred sizes tell layout code how much room the
// text wants (chat bubbles grow around their messages).
#include <string>

#include "engine/render/font_library.hpp"
#include "engine/ui/graphic.hpp"

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

enum class HorizontalWrap { Wrap, Overflow };

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;  // canvas units (the em of the font)
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrap horizontalOverflow = HorizontalWrap::Wrap;
    float lineSpacing = 1;
    bool outline = false;
    Color outlineColor = Color::Black();
    float outlineWidth = 1;  // canvas units
    // Byte offset in `text` where a caret is drawn (set by input fields); npos: none.
    size_t caret = std::string::npos;
    Color caretColor = Color::Black();

    // The widest line, without wrapping.
    float PreferredWidth();
    // The height when wrapped at the rectangle's width.
    float PreferredHeight();
    // The height when wrapped at `width`.
    float PreferredHeightFor(float width);
    // The lines as drawn (wrapped at the rectangle's width when wrapping is on).
    const TextLayout& Lines();

    void Draw(const UiDrawContext& context) override;

private:
    struct Cached {
        std::string text;
        int size = -1;
        float width = -1;
        float spacing = -1;
        TextLayout layout;
    };
    const TextLayout& LayoutFor(float wrapWidth, Cached& cache);

    Cached unwrapped_, wrapped_, measured_;
};

}  // namespace engine
