/*
 * Builds the screen on which the player rearranges the fight's controls, from one JSON file for
 * the look and one for the controls, and opens and closes it as a scene over the menu.
 * LayoutEditor::Create assembles the backdrop, avatars, controls and tool panel and stores the
 * pieces in a SettingController, which holds the behaviour. Touches travel from a control's
 * LayoutControlHandle through SettingController::instance, while the panel's buttons, slider and
 * toggle call the controller they were built for. The handles share one piece of state, the
 * pointer to the control picked last.
 */
#include "game/menu/layout_editor.hpp"

#include <string>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/toggle.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/widget_style.hpp"
#include "game/fighter/setting_controller.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/layout_json.hpp"

namespace game {
namespace {

using engine::Object;
using engine::RectTransform;
using engine::Vec2;
using layout::Box;
using layout::ReadBox;
using nlohmann::json;

constexpr const char* kLookFile = "ui/settings_controller.json";
constexpr const char* kControlsLayout = "ui/hud/controls.json";

// One control as the editor shows it: the stick's ring and knob, or a button
// whose picture is its first child; either takes touches through its handle.
Object& EditorControl(RectTransform& root, const json& entry, const json& look) {
    // Create passes only entries whose name is a string, so this read cannot throw. The name also
    // becomes the object's name, which OnPointerDown later hands to the controller.
    std::string name = entry["name"].get<std::string>();
    bool stick = SettingController::IsStickName(name);
    Vec2 anchor = layout::ReadVec2(entry, "anchor", {0.5f, 0.5f});
    Vec2 size = layout::ReadVec2(entry, "size", {75, 75});
    engine::Image& back = engine::ui::CreateImage(
        root, name, stick ? "UI/Ring" : look.value("buttonBack", std::string("UI/Ring")), {0, 0},
        size);
    back.color = layout::ReadColor(look, "controlColor", {1, 1, 1, 0.35f});
    back.preserveAspect = true;
    RectTransform& rect = back.rect();
    // Both anchors sit on one point, so the control keeps its own size and its position counts
    // from that point. CreateImage got a zero position for this reason; the real one follows once
    // the anchors are set.
    rect.SetAnchors(anchor, anchor);
    rect.SetAnchoredPosition(layout::ReadVec2(entry, "position", {}));

    const engine::WidgetStyleValues& style = engine::WidgetStyle::Of(root.object().world());
    std::string picture = stick ? style.knob : "";
    engine::Image& icon = engine::ui::CreateImage(rect, "Icon", picture, {0, 0}, {0, 0});
    // The picture scales with the control: the stick's knob spans its middle.
    float margin = stick ? layout::ReadFloat(look, "knobMargin", 0.275f) : 0;
    // With a margin of 0.275 the knob spans 0.275 to 0.725 of the ring, so a ring 100 wide gets a
    // knob 45 wide. A button's margin of 0 lets its picture fill the control. The zero size delta
    // below keeps the rectangle exactly on these anchors.
    icon.rect().SetAnchors({margin, margin}, {1 - margin, 1 - margin});
    icon.rect().SetSizeDelta({0, 0});
    icon.rect().SetAnchoredPosition({0, 0});
    icon.preserveAspect = true;
    // Touches must land on the back image, whose object carries the handle, and not on this child.
    icon.raycastTarget = false;
    auto& handle = back.object().AddComponent<LayoutControlHandle>();
    handle.picture = &icon;
    // The colour is remembered as it is now, because Pick puts it back when another control is
    // picked.
    handle.normal = icon.color;
    handle.picked = layout::ReadColor(look, "pickedColor", {1, 0.85f, 0.45f, 1});
    return back.object();
}

engine::Text& ToolLabel(RectTransform& parent, const char* name, const json& look, const char* key,
                        Box fallback) {
    Box box = ReadBox(look, key, fallback);
    // The size is read as a float and cut to an int, so 15.9 in the look file gives 15.
    engine::Text& text =
        engine::ui::CreateText(parent, name, "", box.position, box.size,
                               static_cast<int>(layout::ReadFloat(look, "fontSize", 15)));
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.color = layout::ReadColor(look, "textColor", engine::Color::White());
    text.raycastTarget = false;
    return text;
}

// Relies on the caption being a child named Text. Without that child, or without a Text component
// on it, the result is null, and BuildTools stores that null in the controller.
engine::Text* ButtonText(engine::Button& button) {
    engine::Transform* text = button.transform().Find("Text");
    return text ? text->object().GetComponent<engine::Text>() : nullptr;
}

// A frame where the fight's HUD shows the player's avatar, with the avatar in it.
engine::Image& AvatarFrame(RectTransform& parent, const char* name, const json& look,
                           const char* key, Vec2 anchor, Box fallback) {
    Box box = ReadBox(look, key, fallback);
    engine::Image& frame = engine::ui::CreateImage(parent, name, "", box.position, box.size);
    frame.color = layout::ReadColor(look, "avatarFrame", {0, 0, 0, 0.35f});
    frame.raycastTarget = false;
    frame.rect().SetAnchors(anchor, anchor);
    // The position is set again because the anchors have just moved to a corner. For the left
    // avatar, {70, -62} now means 70 right of and 62 below the canvas's top left corner.
    frame.rect().SetAnchoredPosition(box.position);
    engine::Image& avatar = engine::ui::CreateImage(frame.rect(), "Avatar", "", {0, 0}, {120, 120});
    avatar.raycastTarget = false;
    // The inner picture is returned, not the frame, so Avatar1 and Avatar2 point at the picture
    // itself.
    return avatar;
}

// Hangs the panel from the middle of the canvas's top edge and fills the controller's pointers
// while building. Boxes inside the panel are relative to it. Each box and colour comes from the
// look under its key, with the value given here as the fallback.
void BuildTools(SettingController& editor, RectTransform& canvas, const json& look) {
    Box toolsBox = ReadBox(look, "tools", {{0, -62}, {420, 108}});
    engine::Image& toolsBack =
        engine::ui::CreateImage(canvas, "Tools", "UI/Panel", toolsBox.position, toolsBox.size);
    toolsBack.type = engine::Image::Type::Sliced;
    toolsBack.color = layout::ReadColor(look, "toolsColor", {0.05f, 0.08f, 0.15f, 0.92f});
    RectTransform& tools = toolsBack.rect();
    tools.SetAnchors({0.5f, 1}, {0.5f, 1});
    tools.SetAnchoredPosition(toolsBox.position);
    // The listeners below each copy this reference and test it before calling, so an event that
    // finds it empty does nothing.
    engine::Ref<SettingController> self = &editor;

    auto button = [&](const char* name, const char* key, Box fallback, const char* colour,
                      void (SettingController::*fn)()) -> engine::Text* {
        Box box = ReadBox(look, key, fallback);
        engine::Button& b = engine::ui::CreateButton(tools, name, "", box.position, box.size);
        // The button's present colour is the fallback, so a look without this key leaves the
        // button as it was created.
        if (auto* image = b.object().GetComponent<engine::Image>())
            image->color = layout::ReadColor(look, colour, image->color);
        // Only self and fn are captured, by value. The arguments and locals of the building code
        // no longer exist when the click comes.
        b.onClick.AddListener([self, fn] {
            if (self) (self.Get()->*fn)();
        });
        return ButtonText(b);
    };
    editor.textReset = button("Reset", "reset", {{-130, 26}, {112, 36}}, "resetColor",
                              &SettingController::BtReset);
    editor.textSave =
        button("Save", "save", {{0, 26}, {112, 36}}, "saveColor", &SettingController::BtSave);
    editor.textBack =
        button("Back", "back", {{130, 26}, {112, 36}}, "backColor", &SettingController::OnBack);

    editor.textSize = &ToolLabel(tools, "Size", look, "sizeLabel", {{-158, -24}, {96, 28}});
    editor.textHint = &ToolLabel(tools, "Hint", look, "hintLabel", {{0, -24}, {400, 28}});
    Box sliderBox = ReadBox(look, "slider", {{-30, -24}, {150, 20}});
    engine::Slider& slider =
        engine::ui::CreateSlider(tools, "Size Slider", sliderBox.position, sliderBox.size);
    // The new value is not passed on, since OnSliderChangedValue takes no argument; the controller
    // gets the slider itself just below.
    slider.onValueChanged.AddListener([self](float) {
        if (self) self->OnSliderChangedValue();
    });
    editor.slider = &slider;
    Box toggleBox = ReadBox(look, "toggle", {{130, -24}, {140, 30}});
    engine::Toggle& toggle =
        engine::ui::CreateToggle(tools, "Autohide", "", toggleBox.position, toggleBox.size);
    toggle.onValueChanged.AddListener([self](bool) {
        if (self) self->OnToggleChangedValue();
    });
    editor.toggle = &toggle;
    if (engine::Transform* label = toggle.transform().Find("Label")) {
        editor.textAutoHide = label->object().GetComponent<engine::Text>();
        if (editor.textAutoHide)
            editor.textAutoHide->color =
                layout::ReadColor(look, "textColor", engine::Color::White());
    }
}

void BuildEditorScene(engine::World& world) {
    world.KeepWallClockPace();
    LayoutEditor::Create(world);
}
// Ties the scene's name to its builder, so that loading the scene by name, as OpenEditor does,
// ends in LayoutEditor::Create.
DUEL_REGISTER_SCENE(SettingController::kEditorScene, BuildEditorScene);

// The entry loads the editor's scene on top of the menu; a stand-in object
// holds the entry's place until the scene goes, so the menu opens nothing else
// meanwhile, and the menu closing the entry (the back key) unloads the editor.
class EditorEntry : public engine::Component {
public:
    void Awake() override {
        // The listener holds this, so its id is kept and OnDestroy removes it. Left in place, a
        // later unload would call into a destroyed component.
        listener_ = object().world().OnSceneUnloaded([this](const std::string& scene) {
            if (scene != SettingController::kEditorScene) return;
            // Set before the destruction, so that OnDestroy knows the scene went first and does
            // not unload it again.
            sceneGone_ = true;
            Object::Destroy(&object());
        });
    }
    // Runs on both ways out: after the scene has gone, or when the menu destroys the entry while
    // the scene is still loaded. Only the second unloads the scene. The listener is removed first,
    // so that unload does not call back into this entry.
    void OnDestroy() override {
        engine::World& world = object().world();
        world.RemoveSceneListener(listener_);
        if (!sceneGone_ && world.IsSceneLoaded(SettingController::kEditorScene))
            world.UnloadScene(SettingController::kEditorScene);
    }

private:
    int listener_ = 0;
    bool sceneGone_ = false;
};

// Returns null when the editor is already loaded, which MainMenu::OpenFeature reports as not
// opened. Otherwise the returned entry is what the menu keeps and later destroys to close the
// editor.
Object* OpenEditor(engine::World& world) {
    if (world.IsSceneLoaded(SettingController::kEditorScene)) return nullptr;
    world.LoadSceneAdditive(SettingController::kEditorScene);
    Object* entry = world.CreateObject("Controller Entry");
    entry->AddComponent<EditorEntry>();
    return entry;
}
DUEL_REGISTER_FEATURE_SCREEN("Controller", OpenEditor);

}  // namespace

// --- the handle

void LayoutControlHandle::OnDestroy() {
    // The static pointer outlives the handles. If it still named this one, the next Pick would
    // read a destroyed object.
    if (current_ == this) current_ = nullptr;
}

// The old picture is restored before the new one is tinted, so picking the same control twice
// still ends with it tinted.
void LayoutControlHandle::Pick() {
    if (current_ && current_->picture) current_->picture->color = current_->normal;
    current_ = this;
    if (picture) picture->color = picked;
}

void LayoutControlHandle::OnPointerDown(engine::PointerEventData& event) {
    Pick();
    if (SettingController::instance)
        SettingController::instance->OnTouchDown(object().name, event.position);
}

// A move carries only a position. The controller has to know the control from the OnTouchDown that
// came before.
void LayoutControlHandle::OnDrag(engine::PointerEventData& event) {
    if (SettingController::instance) SettingController::instance->OnTouchMove(event.position);
}

void LayoutControlHandle::OnPointerUp(engine::PointerEventData& /*event*/) {
    if (SettingController::instance) SettingController::instance->OnTouchUp();
}

// --- building

SettingController& LayoutEditor::Create(engine::World& world) {
    // A file that cannot be read becomes an empty object: the look then falls back to the defaults
    // given in the code, and a missing controls file leaves Buttons empty.
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    json controls = engine::Resources::ReadJson(kControlsLayout).value_or(json::object());
    engine::Canvas& canvas = engine::Canvas::Create(world, kCanvasName);
    canvas.sortingOrder = static_cast<int>(layout::ReadFloat(look, "sortingOrder", 60));
    // Stays open until EndBatch below. The controller is added and its fields are filled between
    // the two.
    world.BeginBatch();
    RectTransform& root = canvas.rect();
    engine::Image& backdrop = engine::ui::CreateImage(root, "Backdrop", "", {0, 0}, {0, 0});
    engine::ui::Stretch(backdrop.rect());
    backdrop.color = layout::ReadColor(look, "background", {0.1f, 0.13f, 0.2f, 0.97f});

    Object* holder = world.CreateObject("SettingController", &root.transform());
    auto& editor = holder->AddComponent<SettingController>();
    editor.IsSetting = true;
    editor.Avatar1 =
        &AvatarFrame(root, "Avatar Left", look, "avatarLeft", {0, 1}, {{70, -62}, {120, 120}});
    editor.Avatar2 =
        &AvatarFrame(root, "Avatar Right", look, "avatarRight", {1, 1}, {{-70, -62}, {120, 120}});

    // Stretched over the whole canvas, so a control's anchor is a fraction of the screen: {0.5,
    // 0.5} is its middle.
    RectTransform& controlRoot = engine::ui::CreateElement(root, "Control", {0, 0}, {0, 0});
    engine::ui::Stretch(controlRoot);
    editor.Control = &controlRoot.object();
    // A missing or wrongly typed list gives no controls, and an entry without a string name is
    // skipped. The is_object test must come first, because value throws on anything that is not an
    // object.
    if (auto it = controls.find("controls"); it != controls.end() && it->is_array())
        for (const json& entry : *it)
            if (entry.is_object() && entry.value("name", json()).is_string())
                editor.Buttons.emplace_back(&EditorControl(controlRoot, entry, look));
    BuildTools(editor, root, look);
    world.EndBatch();
    return editor;
}

}  // namespace game
