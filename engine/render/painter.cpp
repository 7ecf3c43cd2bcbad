/*
 * Draws pictures, shapes and text in screen pixels through an SDL renderer and keeps the textures
 * it makes for reuse. With the software renderer, pictures go through CopyPrepared or
 * CopyPreparedTurned, which scale, tint, flip and turn the pixels once and cache the copy in
 * prepared_; where these decline, SDL transforms the sheet's texture. Text lines are cached in
 * textCache_ with their colours baked in. BeginFrame has to start each frame: it advances frame_,
 * by which cached entries age, and resets the clips. The top of clips_ limits drawing and decides
 * what is culled.
 */
#include "engine/render/painter.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/render/font_library.hpp"
#include "engine/render/utf8.hpp"

namespace engine {
namespace {
SDL_Color ToSdl(Color c) {
    return {ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a)};
}

// The modulation stays on the texture until it is changed, so a texture shared by several draws
// needs its tint set before each one.
void Tint(SDL_Texture* texture, Color c) {
    SDL_SetTextureColorMod(texture, ColorByte(c.r), ColorByte(c.g), ColorByte(c.b));
    SDL_SetTextureAlphaMod(texture, ColorByte(c.a));
}

SDL_FRect ToSdl(const ScreenRect& r) {
    return {r.x, r.y, r.w, r.h};
}

// Corners of a convex polygon moved inwards by `d` along both neighbouring edges.
std::vector<Vec2> Inset(const std::vector<Vec2>& pts, float d) {
    size_t n = pts.size();
    float area = 0;
    for (size_t i = 0; i < n; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    float side = area >= 0 ? 1.f : -1.f;
    std::vector<Vec2> out(n);
    for (size_t i = 0; i < n; ++i) {
        Vec2 prev = pts[(i + n - 1) % n], at = pts[i], next = pts[(i + 1) % n];
        Vec2 e1 = (at - prev).Normalized(), e2 = (next - at).Normalized();
        Vec2 n1{-e1.y * side, e1.x * side}, n2{-e2.y * side, e2.x * side};
        // Dividing by 1 + n1·n2 moves both edges by exactly d. At a right angle k is 1 and the
        // corner moves by (d, d); on a straight edge k is 2 and it moves by d along the normal.
        // Where the outline folds back on itself k nears 0, and the corner stays put instead of
        // shooting away.
        float k = 1 + Vec2::Dot(n1, n2);
        out[i] = k > 1e-3f ? at + (n1 + n2) * (d / k) : at;
    }
    return out;
}

// Packs the tint as RGBA, unlike the ARGB pixels it is applied to; Tinted unpacks it in this
// order, and the low byte is the alpha that callers test.
uint32_t TintBytes(Color tint) {
    return (static_cast<uint32_t>(ColorByte(tint.r)) << 24) |
           (static_cast<uint32_t>(ColorByte(tint.g)) << 16) |
           (static_cast<uint32_t>(ColorByte(tint.b)) << 8) | ColorByte(tint.a);
}

// Multiplies each channel by its tint, with 127 added so that the division by 255 rounds to
// nearest: 128 times 128 gives 64, and 255 times 255 stays 255. A white opaque tint changes
// nothing and returns early.
uint32_t Tinted(uint32_t p, uint32_t tint) {
    if (tint == 0xFFFFFFFFu) return p;
    uint32_t tr = tint >> 24, tg = (tint >> 16) & 0xff, tb = (tint >> 8) & 0xff, ta = tint & 0xff;
    uint32_t a = ((p >> 24) * ta + 127) / 255, r = (((p >> 16) & 0xff) * tr + 127) / 255;
    uint32_t g = (((p >> 8) & 0xff) * tg + 127) / 255, b = ((p & 0xff) * tb + 127) / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}
}  // namespace

uint8_t ColorByte(float channel) {
    return static_cast<uint8_t>(std::lround(mathf::Clamp01(channel) * 255.f));
}

// Rectangles that do not meet give a width or height of 0, never a negative one, so nested clips
// stay well formed.
ScreenRect ScreenRect::Intersection(const ScreenRect& o) const {
    float left = std::max(x, o.x), top = std::max(y, o.y);
    float right = std::min(Right(), o.Right()), bottom = std::min(Bottom(), o.Bottom());
    return {left, top, std::max(right - left, 0.f), std::max(bottom - top, 0.f)};
}

Painter::Painter(SDL_Renderer* renderer, PictureLibrary& pictures, FontLibrary& fonts)
    : renderer_(renderer), pictures_(pictures), fonts_(fonts) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    SDL_RendererInfo info;
    // Decides the drawing path for the painter's whole life: only a software renderer uses the
    // prepared copies. If the query fails, the painter behaves as on a graphics card.
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

Painter::~Painter() {
    for (auto& [id, entry] : sheetTextures_)
        SDL_DestroyTexture(entry.texture);
    for (auto& [key, entry] : textCache_)
        SDL_DestroyTexture(entry.texture);
    for (auto& [key, entry] : prepared_)
        SDL_DestroyTexture(entry.texture);
    if (scratch_) SDL_DestroyTexture(scratch_);
}

size_t Painter::PreparedKeyHash::operator()(const PreparedKey& k) const {
    uint64_t h = k.sheet * 0x9E3779B97F4A7C15ull;
    for (int v : {k.sx, k.sy, k.sw, k.sh, k.dw, k.dh, static_cast<int>(k.tint),
                  static_cast<int>(k.flips), k.angle, k.pivotX, k.pivotY})
        h = (h ^ static_cast<uint64_t>(static_cast<uint32_t>(v))) * 0x100000001B3ull;
    return static_cast<size_t>(h);
}

void Painter::BeginFrame() {
    // The counter advances before anything is drawn, so entries used from here on carry the new
    // frame's number. Clips left over from the last frame are dropped below.
    ++frame_;
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (frame_ % 30 == 0) SweepCaches();
}

// Text and prepared copies go when they have not been drawn for more than kCacheFrames frames.
// Sheet textures go by ownership instead: they stay as long as somebody holds the sheet, however
// rarely it is drawn. Each removal also takes its pixels off the running totals, which the budgets
// are checked against.
void Painter::SweepCaches() {
    std::erase_if(lineSizes_,
                  [&](auto& entry) { return frame_ - entry.second.lastUsed > kCacheFrames; });
    for (auto it = prepared_.begin(); it != prepared_.end();) {
        if (frame_ - it->second.lastUsed > kCacheFrames)
            it = DropPrepared(it);
        else
            ++it;
    }
    for (auto it = textCache_.begin(); it != textCache_.end();) {
        if (frame_ - it->second.lastUsed > kCacheFrames) {
            textPixels_ -= static_cast<size_t>(it->second.w) * static_cast<size_t>(it->second.h);
            SDL_DestroyTexture(it->second.texture);
            it = textCache_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = sheetTextures_.begin(); it != sheetTextures_.end();) {
        if (it->second.sheet.expired()) {
            uint64_t sheet = it->first;
            // What is known about the parts of a sheet is worth nothing once the sheet is gone, so
            // it leaves together with the texture.
            std::erase_if(opaqueParts_, [&](auto& part) { return part.first.sheet == sheet; });
            SDL_DestroyTexture(it->second.texture);
            it = sheetTextures_.erase(it);
        } else {
            ++it;
        }
    }
}

void Painter::Clear(Color color) {
    SDL_Color c = ToSdl(color);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
}

void Painter::FillRect(const ScreenRect& rect, Color color) {
    if (color.a <= 0 || Culled(rect)) return;
    SDL_Color c = ToSdl(color);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_FRect r = ToSdl(rect);
    SDL_RenderFillRectF(renderer_, &r);
}

void Painter::OutlineRect(const ScreenRect& r, Color color, float t) {
    // A frame thicker than half the box would overlap itself: for a box of 10 x 4, a thickness of
    // 3 becomes 2 and the top and bottom strips fill it.
    t = std::min({t, r.w / 2, r.h / 2});
    if (t <= 0) return;
    FillRect({r.x, r.y, r.w, t}, color);
    FillRect({r.x, r.Bottom() - t, r.w, t}, color);
    // The side strips leave out the corners already covered above, so a translucent colour is not
    // blended twice there.
    FillRect({r.x, r.y + t, t, r.h - 2 * t}, color);
    FillRect({r.Right() - t, r.y + t, t, r.h - 2 * t}, color);
}

void Painter::FillPolygon(const std::vector<Vec2>& corners, Color color) {
    if (corners.size() < 3 || color.a <= 0) return;
    SDL_Color c = ToSdl(color);
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(corners.size());
    for (Vec2 p : corners)
        vertices.push_back({{p.x, p.y}, c, {0, 0}});
    // A fan of triangles around corner 0, which is right only for convex shapes: four corners give
    // 0,1,2 and 0,2,3.
    std::vector<int> indices;
    for (int i = 1; i + 1 < static_cast<int>(corners.size()); ++i)
        indices.insert(indices.end(), {0, i, i + 1});
    SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

void Painter::OutlinePolygon(const std::vector<Vec2>& corners, Color color, float thickness) {
    if (corners.size() < 3 || color.a <= 0 || thickness <= 0) return;
    std::vector<Vec2> inner = Inset(corners, thickness);
    SDL_Color c = ToSdl(color);
    int n = static_cast<int>(corners.size());
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(corners.size() * 2);
    for (Vec2 p : corners)
        vertices.push_back({{p.x, p.y}, c, {0, 0}});
    for (Vec2 p : inner)
        vertices.push_back({{p.x, p.y}, c, {0, 0}});
    // The vertices hold the outer ring at 0..n-1 and the inner one at n..2n-1, and each edge
    // becomes a quad of two triangles between them. For a triangle the last edge, i = 2, wraps to
    // j = 0 and gives 2,0,3 and 2,3,5.
    std::vector<int> indices;
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        indices.insert(indices.end(), {i, j, n + j, i, n + j, n + i});
    }
    SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

SDL_Texture* Painter::TextureOf(const Picture& picture) {
    if (!picture.sheet || !picture.sheet->Surface()) return nullptr;
    auto it = sheetTextures_.find(picture.sheet->Id());
    if (it != sheetTextures_.end()) return it->second.texture;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, picture.sheet->Surface());
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // A graphics card filters for free: pictures drawn larger or smaller stay smooth
    // (the software renderer's own copies are filtered when they are prepared).
    if (texture && !software_) SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    // A failed creation is stored as null as well, so it is not repeated for each draw. The entry
    // refers to the sheet without keeping it alive, which lets SweepCaches notice when it is gone.
    sheetTextures_[picture.sheet->Id()] = {texture, picture.sheet};
    return texture;
}

void Painter::DrawPicture(const Picture& picture, const ScreenRect& dst, Color tint,
                          const PictureOptions& options) {
    if (tint.a <= 0 || dst.w <= 0 || dst.h <= 0) return;
    // Every copy below takes the picture's blend; textures keep alpha blending between.
    additive_ = options.blend == SpriteBlend::Additive;
    // Resets the flag on each way out of this method; otherwise the next DrawSliced would be
    // blended additively too.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{additive_};
    // Both helpers return true when the picture is dealt with, even if nothing had to be drawn,
    // and false when SDL should do the work below.
    if (options.angle == 0
            ? CopyPrepared(picture, picture.rect, dst, tint, options.flipX, options.flipY, true)
            : CopyPreparedTurned(picture, dst, tint, options))
        return;
    SDL_Texture* texture = TextureOf(picture);
    if (!texture) return;
    Tint(texture, tint);
    SDL_Rect src{picture.rect.x, picture.rect.y, picture.rect.w, picture.rect.h};
    SDL_FRect d = ToSdl(dst);
    // Only an unturned picture can be cut to the view by its axes; a turned one is handed to SDL
    // whole.
    if (options.angle == 0) VisiblePart(src, d, options.flipX, options.flipY);
    if (d.w <= 0 || d.h <= 0) return;
    if (options.angle == 0 && !options.flipX && !options.flipY) {
        if (Culled(dst)) return;
        bool opaque = software_ && TintBytes(tint) == 0xFFFFFFFFu && Opaque(picture, picture.rect);
        SetPictureBlend(texture, opaque);
        SDL_RenderCopyF(renderer_, texture, &src, &d);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        return;
    }
    int flip = (options.flipX ? SDL_FLIP_HORIZONTAL : 0) | (options.flipY ? SDL_FLIP_VERTICAL : 0);
    // SDL takes the turning point in pixels from the corner of the destination, while the options
    // give it as a fraction of the size.
    SDL_FPoint centre{options.centre.x * dst.w, options.centre.y * dst.h};
    SetPictureBlend(texture, false);
    SDL_RenderCopyExF(renderer_, texture, &src, &d, options.angle, &centre,
                      static_cast<SDL_RendererFlip>(flip));
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
}

// Cuts source and destination alike to what the view shows. A source 10 pixels wide, drawn 200
// wide at -50 into a view of 0..50, shows the fractions 0.25 to 0.5; that is widened to source
// pixels 2 to 5, drawn at -10 and 60 wide. Cutting on whole source pixels keeps each of them at
// the place and size it has in the full picture.
void Painter::VisiblePart(SDL_Rect& src, SDL_FRect& dst, bool flipX, bool flipY) const {
    ScreenRect view =
        clips_.empty() ? ScreenRect{0, 0, static_cast<float>(width_), static_cast<float>(height_)}
                       : clips_.back();
    // One axis: the shown stretch of the destination, widened to whole source pixels.
    auto cut = [](int& from, int& length, float& at, float& size, float viewFrom, float viewTo,
                  bool flip) {
        float a0 = (std::max(at, viewFrom) - at) / size,
              a1 = (std::min(at + size, viewTo) - at) / size;
        // Nothing shows on this axis. The zero size tells the caller, and the division above is
        // not reached for the other axis.
        if (a1 <= a0) {
            size = 0;
            return;
        }
        if (a0 <= 0 && a1 >= 1) return;
        // The source runs backwards along a flipped axis.
        float u0 = flip ? 1 - a1 : a0, u1 = flip ? 1 - a0 : a1;
        int s0 = static_cast<int>(std::floor(u0 * static_cast<float>(length)));
        int s1 = static_cast<int>(std::ceil(u1 * static_cast<float>(length)));
        float b0 = static_cast<float>(s0) / static_cast<float>(length),
              b1 = static_cast<float>(s1) / static_cast<float>(length);
        // Turns the widened source stretch back into fractions of the destination, mirrored again
        // when the axis is flipped.
        float d0 = flip ? 1 - b1 : b0, d1 = flip ? 1 - b0 : b1;
        from += s0;
        length = s1 - s0;
        at += d0 * size;
        size *= d1 - d0;
    };
    cut(src.x, src.w, dst.x, dst.w, view.x, view.Right(), flipX);
    if (dst.w > 0) cut(src.y, src.h, dst.y, dst.h, view.y, view.Bottom(), flipY);
}

void Painter::DrawPlaceholder(const ScreenRect& dst, PlaceholderShape shape, Color color,
                              bool facingLeft) {
    // Edges are rounded rather than the size, so boxes that share an edge still meet after
    // rounding.
    int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
    int w = static_cast<int>(std::lround(dst.Right())) - x0;
    int h = static_cast<int>(std::lround(dst.Bottom())) - y0;
    if (w <= 0 || h <= 0 || color.a <= 0) return;
    SDL_Rect d{x0, y0, w, h};
    // Hidden shapes and those larger than an eighth of the budget are skipped before any pixels
    // are made; one huge shape could otherwise push most other copies out of the cache.
    if (Culled({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                static_cast<float>(h)}) ||
        static_cast<size_t>(w) * static_cast<size_t>(h) > kPreparedPixelBudget / 8)
        return;
    // Sheet id 0 is never a real sheet: the shapes share the cache of prepared copies.
    PreparedKey key{0, static_cast<int>(shape), facingLeft ? 1 : 0, 0, 0, w, h, TintBytes(color),
                    0};
    SDL_Texture* texture = Cached(key);
    if (!texture) {
        SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!out) return;
        auto argb = [](Color c) {
            return (static_cast<uint32_t>(ColorByte(c.a)) << 24) |
                   (static_cast<uint32_t>(ColorByte(c.r)) << 16) |
                   (static_cast<uint32_t>(ColorByte(c.g)) << 8) | ColorByte(c.b);
        };
        uint32_t fill = argb(color),
                 dark = argb({color.r * 0.3f, color.g * 0.3f, color.b * 0.3f, color.a});
        float fw = static_cast<float>(w), fh = static_cast<float>(h);
        // The rim takes 6 percent of the shorter side but at least 2 pixels: a box of 100 x 200
        // gets 6.
        float edge = std::max(2.f, std::min(fw, fh) * 0.06f);
        // The facing mark, in 0..1 of the box from its lower-left corner.
        float tip = facingLeft ? 0.1f : 0.9f, base = facingLeft ? 0.55f : 0.45f;
        // A triangle lying on its side, 0.28 of the box high at its base and closing to a point at
        // the tip. Facing left makes tip - base negative, so the same formula runs the other way.
        // Halfway along, at u = 0.675 facing right, it reaches 0.07 above and below its middle
        // line.
        auto inMark = [&](float u, float v) {
            float along = (u - base) / (tip - base);  // 0 at the base, 1 at the tip
            return along >= 0 && along <= 1 && std::fabs(v - 0.72f) <= 0.14f * (1 - along);
        };
        for (int y = 0; y < h; ++y) {
            auto* row =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
            for (int x = 0; x < w; ++x) {
                float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                uint32_t p = fill;
                if (shape == PlaceholderShape::Circle) {
                    // Distances are measured in half-widths and half-heights, so a box that is not
                    // square gets an ellipse. Beyond r = 1 the pixel is fully transparent.
                    float dx = (px - fw / 2) / (fw / 2), dy = (py - fh / 2) / (fh / 2);
                    float r = std::sqrt(dx * dx + dy * dy);
                    p = r > 1 ? 0 : r > 1 - edge / (std::min(fw, fh) / 2) ? dark : fill;
                } else if (px < edge || px > fw - edge || py < edge || py > fh - edge) {
                    p = dark;
                } else if (shape == PlaceholderShape::Fighter && inMark(px / fw, 1 - py / fh)) {
                    p = dark;
                }
                row[x] = p;
            }
        }
        texture = Keep(key, out);
    }
    if (texture) SDL_RenderCopy(renderer_, texture, nullptr, &d);
}

// Draws a bordered picture as nine pieces: the corners scale with borderScale only, the edges
// stretch along one axis and the middle along both. The border holds left, bottom, right and top
// in this order.
void Painter::DrawSliced(const Picture& picture, const ScreenRect& dst, Color tint,
                         float borderScale) {
    if (!picture.HasBorder()) {
        DrawPicture(picture, dst, tint);
        return;
    }
    if (tint.a <= 0 || Culled(dst)) return;
    SDL_Texture* texture = TextureOf(picture);
    if (!texture) return;
    const PictureRect& r = picture.rect;
    float l = picture.border[0], b = picture.border[1], rt = picture.border[2],
          t = picture.border[3];
    float sx[4] = {0, l, r.w - rt, static_cast<float>(r.w)};
    float sy[4] = {0, t, r.h - b, static_cast<float>(r.h)};
    // Borders shrink together when the destination is smaller than they are.
    float fitX = (l + rt) * borderScale > dst.w ? dst.w / ((l + rt) * borderScale) : 1.f;
    float fitY = (t + b) * borderScale > dst.h ? dst.h / ((t + b) * borderScale) : 1.f;
    // Whole pixels, so neighbouring pieces meet without a seam; counted from the
    // rounded corner, so the pieces keep their sizes (and their prepared copies)
    // while the picture moves by fractions of a pixel.
    float ox = std::round(dst.x), oy = std::round(dst.y);
    float dx[4] = {ox, ox + std::round(l * borderScale * fitX),
                   ox + std::round(dst.w - rt * borderScale * fitX), ox + std::round(dst.w)};
    float dy[4] = {oy, oy + std::round(t * borderScale * fitY),
                   oy + std::round(dst.h - b * borderScale * fitY), oy + std::round(dst.h)};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            PictureRect piece{r.x + static_cast<int>(sx[col]), r.y + static_cast<int>(sy[row]),
                              static_cast<int>(sx[col + 1] - sx[col]),
                              static_cast<int>(sy[row + 1] - sy[row])};
            ScreenRect d{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
            if (piece.w <= 0 || piece.h <= 0 || d.w <= 0 || d.h <= 0) continue;
            // No near size is accepted here: a piece one pixel too small would open a seam to its
            // neighbour.
            if (CopyPrepared(picture, piece, d, tint, false, false, false)) continue;
            SDL_Rect src{piece.x, piece.y, piece.w, piece.h};
            SDL_FRect df = ToSdl(d);
            Tint(texture, tint);
            SDL_RenderCopyF(renderer_, texture, &src, &df);
        }
}

namespace {
// Gives every pixel of a white line the colour `c`, keeping (and scaling) its alpha.
void Colourise(SDL_Surface* s, Color c) {
    // The colour is written straight and only the alpha is scaled, so the soft edges of the glyphs
    // keep their shape at any opacity.
    uint32_t rgb = (static_cast<uint32_t>(ColorByte(c.r)) << 16) |
                   (static_cast<uint32_t>(ColorByte(c.g)) << 8) | ColorByte(c.b);
    uint32_t alpha = ColorByte(c.a);
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            uint32_t a = ((row[x] >> 24) * alpha + 127) / 255;
            row[x] = (a << 24) | rgb;
        }
    }
}

