/*
 * Builds the settings pop-up in a hidden state and connects its controls to the stored
 * preferences. Create makes the widgets and keeps references to them in the component's fields, so
 * it has to run before OnOpen, which loads the stored values into the widgets and then shows them.
 * From there the widgets' listeners call the handlers, which read the current value back from the
 * widget, store it through Library or Languages and tell MainAudio or the open screens. OnClose
 * destroys the component's object, and OnDestroy then undoes what Awake and OnController set up
 * outside it.
 */
#include "game/menu/settings.hpp"

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/toggle.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/fighter/main_audio.hpp"
#include "game/fighter/setting_controller.hpp"
#include "game/items/info_character.hpp"
#include "game/items/info_stone.hpp"
#include "game/menu/key_settings.hpp"
#include "game/menu/main_menu.hpp"
#include "game/server/library.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/popup.hpp"

namespace game {
namespace {

using engine::RectTransform;
using engine::Vec2;
using nlohmann::json;
using UI = Languages::Current::UI;

constexpr const char* kLookFile = "ui/settings.json";

using layout::Box;
using layout::ReadBox;

// Labels made here share the "fontSize" entry of the look file, or 16 without one. The cast cuts
// off a fraction, so 17.8 becomes 17.
engine::Text& Label(RectTransform& parent, const char* name, const json& look, const char* key,
                    Box fallback, engine::TextAnchor alignment) {
    return popup::Label(parent, name, look, key, fallback,
                        static_cast<int>(layout::ReadFloat(look, "fontSize", 16)), alignment);
}

engine::Slider& VolumeSlider(RectTransform& parent, const char* name, const json& look,
                             const char* key, Box fallback) {
    Box box = ReadBox(look, key, fallback);
    engine::Slider& slider = engine::ui::CreateSlider(parent, name, box.position, box.size);
    // The slider may have no fill, and the fill may have no image. The image's own colour is the
    // fallback, so a look file without "sliderFill" leaves it unchanged.
    if (slider.fillRect)
        if (auto* fill = slider.fillRect->object().GetComponent<engine::Image>())
            fill->color = layout::ReadColor(look, "sliderFill", fill->color);
    return slider;
}

DUEL_REGISTER_FEATURE_SCREEN("Settings", popup::Open<&Settings::OnOpen>);

}  // namespace

// --- building

Settings& Settings::Create(engine::World& world) {
    // If the file gives no JSON, an empty object takes its place and the reads below use the
    // boxes, sizes and colours passed as fallbacks.
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    engine::Canvas& canvas = popup::Layer(world, kCanvasName, look, 45);
    // The matching EndBatch is near the end of the function, so an early return added in between
    // would leave the batch open.
    world.BeginBatch();
    Settings& settings = canvas.object().AddComponent<Settings>();
    // The listeners capture this reference and test it before use, so an event that arrives after
    // the component is gone does nothing.
    engine::Ref<Settings> self = &settings;

    // The shade is the pop-up's root: hiding it hides the panel with it.
    RectTransform& shade = popup::Shade(canvas.rect(), look, "Popup");
    settings.popupUI = &shade.object();
    RectTransform& panel = popup::Panel(shade, look, {{0, 0}, {440, 320}});
    settings.settingsPanel = &panel.object();

    const auto left = engine::TextAnchor::MiddleLeft;
    settings.title = &popup::Label(panel, "Title", look, "title", {{0, 130}, {300, 34}},
                                   static_cast<int>(layout::ReadFloat(look, "titleFontSize", 22)),
                                   engine::TextAnchor::MiddleCenter, "titleColor");
    popup::CloseButton(panel, look,
                       [self] {
                           if (self) self->OnClose();
                       },
                       {{196, 136}, {36, 34}});

    settings.textMusic = &Label(panel, "Music", look, "musicLabel", {{-120, 70}, {160, 30}}, left);
    settings.sMusic =
        &VolumeSlider(panel, "Music Slider", look, "musicSlider", {{80, 70}, {220, 22}});
    settings.sMusic->onValueChanged.AddListener([self](float) {
        if (self) self->OnChangedMusicVolume();
    });
    settings.textSoundFX =
        &Label(panel, "SoundFX", look, "soundLabel", {{-120, 20}, {160, 30}}, left);
    settings.sSoundFX =
        &VolumeSlider(panel, "SoundFX Slider", look, "soundSlider", {{80, 20}, {220, 22}});
    settings.sSoundFX->onValueChanged.AddListener([self](float) {
        if (self) self->OnChangedSoundFxVolume();
    });

    settings.textLanguages =
        &Label(panel, "Languages Label", look, "languagesLabel", {{-120, -30}, {160, 30}}, left);
    Box languagesBox = ReadBox(look, "languages", {{80, -30}, {220, 30}});
    RectTransform& languages =
        engine::ui::CreateElement(panel, "Languages", languagesBox.position, languagesBox.size);
    settings.languagesUI = &languages.object();
    auto& group = languages.object().AddComponent<engine::ToggleGroup>();
    const json& names = layout::Section(look, "languageNames");
    float toggleWidth = layout::ReadFloat(look, "languageWidth", 110);
    // The toggles stand side by side from the left edge of the box, and x is the centre of the
    // next one. With a box 220 wide and toggles of 110, the first centre is -110 + 55 = -55 and
    // the second is 55.
    float x = -languagesBox.size.x / 2 + toggleWidth / 2;
    for (const auto& [code, name] : Languages::CodeLanguages) {
        // A name in the look file's "languageNames" wins over the one that comes with the language
        // list.
        std::string shown = names.value(code, name);
        // The code is also the name of the toggle's object, by which OnOpen and SetLanguage find
        // it again, so the two must stay equal.
        engine::Toggle& toggle = engine::ui::CreateToggle(
            languages, code, shown, {x, 0}, {toggleWidth, languagesBox.size.y}, &group);
        if (engine::Transform* label = toggle.transform().Find("Label"))
            if (auto* text = label->object().GetComponent<engine::Text>()) {
                text->color = layout::ReadColor(look, "textColor", engine::Color::White());
                text->fontSize = static_cast<int>(layout::ReadFloat(look, "languageFontSize", 15));
            }
        // The listener outlives this pass of the loop and needs a string of its own; C++17 also
        // does not let a lambda capture a structured binding.
        std::string language = code;
        toggle.onValueChanged.AddListener([self, language](bool) {
            if (self) self->SetLanguage(language);
        });
        x += toggleWidth;
    }

    // Both buttons start with empty text. SetLabels fills them through the references looked up
    // below, which stay null if a button has no child named "Text".
    Box controllerBox = ReadBox(look, "controller", {{0, -100}, {200, 40}});
    engine::Button& controller = engine::ui::CreateButton(
        panel, "Controller", "", controllerBox.position, controllerBox.size);
    controller.onClick.AddListener([self] {
        if (self) self->OnController();
    });
    if (engine::Transform* text = controller.transform().Find("Text"))
        settings.textController = text->object().GetComponent<engine::Text>();
    Box keysBox = ReadBox(look, "keys", {{115, -100}, {210, 42}});
    engine::Button& keys =
        engine::ui::CreateButton(panel, "Keys", "", keysBox.position, keysBox.size);
    keys.onClick.AddListener([self] {
        if (self) self->OnKeys();
    });
    if (engine::Transform* text = keys.transform().Find("Text"))
        settings.textKeys = text->object().GetComponent<engine::Text>();
    settings.keys = &KeySettings::Create(shade);
    world.EndBatch();
    // The component sits on the canvas object, not on the shade, so hiding the shade leaves the
    // component itself active.
    shade.object().SetActive(false);
    return settings;
}

// --- lifecycle

void Settings::Awake() {
    instance = this;
    // Screens of other folders hear a switch through Languages; this one relabels too.
    languageListener_ = Languages::AddLanguageChangedListener([this] { SetLabels(); });
}

// The back key closes the pop-up through the menu; the editor it opened goes too.
void Settings::OnDestroy() {
    engine::World& world = object().world();
    // The flag limits this to a pop-up that loaded the editor itself, and the scene check covers
    // an editor that has been closed since.
    if (openedEditor_ && world.IsSceneLoaded(SettingController::kEditorScene))
        world.UnloadScene(SettingController::kEditorScene);
    // The listener holds a plain pointer to this component, so it must be removed before the
    // component is gone.
    Languages::RemoveLanguageChangedListener(languageListener_);
    // Another pop-up may have taken over the reference in its own Awake; in that case it is left
    // alone.
    if (instance.Get() == this) instance = nullptr;
}

// The sound follows any new touch in the world, whether or not it lands on a control. Without a
// MainAudio nothing is played.
void Settings::Update() {
    if (!engine::TouchInput::Of(object().world()).AnyWentDown()) return;
    if (MainAudio::instance) MainAudio::instance->OnSoundClick();
}

void Settings::SetLabels() {
    auto set = [](engine::Ref<engine::Text>& label, const std::string& text) {
        if (label) label->text = text;
    };
    set(textMusic, UI::Music());
    set(textSoundFX, UI::SoundFX());
    set(textController, UI::Controller());
    set(textKeys, UI::Keys());
    set(textLanguages, UI::Languages());
    set(title, UI::Settings());
}

// --- the operations

void Settings::OnOpen() {
    SetLabels();
    // The values are set without notifying, because the change handlers would otherwise store the
    // same volumes again. The division reverses the scaling in OnChangedMusicVolume: a stored
    // volume of 0.3 puts the slider at 0.3 / 0.6 = 0.5.
    if (sMusic) sMusic->SetValueWithoutNotify(Library::GetMainAudioVolume() / kMusicScale);
    if (sSoundFX) sSoundFX->SetValueWithoutNotify(Library::GetAudioVolume());
    // If no toggle is named after the current language, none is switched on here and the pop-up
    // still opens.
    if (languagesUI)
        if (engine::Transform* current = languagesUI->transform().Find(Library::CurrentLanguage()))
            if (auto* toggle = current->object().GetComponent<engine::Toggle>())
                toggle->SetIsOnWithoutNotify(true);
    if (popupUI) popupUI->SetActive(true);
}

// Closing ends the pop-up; the menu takes over again.
void Settings::OnClose() {
    if (popupUI) popupUI->SetActive(false);
    // The component's object is the whole canvas, so this ends the pop-up rather than just hiding
    // it.
    engine::Object::Destroy(&object());
}

void Settings::OnChangedMusicVolume() {
    if (!sMusic) return;
    // The slider value is scaled down before it is stored, so a slider at 1 gives a music volume
    // of 0.6.
    Library::SetMainAudioVolume(sMusic->Value() * kMusicScale);
    if (MainAudio::instance) MainAudio::instance->SetVolumeAudio();
}

void Settings::OnChangedSoundFxVolume() {
    if (!sSoundFX) return;
    // Sound effects are stored unscaled, unlike music. MainAudio is told through the same call for
    // both.
    Library::SetAudioVolume(sSoundFX->Value());
    if (MainAudio::instance) MainAudio::instance->SetVolumeAudio();
}

void Settings::SetLanguage(const std::string& code) {
    if (!languagesUI) return;
    engine::Transform* found = languagesUI->transform().Find(code);
    auto* toggle = found ? found->object().GetComponent<engine::Toggle>() : nullptr;
    // The listener runs when a toggle goes off as well as on. The call for the language being left
    // ends here, and only the toggle that is now on goes further.
    if (!toggle || !toggle->IsOn()) return;
    if (Languages::SwitchLanguage(code)) RefreshOpenScreens();
}

// Each screen is reached through its static instance and skipped when that is null. The labels of
// this pop-up are not set here; they follow through the listener added in Awake.
void Settings::RefreshOpenScreens() {
    if (MainMenu::instance) MainMenu::instance->SetLanguage();
    if (InfoCharacter::instance) InfoCharacter::instance->OnReload();
    if (InfoStone::instance) InfoStone::instance->OnReload();
}

void Settings::OnController() {
    engine::World& world = object().world();
    // Without this check a second press would load another copy of the editor scene on top of the
    // first.
    if (world.IsSceneLoaded(SettingController::kEditorScene)) return;
    world.LoadSceneAdditive(SettingController::kEditorScene);
    openedEditor_ = true;
}

void Settings::OnKeys() {
    if (keys) keys->Show();
}

}  // namespace game
