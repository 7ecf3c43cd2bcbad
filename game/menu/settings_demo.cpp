// "Settings Demo": the settings pop-up for a sample player (music at half the
// slider, sound effects at 0.8, English). "SettingController Demo": the layout
// editor for a Shadow player with "Button K" picked, so the size slider and the
// auto-hide toggle show. Neither writes the sample values to the stored
// preferences.
#include "engine/core/component.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/slider.hpp"
#include "game/fighter/setting_controller.hpp"
#include "game/menu/layout_editor.hpp"
#include "game/menu/settings.hpp"
#include "game/server/library.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

void BuildSettingsDemo(engine::World& world) {
    world.KeepWallClockPace();
    Languages::GetLanguage loader;
    Settings& settings = Settings::Create(world);
    settings.OnOpen();
    settings.sMusic->SetValueWithoutNotify(0.5f);
    settings.sSoundFX->SetValueWithoutNotify(0.8f);
}

// Picks a control once the editor is awake, as a finger would.
class PickControl : public engine::Component {
public:
    void Start() override {
        if (!SettingController::instance) return;
        for (auto& control : SettingController::instance->Buttons)
            if (control && control->name == "Button K")
                if (auto* handle = control->GetComponent<LayoutControlHandle>()) {
                    engine::PointerEventData touch;
                    handle->OnPointerDown(touch);
                    handle->OnPointerUp(touch);
                }
    }
};

void BuildEditorDemo(engine::World& world) {
    world.KeepWallClockPace();
    Languages::GetLanguage loader;
    Library::CurrentCharacter = Characters::Shadow;
    LayoutEditor::Create(world);
    world.CreateObject("Pick")->AddComponent<PickControl>();
}

DUEL_REGISTER_SCENE("Settings Demo", BuildSettingsDemo);
DUEL_REGISTER_SCENE("SettingController Demo", BuildEditorDemo);

}  // namespace
}  // namespace game
