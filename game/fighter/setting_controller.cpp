#include "game/fighter/setting_controller.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/touch_controls.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/server/library.hpp"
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
constexpr SpecialButton kSpecials[] = {{"Button O", 12}, {"Button K", 3}, {"Button L", 13}};

// "Button Space" -> "ButtonSpace", the picture names of an IconControl.
std::string PictureKey(const std::string& controlName) {
    std::string key;
    for (char c : controlName)
        if (c != ' ') key += c;
    return key;
}

std::optional<Vec3> VectorMember(const json& record, const std::string& key) {
    auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    std::optional<Vec3> v;
    if (it->is_string()) v = SettingController::ConvertStringToVector3(it->get<std::string>());
    if (!v) engine::Log::Warn("control layout: '{}' is not a vector; the scene's value stays", key);
    return v;
}

}  // namespace

// --- life

void SettingController::Awake() {
    instance = this;
    SetDefaultAutoHide();
    if (IsSetting) SaveDefault();
    SetController(false);
    if (Control) Control->SetActive(true);
}

void SettingController::Start() {
    SetController(false);
}

void SettingController::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void SettingController::SetDefaultAutoHide() {
    AutoHideKeys = {{"Button O", false}, {"Button K", false}, {"Button L", true}};
}

// --- the layout record

void SettingController::SetController(bool Default) {
    SetIconController();
    json record = Default ? LoadDefaultController() : LoadController();
    if (!record.empty()) ApplyLayout(record);
}

void SettingController::ApplyLayout(const json& record) {
    for (const engine::Ref<Object>& ref : Buttons) {
        Object* control = ref.Get();
        if (!control) continue;
        auto* rect = control->GetComponent<RectTransform>();
        if (!rect) continue;
        const std::string& name = control->name;
        if (std::optional<Vec3> at = VectorMember(record, name))
            rect->SetAnchoredPosition(at->xy());
        if (std::optional<Vec3> size = VectorMember(record, name + "_Size")) {
            if (size->x > 0 && size->y > 0)
                rect->SetSize(size->xy());
            else
                engine::Log::Warn("control layout: '{}_Size' is not a size", name);
        }
        auto flag = AutoHideKeys.find(name);
        auto hide = record.find(name + "_hide");
        if (flag != AutoHideKeys.end() && hide != record.end() && hide->is_boolean())
            flag->second = hide->get<bool>();
    }
}

void SettingController::SaveDefault() {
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
        record[control->name] = ConvertVector3ToString({rect->AnchoredPosition(), 0});
        record[control->name + "_Size"] = ConvertVector3ToString({rect->Size(), 0});
    }
    for (const auto& [name, hide] : AutoHideKeys)
        record[name + "_hide"] = hide;
    Prefs::SetString(Default ? kDefaultLayoutKey : kLayoutKey, record.dump());
    Prefs::Save();
}

json SettingController::ReadRecord(const char* key) {
    if (!Prefs::HasKey(key)) return json::object();
    json record = json::parse(Prefs::GetString(key), nullptr, /*allow_exceptions=*/false);
    if (!record.is_object()) {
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

// --- pictures and the special buttons

void SettingController::SetIconController() {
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
            image = button->image.Get();
        }
        if (image) image->sprite = picture->second;
    }
}

void SettingController::HandleHideKeys(int CurrentMana) {
    if (!instance || !config) return;
    const engine::Ref<Object>* buttons[] = {&instance->ButtonO, &instance->ButtonK,
                                            &instance->ButtonL};
    for (size_t i = 0; i < std::size(kSpecials); ++i) {
        Object* button = buttons[i]->Get();
        if (!button) continue;
        auto flag = AutoHideKeys.find(kSpecials[i].name);
        bool autoHide = flag != AutoHideKeys.end() && flag->second;
        int cost = Config::At(config->Manas, kSpecials[i].manaEntry);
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
    Avatar.transform().SetLocalScale({icon->Direction * icon->Scale.x, icon->Scale.y, 1});
}

std::optional<IconControl> IconControl::Load(Characters character) {
    std::optional<json> doc = engine::Resources::ReadJson(
        kIconControlFolder + std::string(CharacterName(character)) + ".json");
    if (!doc || !doc->is_object()) return std::nullopt;
    IconControl icons;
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
    if (direction != doc->end() && direction->is_number())
        icon.Direction = direction->get<float>() < 0 ? -1.f : 1.f;
    return icon;
}

// --- the fight's controls

SettingController& SettingController::CreateFightControls(RectTransform& canvas) {
    engine::World& world = canvas.object().world();
    std::optional<json> loaded = engine::Resources::ReadJson(kControlsLayout);
    const json& doc = loaded && loaded->is_object() ? *loaded : json::object();
    world.BeginBatch();
    RectTransform& root = engine::ui::CreateElement(canvas, "Control", {0, 0}, {0, 0});
    engine::ui::Stretch(root);
    std::vector<engine::Ref<Object>> controls;
    if (auto it = doc.find("controls"); it != doc.end() && it->is_array()) {
        for (const json& entry : *it) {
            if (!entry.is_object() || !entry.value("name", json()).is_string()) continue;
            std::string name = entry["name"].get<std::string>();
            Vec2 anchor = ReadVec2(entry, "anchor", {0.5f, 0.5f});
            Vec2 position = ReadVec2(entry, "position", {});
            Vec2 size = ReadVec2(entry, "size", {75, 75});
            RectTransform* rect = nullptr;
            if (name.find("Joystick") != std::string::npos)
                rect = &RectOf(engine::CreateTouchStick(root, name, {0, 0}, size).object());
            else
                rect = &RectOf(engine::CreateTouchButton(root, name, "", {0, 0}, size).object());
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
    world.EndBatch();
    return setting;
}

}  // namespace game