std::string ColourKey(Color c) {
    // Eight hex digits for every colour. The fixed length lets the parts of the text key follow
    // each other without being mistaken for one another.
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x%02x", ColorByte(c.r), ColorByte(c.g),
                  ColorByte(c.b), ColorByte(c.a));
    return buffer;
}
}  // namespace

Painter::TextTexture* Painter::TextureOf(std::string_view text, int pixelSize, int outline,
                                         Color color, Color outlineColor) {
    color.a = 1;  // alpha is applied when drawing, so fades reuse the texture
    // The text comes last, after the fixed parts, so a '|' inside it cannot make two different
    // keys equal. The outline's colour keeps its alpha and therefore counts as part of the key.
    std::string key = std::to_string(pixelSize) + '|' + ColourKey(color) + '|';
    if (outline > 0) key += std::to_string(outline) + ColourKey(outlineColor);
    key += '|';
    key.append(text);
    auto it = textCache_.find(key);
    if (it == textCache_.end()) {
        TextTexture entry;
        SDL_Surface* fill = fonts_.RenderLine(text, pixelSize, 0);
        SDL_Surface* whole = fill;
        if (fill) {
            Colourise(fill, color);
            if (outline > 0 && outlineColor.a > 0) {
                // The grown glyphs underneath, the line itself on top: one texture to draw.
                if (SDL_Surface* ring = fonts_.RenderLine(text, pixelSize, outline)) {
                    Colourise(ring, outlineColor);
                    SDL_SetSurfaceBlendMode(fill, SDL_BLENDMODE_BLEND);
                    // The outlined picture is larger by the outline on each side, so the plain
                    // line is placed that far in to sit centred on its ring.
                    SDL_Rect at{outline, outline, fill->w, fill->h};
                    SDL_BlitSurface(fill, nullptr, ring, &at);
                    SDL_FreeSurface(fill);
                    whole = ring;
                }
            }
            entry.texture = SDL_CreateTextureFromSurface(renderer_, whole);
            entry.w = whole->w;
            entry.h = whole->h;
            SDL_FreeSurface(whole);
            if (entry.texture) SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        }
        // Lines that could not be rendered are stored as well, with no texture, so they are not
        // tried again on each draw while the entry lives.
        textPixels_ += static_cast<size_t>(entry.w) * static_cast<size_t>(entry.h);
        entry.lastUsed = frame_;
        it = textCache_.emplace(key, entry).first;
        if (textPixels_ > kTextPixelBudget) {
            // The new entry carries this frame's number, so the clean-up leaves it alone and the
            // lookup after it succeeds.
            KeepTextWithinBudget();
            it = textCache_.find(key);
        }
    }
    it->second.lastUsed = frame_;
    return &it->second;
}

