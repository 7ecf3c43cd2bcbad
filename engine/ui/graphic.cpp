/*
 * Gives drawable elements their rectangle, looked up once and cached, a default hit test over that
 * whole rectangle, and their tinted colour.
 */
#include "engine/ui/graphic.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

void Graphic::Awake() {
    rect_ = &RectOf(object());
}

RectTransform& Graphic::rect() {
    // Covers calls made before Awake.
    if (!rect_) rect_ = &RectOf(object());
    return *rect_;
}

bool Graphic::HitTest(Vec2 canvasPoint) {
    return rect().CanvasRect().Contains(canvasPoint);
}

Color Graphic::DrawColor(float alpha) const {
    return {color.r * stateTint.r, color.g * stateTint.g, color.b * stateTint.b,
            color.a * stateTint.a * alpha};
}

}  // namespace engine
