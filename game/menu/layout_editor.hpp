#pragma once
// The control layout editor, the scene "SettingController" loaded on top of the
// main menu: the fight's controls where the player's layout puts them, each of
// which the player drags to a new place; the size slider and the auto-hide
// toggle of the control last touched; Reset, Save and Back; the avatars of the
// current character where the fight shows them. SettingController (IsSetting
// true) holds the behaviour; the look is assets/ui/settings_controller.json.
//
// The menu's "Controller" entry and the settings pop-up's Controller button
// open it; Save and Back unload the scene.
#include "engine/core/component.hpp"
#include "engine/ui/pointer_handlers.hpp"

namespace engine {
class World;
}

namespace game {

class SettingController;

// Hands the touches on one editor control to the editor.
class LayoutControlHandle : public engine::Component,
                            public engine::PointerDownHandler,
                            public engine::PointerUpHandler,
                            public engine::DragHandler {
public:
    void OnPointerDown(engine::PointerEventData& event) override;
    void OnPointerUp(engine::PointerEventData& event) override;
    void OnDrag(engine::PointerEventData& event) override;
    bool UsesDragThreshold() const override { return false; }
};

class LayoutEditor {
public:
    static constexpr const char* kCanvasName = "SettingController Canvas";
    // Builds the editor's canvas and its SettingController in `world`.
    static SettingController& Create(engine::World& world);
};

}  // namespace game