// Drops the lines unused for longest first, sparing what this frame or the last one drew: in frame
// 100, entries last used in 98 or before may go. If everything is recent, the cache stays over its
// budget.
void Painter::KeepTextWithinBudget() {
    // Keys are copied out first, because the map cannot be sorted by age and is changed while the
    // list is worked through.
    std::vector<std::pair<int64_t, std::string>> old;
    for (auto& [k, e] : textCache_)
        if (e.lastUsed < frame_ - 1) old.emplace_back(e.lastUsed, k);
    std::sort(old.begin(), old.end(), [](auto& x, auto& y) { return x.first < y.first; });
    // Down to three quarters, so a full cache is not swept again at the next new line.
    for (auto& [used, k] : old) {
        if (textPixels_ <= kTextPixelBudget / 4 * 3) break;
        auto it = textCache_.find(k);
        textPixels_ -= static_cast<size_t>(it->second.w) * static_cast<size_t>(it->second.h);
        SDL_DestroyTexture(it->second.texture);
        textCache_.erase(it);
    }
}

// Sizes are kept apart from the textures and do not depend on colour, so a line can be measured
// for layout or culling without rendering it.
Vec2 Painter::TextLineSize(std::string_view text, int pixelSize) {
    if (text.empty()) return {};
    std::string key = std::to_string(pixelSize) + '|';
    key.append(text);
    auto it = lineSizes_.find(key);
    if (it == lineSizes_.end())
        it = lineSizes_.emplace(std::move(key), LineSize{fonts_.LineSize(text, pixelSize)}).first;
    it->second.lastUsed = frame_;
    return it->second.size;
}

