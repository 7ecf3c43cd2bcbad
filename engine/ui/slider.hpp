#pragma once
// A horizontal slider with a value from 0 to 1, set by pressing or dragging
// along its rectangle. The fill rectangle stretches from the left to the value;
// the handle sits at the value.
#include "engine/core/ref.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine {

class Slider : public Selectable, public DragHandler {
public:
    UiEvent<float> onValueChanged;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;

    float Value() const { return value_; }
    // Clamped to 0..1; notifies when the value changes.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);

    void Start() override { ShowValue(); }
    void OnPointerDown(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    bool UsesDragThreshold() const override { return false; }

private:
    void SetFromPointer(Vec2 canvasPoint);
    void ShowValue();
    float value_ = 0;
};

}  // namespace engine
