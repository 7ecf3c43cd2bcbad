/*
 * Keeps a switch, its check mark and its group in step. A click passes through OnPointerClick to
 * SetIsOn, which stores the state, shows it, has the group turn the others off and then tells the
 * listeners. A group stores no members: it searches the world for toggles that refer to it.
 */
#include "engine/ui/toggle.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine {

std::vector<Toggle*> ToggleGroup::Toggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : object().world().FindObjectsOfType<Toggle>())
        if (t->group.Get() == this) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::FirstOn() const {
    for (Toggle* t : Toggles())
        if (t->IsOn()) return t;
    return nullptr;
}

// Goes through SetIsOn and not through a click, so it empties the group even when allowSwitchOff
// is false.
void ToggleGroup::SetAllTogglesOff() {
    for (Toggle* t : Toggles())
        t->SetIsOn(false);
}

void ToggleGroup::TurnedOn(Toggle& on) {
    for (Toggle* t : Toggles())
        if (t != &on && t->IsOn()) t->SetIsOn(false);
}

// Skips the group as well as the listeners, so a caller passing true must see to it that the
// group's other toggles are off.
void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    ShowState();
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    ShowState();
    // The others go off first, so listeners see the group in its new state.
    if (on && group) group->TurnedOn(*this);
    onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsInteractable()) return;
    if (isOn_ && group && !group->allowSwitchOff) return;
    SetIsOn(!isOn_);
}

void Toggle::ShowState() {
    if (Graphic* g = graphic.Get()) g->SetEnabled(isOn_);
}

}  // namespace engine