Vec2 Painter::DrawTextLine(std::string_view text, int pixelSize, Vec2 topLeft, Color color,
                           int outline, Color outlineColor) {
    if (text.empty()) return {};
    Vec2 size = TextLineSize(text, pixelSize);
    // The size is returned even when nothing is drawn, so a caller can place what follows an
    // invisible or hidden line.
    if (color.a <= 0) return size;
    int grow = outline > 0 && outlineColor.a > 0 ? outline : 0;
    if (size.x > kMaxLinePixels) {
        // A very long line (a pasted essay in a one-line field): only the stretch on screen.
        ScreenRect view = View();
        // With the line starting at -5000 and a view of 0..800, the characters that fit in 5000
        // pixels are skipped. If they measure 4990, the rest is cut to 810 pixels. A character
        // crossing the left edge does not fit whole and so remains in the rest.
        size_t skip = fonts_.FitBytes(text, pixelSize, view.x - topLeft.x);
        float skipped = fonts_.MeasureLine(text.substr(0, skip), pixelSize);
        std::string_view rest = text.substr(skip);
        size_t take = fonts_.FitBytes(rest, pixelSize, view.Right() - topLeft.x - skipped);
        take = utf8::Next(rest, take);  // the character cut by the right edge shows in part
        // The call gets a strictly shorter text each time, so the recursion comes to an end.
        if (take > 0 && take < text.size())
            DrawTextLine(rest.substr(0, take), pixelSize, {topLeft.x + skipped, topLeft.y}, color,
                         outline, outlineColor);
        return size;
    }
    if (Culled({topLeft.x - grow, topLeft.y - grow, size.x + 2 * grow, size.y + 2 * grow}))
        return size;
    TextTexture* t = TextureOf(text, pixelSize, grow, color, outlineColor);
    if (!t->texture) return size;
    // The cached texture may have been drawn at another opacity before. Glyphs and outline share
    // one texture, so they fade together.
    SDL_SetTextureAlphaMod(t->texture, ColorByte(color.a));
    SDL_Rect d{static_cast<int>(std::lround(topLeft.x)) - grow,
               static_cast<int>(std::lround(topLeft.y)) - grow, t->w, t->h};
    SDL_RenderCopy(renderer_, t->texture, nullptr, &d);
    return size;
}

