#pragma once
// Base of the widgets a pointer presses (buttons, toggles, sliders, input
// fields): whether it can be used now, and its look while pressed or disabled,
// shown on its target image as a pressed picture or a tint.
#include <string>
#include <unordered_set>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/pointer_handlers.hpp"

namespace engine {

class Selectable : public Component, public PointerDownHandler, public PointerUpHandler {
public:
    Ref<Image> targetGraphic;   // the image that shows the state
    std::string pressedSprite;  // shown on the target while pressed; empty: tint instead
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable);
    // Its own flag and every canvas group above it allow use.
    bool IsInteractable() const;
    bool IsPressed() const { return !pressedBy_.empty(); }

    void Awake() override;
    void LateUpdate() override { ApplyLook(); }
    void OnDisable() override;
    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;

protected:
    void ApplyLook();

private:
    bool interactable_ = true;
    std::unordered_set<int> pressedBy_;  // pointers holding it down
};

}  // namespace engine
