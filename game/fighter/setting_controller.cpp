/*
 * Keeps the layout of the on-screen controls as a JSON record in Prefs and applies it to the
 * objects in Buttons, both in the fight and in the editor, which IsSetting tells apart. In the
 * editor OnTouchDown picks a control, Update drags it, the slider and toggle alter it, and BtSave
 * writes the result. AutoHideKeys is shared by the whole class: records and the toggle change it,
 * and HandleHideKeys weighs it against mana and the fighter's costs. CreateFightControls builds
 * the fight's controls from a layout file and hands them to a new component.
 */
#include "game/fighter/setting_controller.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/toggle.hpp"
#include "engine/ui/touch_controls.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/server/library.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"

namespace game {

using layout::ReadVec2;

using engine::Object;
using engine::Prefs;
using engine::RectTransform;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

constexpr const char* kControlsLayout = "ui/hud/controls.json";
constexpr const char* kIconControlFolder = "ui/hud/controls/";
constexpr const char* kIconCharacterFolder = "ui/hud/avatars/";
constexpr Vec2 kAvatarSize{120, 120};

// The special buttons and the entry of `Manas` their attack costs.
struct SpecialButton {
    const char* name;
    int manaEntry;
};
// The order must match the buttons array in HandleHideKeys, which is walked with the same index.
constexpr SpecialButton kSpecials[] = {{"Button O", 12}, {"Button K", 3}, {"Button L", 13}};

// "Button Space" -> "ButtonSpace", the picture names of an IconControl.
std::string PictureKey(const std::string& controlName) {
    std::string key;
    for (char c : controlName)
        if (c != ' ') key += c;
    return key;
}

// What a layout record says about one control; a member it lacks stays as the
// scene has it.
struct ControlEntry {
    std::optional<Vec2> position, size;
    std::optional<bool> hide;
};

// Reads the members of `name`; nothing (and `why` says what is wrong) when one
// of them is not what it should be, so the control keeps the scene's layout.
std::optional<ControlEntry> ReadControlEntry(const json& record, const std::string& name,
                                             std::string& why) {
    ControlEntry entry;
    // Returns true for an absent member, since that is allowed, and false only when the member is
    // there but cannot be read. In that case `why` is filled as well.
    auto vector = [&](const std::string& key, std::optional<Vec2>& out) {
        auto it = record.find(key);
        if (it == record.end()) return true;
        std::optional<Vec3> v;
        if (it->is_string()) v = SettingController::ConvertStringToVector3(it->get<std::string>());
        if (!v) why = "'" + key + "' is not a vector";
        if (v) out = v->xy();
        return v.has_value();
    };
    if (!vector(name, entry.position) || !vector(name + "_Size", entry.size)) return std::nullopt;
    if (entry.size && !(entry.size->x > 0 && entry.size->y > 0)) {
        why = "'" + name + "_Size' is not a size";
        return std::nullopt;
    }
    if (auto it = record.find(name + "_hide"); it != record.end()) {
        if (!it->is_boolean()) {
            why = "'" + name + "_hide' is not true or false";
            return std::nullopt;
        }
        entry.hide = it->get<bool>();
    }
    return entry;
}

// The nearest position to `position` that keeps the control's centre on the screen.
Vec2 ClampOnScreen(RectTransform& control, Vec2 position) {
    RectTransform* parent = control.ParentRect();
    if (!parent) return position;
    Vec2 size = parent->Size();
    Vec2 own = control.Size();
    // The offset is where the control's centre lies, measured from the parent's lower corner, when
    // its position is 0. On a parent 1000 wide, with anchor 0.5, pivot 0 and own width 100, it is
    // 500 + 50 = 550, so x may run from -550 to 450. Only AnchorMin is read, so this holds for
    // controls anchored to a point.
    Vec2 offset{control.AnchorMin().x * size.x + (0.5f - control.Pivot().x) * own.x,
                control.AnchorMin().y * size.y + (0.5f - control.Pivot().y) * own.y};
    return {std::clamp(position.x, -offset.x, size.x - offset.x),
            std::clamp(position.y, -offset.y, size.y - offset.y)};
}

// The centre of a control at `position` must lie on the screen (the controls'
// root spans the whole canvas), or the player could never touch it again.
bool OnScreen(RectTransform& control, Vec2 position) {
    // Exact comparison is fine here, because clamping returns a coordinate within the range
    // unchanged.
    return ClampOnScreen(control, position) == position;
}

// The control a record member is about: "<name>", "<name>_Size" or "<name>_hide".
std::string ControlOfMember(const std::string& member) {
    for (const char* suffix : {"_Size", "_hide"}) {
        std::string_view s(suffix);
        // The length test keeps a member named just "_Size" whole, where cutting it would give an
        // empty control name.
        if (member.size() > s.size() && member.ends_with(s))
            return member.substr(0, member.size() - s.size());
    }
    return member;
}

}  // namespace