// Draws an unturned picture with the software renderer from a copy already scaled, tinted and
// flipped. There are three ways: very large pictures have only their visible part computed each
// time, untouched ones come straight from the sheet, and the others from the cache. Returns false
// only without the software renderer or without a sheet.
bool Painter::CopyPrepared(const Picture& picture, const PictureRect& src, const ScreenRect& dst,
                           Color tint, bool flipX, bool flipY, bool nearSize) {
    if (!software_ || !picture.sheet) return false;
    int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
    // The size follows from the rounded edges: a picture at 10.4 and 20.4 wide ends at 30.8, so it
    // covers 10 to 31 and is 21 pixels wide.
    int w = static_cast<int>(std::lround(dst.Right())) - x0;
    int h = static_cast<int>(std::lround(dst.Bottom())) - y0;
    if (w <= 0 || h <= 0) return true;
    if (Culled({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                static_cast<float>(h)}))
        return true;
    uint32_t tintBytes = TintBytes(tint);
    if (static_cast<size_t>(w) * static_cast<size_t>(h) > kPreparedPixelBudget / 8) {
        CopyVisiblePart(picture, src, {x0, y0, w, h}, tintBytes, flipX, flipY);
        return true;
    }
    SDL_Rect d{x0, y0, w, h};
    if (w == src.w && h == src.h && !flipX && !flipY && tintBytes == 0xFFFFFFFFu) {
        // Already the right size: straight from the sheet.
        SDL_Texture* sheet = TextureOf(picture);
        if (!sheet) return true;
        // DrawSliced may have left its own tint on the sheet's texture, so it is cleared here.
        Tint(sheet, Color::White());
        SDL_Rect s{src.x, src.y, src.w, src.h};
        CopyMaybeOpaque(sheet, &s, d, Opaque(picture, src));
        return true;
    }
    PreparedKey key{picture.sheet->Id(),
                    src.x,
                    src.y,
                    src.w,
                    src.h,
                    w,
                    h,
                    tintBytes,
                    static_cast<uint8_t>((flipX ? 1 : 0) | (flipY ? 2 : 0))};
    SDL_Texture* texture = Cached(key);
    if (!texture && nearSize) {
        // While a picture zooms, its size changes by a pixel or so from frame to frame. Taking a
        // copy that is nearly right saves making a new one for each step.
        PreparedKey near = NearSize(key);
        if (!(near == key)) {
            texture = Cached(near);
            // The near copy is drawn at its own size and centred in the place asked for: 98 pixels
            // in a space of 100 start one pixel in.
            d = {x0 + (w - near.dw) / 2, y0 + (h - near.dh) / 2, near.dw, near.dh};
        }
    }
    if (!texture) texture = Prepare(picture, key);
    // A copy of an opaque part stays opaque unless its tint lets the stage through.
    if (texture)
        CopyMaybeOpaque(texture, nullptr, d, (tintBytes & 0xFF) == 0xFF && Opaque(picture, src));
    return true;
}

ScreenRect Painter::View() const {
    return clips_.empty()
               ? ScreenRect{0, 0, static_cast<float>(width_), static_cast<float>(height_)}
               : clips_.back();
}

// One streaming texture is reused and only ever grows, each axis for itself: after 300 x 200, a
// request for 200 x 400 makes it 300 x 400. Callers must therefore name the part they filled when
// they copy it.
SDL_Texture* Painter::Scratch(int w, int h) {
    if (scratch_ && scratchW_ >= w && scratchH_ >= h) return scratch_;
    if (scratch_) SDL_DestroyTexture(scratch_);
    scratchW_ = std::max(w, scratchW_);
    scratchH_ = std::max(h, scratchH_);
    scratch_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 scratchW_, scratchH_);
    if (!scratch_) {
        // Forgetting the size makes the next call try again instead of taking the missing texture
        // for a large enough one.
        scratchW_ = scratchH_ = 0;
        return nullptr;
    }
    SDL_SetTextureBlendMode(scratch_, SDL_BLENDMODE_BLEND);
    return scratch_;
}

