/*
 * Moves a content rectangle behind a view and keeps it within its limits. Dragging, the wheel and
 * the position setters shift it through MoveContent and then call Clamp, which corrects any
 * overshoot and reports a changed normalised position. LateUpdate runs Clamp too, so content that
 * other code moved or resized is corrected and reported as well. Edges are compared in canvas
 * space, and just the resulting offset is converted to the space of the content's parent.
 */
#include "engine/ui/scroll_rect.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {
namespace {
// Where along an axis the content is: 0 at its lowest, 1 at its highest limit.
float Normalized(float viewMin, float viewSize, float contentMin, float contentSize) {
    float hidden = contentSize - viewSize;
    // Also keeps the division below away from zero. With a view from 0 to 100 and content 300 high
    // whose bottom is at -50, the result is 50 / 200 = 0.25.
    if (hidden <= 0.001f) return 1;
    return mathf::Clamp01((viewMin - contentMin) / hidden);
}
}  // namespace

RectTransform* ScrollRect::View() {
    if (RectTransform* v = viewport.Get()) return v;
    return &RectOf(object());
}

void ScrollRect::MoveContent(Vec2 delta) {
    RectTransform* c = content.Get();
    if (!c) return;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    if (delta.x == 0 && delta.y == 0) return;
    // Canvas units to the content's own parent space.
    Vec3 scale = c->transform().Parent() ? c->transform().Parent()->LossyScale() : Vec3{1, 1, 1};
    // Under a parent scaled by 0.5, 10 canvas units become 20 local ones. A zero scale gives no
    // move in place of a division by zero.
    Vec2 local{scale.x != 0 ? delta.x / scale.x : 0, scale.y != 0 ? delta.y / scale.y : 0};
    c->SetAnchoredPosition(c->AnchoredPosition() + local);
}

void ScrollRect::Clamp() {
    RectTransform* c = content.Get();
    if (!c) return;
    UiRect v = View()->CanvasRect(), r = c->CanvasRect();
    // Sizes are tested first, since content shorter than the view cannot reach both of its edges.
    // For taller content, a view from 0 to 100 and content from -150 to 90 leave a gap of 10 at
    // the top, so delta.y is 10.
    Vec2 delta;
    // Content smaller than the view sits at its top (or left) edge.
    if (r.height <= v.height)
        delta.y = v.yMax() - r.yMax();
    else if (r.yMax() < v.yMax())
        delta.y = v.yMax() - r.yMax();
    else if (r.y > v.y)
        delta.y = v.y - r.y;
    if (r.width <= v.width)
        delta.x = v.x - r.x;
    else if (r.x > v.x)
        delta.x = v.x - r.x;
    else if (r.xMax() < v.xMax())
        delta.x = v.xMax() - r.xMax();
    // An axis that is switched off is not corrected, because MoveContent drops its part.
    MoveContent(delta);
    Vec2 now = NormalizedPosition();
    if (std::fabs(now.x - lastReported_.x) > 1e-4f || std::fabs(now.y - lastReported_.y) > 1e-4f) {
        // The starting value of -1 lies outside 0..1, so the first pass records the position
        // without notifying.
        bool first = lastReported_.x < 0;
        // Stored before the call, so a handler that gets back into Clamp does not report the same
        // position again.
        lastReported_ = now;
        if (!first) onValueChanged.Invoke(now);
    }
}

Vec2 ScrollRect::NormalizedPosition() {
    RectTransform* c = content.Get();
    if (!c) return {0, 1};
    UiRect v = View()->CanvasRect(), r = c->CanvasRect();
    return {Normalized(v.x, v.width, r.x, r.width), Normalized(v.y, v.height, r.y, r.height)};
}

float ScrollRect::VerticalNormalizedPosition() {
    return NormalizedPosition().y;
}
float ScrollRect::HorizontalNormalizedPosition() {
    return NormalizedPosition().x;
}

void ScrollRect::SetVerticalNormalizedPosition(float position) {
    RectTransform* c = content.Get();
    if (!c) return;
    UiRect v = View()->CanvasRect(), r = c->CanvasRect();
    float hidden = r.height - v.height;
    if (hidden <= 0) return Clamp();
    // With 200 units hidden, position 0.25 puts the content's bottom 50 below the view's.
    float wantedMin = v.y - mathf::Clamp01(position) * hidden;
    bool saved = vertical;
    // Switched on for this one move, so code can place the content on an axis that dragging may
    // not use.
    vertical = true;
    MoveContent({0, wantedMin - r.y});
    vertical = saved;
    Clamp();
}

void ScrollRect::SetHorizontalNormalizedPosition(float position) {
    RectTransform* c = content.Get();
    if (!c) return;
    UiRect v = View()->CanvasRect(), r = c->CanvasRect();
    float hidden = r.width - v.width;
    if (hidden <= 0) return Clamp();
    float wantedMin = v.x - mathf::Clamp01(position) * hidden;
    bool saved = horizontal;
    horizontal = true;
    MoveContent({wantedMin - r.x, 0});
    horizontal = saved;
    Clamp();
}

void ScrollRect::OnBeginDrag(PointerEventData& event) {
    if (RectTransform* c = content.Get()) dragStartContent_ = c->CanvasRect().Center();
    // From the press, not from where the drag was recognised: the content stays under the finger.
    dragStartPointer_ = event.pressPosition;
}

void ScrollRect::OnDrag(PointerEventData& event) {
    RectTransform* c = content.Get();
    if (!c) return;
    // Worked out from the start of the drag, not by adding up steps: after a pull of 50 past a
    // limit, the pointer has to come back those 50 before the content moves again.
    Vec2 wanted = dragStartContent_ + (event.position - dragStartPointer_);
    MoveContent(wanted - c->CanvasRect().Center());
    Clamp();
}

void ScrollRect::OnScroll(PointerEventData& event) {
    // The wheel turned away from the player shows what is above.
    MoveContent({0, -event.scrollNotches * scrollSensitivity});
    Clamp();
}

}  // namespace engine
