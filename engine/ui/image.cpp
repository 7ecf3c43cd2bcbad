/*
 * Draws a picture or a plain colour into a UI rectangle and decides whether a pointer lands on it.
 * Draw and HitTest share ShownPicture and PictureRect, so touches are tested against the same
 * fitted rectangle that is drawn. The picture is looked up by name on each call, so a changed
 * sprite or override takes effect at the next one.
 */
#include "engine/ui/image.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/picture_library.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

const Picture* Image::ShownPicture() {
    const std::string& name = ShownSprite();
    return name.empty() ? nullptr : PictureLibrary::Of(object().world()).Find(name);
}

Vec2 Image::NativeSize() {
    const Picture* p = ShownPicture();
    return p ? Vec2{static_cast<float>(p->rect.w), static_cast<float>(p->rect.h)} : Vec2{};
}

void Image::SetNativeSize() {
    Vec2 size = NativeSize();
    // Without a picture the size is zero and the rectangle keeps the one it had.
    if (size.x > 0) rect().SetSize(size);
}

UiRect Image::PictureRect(const UiRect& r, const Picture& picture) const {
    if (!preserveAspect || picture.rect.w <= 0 || picture.rect.h <= 0 || r.height <= 0) return r;
    float aspect = static_cast<float>(picture.rect.w) / static_cast<float>(picture.rect.h);
    // The rectangle is wider than the picture: a square picture in 200 × 100 becomes 100 wide,
    // with 50 free on each side. Otherwise the width is kept and the free space lies above and
    // below.
    if (r.width / r.height > aspect) {
        float w = r.height * aspect;
        return {r.x + (r.width - w) / 2, r.y, w, r.height};
    }
    float h = r.width / aspect;
    return {r.x, r.y + (r.height - h) / 2, r.width, h};
}

void Image::Draw(const UiDrawContext& context) {
    UiRect r = rect().CanvasRect();
    Color c = DrawColor(context.alpha);
    if (r.width <= 0 || r.height <= 0 || c.a <= 0) return;
    const Picture* picture = ShownPicture();
    if (!picture) {
        context.painter.FillRect(context.canvas.ToScreen(r), c);
        // A named picture that is missing shows as an outlined box rather than vanishing.
        if (!ShownSprite().empty())
            context.painter.OutlineRect(context.canvas.ToScreen(r),
                                        {c.r * 0.3f, c.g * 0.3f, c.b * 0.3f, c.a},
                                        std::max(1.f, context.canvas.ScaleFactor()));
        return;
    }
    ScreenRect dst = context.canvas.ToScreen(PictureRect(r, *picture));
    if (type == Type::Sliced && picture->HasBorder()) {
        // The border follows the smaller axis, and mirroring must not make it negative: scales of
        // 2 and −1 on a canvas factor of 1.5 give 1.5.
        Vec3 scale = transform().LossyScale();
        context.painter.DrawSliced(
            *picture, dst, c,
            context.canvas.ScaleFactor() * std::min(std::fabs(scale.x), std::fabs(scale.y)));
    } else {
        // As for sprites: a negative scale mirrors the picture and a turn about the
        // screen axis turns it (about the rectangle's centre).
        Vec3 scale = transform().LossyScale();
        context.painter.DrawPicture(*picture, dst, c,
                                    {scale.x < 0, scale.y < 0, -transform().Rotation()});
    }
}

bool Image::HitTest(Vec2 canvasPoint) {
    UiRect r = rect().CanvasRect();
    if (!r.Contains(canvasPoint)) return false;
    if (alphaHitTestMinimumThreshold <= 0) return true;
    const Picture* picture = ShownPicture();
    // A plain colour, or the box drawn for a missing picture, has no alpha to read and takes the
    // pointer everywhere.
    if (!picture) return true;
    UiRect shown = PictureRect(r, *picture);
    if (shown.width <= 0 || shown.height <= 0) return false;
    // A share of the fitted rectangle, with v growing upwards as canvas space does: x 75 in a
    // picture from 50 to 150 gives 0.25.
    Vec2 uv{(canvasPoint.x - shown.x) / shown.width, (canvasPoint.y - shown.y) / shown.height};
    return picture->AlphaAt(uv) >= alphaHitTestMinimumThreshold;
}

}  // namespace engine