// Computes just the pixels inside the view, row by row, into the scratch texture. Nothing is
// cached, so the cost follows what is visible and not the full size of the picture.
void Painter::CopyVisiblePart(const Picture& picture, const PictureRect& src, const SDL_Rect& dst,
                              uint32_t tint, bool flipX, bool flipY) {
    ScreenRect view = View();
    int left = std::max(dst.x, static_cast<int>(std::floor(view.x)));
    int top = std::max(dst.y, static_cast<int>(std::floor(view.y)));
    int right = std::min(dst.x + dst.w, static_cast<int>(std::ceil(view.Right())));
    int bottom = std::min(dst.y + dst.h, static_cast<int>(std::ceil(view.Bottom())));
    if (right <= left || bottom <= top) return;
    SDL_Surface* sheet = picture.sheet->Surface();
    SDL_Texture* scratch = Scratch(right - left, bottom - top);
    if (!sheet || !scratch) return;
    SDL_Rect part{0, 0, right - left, bottom - top};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(scratch, &part, &pixels, &pitch) != 0) return;
    // The same nearest source pixels a whole prepared copy would take, so a picture
    // looks the same however much of it shows.
    std::vector<int> columns(static_cast<size_t>(part.w));
    for (int x = left; x < right; ++x) {
        // Positions count from the edge of the whole destination, not of the visible part, so
        // scrolling does not change which source pixel a place in the picture takes.
        int from = flipX ? dst.x + dst.w - 1 - x : x - dst.x;
        // Samples at the middle of each drawn pixel: with 4 source pixels drawn as 8, pixel 3
        // takes 7 * 4 / 16 = 1 and pixel 4 takes 9 * 4 / 16 = 2. The 64-bit product cannot
        // overflow for large sizes.
        columns[static_cast<size_t>(x - left)] =
            src.x + static_cast<int>((2LL * from + 1) * src.w / (2LL * dst.w));
    }
    int lastRow = -1;
    uint32_t* previous = nullptr;
    for (int y = top; y < bottom; ++y) {
        int from = flipY ? dst.y + dst.h - 1 - y : y - dst.y;
        int sy = src.y + static_cast<int>((2LL * from + 1) * src.h / (2LL * dst.h));
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + (y - top) * pitch);
        if (sy == lastRow) {
            // Drawn larger than the sheet: many screen rows show the same source row.
            std::copy_n(previous, part.w, row);
        } else {
            const auto* in = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(sheet->pixels) + sy * sheet->pitch);
            for (int x = 0; x < part.w; ++x)
                row[x] = Tinted(in[columns[static_cast<size_t>(x)]], tint);
        }
        lastRow = sy;
        previous = row;
    }
    SDL_UnlockTexture(scratch);
    CopyMaybeOpaque(scratch, &part, {left, top, part.w, part.h},
                    (tint & 0xFF) == 0xFF && Opaque(picture, src));
}

// Removes a copy from everything that knows about it: the map, the pixel total and the list of
// sizes. A size left in the list would make NearSize offer a copy that no longer exists. Returns
// the next entry, so a loop can go on from there.
Painter::PreparedMap::iterator Painter::DropPrepared(PreparedMap::iterator it) {
    auto sizes = preparedSizes_.find(Sizeless(it->first));
    if (sizes != preparedSizes_.end()) {
        std::erase(sizes->second, std::pair{it->first.dw, it->first.dh});
        if (sizes->second.empty()) preparedSizes_.erase(sizes);
    }
    SDL_DestroyTexture(it->second.texture);
    preparedPixels_ -= it->second.pixels;
    return prepared_.erase(it);
}

// Looks for a cached copy that differs from the wanted one only in size and returns the key
// unchanged when none is close enough. For 100 x 50, a copy of 101 x 50 is off by 1 and beats one
// of 102 x 51, which is off by 3. Each side must also stay within the slack on its own.
Painter::PreparedKey Painter::NearSize(const PreparedKey& key) const {
    auto sizes = preparedSizes_.find(Sizeless(key));
    if (sizes == preparedSizes_.end()) return key;
    // Pixels of slack on both sides alike, from the longer one: a thin picture drawn a
    // pixel taller is as far off as a wide one drawn a pixel wider.
    int slack = static_cast<int>(static_cast<float>(std::max(key.dw, key.dh)) * kNearSizeFraction);
    PreparedKey best = key;
    int bestOff = std::numeric_limits<int>::max();
    for (auto [w, h] : sizes->second) {
        int offW = std::abs(w - key.dw), offH = std::abs(h - key.dh);
        if (offW > slack || offH > slack || offW + offH >= bestOff) continue;
        bestOff = offW + offH;
        best.dw = w, best.dh = h;
    }
    return best;
}

// Tells whether all pixels of a part have full alpha, so that it can be copied without blending.
// The scan runs once for each part and its answer is kept, which relies on the sheet's pixels not
// changing. A part reaching beyond the sheet counts as not opaque and is never read.
bool Painter::Opaque(const Picture& picture, const PictureRect& part) {
    PreparedKey key{picture.sheet->Id(), part.x, part.y, part.w, part.h, 0, 0, 0, 0};
    auto it = opaqueParts_.find(key);
    if (it != opaqueParts_.end()) return it->second;
    SDL_Surface* sheet = picture.sheet->Surface();
    bool opaque = sheet && part.x >= 0 && part.y >= 0 && part.x + part.w <= sheet->w &&
                  part.y + part.h <= sheet->h;
    for (int y = part.y; opaque && y < part.y + part.h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(sheet->pixels) + y * sheet->pitch);
        for (int x = part.x; x < part.x + part.w; ++x)
            if ((row[x] >> 24) != 0xFF) {
                opaque = false;
                break;
            }
    }
    opaqueParts_[key] = opaque;
    return opaque;
}

// Additive wins over opaque: a plain copy would replace the stage instead of adding light to it.
void Painter::SetPictureBlend(SDL_Texture* texture, bool opaque) {
    SDL_SetTextureBlendMode(texture, additive_ ? SDL_BLENDMODE_ADD
                                     : opaque  ? SDL_BLENDMODE_NONE
                                               : SDL_BLENDMODE_BLEND);
}

void Painter::CopyMaybeOpaque(SDL_Texture* texture, const SDL_Rect* src, const SDL_Rect& dst,
                              bool opaque) {
    SetPictureBlend(texture, opaque);
    SDL_RenderCopy(renderer_, texture, src, &dst);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
}

SDL_Texture* Painter::Cached(const PreparedKey& key) {
    auto it = prepared_.find(key);
    if (it == prepared_.end()) return nullptr;
    // Each hit renews the entry's age, which keeps copies in use out of both the sweep and the
    // budget clean-up.
    it->second.lastUsed = frame_;
    return it->second.texture;
}