// --- life

// The fight saves the scene's layout too: a player who never opened the editor
// still has a "Default Controller" for a later Reset to find.
void SettingController::Awake() {
    SetLabels();
    instance = this;
    // The flags must exist before SaveDefault writes them and before SetController applies a
    // record, because a record only changes flags already in the map.
    SetDefaultAutoHide();
    if (IsSetting) {
        std::string character(CharacterName(Library::CurrentCharacter));
        for (engine::Ref<engine::Image>* avatar : {&Avatar1, &Avatar2})
            if (*avatar) LoadAvatarOfCharacters(**avatar, character);
    }
    // This must come before the player's record is applied; otherwise the player's own layout
    // would be stored as the default.
    SaveDefault();
    SetController(false);
    if (Control) Control->SetActive(true);
    // The size and auto-hide widgets show once a control is picked.
    if (slider) slider->object().SetActive(false);
    if (textSize) textSize->object().SetActive(false);
    if (toggle) toggle->object().SetActive(false);
    if (textHint) textHint->object().SetActive(true);
}

void SettingController::Start() {
    SetController(false);
}

void SettingController::SetLabels() {
    using UI = Languages::Current::UI;
    auto set = [](engine::Ref<engine::Text>& label, const std::string& text) {
        if (label) label->text = text;
    };
    set(textSave, UI::Save());
    set(textBack, UI::Back());
    set(textReset, UI::Reset());
    set(textAutoHide, UI::Autohide());
    set(textSize, UI::Size());
    set(textHint, UI::ControlsHint());
}

void SettingController::OnDestroy() {
    // A controller that woke later may have taken the place, and then it keeps it.
    if (instance == this) instance = nullptr;
}

void SettingController::SetDefaultAutoHide() {
    AutoHideKeys = {{"Button O", false}, {"Button K", false}, {"Button L", true}};
}

// --- the layout record

void SettingController::SetController(bool Default) {
    // Pictures and the special button references are refreshed even when there is no record to
    // apply.
    SetIconController();
    const char* key = Default ? kDefaultLayoutKey : kLayoutKey;
    // Creation and the first active frame both apply the record; what is wrong
    // with it is said once.
    std::string text = Prefs::GetString(key);
    bool report = text != reportedRecord_;
    reportedRecord_ = text;
    json record = ReadRecord(key, report);
    if (!record.empty()) ApplyLayout(record, report);
}

void SettingController::ApplyLayout(const json& record, bool report) {
    // When two controls share a name the later one in Buttons is used, as in OnTouchDown.
    std::map<std::string, Object*> byName;
    for (const engine::Ref<Object>& ref : Buttons)
        if (ref) byName[ref->name] = ref.Get();
    // A set, because one control can have three members in the record but should be reported once.
    std::set<std::string> unknown;
    for (const auto& [member, value] : record.items())
        if (!byName.count(ControlOfMember(member))) unknown.insert(ControlOfMember(member));
    for (const std::string& name : unknown)
        if (report)
            engine::Log::Warn("control layout: no control '{}'; its entry is ignored", name);

    for (const auto& [name, control] : byName) {
        auto* rect = control->GetComponent<RectTransform>();
        if (!rect) continue;
        std::string why;
        std::optional<ControlEntry> entry = ReadControlEntry(record, name, why);
        if (entry && entry->position && !OnScreen(*rect, *entry->position))
            why = "'" + name + "' puts it off the screen";
        // ReadControlEntry fills `why` whenever it returns nothing, so past this test `entry`
        // holds a value. One bad member skips the control's position, size and flag together.
        if (!why.empty()) {
            if (report)
                engine::Log::Warn("control layout: {}; '{}' keeps the scene's layout", why, name);
            continue;
        }
        if (entry->size) rect->SetSize(*entry->size);
        if (entry->position) rect->SetAnchoredPosition(*entry->position);
        auto flag = AutoHideKeys.find(name);
        if (flag != AutoHideKeys.end() && entry->hide) flag->second = *entry->hide;
    }
}

void SettingController::SaveDefault() {
    // An existing default is left alone, so later runs cannot replace it with a changed layout.
    if (!Prefs::HasKey(kDefaultLayoutKey)) SaveController(Buttons, true);
}

