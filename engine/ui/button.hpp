#pragma once
// A pressable button: notifies onClick when pressed and released on it while
// interactable.
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine {

class Button : public Selectable, public PointerClickHandler {
public:
    UiEvent<> onClick;

    void OnPointerClick(PointerEventData& event) override;
};

}  // namespace engine
