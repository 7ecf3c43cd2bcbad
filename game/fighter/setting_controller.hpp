#pragma once
// The layout of the on-screen fight controls. The player can move and resize
// the controls in a layout editor and choose, for each special button, whether
// it hides itself while the mana is too low for its attack. In the fight
// (IsSetting false) this component applies the saved layout to the controls,
// gives the buttons the pictures of the player's character and shows or hides
// the special buttons as the own fighter's mana changes.
//
// The layout record is JSON text in the stored preferences, under "Controller"
// (the player's layout) or "Default Controller" (the scene's own layout):
//   "<control>"       anchored position as "x|y|0"
//   "<control>_Size"  size as "width|height|0"
//   "<control>_hide"  the auto-hide flag (special buttons only)
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/server/game_types.hpp"

namespace engine {
class Slider;
class Text;
class Toggle;
}  // namespace engine

namespace game {

class Config;

class SettingController : public engine::Component {
public:
    static constexpr const char* kLayoutKey = "Controller";
    static constexpr const char* kDefaultLayoutKey = "Default Controller";
    static constexpr const char* kEditorScene = "SettingController";
    // Widths at slider value 0; the slider adds up to the same again.
    static constexpr float kStickBaseWidth = 180;
    static constexpr float kButtonBaseWidth = 75;

    // --- the editor's widgets (IsSetting true)
    engine::Ref<engine::Slider> slider;  // size of the control being edited
    engine::Ref<engine::Toggle> toggle;  // its auto-hide flag
    engine::Ref<engine::Image> Avatar1, Avatar2;
    engine::Ref<engine::Text> textSave, textBack, textReset, textAutoHide, textSize;
    // Shown while no control is picked, in the place of the size widgets.
    engine::Ref<engine::Text> textHint;

    static inline thread_local SettingController* instance = nullptr;
    // The own fighter's tables, given by its ManaManager when it is created.
    static inline thread_local engine::Ref<Config> config;
    engine::Ref<engine::Object> CurrentButton;         // the control being dragged
    std::vector<engine::Ref<engine::Object>> Buttons;  // the controls
    engine::Ref<engine::RectTransform> RectButton;     // the control being edited
    engine::Vec3 DistanceTouch;                        // pointer - control at touch-down
    engine::Ref<engine::Object> Control;               // the controls' root
    engine::Ref<engine::Object> ButtonO, ButtonK, ButtonL;
    std::string CurrentButtonName;
    bool IsSetting = true;
    bool isJoystick = false;
    // Control name -> whether it hides while its attack is not affordable.
    static inline thread_local std::map<std::string, bool> AutoHideKeys;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // --- the editor
    // A finger went down on the control `BtName` at `pointer` (canvas units):
    // it follows the finger until OnTouchUp, and the size slider and auto-hide
    // toggle show its values.
    void OnTouchDown(const std::string& BtName, engine::Vec2 pointer);
    void OnTouchMove(engine::Vec2 pointer) { pointer_ = pointer; }
    void OnTouchUp();
    void OnSliderChangedValue();
    void OnToggleChangedValue();
    void BtSave();
    // Back to the scene's own layout (saved, it becomes the player's).
    void BtReset();
    void OnBack();
    float BaseWidth() const { return isJoystick ? kStickBaseWidth : kButtonBaseWidth; }
    // The movement stick is the control whose name contains "Joystick".
    static bool IsStickName(const std::string& name) {
        return name.find("Joystick") != std::string::npos;
    }

    void SetController(bool Default);
    void SaveDefault();
    void SaveController(const std::vector<engine::Ref<engine::Object>>& controls, bool Default);
    static nlohmann::json LoadController();
    static nlohmann::json LoadDefaultController();
    static std::string ConvertVector3ToString(engine::Vec3 v);
    // Nothing for a text that is not three finite numbers joined by "|".
    static std::optional<engine::Vec3> ConvertStringToVector3(const std::string& s);
    void SetIconController();
    // Shows each special button unless it hides itself and CurrentMana is below its cost.
    static void HandleHideKeys(int CurrentMana);
    // The character's avatar picture, at its own place and scale, in a 120 x 120 image.
    static void LoadAvatarOfCharacters(engine::Image& Avatar, const std::string& Character);

    static void SetDefaultAutoHide();

    // The fight's controls (the stick and the six buttons) in the layout of
    // assets/ui/hud/controls.json under `canvas`, with a SettingController that
    // applies the saved layout (IsSetting false).
    static SettingController& CreateFightControls(engine::RectTransform& canvas);

private:
    void ApplyLayout(const nlohmann::json& record, bool report);
    static nlohmann::json ReadRecord(const char* key, bool report = true);
    void SetLabels();
    void SetSizeSlider();

    engine::Vec2 pointer_;
    std::string reportedRecord_;  // the record text whose faults were logged
};

// The button pictures of a character; names as in the controls ("Button J").
struct IconControl {
    std::map<std::string, std::string> pictures;
    static std::optional<IconControl> Load(Characters character);
};

// A character's avatar and how it sits in the 120 x 120 avatar image.
struct IconCharacter {
    std::string Image;
    engine::Vec2 Position;
    engine::Vec2 Scale{1, 1};
    float Direction = 1;
    static std::optional<IconCharacter> Load(const std::string& character);
};

}  // namespace game