void SettingController::SaveController(const std::vector<engine::Ref<Object>>& controls,
                                       bool Default) {
    json record = json::object();
    for (const engine::Ref<Object>& ref : controls) {
        Object* control = ref.Get();
        if (!control) continue;
        auto* rect = control->GetComponent<RectTransform>();
        if (!rect) continue;
        // The third number is a filler 0; reading a record back drops it.
        record[control->name] = ConvertVector3ToString({rect->AnchoredPosition(), 0});
        record[control->name + "_Size"] = ConvertVector3ToString({rect->Size(), 0});
    }
    for (const auto& [name, hide] : AutoHideKeys)
        record[name + "_hide"] = hide;
    Prefs::SetString(Default ? kDefaultLayoutKey : kLayoutKey, record.dump());
    Prefs::Save();
}

json SettingController::ReadRecord(const char* key, bool report) {
    if (!Prefs::HasKey(key)) return json::object();
    // With exceptions off, broken text parses to a discarded value, which is not an object. It
    // therefore takes the same path as valid JSON of another kind, such as an array.
    json record = json::parse(Prefs::GetString(key), nullptr, /*allow_exceptions=*/false);
    if (!record.is_object()) {
        if (report)
            engine::Log::Warn("control layout: the record '{}' is unreadable and is ignored", key);
        return json::object();
    }
    return record;
}

json SettingController::LoadController() {
    return ReadRecord(kLayoutKey);
}

json SettingController::LoadDefaultController() {
    return ReadRecord(kDefaultLayoutKey);
}

// Numbers in the shortest form that reads back exactly, whatever the locale.
std::string SettingController::ConvertVector3ToString(Vec3 v) {
    return fmt::format("{}|{}|{}", v.x, v.y, v.z);
}

std::optional<Vec3> SettingController::ConvertStringToVector3(const std::string& s) {
    // Exactly three finite numbers with "|" between them are accepted: "1.5|2|0" is read, while
    // "1|2", "1|2|3|", " 1|2|3" and "nan|0|0" are refused. from_chars skips no leading spaces, and
    // the check after the loop refuses anything left over.
    float values[3];
    const char* p = s.data();
    const char* end = s.data() + s.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == end || *p != '|') return std::nullopt;
            ++p;
        }
        auto [next, error] = std::from_chars(p, end, values[i]);
        if (error != std::errc() || !std::isfinite(values[i])) return std::nullopt;
        p = next;
    }
    if (p != end) return std::nullopt;
    return Vec3{values[0], values[1], values[2]};
}

// --- the editor

void SettingController::OnTouchDown(const std::string& BtName, Vec2 pointer) {
    if (!IsSetting) return;
    Object* control = nullptr;
    for (const engine::Ref<Object>& ref : Buttons)
        if (ref && ref->name == BtName) control = ref.Get();
    if (!control) return;
    CurrentButton = control;
    CurrentButtonName = BtName;
    RectButton = control->GetComponent<RectTransform>();
    isJoystick = IsStickName(BtName);
    pointer_ = pointer;
    // Remembering where the control was gripped keeps it from jumping to the pointer. Gripped at
    // (310, 200) while at (300, 180) the distance is (10, 20), so a pointer at (350, 200) puts it
    // at (340, 180).
    if (RectButton) DistanceTouch = Vec3{pointer - RectButton->AnchoredPosition(), 0};
    if (slider) {
        slider->object().SetActive(true);
        SetSizeSlider();
    }
    if (textSize) textSize->object().SetActive(true);
    if (textHint) textHint->object().SetActive(false);
    if (toggle) {
        // Only controls with an entry in AutoHideKeys get the toggle. It is set without notifying,
        // so showing the stored flag does not count as a change by the player.
        auto flag = AutoHideKeys.find(BtName);
        toggle->object().SetActive(flag != AutoHideKeys.end());
        if (flag != AutoHideKeys.end()) toggle->SetIsOnWithoutNotify(flag->second);
    }
}

void SettingController::Update() {
    if (!IsSetting || !CurrentButton || !RectButton) return;
    // A control dragged off the screen could never be touched again.
    RectButton->SetAnchoredPosition(ClampOnScreen(*RectButton, pointer_ - DistanceTouch.xy()));
}

void SettingController::OnTouchUp() {
    // Only the drag ends here. RectButton and CurrentButtonName stay, so the slider and toggle go
    // on working on the control picked last.
    CurrentButton = nullptr;
}

