#pragma once
// The rectangle of a UI element, laid out against its parent's rectangle:
//   anchors (min, max; 0..1 of the parent's rectangle) — equal anchors pin the
//     element to a point, different ones stretch it with the parent;
//   pivot (0..1 of its own rectangle) — the point that the position places and
//     that scaling keeps still;
//   anchored position — the pivot's offset from the anchor point;
//   size delta — the size beyond what the anchors span (the size itself when
//     the anchors meet).
// UI space is in canvas units with y up. The object's transform carries the
// element's position (kept in step with the anchored position, so code that
// moves the transform moves the element) and its local scale.
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

class Canvas;

// A rectangle in UI space: (x, y) is its lower-left corner.
struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 Center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= xMax() && p.y >= y && p.y <= yMax(); }
    UiRect Intersection(const UiRect& o) const;
};

class RectTransform : public Component {
public:
    Vec2 AnchorMin() const { return anchorMin_; }
    Vec2 AnchorMax() const { return anchorMax_; }
    void SetAnchorMin(Vec2 a);
    void SetAnchorMax(Vec2 a);
    void SetAnchors(Vec2 min, Vec2 max);
    Vec2 Pivot() const { return pivot_; }
    // Keeps the rectangle where it is on screen, as moving a pivot in an editor does not move the
    // element.
    void SetPivot(Vec2 p);
    Vec2 AnchoredPosition();
    void SetAnchoredPosition(Vec2 p);
    Vec2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vec2 s);
    // The actual width and height (before scale).
    Vec2 Size();
    // Sets the size delta so that the actual size becomes `size` under the current anchors.
    void SetSize(Vec2 size);
    void SetWidth(float width) { SetSize({width, Size().y}); }
    void SetHeight(float height) { SetSize({Size().x, height}); }

    // The rectangle in its own space, relative to the pivot.
    UiRect Rect();
    // The rectangle in the space of its canvas (scales applied, rotation ignored).
    UiRect CanvasRect();
    // A point of canvas space in this element's own space (relative to the pivot).
    Vec2 CanvasToLocal(Vec2 canvasPoint);

    RectTransform* ParentRect() const;
    // The root canvas this element draws in; nullptr outside any canvas.
    Canvas* RootCanvas() const;

private:
    friend class Canvas;
    Vec2 AnchorReference();
    // Brings the anchored position and the transform's position into agreement:
    // a transform moved by someone else wins, otherwise the anchored position is
    // written through (the parent may have changed size).
    void Sync();

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchoredPosition_{};
    Vec2 sizeDelta_{100, 100};
    // Not yet synced: the transform's position as it was before this component
    // came is the element's position.
    uint64_t writtenVersion_ = UINT64_MAX;
    Canvas* canvas_ = nullptr;  // set when this is a root canvas's own rectangle
};

}  // namespace engine
