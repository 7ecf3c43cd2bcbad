#include "engine/render/painter.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/render/font_library.hpp"

namespace engine {
namespace {
SDL_Color ToSdl(Color c) {
    return {ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a)};
}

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
        float k = 1 + Vec2::Dot(n1, n2);
        out[i] = k > 1e-3f ? at + (n1 + n2) * (d / k) : at;
    }
    return out;
}
}  // namespace

uint8_t ColorByte(float channel) {
    return static_cast<uint8_t>(std::lround(mathf::Clamp01(channel) * 255.f));
}

ScreenRect ScreenRect::Intersection(const ScreenRect& o) const {
    float left = std::max(x, o.x), top = std::max(y, o.y);
    float right = std::min(Right(), o.Right()), bottom = std::min(Bottom(), o.Bottom());
    return {left, top, std::max(right - left, 0.f), std::max(bottom - top, 0.f)};
}

Painter::Painter(SDL_Renderer* renderer, PictureLibrary& pictures, FontLibrary& fonts)
    : renderer_(renderer), pictures_(pictures), fonts_(fonts) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
}

Painter::~Painter() {
    for (auto& [id, entry] : sheetTextures_)
        SDL_DestroyTexture(entry.texture);
    for (auto& [key, entry] : textCache_)
        SDL_DestroyTexture(entry.texture);
}

void Painter::BeginFrame() {
    ++frame_;
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (frame_ % 30 == 0) SweepCaches();
}

