/*
 * Passes a click on to onClick only while IsInteractable() holds.
 */
#include "engine/ui/button.hpp"

namespace engine {

void Button::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) onClick.Invoke();
}

}  // namespace engine
