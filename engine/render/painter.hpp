#pragma once
// Draws on one SDL renderer, in screen pixels (origin top-left, y down): filled
// shapes, pictures (whole, rotated, flipped, tinted, sliced) and lines of text.
// It keeps the textures it made: one per picture sheet, one per text line in
// its size and colours, and (on a software renderer) prepared copies of
// pictures at the size, flip and tint they are drawn with: SDL's software
// renderer blends a plain copy many times faster than a scaled or tinted one,
// and a fight draws the same pictures at the same sizes frame after frame.
// Cached textures unused for a while are freed.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/math.hpp"
#include "engine/render/picture_library.hpp"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_Surface;
struct SDL_FRect;

namespace engine {

class FontLibrary;

struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    float Right() const { return x + w; }
    float Bottom() const { return y + h; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    bool Overlaps(const ScreenRect& o) const {
        return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom();
    }
    ScreenRect Intersection(const ScreenRect& o) const;
};

struct PictureOptions {
    bool flipX = false;
    bool flipY = false;
    float angle = 0;          // degrees, clockwise on screen
    Vec2 centre{0.5f, 0.5f};  // turning point within the destination, 0..1 from its top-left
    SpriteBlend blend = SpriteBlend::Alpha;
};

class Painter {
public:
    Painter(SDL_Renderer* renderer, PictureLibrary& pictures, FontLibrary& fonts);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    SDL_Renderer* Renderer() const { return renderer_; }
    FontLibrary& Fonts() const { return fonts_; }
    PictureLibrary& Pictures() const { return pictures_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Start of a frame: reads the output size and ages the text cache.
    void BeginFrame();
    void Clear(Color color);

    void FillRect(const ScreenRect& rect, Color color);
    void OutlineRect(const ScreenRect& rect, Color color, float thickness);
    // Convex polygons, corners in order.
    void FillPolygon(const std::vector<Vec2>& corners, Color color);
    void OutlinePolygon(const std::vector<Vec2>& corners, Color color, float thickness);

    void DrawPicture(const Picture& picture, const ScreenRect& dst, Color tint,
                     const PictureOptions& options = {});
    // The stand-in for a missing picture: the shape filled with `color`, a
    // darker outline and, for a fighter, a mark on the side it faces. Upright only.
    void DrawPlaceholder(const ScreenRect& dst, PlaceholderShape shape, Color color,
                         bool facingLeft);
    // Nine pieces: corners unstretched (scaled by `borderScale`), edges and middle stretched.
    void DrawSliced(const Picture& picture, const ScreenRect& dst, Color tint, float borderScale);

    // One line of text whose top-left is `topLeft`; the outline (when > 0 pixels)
    // is drawn under it. Returns the line's size in pixels.
    Vec2 DrawTextLine(std::string_view text, int pixelSize, Vec2 topLeft, Color color,
                      int outline = 0, Color outlineColor = Color::Black());
    Vec2 TextLineSize(std::string_view text, int pixelSize);

    // Clipping nests: each rectangle is cut by the ones around it.
    void PushClip(const ScreenRect& rect);
    void PopClip();
    // True when nothing of `rect` would show.
    bool Culled(const ScreenRect& rect) const;

    size_t CachedTextLines() const { return textCache_.size(); }
    // Pixels held by cached text lines.
    size_t CachedTextPixels() const { return textPixels_; }
    size_t PreparedPictures() const { return prepared_.size(); }
    // Prepared copies made since the painter was made (each one a scaling pass).
    int64_t PreparedMade() const { return preparedMade_; }
    bool Software() const { return software_; }

    // Cached text lines and prepared pictures unused for this many frames are freed.
    static constexpr int64_t kCacheFrames = 120;
    // Longer lines are drawn only where they show, so no texture grows without bound.
    static constexpr float kMaxLinePixels = 4096;
    // Prepared copies beyond this many pixels in all are freed, oldest first. A
    // frame draws a few screens' worth (a 1280 x 720 screen is 0.9 M pixels, the
    // stage's layers cover it several times); while the camera zooms, every frame
    // asks for new sizes, so a larger budget only holds copies that never come back
    // (24 M pixels held 96 MB in a match).
    static constexpr size_t kPreparedPixelBudget = 4u << 20;
    // Cached text lines beyond this many pixels in all are freed, least recently
    // drawn first (never those of this frame or the last): a screen of text is a
    // small part of this, and counters that change every frame leave a trail of
    // lines that are never drawn again.
    static constexpr size_t kTextPixelBudget = 1u << 20;
    // While the camera zooms, every frame asks for each picture a little larger or
    // smaller; a prepared copy whose size is within this fraction of the asked size
    // is drawn instead (centred on it) of making a new one every frame; the slack is
    // the fraction of the longer side, so pictures under 1 / fraction pixels on both
    // sides are always drawn at their exact size.
    static constexpr float kNearSizeFraction = 0.02f;

private:
    struct SheetTexture {
        SDL_Texture* texture = nullptr;
        std::weak_ptr<PictureSheet> sheet;
    };
    struct TextTexture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;  // the whole texture, outline included
        int64_t lastUsed = 0;
    };
    struct LineSize {
        Vec2 size;
        int64_t lastUsed = 0;
    };
    struct PreparedKey {
        uint64_t sheet;
        int sx, sy, sw, sh;  // source rectangle
        int dw, dh;          // drawn size
        uint32_t tint;       // 8-bit RGBA
        uint8_t flips;
        int angle = 0;               // hundredths of a degree
        int pivotX = 0, pivotY = 0;  // turning point in quarter pixels of the drawn size
        bool operator==(const PreparedKey&) const = default;
    };
    static PreparedKey Sizeless(PreparedKey key) {
        key.dw = key.dh = 0;
        return key;
    }
    struct PreparedKeyHash {
        size_t operator()(const PreparedKey& k) const;
    };
    struct Prepared {
        SDL_Texture* texture = nullptr;
        size_t pixels = 0;
        int64_t lastUsed = 0;
    };
    SDL_Texture* TextureOf(const Picture& picture);
    void KeepTextWithinBudget();
    // `colour` and `outlineColor` are baked in (alpha aside).
    TextTexture* TextureOf(std::string_view text, int pixelSize, int outline, Color color,
                           Color outlineColor);
    // Copies a part of a picture into whole pixels, through a prepared copy on a
    // software renderer; false when the caller should draw it the ordinary way.
    // `nearSize` allows a copy of nearly that size (not for the pieces of a sliced
    // picture, which must meet edge to edge).
    bool CopyPrepared(const Picture& picture, const PictureRect& src, const ScreenRect& dst,
                      Color tint, bool flipX, bool flipY, bool nearSize);
    // A part drawn far larger than the screen (a floor strip near the camera): only
    // what shows is scaled, into the scratch texture, then copied unscaled. SDL's
    // software renderer would scale the whole destination into a temporary surface
    // whenever it reaches past the screen's edge (a hundred MB, every frame).
    void CopyVisiblePart(const Picture& picture, const PictureRect& src, const SDL_Rect& dst,
                         uint32_t tint, bool flipX, bool flipY);
    // A streaming texture at least w x h (grown as needed), reused by every such copy.
    SDL_Texture* Scratch(int w, int h);
    // The current clip, or the whole output.
    ScreenRect View() const;
    bool CopyPreparedTurned(const Picture& picture, const ScreenRect& dst, Color tint,
                            const PictureOptions& options);
    SDL_Texture* Cached(const PreparedKey& key);
    // True when every pixel of that part of the picture's sheet is fully opaque:
    // such a part is copied without blending, many times faster on a software
    // renderer (remembered per part).
    bool Opaque(const Picture& picture, const PictureRect& part);
    // Copies `texture` without blending when `opaque` (and the picture is not
    // added light), otherwise with the picture's blend.
    void CopyMaybeOpaque(SDL_Texture* texture, const SDL_Rect* src, const SDL_Rect& dst,
                         bool opaque);
    // Cuts a copy of `src` onto `dst` down to what shows (the clip or the screen),
    // in whole source pixels: the renderer then scales only that, not a picture many
    // screens wide. `dst` gets an empty size when nothing shows.
    void VisiblePart(SDL_Rect& src, SDL_FRect& dst, bool flipX, bool flipY) const;
    // The blend of the picture being drawn, set on `texture` for one copy.
    void SetPictureBlend(SDL_Texture* texture, bool opaque);
    // The key of a prepared copy of the same part, tint and flips whose size is
    // near the asked one; `key` itself when there is none.
    PreparedKey NearSize(const PreparedKey& key) const;
    using PreparedMap = std::unordered_map<PreparedKey, Prepared, PreparedKeyHash>;
    PreparedMap::iterator DropPrepared(PreparedMap::iterator it);
    SDL_Texture* Keep(const PreparedKey& key, SDL_Surface* surface);
    SDL_Texture* Prepare(const Picture& picture, const PreparedKey& key);
    static void Magnify(SDL_Surface* sheet, const PreparedKey& key, SDL_Surface* out);
    void ApplyClip();
    void SweepCaches();

    SDL_Renderer* renderer_;
    PictureLibrary& pictures_;
    FontLibrary& fonts_;
    int width_ = 0, height_ = 0;
    int64_t frame_ = 0;
    std::unordered_map<uint64_t, SheetTexture> sheetTextures_;
    std::unordered_map<std::string, TextTexture> textCache_;
    std::unordered_map<std::string, LineSize> lineSizes_;
    PreparedMap prepared_;
    std::unordered_map<PreparedKey, bool, PreparedKeyHash> opaqueParts_;
    // The sizes held in prepared_ for each key without its size.
    std::unordered_map<PreparedKey, std::vector<std::pair<int, int>>, PreparedKeyHash>
        preparedSizes_;
    size_t preparedPixels_ = 0;
    size_t textPixels_ = 0;
    int64_t preparedMade_ = 0;
    bool software_ = false;
    bool additive_ = false;  // the picture being drawn adds its light
    std::vector<ScreenRect> clips_;
    SDL_Texture* scratch_ = nullptr;
    int scratchW_ = 0, scratchH_ = 0;
};

// 8-bit channel of a 0..1 colour value.
uint8_t ColorByte(float channel);

}  // namespace engine
