/*
 * Turns a pointer's place along the rectangle into a value from 0 to 1 and shows it by moving the
 * anchors of the fill and the handle. Presses and drags both end in SetValue, which clamps,
 * updates the display and then notifies.
 */
#include "engine/ui/slider.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

void Slider::SetValueWithoutNotify(float value) {
    value_ = mathf::Clamp01(value);
    ShowValue();
}

void Slider::SetValue(float value) {
    float before = value_;
    SetValueWithoutNotify(value);
    // Compared after clamping, so setting 1.5 on a slider already at 1 notifies nobody.
    if (value_ != before) onValueChanged.Invoke(value_);
}

void Slider::OnPointerDown(PointerEventData& event) {
    Selectable::OnPointerDown(event);
    if (IsInteractable()) SetFromPointer(event.position);
}

void Slider::OnDrag(PointerEventData& event) {
    if (IsInteractable()) SetFromPointer(event.position);
}

void Slider::SetFromPointer(Vec2 canvasPoint) {
    RectTransform& r = RectOf(object());
    UiRect local = r.Rect();
    if (local.width <= 0) return;
    // With width 200 and pivot 0.5 the left edge is at -100, so a local x of 50 gives 150 / 200 =
    // 0.75.
    SetValue((r.CanvasToLocal(canvasPoint).x - local.x) / local.width);
}

void Slider::ShowValue() {
    if (RectTransform* fill = fillRect.Get()) {
        fill->SetAnchors({0, 0}, {value_, 1});
        fill->SetSizeDelta({0, 0});
        fill->SetAnchoredPosition({0, 0});
    }
    if (RectTransform* handle = handleRect.Get()) {
        handle->SetAnchors({value_, 0}, {value_, 1});
        handle->SetAnchoredPosition({0, 0});
    }
}

}  // namespace engine