// The slider shows where the control's width lies between its base and twice it.
void SettingController::SetSizeSlider() {
    if (!slider || !RectButton) return;
    float base = BaseWidth();
    // The inverse of OnSliderChangedValue: with a base of 80, a width of 120 shows as 0.5, and 0.5
    // gives 80 * 1.5 = 120 again.
    slider->SetValueWithoutNotify((RectButton->Size().x - base) / base);
}

void SettingController::OnSliderChangedValue() {
    if (!slider || !RectButton) return;
    Vec2 size = RectButton->Size();
    float width = BaseWidth() * (1 + slider->Value());
    // The height follows the width in the present proportion; a control without width has none to
    // keep and becomes square.
    float aspect = size.x > 0 ? size.y / size.x : 1;
    Vec2 at = RectButton->AnchoredPosition();
    RectButton->SetSize({width, width * aspect});
    // The position read before the resize is put back, so the control stays where it was whatever
    // SetSize does to it.
    RectButton->SetAnchoredPosition(at);
}

void SettingController::OnToggleChangedValue() {
    if (!toggle || CurrentButtonName.empty()) return;
    auto flag = AutoHideKeys.find(CurrentButtonName);
    if (flag != AutoHideKeys.end()) flag->second = toggle->IsOn();
}

void SettingController::BtSave() {
    // Saving comes first because OnBack unloads the editor scene.
    SaveController(Buttons, false);
    OnBack();
}

void SettingController::BtReset() {
    // The built-in flags go in first, so a flag the default record lacks still returns to its
    // default. Prefs is not written here; the reset lasts only if the player saves.
    SetDefaultAutoHide();
    SetController(true);
    // The widgets show the edited control's restored values.
    if (RectButton) {
        // Picking the control again refreshes the slider and toggle. The release right after it
        // keeps Update from treating this as a drag.
        OnTouchDown(CurrentButtonName, pointer_);
        OnTouchUp();
    }
}

void SettingController::OnBack() {
    engine::World& world = object().world();
    if (world.IsSceneLoaded(kEditorScene)) world.UnloadScene(kEditorScene);
}

// --- pictures and the special buttons

void SettingController::SetIconController() {
    // Cleared first, so that a button no longer in the list does not linger from an earlier call.
    // They are found before the pictures are loaded, because HandleHideKeys needs them even for a
    // character without a picture file.
    ButtonO = ButtonK = ButtonL = nullptr;
    for (const engine::Ref<Object>& ref : Buttons) {
        if (!ref) continue;
        if (ref->name == "Button O") ButtonO = ref;
        if (ref->name == "Button K") ButtonK = ref;
        if (ref->name == "Button L") ButtonL = ref;
    }
    std::optional<IconControl> icons = IconControl::Load(Library::CurrentCharacter);
    if (!icons) return;
    for (const engine::Ref<Object>& ref : Buttons) {
        Object* control = ref.Get();
        if (!control) continue;
        auto picture = icons->pictures.find(PictureKey(control->name));
        if (picture == icons->pictures.end()) continue;
        engine::Image* image = nullptr;
        if (IsSetting) {
            // In the editor the picture is the control's first child.
            if (control->transform().ChildCount() > 0)
                image = control->transform().GetChild(0)->object().GetComponent<engine::Image>();
        } else if (auto* button = control->GetComponent<engine::TouchButton>()) {
            // In the fight the touch button knows its own image; a control that is not a touch
            // button keeps its picture.
            image = button->image.Get();
        }
        if (image) image->sprite = picture->second;
    }
}

void SettingController::HandleHideKeys(int CurrentMana) {
    // Nothing is shown or hidden until a controller has woken and the own fighter has supplied its
    // costs.
    if (!instance || !config) return;
    const engine::Ref<Object>* buttons[] = {&instance->ButtonO, &instance->ButtonK,
                                            &instance->ButtonL};
    for (size_t i = 0; i < std::size(kSpecials); ++i) {
        Object* button = buttons[i]->Get();
        if (!button) continue;
        auto flag = AutoHideKeys.find(kSpecials[i].name);
        bool autoHide = flag != AutoHideKeys.end() && flag->second;
        int cost = Config::At(config->Manas, kSpecials[i].manaEntry);
        // Hidden only when the flag is on and the mana falls short; mana equal to the cost shows
        // the button. With all three flags on, 500 mana and costs of K 300, O 600 and L 800, only
        // K shows.
        button->SetActive(!(autoHide && CurrentMana < cost));
    }
}

