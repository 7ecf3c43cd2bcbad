#pragma once
// An on/off switch. Toggles that share a group are exclusive: turning one on
// turns the others off, and unless the group allows switching off, clicking the
// one that is on leaves it on.
#include "engine/core/ref.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine {

class Toggle;

class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;

    // The group's toggles on active objects, in creation order.
    std::vector<Toggle*> Toggles() const;
    Toggle* FirstOn() const;
    bool AnyTogglesOn() const { return FirstOn() != nullptr; }
    void SetAllTogglesOff();

private:
    friend class Toggle;
    void TurnedOn(Toggle& toggle);
};

class Toggle : public Selectable, public PointerClickHandler {
public:
    UiEvent<bool> onValueChanged;
    Ref<Graphic> graphic;  // the check mark, shown while on
    Ref<ToggleGroup> group;

    bool IsOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void Start() override { ShowState(); }
    void OnPointerClick(PointerEventData& event) override;

private:
    void ShowState();
    bool isOn_ = false;
};

}  // namespace engine
