/*
 * Keeps the set of pointers holding a widget down and shows its pressed or disabled state on the
 * target image. Presses, releases and flag changes update the look at once; LateUpdate repeats it,
 * which picks up changes in the canvas groups above.
 */
#include "engine/ui/selectable.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = object().GetComponent<Image>();
}

void Selectable::SetInteractable(bool interactable) {
    interactable_ = interactable;
    // Forgets held pointers, so a widget enabled again under a finger does not look pressed.
    if (!interactable) pressedBy_.clear();
    ApplyLook();
}

bool Selectable::IsInteractable() const {
    if (!interactable_) return false;
    for (const Transform* t = &transform(); t; t = t->Parent())
        if (auto* group = t->object().GetComponent<CanvasGroup>();
            group && group->Enabled() && !group->interactable)
            return false;
    return true;
}

void Selectable::OnDisable() {
    pressedBy_.clear();
    ApplyLook();
}

void Selectable::OnPointerDown(PointerEventData& event) {
    if (!IsInteractable()) return;
    pressedBy_.insert(event.pointer);
    ApplyLook();
}

void Selectable::OnPointerUp(PointerEventData& event) {
    // Not subject to IsInteractable: a pointer that went down earlier must still be removed if the
    // widget was blocked meanwhile.
    pressedBy_.erase(event.pointer);
    ApplyLook();
}

void Selectable::ApplyLook() {
    Image* image = targetGraphic.Get();
    if (!image) return;
    bool pressed = IsPressed() && IsInteractable();
    image->overrideSprite = pressed && !pressedSprite.empty() ? pressedSprite : std::string();
    // Disabled takes precedence over pressed.
    if (!IsInteractable())
        image->stateTint = disabledTint;
    else if (pressed && pressedSprite.empty())
        image->stateTint = pressedTint;
    else
        image->stateTint = Color::White();
}

}  // namespace engine
