/*
 * Finds one font file, opens it once for each size asked for, and measures, wraps and renders
 * lines of text with it. The other methods reach a face through Font, which clamps the size and
 * caches the result in fonts_. Layout cuts the text at newlines and hands each paragraph to
 * BreakParagraph, which fills lines by measuring and uses FitBytes to cut words that are too long.
 * Without a face, measuring falls back to fixed proportions of the size and RenderLine returns
 * nullptr.
 */
#include "engine/render/font_library.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/render/utf8.hpp"

namespace engine {
namespace {
// FreeType's library object is shared by every world: opening and closing fonts
// (and the library itself) must not overlap between threads.
std::mutex gTtfMutex;
// Guarded by gTtfMutex. The first library to count itself starts SDL_ttf and the last one to leave
// stops it.
int gTtfUsers = 0;

constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Used to estimate sizes when no font file exists at all.
constexpr float kEstimatedAdvance = 0.55f;
constexpr float kEstimatedLineHeight = 1.17f;

// Takes the first candidate that is a regular file: the entries of the "default" array in their
// order, then the fallback. Relative names go through Resources::Resolve and are skipped when it
// finds nothing. An empty result means that there is no font.
std::string FindFontFile() {
    std::vector<std::string> candidates;
    if (Resources::Exists("ui/fonts.json"))
        if (auto doc = Resources::ReadJson("ui/fonts.json"))
            if (auto it = doc->find("default"); it != doc->end() && it->is_array())
                for (auto& entry : *it)
                    if (entry.is_string()) candidates.push_back(entry.get<std::string>());
    candidates.push_back(kFallbackFont);
    for (const std::string& c : candidates) {
        std::filesystem::path p(c);
        if (p.is_relative()) {
            auto resolved = Resources::Resolve(c);
            if (!resolved) continue;
            p = *resolved;
        }
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

int ClampSize(int size) {
    return std::clamp(size, FontLibrary::kMinSize, FontLibrary::kMaxSize);
}
}  // namespace

FontLibrary::FontLibrary(World&) {
    {
        std::lock_guard lock(gTtfMutex);
        if (gTtfUsers++ == 0 && TTF_Init() != 0)
            Log::Error("the font library cannot start: {}", TTF_GetError());
    }
    fontPath_ = FindFontFile();
    if (fontPath_.empty())
        Log::Error("no UI font found; texts are measured by estimate and not drawn");
}

FontLibrary::~FontLibrary() {
    std::lock_guard lock(gTtfMutex);
    // Faces have to be closed before TTF_Quit. Sizes that failed to open are stored as null and
    // skipped.
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    if (--gTtfUsers == 0) TTF_Quit();
}

TTF_Font* FontLibrary::Font(int size) {
    if (fontPath_.empty()) return nullptr;
    // Clamping before the lookup lets all sizes above the maximum share one face.
    size = ClampSize(size);
    if (auto it = fonts_.find(size); it != fonts_.end()) return it->second;
    TTF_Font* font = nullptr;
    {
        std::lock_guard lock(gTtfMutex);
        font = TTF_OpenFont(fontPath_.c_str(), size);
    }
    if (!font) Log::Error("cannot open font '{}' at size {}: {}", fontPath_, size, TTF_GetError());
    // A failure is stored too, so a size that cannot be opened is tried and logged once.
    fonts_[size] = font;
    return font;
}

float FontLibrary::MeasureLine(std::string_view text, int size) {
    if (text.empty()) return 0;
    TTF_Font* font = Font(size);
    if (!font) return static_cast<float>(utf8::Count(text)) * ClampSize(size) * kEstimatedAdvance;
    // SDL_ttf wants a terminated string, which a view into a longer text does not give.
    std::string line(text);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return 0;
    return static_cast<float>(w);
}

Vec2 FontLibrary::LineSize(std::string_view text, int size) {
    if (text.empty()) return {};
    TTF_Font* font = Font(size);
    if (!font) return {MeasureLine(text, size), LineHeight(size)};
    std::string line(text);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return {};
    return {static_cast<float>(w), static_cast<float>(h)};
}

float FontLibrary::LineHeight(int size) {
    TTF_Font* font = Font(size);
    if (!font) return ClampSize(size) * kEstimatedLineHeight;
    return static_cast<float>(TTF_FontLineSkip(font));
}

size_t FontLibrary::FitBytes(std::string_view text, int size, float width) {
    if (text.empty() || width <= 0) return 0;
    TTF_Font* font = Font(size);
    int characters = 0;
    if (font) {
        // Every character is at least a pixel wide: no more than this can fit.
        size_t most = static_cast<size_t>(std::min(width, 1e6f)) * 4 + 4;
        std::string line(text.substr(0, std::min(most, text.size())));
        int extent = 0;
        // Converting a float beyond the int range is undefined, so huge widths become INT32_MAX.
        int limit = width >= static_cast<float>(INT32_MAX) ? INT32_MAX : static_cast<int>(width);
        if (TTF_MeasureUTF8(font, line.c_str(), limit, &extent, &characters) != 0) return 0;
    } else {
        // At size 20 a character counts as 11 pixels, so a width of 115 takes 10 characters.
        characters = static_cast<int>(width / (ClampSize(size) * kEstimatedAdvance));
    }
    return utf8::ByteOffset(text, static_cast<size_t>(std::max(characters, 0)));
}

bool FontLibrary::HasGlyph(char32_t codepoint) {
    TTF_Font* font = Font(16);
    return font && TTF_GlyphIsProvided32(font, static_cast<Uint32>(codepoint)) != 0;
}

// Fills lines greedily: a word joins the open line while the whole stretch from the line's start
// still fits, otherwise the line is flushed. With room for three equally wide characters, "aa bbb"
// gives "aa" at offset 0 and "bbb" at offset 3.
void FontLibrary::BreakParagraph(std::string_view paragraph, size_t offset, int size,
                                 float wrapWidth, std::vector<TextLine>& out) {
    // Absorbs float rounding, so a text wrapped at its own measured width stays on one line.
    constexpr float kSlack = 0.01f;
    if (wrapWidth <= 0 || paragraph.empty()) {
        out.push_back({std::string(paragraph), MeasureLine(paragraph, size), offset});
        return;
    }
    // Words are separated by single spaces, so a line is always one stretch of the paragraph.
    size_t lineStart = 0, lineEnd = 0;
    bool lineEmpty = true;
    auto flush = [&] {
        std::string_view line = paragraph.substr(lineStart, lineEnd - lineStart);
        out.push_back({std::string(line), MeasureLine(line, size), offset + lineStart});
        lineEmpty = true;
    };
    size_t start = 0;
    while (true) {
        size_t space = paragraph.find(' ', start);
        size_t end = space == std::string_view::npos ? paragraph.size() : space;
        std::string_view word = paragraph.substr(start, end - start);
        size_t candidateStart = lineEmpty ? start : lineStart;
        float candidate = MeasureLine(paragraph.substr(candidateStart, end - candidateStart), size);
        if (candidate <= wrapWidth + kSlack || (lineEmpty && word.empty())) {
            lineStart = candidateStart;
            lineEnd = end;
            lineEmpty = false;
        } else if (!word.empty()) {  // a space at a break is dropped
            if (!lineEmpty) flush();
            // A word wider than the line goes out in pieces that fit (at least one character each).
            size_t pieceStart = start;
            while (true) {
                std::string_view rest = paragraph.substr(pieceStart, end - pieceStart);
                size_t fit = FitBytes(rest, size, wrapWidth + kSlack);
                if (fit >= rest.size()) break;
                // Without this, a width below one character would leave pieceStart where it is and
                // the loop would never end.
                if (fit == 0) fit = utf8::Next(rest, 0);
                lineStart = pieceStart;
                lineEnd = pieceStart + fit;
                flush();
                pieceStart += fit;
            }
            // The last piece stays open, so the next word may still join it.
            lineStart = pieceStart;
            lineEnd = end;
            lineEmpty = false;
        }
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    if (!lineEmpty) flush();
}

TextLayout FontLibrary::Layout(std::string_view text, int size, float wrapWidth,
                               float lineSpacing) {
    TextLayout layout;
    layout.lineHeight = LineHeight(size) * std::max(lineSpacing, 0.f);
    // An empty text has no lines, yet "a\n" has two, the second one empty at offset 2.
    if (text.empty()) return layout;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view paragraph =
            text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        BreakParagraph(paragraph, start, size, wrapWidth, layout.lines);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    for (auto& line : layout.lines)
        layout.width = std::max(layout.width, line.width);
    layout.height = layout.lineHeight * static_cast<float>(layout.lines.size());
    return layout;
}

SDL_Surface* FontLibrary::RenderLine(std::string_view text, int size, int outline) {
    if (text.empty()) return nullptr;
    TTF_Font* font = Font(size);
    if (!font) return nullptr;
    std::string line(text);
    // The outlined glyphs come from the same face (an open face costs about half a
    // megabyte); lines are rendered once and kept as textures, so the glyph cache
    // dropped by each outline change is cheap to refill.
    outline = std::max(outline, 0);
    // Measuring and plain lines use the same face, so the outline is set only around this one
    // call.
    if (outline > 0) TTF_SetFontOutline(font, outline);
    SDL_Surface* rendered =
        TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
    if (outline > 0) TTF_SetFontOutline(font, 0);
    if (!rendered) return nullptr;
    // Painter edits the pixels as 32-bit ARGB values, so another format is converted and the first
    // surface freed here.
    if (rendered->format->format == SDL_PIXELFORMAT_ARGB8888) return rendered;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    return argb;
}

}  // namespace engine
