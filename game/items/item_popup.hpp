#pragma once
// How every item pop-up starts: its look file read, the dimmed canvas with the
// panel (widgets::PopUp) and the screen's component on that canvas; and the
// "X" that closes it.
#include <nlohmann/json.hpp>

#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/resources.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/widgets.hpp"

namespace game::widgets {

template <class Screen>
struct PopUpScreen {
    nlohmann::json look;
    engine::Image& panel;
    Screen& screen;
};

// Call inside the world's batch, so the screen wakes once all its parts exist.
template <class Screen>
PopUpScreen<Screen> BuildPopUp(engine::World& world, const char* lookFile, const char* name) {
    nlohmann::json look = engine::Resources::ReadJson(lookFile).value_or(nlohmann::json::object());
    engine::Image& panel = PopUp(world, name, look);
    Screen& screen = panel.transform().Root().object().template AddComponent<Screen>();
    return {std::move(look), panel, screen};
}

// The "X" (look section "close") calling the screen's OnClose.
template <class Screen>
engine::Button& CloseButton(engine::RectTransform& parent, const nlohmann::json& look,
                            engine::Ref<Screen> self) {
    const nlohmann::json& c = layout::Section(look, "close");
    engine::Button& close =
        FlatButton(parent, "Bt Close", "X", c, layout::ReadVec2(c, "position", {}));
    close.onClick.AddListener([self] {
        if (self) self->OnClose();
    });
    return close;
}

}  // namespace game::widgets