// Draws a turned picture from a cached copy that has the turn baked in. Returns false for large
// pictures, which SDL then turns itself in DrawPicture.
bool Painter::CopyPreparedTurned(const Picture& picture, const ScreenRect& dst, Color tint,
                                 const PictureOptions& options) {
    if (!software_ || !picture.sheet) return false;
    int w = static_cast<int>(std::lround(dst.w)), h = static_cast<int>(std::lround(dst.h));
    if (w <= 0 || h <= 0) return true;
    if (static_cast<size_t>(w) * static_cast<size_t>(h) > kPreparedPixelBudget / 16) return false;
    // The turned picture's bounding box, relative to the turning point.
    float px = options.centre.x * static_cast<float>(w),
          py = options.centre.y * static_cast<float>(h);
    float a = options.angle * mathf::kDeg2Rad, c = std::cos(a), sn = std::sin(a);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    // The four corners turned about the pivot give the box that the copy needs: a 10 x 4 picture
    // turned by 90 degrees about its middle takes a box of about 4 x 10.
    for (Vec2 corner :
         {Vec2{-px, -py}, Vec2{w - px, -py}, Vec2{w - px, h - py}, Vec2{-px, h - py}}) {
        Vec2 t{corner.x * c - corner.y * sn, corner.x * sn + corner.y * c};
        minX = std::min(minX, t.x), maxX = std::max(maxX, t.x);
        minY = std::min(minY, t.y), maxY = std::max(maxY, t.y);
    }
    int ox = static_cast<int>(std::floor(minX)), oy = static_cast<int>(std::floor(minY));
    int ow = static_cast<int>(std::ceil(maxX)) - ox, oh = static_cast<int>(std::ceil(maxY)) - oy;
    // Rounding the pivot to a whole pixel lets one copy serve a picture that moves without
    // turning.
    int pivotX = static_cast<int>(std::lround(dst.x + px)),
        pivotY = static_cast<int>(std::lround(dst.y + py));
    SDL_Rect d{pivotX + ox, pivotY + oy, ow, oh};
    if (Culled({static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(ow),
                static_cast<float>(oh)}))
        return true;
    const PictureRect& src = picture.rect;
    // The angle is kept in hundredths of a degree within one turn, and the pivot in quarter
    // pixels: 370.5 degrees becomes 1050. Differences smaller than these steps share a copy.
    PreparedKey key{picture.sheet->Id(),
                    src.x,
                    src.y,
                    src.w,
                    src.h,
                    w,
                    h,
                    TintBytes(tint),
                    static_cast<uint8_t>((options.flipX ? 1 : 0) | (options.flipY ? 2 : 0)),
                    static_cast<int>(std::lround(std::fmod(options.angle, 360.f) * 100)),
                    static_cast<int>(std::lround(px * 4)),
                    static_cast<int>(std::lround(py * 4))};
    SDL_Texture* texture = Cached(key);
    if (!texture) {
        SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!out) return true;
        SDL_Surface* sheet = picture.sheet->Surface();
        // Each output pixel, turned back into the picture, takes the nearest source pixel.
        for (int y = 0; y < oh; ++y) {
            auto* row =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
            for (int x = 0; x < ow; ++x) {
                // The middle of the output pixel as seen from the pivot. The next two lines apply
                // the opposite rotation and give its place in the unturned picture as fractions of
                // width and height.
                float qx = static_cast<float>(ox + x) + 0.5f,
                      qy = static_cast<float>(oy + y) + 0.5f;
                float u = (qx * c + qy * sn + px) / static_cast<float>(w);
                float v = (-qx * sn + qy * c + py) / static_cast<float>(h);
                // The corners of the box lie outside the turned picture and stay transparent.
                if (u < 0 || u >= 1 || v < 0 || v >= 1) {
                    row[x] = 0;
                    continue;
                }
                if (options.flipX) u = 1 - u;
                if (options.flipY) v = 1 - v;
                int sx =
                    src.x + std::min(static_cast<int>(u * static_cast<float>(src.w)), src.w - 1);
                int sy =
                    src.y + std::min(static_cast<int>(v * static_cast<float>(src.h)), src.h - 1);
                uint32_t p = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(sheet->pixels) + sy * sheet->pitch)[sx];
                row[x] = Tinted(p, key.tint);
            }
        }
        texture = Keep(key, out);
    }
    // Never treated as opaque, because the empty corners of the box must let the stage show.
    if (texture) CopyMaybeOpaque(texture, nullptr, d, false);
    return true;
}

// Turns finished pixels into a cached texture and takes over the surface: it is freed here whether
// or not the texture could be made. The size list and the pixel total are updated together with
// the map, as DropPrepared expects.
SDL_Texture* Painter::Keep(const PreparedKey& key, SDL_Surface* out) {
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, out);
    size_t pixels = static_cast<size_t>(out->w) * static_cast<size_t>(out->h);
    SDL_FreeSurface(out);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    prepared_[key] = {texture, pixels, frame_};
    preparedSizes_[Sizeless(key)].emplace_back(key.dw, key.dh);
    preparedPixels_ += pixels;
    ++preparedMade_;
    if (preparedPixels_ > kPreparedPixelBudget) {
        // Over budget (a long zoom makes many sizes): drop what neither this frame nor
        // the last one drew, oldest first. The last frame's copies are this frame's
        // still to come: the interface is drawn after the stage that filled the budget.
        std::vector<std::pair<int64_t, PreparedKey>> old;
        for (auto& [k, e] : prepared_)
            if (e.lastUsed < frame_ - 1) old.emplace_back(e.lastUsed, k);
        std::sort(old.begin(), old.end(), [](auto& x, auto& y) { return x.first < y.first; });
        for (auto& [used, k] : old) {
            // Stops at half the budget, so that the next new copy does not start another clean-up
            // at once. The copy just made has this frame's number and cannot be dropped before it
            // is returned.
            if (preparedPixels_ <= kPreparedPixelBudget / 2) break;
            DropPrepared(prepared_.find(k));
        }
    }
    return texture;
}

