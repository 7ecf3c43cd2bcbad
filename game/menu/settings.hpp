#pragma once
// The settings pop-up of the main menu: the music and sound-effects volumes,
// one toggle per language (switching relabels the open screens at once) and the
// way into the control layout editor and the keys page. Every press while it is open clicks.
// Its look is assets/ui/settings.json; the menu's "Settings" entry opens it and
// closing destroys it.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Object;
class Slider;
class Text;
class World;
}  // namespace engine

namespace game {
class KeySettings;

class Settings : public engine::Component {
public:
    static constexpr const char* kCanvasName = "Settings Canvas";
    // The music slider spans this much of the music volume.
    static constexpr float kMusicScale = 0.6f;

    static inline thread_local engine::Ref<Settings> instance;

    engine::Ref<engine::Slider> sSoundFX, sMusic;
    engine::Ref<engine::Text> textMusic, textSoundFX, textController, textKeys, textLanguages,
        title;
    engine::Ref<engine::Object> languagesUI;  // one toggle per language, named by its code
    engine::Ref<engine::Object> popupUI, settingsPanel;
    engine::Ref<KeySettings> keys;  // the keys page, over the settings panel

    // The pop-up on a canvas of its own above the menu, hidden until OnOpen.
    static Settings& Create(engine::World& world);

    void OnOpen();
    void OnClose();
    void OnChangedMusicVolume();
    void OnChangedSoundFxVolume();
    // Switches to `code` when its toggle is on and it is not the current language.
    void SetLanguage(const std::string& code);
    void OnController();
    void OnKeys();
    // The texts of every open screen in the language now chosen.
    static void RefreshOpenScreens();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SetLabels();
    int languageListener_ = 0;
    bool openedEditor_ = false;
};

}  // namespace game