void Painter::SweepCaches() {
    for (auto it = textCache_.begin(); it != textCache_.end();) {
        if (frame_ - it->second.lastUsed > kTextCacheFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = textCache_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = sheetTextures_.begin(); it != sheetTextures_.end();) {
        if (it->second.sheet.expired()) {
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
    t = std::min({t, r.w / 2, r.h / 2});
    if (t <= 0) return;
    FillRect({r.x, r.y, r.w, t}, color);
    FillRect({r.x, r.Bottom() - t, r.w, t}, color);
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
    sheetTextures_[picture.sheet->Id()] = {texture, picture.sheet};
    return texture;
}

void Painter::DrawPicture(const Picture& picture, const ScreenRect& dst, Color tint,
                          const PictureOptions& options) {
    if (tint.a <= 0 || dst.w <= 0 || dst.h <= 0) return;
    SDL_Texture* texture = TextureOf(picture);
    if (!texture) return;
    Tint(texture, tint);
    SDL_Rect src{picture.rect.x, picture.rect.y, picture.rect.w, picture.rect.h};
    SDL_FRect d = ToSdl(dst);
    if (options.angle == 0 && !options.flipX && !options.flipY) {
        if (Culled(dst)) return;
        SDL_RenderCopyF(renderer_, texture, &src, &d);
        return;
    }
    int flip = (options.flipX ? SDL_FLIP_HORIZONTAL : 0) | (options.flipY ? SDL_FLIP_VERTICAL : 0);
    SDL_FPoint centre{options.centre.x * dst.w, options.centre.y * dst.h};
    SDL_RenderCopyExF(renderer_, texture, &src, &d, options.angle, &centre,
                      static_cast<SDL_RendererFlip>(flip));
}

void Painter::DrawSliced(const Picture& picture, const ScreenRect& dst, Color tint,
                         float borderScale) {
    if (!picture.HasBorder()) {
        DrawPicture(picture, dst, tint);
        return;
    }
    if (tint.a <= 0 || Culled(dst)) return;
    SDL_Texture* texture = TextureOf(picture);
    if (!texture) return;
    Tint(texture, tint);
    const PictureRect& r = picture.rect;
    float l = picture.border[0], b = picture.border[1], rt = picture.border[2],
          t = picture.border[3];
    float sx[4] = {0, l, r.w - rt, static_cast<float>(r.w)};
    float sy[4] = {0, t, r.h - b, static_cast<float>(r.h)};
    // Borders shrink together when the destination is smaller than they are.
    float fitX = (l + rt) * borderScale > dst.w ? dst.w / ((l + rt) * borderScale) : 1.f;
    float fitY = (t + b) * borderScale > dst.h ? dst.h / ((t + b) * borderScale) : 1.f;
    // Whole pixels, so neighbouring pieces meet without a seam.
    float dx[4] = {std::round(dst.x), std::round(dst.x + l * borderScale * fitX),
                   std::round(dst.Right() - rt * borderScale * fitX), std::round(dst.Right())};
    float dy[4] = {std::round(dst.y), std::round(dst.y + t * borderScale * fitY),
                   std::round(dst.Bottom() - b * borderScale * fitY), std::round(dst.Bottom())};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            SDL_Rect src{r.x + static_cast<int>(sx[col]), r.y + static_cast<int>(sy[row]),
                         static_cast<int>(sx[col + 1] - sx[col]),
                         static_cast<int>(sy[row + 1] - sy[row])};
            SDL_FRect d{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
            if (src.w <= 0 || src.h <= 0 || d.w <= 0 || d.h <= 0) continue;
            SDL_RenderCopyF(renderer_, texture, &src, &d);
        }
}

Painter::TextTexture* Painter::TextureOf(std::string_view text, int pixelSize, int outline) {
    std::string key = std::to_string(pixelSize) + '|' + std::to_string(outline) + '|';
    key.append(text);
    auto it = textCache_.find(key);
    if (it == textCache_.end()) {
        TextTexture entry;
        if (SDL_Surface* surface = fonts_.RenderLine(text, pixelSize, outline)) {
            entry.texture = SDL_CreateTextureFromSurface(renderer_, surface);
            entry.w = surface->w;
            entry.h = surface->h;
            SDL_FreeSurface(surface);
            if (entry.texture) SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        }
        it = textCache_.emplace(std::move(key), entry).first;
    }
    it->second.lastUsed = frame_;
    return &it->second;
}

Vec2 Painter::TextLineSize(std::string_view text, int pixelSize) {
    if (text.empty()) return {};
    TextTexture* t = TextureOf(text, pixelSize, 0);
    return {static_cast<float>(t->w), static_cast<float>(t->h)};
}

Vec2 Painter::DrawTextLine(std::string_view text, int pixelSize, Vec2 topLeft, Color color,
                           int outline, Color outlineColor) {
    if (text.empty()) return {};
    TextTexture* fill = TextureOf(text, pixelSize, 0);
    Vec2 size{static_cast<float>(fill->w), static_cast<float>(fill->h)};
    if (!fill->texture || Culled({topLeft.x - outline, topLeft.y - outline, size.x + 2 * outline,
                                  size.y + 2 * outline}))
        return size;
    if (outline > 0 && outlineColor.a > 0) {
        TextTexture* ring = TextureOf(text, pixelSize, outline);
        if (ring->texture) {
            Tint(ring->texture, outlineColor);
            SDL_FRect d{topLeft.x - outline, topLeft.y - outline, static_cast<float>(ring->w),
                        static_cast<float>(ring->h)};
            SDL_RenderCopyF(renderer_, ring->texture, nullptr, &d);
        }
    }
    Tint(fill->texture, color);
    SDL_FRect d{topLeft.x, topLeft.y, size.x, size.y};
    SDL_RenderCopyF(renderer_, fill->texture, nullptr, &d);
    return size;
}

void Painter::PushClip(const ScreenRect& rect) {
    ScreenRect r = clips_.empty() ? rect : clips_.back().Intersection(rect);
    clips_.push_back(r);
    ApplyClip();
}

void Painter::PopClip() {
    if (!clips_.empty()) clips_.pop_back();
    ApplyClip();
}

void Painter::ApplyClip() {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    const ScreenRect& c = clips_.back();
    SDL_Rect r{static_cast<int>(std::floor(c.x)), static_cast<int>(std::floor(c.y)),
               static_cast<int>(std::ceil(c.Right()) - std::floor(c.x)),
               static_cast<int>(std::ceil(c.Bottom()) - std::floor(c.y))};
    // An empty clip rectangle would mean "no clipping" to SDL; keep one off-screen pixel instead.
    if (r.w <= 0 || r.h <= 0) r = {-2, -2, 1, 1};
    SDL_RenderSetClipRect(renderer_, &r);
}

bool Painter::Culled(const ScreenRect& rect) const {
    ScreenRect view =
        clips_.empty() ? ScreenRect{0, 0, static_cast<float>(width_), static_cast<float>(height_)}
                       : clips_.back();
    return !rect.Overlaps(view);
}

}  // namespace engine