namespace {
// The two source pixels either side of each drawn pixel's centre along one axis,
// and the weight (0..256) of the second.
struct Tap {
    int first, second;
    uint32_t weight;
};

// Two source pixels drawn as four give positions 0, 0.25, 0.75 and 1 after clamping, and so the
// weights 0, 64, 192 and 0 for the second pixel. At the far end both taps fall on the last pixel,
// so nothing outside the part is read.
std::vector<Tap> LinearTaps(int start, int sourceLength, int drawnLength, bool flip) {
    std::vector<Tap> taps(static_cast<size_t>(drawnLength));
    float step = static_cast<float>(sourceLength) / static_cast<float>(drawnLength);
    for (int i = 0; i < drawnLength; ++i) {
        int from = flip ? drawnLength - 1 - i : i;
        float at = std::clamp((static_cast<float>(from) + 0.5f) * step - 0.5f, 0.f,
                              static_cast<float>(sourceLength - 1));
        int first = static_cast<int>(at);
        int second = std::min(first + 1, sourceLength - 1);
        auto weight = static_cast<uint32_t>(std::lround((at - static_cast<float>(first)) * 256));
        taps[static_cast<size_t>(i)] = {start + first, start + second, weight};
    }
    return taps;
}

// Colour channels scaled by alpha, so see-through pixels do not darken their neighbours.
uint32_t Premultiplied(uint32_t p) {
    uint32_t a = p >> 24;
    uint32_t r = (((p >> 16) & 0xff) * a + 127) / 255, g = (((p >> 8) & 0xff) * a + 127) / 255;
    uint32_t b = ((p & 0xff) * a + 127) / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// All four channels at once: two per 32-bit product, `weight` (0..256) of q.
uint32_t Mix(uint32_t p, uint32_t q, uint32_t weight) {
    uint32_t keep = 256 - weight;
    uint32_t rb = (((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    uint32_t ag =
        (((p >> 8) & 0x00FF00FFu) * keep + ((q >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
    return rb | ag;
}

// Undoes the scaling by alpha: at alpha 128 the factor is 130560, and a channel of 128 comes back
// as 255. Alpha 0 has no colour left to restore. The table saves a division for each channel.
uint32_t Straight(uint32_t p) {
    // 255 / alpha in 16.16 fixed point.
    static const auto kInverse = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t a = 1; a < 256; ++a)
            table[a] = (255u << 16) / a;
        return table;
    }();
    uint32_t a = p >> 24;
    if (a == 0) return 0;
    uint32_t inverse = kInverse[a];
    auto channel = [&](int shift) {
        return std::min(255u, (((p >> shift) & 0xff) * inverse + 32768) >> 16);
    };
    return (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}
}  // namespace

void Painter::Magnify(SDL_Surface* sheet, const PreparedKey& key, SDL_Surface* out) {
    // Drawn larger than the sheet: filtered between source pixels, so outlines and
    // letters stay smooth instead of turning into blocks. Each source row is
    // stretched once, then neighbouring stretched rows are mixed for each drawn row.
    std::vector<Tap> columns = LinearTaps(0, key.sw, key.dw, key.flips & 1);
    std::vector<Tap> rows = LinearTaps(0, key.sh, key.dh, key.flips & 2);
    std::vector<uint32_t> stretched(static_cast<size_t>(key.sh) * static_cast<size_t>(key.dw));
    std::vector<uint32_t> source(static_cast<size_t>(key.sw));
    for (int y = 0; y < key.sh; ++y) {
        const auto* in =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(sheet->pixels) +
                                              (key.sy + y) * sheet->pitch) +
            key.sx;
        for (int x = 0; x < key.sw; ++x)
            source[static_cast<size_t>(x)] = Premultiplied(in[x]);
        uint32_t* line = &stretched[static_cast<size_t>(y) * static_cast<size_t>(key.dw)];
        for (int x = 0; x < key.dw; ++x) {
            const Tap& c = columns[static_cast<size_t>(x)];
            line[x] = Mix(source[static_cast<size_t>(c.first)],
                          source[static_cast<size_t>(c.second)], c.weight);
        }
    }
    for (int y = 0; y < key.dh; ++y) {
        const Tap& r = rows[static_cast<size_t>(y)];
        const uint32_t* upper =
            &stretched[static_cast<size_t>(r.first) * static_cast<size_t>(key.dw)];
        const uint32_t* lower =
            &stretched[static_cast<size_t>(r.second) * static_cast<size_t>(key.dw)];
        auto* line =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < key.dw; ++x)
            line[x] = Tinted(Straight(Mix(upper[x], lower[x], r.weight)), key.tint);
    }
}

// Makes the copy that CopyPrepared asks for. Pictures that grow on both axes are filtered by
// Magnify; if either axis stays the same or shrinks, each drawn pixel takes its nearest source
// pixel.
SDL_Texture* Painter::Prepare(const Picture& picture, const PreparedKey& key) {
    SDL_Surface* sheet = picture.sheet->Surface();
    SDL_Surface* out =
        SDL_CreateRGBSurfaceWithFormat(0, key.dw, key.dh, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    if (key.dw > key.sw && key.dh > key.sh) {
        Magnify(sheet, key, out);
        return Keep(key, out);
    }
    // Nearest source pixel for each column, mirrored when flipped.
    std::vector<int> columns(static_cast<size_t>(key.dw));
    for (int x = 0; x < key.dw; ++x) {
        // Bit 1 of the flips mirrors the columns and bit 2 the rows, as CopyPrepared packs them.
        int from = (key.flips & 1) ? key.dw - 1 - x : x;
        columns[static_cast<size_t>(x)] =
            key.sx + static_cast<int>((2LL * from + 1) * key.sw / (2LL * key.dw));
    }
    for (int y = 0; y < key.dh; ++y) {
        int from = (key.flips & 2) ? key.dh - 1 - y : y;
        int sy = key.sy + static_cast<int>((2LL * from + 1) * key.sh / (2LL * key.dh));
        const auto* in = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(sheet->pixels) + sy * sheet->pitch);
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < key.dw; ++x)
            row[x] = Tinted(in[columns[static_cast<size_t>(x)]], key.tint);
    }
    return Keep(key, out);
}

void Painter::PushClip(const ScreenRect& rect) {
    // A nested clip can only narrow the one around it, so a child never draws outside its parent.
    ScreenRect r = clips_.empty() ? rect : clips_.back().Intersection(rect);
    clips_.push_back(r);
    ApplyClip();
}

void Painter::PopClip() {
    // After the pop the enclosing clip applies again, or none at all when the stack is empty.
    if (!clips_.empty()) clips_.pop_back();
    ApplyClip();
}

void Painter::ApplyClip() {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    const ScreenRect& c = clips_.back();
    // Rounded outwards so that pixels covered in part still show: 10.4 to 20.2 becomes 10 to 21, a
    // width of 11.
    SDL_Rect r{static_cast<int>(std::floor(c.x)), static_cast<int>(std::floor(c.y)),
               static_cast<int>(std::ceil(c.Right()) - std::floor(c.x)),
               static_cast<int>(std::ceil(c.Bottom()) - std::floor(c.y))};
    // An empty clip rectangle would mean "no clipping" to SDL; keep one off-screen pixel instead.
    if (r.w <= 0 || r.h <= 0) r = {-2, -2, 1, 1};
    SDL_RenderSetClipRect(renderer_, &r);
}

// Tested against the current clip and not just the screen, so what a scrolled panel hides costs no
// texture work.
bool Painter::Culled(const ScreenRect& rect) const {
    return !rect.Overlaps(View());
}

}  // namespace engine
