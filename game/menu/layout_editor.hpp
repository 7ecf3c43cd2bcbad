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
#include "engine/core/ref.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/pointer_handlers.hpp"

namespace engine {
class World;
}

namespace game {

class SettingController;

// Hands the touches on one editor control to the editor, and tints the
// picture of the control picked last so the player sees what the slider sizes.
class LayoutControlHandle : public engine::Component,
                            public engine::PointerDownHandler,
                            public engine::PointerUpHandler,
                            public engine::DragHandler {
public:
    engine::Ref<engine::Image> picture;
    engine::Color normal = engine::Color::White(), picked = engine::Color::White();

    void OnDestroy() override;
    void OnPointerDown(engine::PointerEventData& event) override;
    void OnPointerUp(engine::PointerEventData& event) override;
    void OnDrag(engine::PointerEventData& event) override;
    bool UsesDragThreshold() const override { return false; }

private:
    void Pick();
    static inline thread_local LayoutControlHandle* current_ = nullptr;
};

class LayoutEditor {
public:
    static constexpr const char* kCanvasName = "SettingController Canvas";
    // Builds the editor's canvas and its SettingController in `world`.
    static SettingController& Create(engine::World& world);
};

}  // namespace game
