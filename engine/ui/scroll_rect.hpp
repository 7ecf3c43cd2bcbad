#pragma once
// A scrolling list: its content rectangle moves inside the viewport when
// dragged or turned with the wheel, never further than to show its top or its
// bottom edge. The viewport clips the content (give it a RectMask).
// Normalised positions run from 0 (bottom / left edge shown) to 1 (top / right).
#include "engine/core/ref.hpp"
#include "engine/ui/pointer_handlers.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine {

class ScrollRect : public Component, public DragHandler, public ScrollHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // empty: this object's rectangle
    bool horizontal = false;
    bool vertical = true;
    float scrollSensitivity = 30;  // canvas units per wheel notch
    UiEvent<Vec2> onValueChanged;  // the normalised position

    float VerticalNormalizedPosition();
    void SetVerticalNormalizedPosition(float position);
    float HorizontalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float position);
    // Pulls the content back inside its limits (after its size changed, say).
    void Clamp();

    void LateUpdate() override { Clamp(); }
    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    void OnScroll(PointerEventData& event) override;

private:
    RectTransform* View();
    // Moves the content by a distance in canvas units (as far as the axes allow).
    void MoveContent(Vec2 canvasDelta);
    Vec2 NormalizedPosition();

    Vec2 dragStartContent_;
    Vec2 dragStartPointer_;
    Vec2 lastReported_{-1, -1};
};

}  // namespace engine
