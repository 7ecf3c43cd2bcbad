#pragma once
// Draws on one SDL renderer, in screen pixels (origin top-left, y down): filled
// shapes, pictures (whole, rotated, flipped, tinted, sliced) and lines of text.
// It keeps the textures it made: one per picture sheet, one per text line and
// size (rendered white, tinted when drawn), dropping text lines unused for a while.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/render/picture_library.hpp"

struct SDL_Renderer;
struct SDL_Texture;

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

    // Text lines unused for this many frames are freed.
    static constexpr int64_t kTextCacheFrames = 120;

private:
    struct SheetTexture {
        SDL_Texture* texture = nullptr;
        std::weak_ptr<PictureSheet> sheet;
    };
    struct TextTexture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        int64_t lastUsed = 0;
    };
    SDL_Texture* TextureOf(const Picture& picture);
    TextTexture* TextureOf(std::string_view text, int pixelSize, int outline);
    void ApplyClip();
    void SweepCaches();

    SDL_Renderer* renderer_;
    PictureLibrary& pictures_;
    FontLibrary& fonts_;
    int width_ = 0, height_ = 0;
    int64_t frame_ = 0;
    std::unordered_map<uint64_t, SheetTexture> sheetTextures_;
    std::unordered_map<std::string, TextTexture> textCache_;
    std::vector<ScreenRect> clips_;
};

// 8-bit channel of a 0..1 colour value.
uint8_t ColorByte(float channel);

}  // namespace engine
