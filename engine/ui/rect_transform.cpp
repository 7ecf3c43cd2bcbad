/*
 * Places a UI rectangle against its parent and reconciles the two records of its position, the
 * anchored position here and the local position in the transform. Sync tells an outside move by
 * the transform's version. The setters sync before a change, to take in such a move under the old
 * values, and again after it, to write the result through. Sizes are worked out up the parent
 * chain on each call, while positions are refreshed on demand, so canvas-space queries first sync
 * each rectangle up that chain.
 */
#include "engine/ui/rect_transform.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

// Rectangles that do not meet give a zero size, not a negative one: spans 0..10 and 20..30 have
// left 20 and right 10, so the width is 0.
UiRect UiRect::Intersection(const UiRect& o) const {
    float left = std::max(x, o.x), bottom = std::max(y, o.y);
    float right = std::min(xMax(), o.xMax()), top = std::min(yMax(), o.yMax());
    return {left, bottom, std::max(right - left, 0.f), std::max(top - bottom, 0.f)};
}

RectTransform* RectTransform::ParentRect() const {
    Transform* parent = transform().Parent();
    return parent ? parent->object().GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::RootCanvas() const {
    Canvas* found = nullptr;
    // The walk goes on past the first canvas, so with nested canvases the topmost one is returned.
    for (Transform* t = &transform(); t; t = t->Parent())
        if (auto* c = t->object().GetComponent<Canvas>()) found = c;
    return found;
}

Vec2 RectTransform::Size() {
    if (canvas_) return canvas_->Size();
    RectTransform* parent = ParentRect();
    Vec2 parentSize = parent ? parent->Size() : Vec2{};
    // Under a parent 200 wide, anchors 0 and 1 with a size delta of -20 give 180. Without a parent
    // rectangle the size delta alone is the size.
    return {parentSize.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
            parentSize.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
}

UiRect RectTransform::Rect() {
    Sync();
    Vec2 s = Size();
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Vec2 RectTransform::AnchorReference() {
    RectTransform* parent = ParentRect();
    if (!parent) return {};
    Vec2 ps = parent->Size();
    Vec2 pp = parent->Pivot();
    // Stretched anchors have no single anchor point, so the one at the pivot's fraction between
    // them is used: 200 wide, anchors 0 and 1 and pivot 0.5 give 100 from the parent's left edge.
    auto along = [](float lo, float hi, float t) { return lo + (hi - lo) * t; };
    return {-pp.x * ps.x + ps.x * along(anchorMin_.x, anchorMax_.x, pivot_.x),
            -pp.y * ps.y + ps.y * along(anchorMin_.y, anchorMax_.y, pivot_.y)};
}

void RectTransform::Sync() {
    if (canvas_) return;  // a root canvas places itself
    Transform& t = transform();
    Vec2 reference = AnchorReference();
    Vec3 local = t.LocalPosition();
    if (t.Version() != writtenVersion_) anchoredPosition_ = local.xy() - reference;
    Vec2 wanted = reference + anchoredPosition_;
    if (local.x != wanted.x || local.y != wanted.y) t.SetLocalPosition({wanted, local.z});
    // Read again after the write, or the next call would take this one's own move for an outside
    // one.
    writtenVersion_ = t.Version();
}

Vec2 RectTransform::AnchoredPosition() {
    Sync();
    return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(Vec2 p) {
    Sync();
    anchoredPosition_ = p;
    Sync();
}

void RectTransform::SetAnchorMin(Vec2 a) {
    SetAnchors(a, anchorMax_);
}
void RectTransform::SetAnchorMax(Vec2 a) {
    SetAnchors(anchorMin_, a);
}

void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
    Sync();
    anchorMin_ = min;
    anchorMax_ = max;
    Sync();
}

void RectTransform::SetPivot(Vec2 p) {
    Sync();
    Vec2 s = Size();
    // The same rectangle with another pivot: the pivot point moves within it.
    anchoredPosition_ += Vec2{(p.x - pivot_.x) * s.x, (p.y - pivot_.y) * s.y};
    pivot_ = p;
    Sync();
}

void RectTransform::SetSizeDelta(Vec2 s) {
    Sync();
    sizeDelta_ = s;
    Sync();
}

void RectTransform::SetSize(Vec2 size) {
    Vec2 current = Size();
    // Adding the difference spares working out the anchors' span: a size of 180 with delta -20,
    // set to 150, gives delta -50.
    SetSizeDelta(sizeDelta_ + (size - current));
}

UiRect RectTransform::CanvasRect() {
    // Going from child to parent works because Sync reads the parent's size and pivot, not its
    // position.
    for (RectTransform* r = this; r; r = r->ParentRect())
        r->Sync();
    UiRect local = Rect();
    Vec3 a = transform().TransformPoint({local.x, local.y, 0});
    Vec3 b = transform().TransformPoint({local.xMax(), local.yMax(), 0});
    // Outside any canvas neither branch runs and the result stays in world space.
    if (Canvas* canvas = RootCanvas(); canvas && &canvas->object() != &object()) {
        a = canvas->transform().InverseTransformPoint(a);
        b = canvas->transform().InverseTransformPoint(b);
    } else if (canvas) {
        // The canvas's own rectangle, in its own space.
        return local;
    }
    // A negative scale swaps the corners, hence the minimum and the absolute value.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Vec2 RectTransform::CanvasToLocal(Vec2 canvasPoint) {
    // The inverse transform below reads the transforms' positions, which may be stale until
    // synced.
    for (RectTransform* r = this; r; r = r->ParentRect())
        r->Sync();
    Vec3 world{canvasPoint, 0};
    if (Canvas* canvas = RootCanvas()) world = canvas->transform().TransformPoint(world);
    return transform().InverseTransformPoint(world).xy();
}

}  // namespace engine