void SettingController::LoadAvatarOfCharacters(engine::Image& Avatar,
                                               const std::string& Character) {
    std::optional<IconCharacter> icon = IconCharacter::Load(Character);
    if (!icon) return;
    Avatar.sprite = icon->Image;
    RectTransform& rect = Avatar.rect();
    rect.SetSize(kAvatarSize);
    rect.SetAnchoredPosition(icon->Position);
    // A direction of -1 mirrors the picture through a negative x scale: a scale of (1.2, 1.2)
    // becomes (-1.2, 1.2).
    Avatar.transform().SetLocalScale({icon->Direction * icon->Scale.x, icon->Scale.y, 1});
}

std::optional<IconControl> IconControl::Load(Characters character) {
    std::optional<json> doc = engine::Resources::ReadJson(
        kIconControlFolder + std::string(CharacterName(character)) + ".json");
    if (!doc || !doc->is_object()) return std::nullopt;
    IconControl icons;
    // Entries that are not text are passed over, so one bad value costs one picture and not the
    // whole file.
    for (const auto& [key, value] : doc->items())
        if (value.is_string()) icons.pictures[key] = value.get<std::string>();
    return icons;
}

std::optional<IconCharacter> IconCharacter::Load(const std::string& character) {
    // Only the known characters name a file: the name comes from outside.
    Characters known;
    if (!CharacterFromName(character, known)) {
        engine::Log::Warn("avatar: no character '{}'", character);
        return std::nullopt;
    }
    std::optional<json> doc = engine::Resources::ReadJson(
        kIconCharacterFolder + std::string(CharacterName(known)) + ".json");
    if (!doc || !doc->is_object()) return std::nullopt;
    IconCharacter icon;
    icon.Image = doc->value("Image", std::string());
    icon.Position = ReadVec2(*doc, "Position", {});
    icon.Scale = ReadVec2(*doc, "Scale", {1, 1});
    auto direction = doc->find("Direction");
    // Just the sign counts: -0.5 becomes -1, while 0 and above become 1. Without a number the
    // field keeps its initial value.
    if (direction != doc->end() && direction->is_number())
        icon.Direction = direction->get<float>() < 0 ? -1.f : 1.f;
    return icon;
}

// --- the fight's controls

SettingController& SettingController::CreateFightControls(RectTransform& canvas) {
    engine::World& world = canvas.object().world();
    std::optional<json> loaded = engine::Resources::ReadJson(kControlsLayout);
    // A missing or malformed file gives an empty object, so the panel is still made, with its
    // fallback values and no controls.
    const json& doc = loaded && loaded->is_object() ? *loaded : json::object();
    world.BeginBatch();
    RectTransform& root = engine::ui::CreateElement(canvas, "Control", {0, 0}, {0, 0});
    engine::ui::Stretch(root);
    auto& panel = root.object().AddComponent<engine::TouchControlsPanel>();
    panel.mode = engine::ParseTouchControlsMode(
        engine::Settings::GetString(engine::TouchControlsPanel::kSetting, "auto"));
    panel.shownAlpha = std::clamp(layout::ReadFloat(doc, "alpha", panel.shownAlpha), 0.f, 1.f);
    std::vector<engine::Ref<Object>> controls;
    if (auto it = doc.find("controls"); it != doc.end() && it->is_array()) {
        for (const json& entry : *it) {
            // The name is what layout records, pictures and the special buttons look a control up
            // by, so an entry without one is skipped.
            if (!entry.is_object() || !entry.value("name", json()).is_string()) continue;
            std::string name = entry["name"].get<std::string>();
            Vec2 anchor = ReadVec2(entry, "anchor", {0.5f, 0.5f});
            Vec2 position = ReadVec2(entry, "position", {});
            Vec2 size = ReadVec2(entry, "size", {75, 75});
            RectTransform* rect = nullptr;
            if (IsStickName(name))
                rect = &RectOf(engine::CreateTouchStick(root, name, {0, 0}, size).object());
            else
                rect = &RectOf(engine::CreateTouchButton(root, name, "", {0, 0}, size).object());
            // Both anchors get the same point, which ClampOnScreen relies on. The position is set
            // afterwards because it is measured from the anchor.
            rect->SetAnchors(anchor, anchor);
            rect->SetAnchoredPosition(position);
            controls.emplace_back(&rect->object());
        }
    }
    Object* holder = world.CreateObject("SettingController");
    auto& setting = holder->AddComponent<SettingController>();
    setting.IsSetting = false;
    setting.Buttons = std::move(controls);
    setting.Control = &root.object();
    // The batch closes only after IsSetting, Buttons and Control are set, since Awake reads all
    // three: with an empty Buttons it would store a default layout without any controls.
    world.EndBatch();
    return setting;
}

}  // namespace game
