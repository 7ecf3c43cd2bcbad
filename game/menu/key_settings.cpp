/*
 * Builds the key-binding page of the settings and runs the change of a key from button press to
 * saved preference. Create lays out one row per virtual key and leaves the page hidden; Show
 * refreshes and reveals it. A row's button leads to Listen, which asks the world's KeyBindings for
 * the next physical key, and that callback hands it to Bind. The state they share is listening_,
 * the index of the waiting row or -1 for none; it has to be set before SetLabels runs, because the
 * labels are drawn from it.
 */
#include "game/menu/key_settings.hpp"

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/input/key_bindings.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/library.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/popup.hpp"

namespace game {
namespace {
constexpr const char* kLookFile = "ui/settings_keys.json";
using engine::KeyBindings;
using engine::KeyCode;
using engine::RectTransform;
using nlohmann::json;
using UI = Languages::Current::UI;

// The key here is the virtual one that names the action, not the physical key bound to it. A key
// without its own case gets the back label, so a new action needs a case here.
std::string ActionName(KeyCode key) {
    switch (key) {
        case KeyCode::A:
            return UI::KeyWalkLeft();
        case KeyCode::D:
            return UI::KeyWalkRight();
        case KeyCode::Space:
            return UI::KeyJump();
        case KeyCode::W:
            return UI::KeyGuard();
        case KeyCode::J:
            return UI::KeyCombo();
        case KeyCode::K:
            return UI::KeyHeldAttack();
        case KeyCode::L:
            return UI::KeySpecial1();
        case KeyCode::O:
            return UI::KeySpecial2();
        default:
            return UI::KeyBack();
    }
}

// Null when the button has no "Text" child or that child has no Text component; callers test the
// result before using it.
engine::Text* TextOf(engine::Button& button) {
    engine::Transform* text = button.transform().Find("Text");
    return text ? text->object().GetComponent<engine::Text>() : nullptr;
}
}  // namespace

KeySettings& KeySettings::Create(RectTransform& parent) {
    // Without a readable look file the object is empty, and the fallback beside each read below
    // sets the layout.
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    RectTransform& root = engine::ui::CreateElement(parent, kObjectName, {0, 0}, {0, 0});
    engine::ui::Stretch(root);
    KeySettings& page = root.object().AddComponent<KeySettings>();
    engine::Ref<KeySettings> self(&page);
    RectTransform& panel = popup::Panel(root, look, {{0, 0}, {480, 380}});
    // This is the full-size root, not the inner panel element, so showing and hiding covers the
    // whole page.
    page.panel = &root.object();
    int fontSize = static_cast<int>(layout::ReadFloat(look, "fontSize", 15));
    page.title = &popup::Label(panel, "Title", look, "title", {{0, 160}, {300, 30}},
                               static_cast<int>(layout::ReadFloat(look, "titleFontSize", 20)),
                               engine::TextAnchor::MiddleCenter, "titleColor");
    popup::CloseButton(panel, look,
                       [self] {
                           if (self) self->Hide();
                       },
                       {{216, 164}, {36, 34}});

    float y = layout::ReadFloat(look, "firstRow", 118),
          pitch = layout::ReadFloat(look, "rowPitch", 28);
    // Only the x of these two boxes is used; each row supplies its own y.
    layout::Box actionBox = layout::ReadBox(look, "action", {{-80, 0}, {220, 26}});
    layout::Box keyBox = layout::ReadBox(look, "key", {{110, 0}, {130, 24}});
    const auto& keys = KeyBindings::VirtualKeys();
    // Rows run downwards: with the fallbacks, the first sits at y 118, the second at 90 and the
    // third at 62. One row is added per pass, so i is also its index in rows, which the button's
    // listener relies on.
    for (size_t i = 0; i < keys.size(); ++i, y -= pitch) {
        std::string name = engine::KeyCodeName(keys[i]);
        engine::Text& action =
            engine::ui::CreateText(panel, ("Action " + name).c_str(), "", {actionBox.position.x, y},
                                   actionBox.size, fontSize);
        action.alignment = engine::TextAnchor::MiddleLeft;
        action.color = layout::ReadColor(look, "textColor", engine::Color::White());
        action.raycastTarget = false;
        engine::Button& button = engine::ui::CreateButton(panel, ("Key " + name).c_str(), "",
                                                          {keyBox.position.x, y}, keyBox.size);
        button.targetGraphic->color = layout::ReadColor(look, "keyColor", engine::Color::Black());
        if (engine::Text* label = TextOf(button)) label->fontSize = fontSize;
        button.onClick.AddListener([self, i] {
            if (self) self->Listen(i);
        });
        page.rows.push_back({keys[i], &action, TextOf(button)});
    }
    page.message = &popup::Label(panel, "Message", look, "message", {{0, -140}, {440, 24}},
                                 fontSize, engine::TextAnchor::MiddleCenter, "messageColor");
    layout::Box resetBox = layout::ReadBox(look, "reset", {{0, -168}, {150, 30}});
    engine::Button& reset =
        engine::ui::CreateButton(panel, "Reset", "", resetBox.position, resetBox.size);
    reset.targetGraphic->color = layout::ReadColor(look, "resetColor", engine::Color::Black());
    reset.onClick.AddListener([self] {
        if (self) self->ResetDefaults();
    });
    page.resetLabel = TextOf(reset);
    root.object().SetActive(false);
    return page;
}

void KeySettings::Show() {
    listening_ = -1;
    SetLabels();
    if (message) message->text.clear();
    if (panel) panel->SetActive(true);
}

// Cancelling the capture keeps a key pressed after closing from being bound to the row that was
// waiting.
void KeySettings::Hide() {
    KeyBindings::Of(object().world()).CancelCapture();
    listening_ = -1;
    if (panel) panel->SetActive(false);
}

bool KeySettings::Shown() const {
    return panel && panel->ActiveSelf();
}

void KeySettings::Listen(size_t row) {
    // Bind indexes rows without a check of its own and relies on this one.
    if (row >= rows.size()) return;
    listening_ = static_cast<int>(row);
    // If another row was waiting, this puts its key name back and moves the prompt to the new row.
    SetLabels();
    if (message) message->text.clear();
    engine::Ref<KeySettings> self(this);
    KeyBindings::Of(object().world()).CaptureNextKey([self, row](KeyCode physical) {
        if (self) self->Bind(row, physical);
    });
}

void KeySettings::Bind(size_t row, KeyCode physical) {
    // Cleared for both outcomes, so the SetLabels at the end replaces the prompt with the key in
    // force: the new one, or the old one after a refusal.
    listening_ = -1;
    engine::World& world = object().world();
    auto result = KeyBindings::Of(world).BindKeyboard(rows[row].key, physical);
    if (result == KeyBindings::BindResult::Bound) {
        // Saved only after a successful bind; a refusal leaves the stored preference alone.
        Library::SaveKeyBindings(world);
        if (message) message->text.clear();
    } else if (message) {
        message->text = Languages::Format(UI::KeyTaken(), engine::KeyCodeName(physical));
    }
    SetLabels();
}

void KeySettings::ResetDefaults() {
    engine::World& world = object().world();
    // Cancelled before the reset, or a row still waiting could take the next key and change the
    // fresh defaults.
    KeyBindings::Of(world).CancelCapture();
    KeyBindings::Of(world).ResetDefaults();
    Library::SaveKeyBindings(world);
    listening_ = -1;
    if (message) message->text.clear();
    SetLabels();
}

// Texts are fetched anew on each call, not kept from Create, where the labels start out empty.
void KeySettings::SetLabels() {
    const KeyBindings& bindings = KeyBindings::Of(object().world());
    if (title) title->text = UI::Keys();
    if (resetLabel) resetLabel->text = UI::Reset();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].action) rows[i].action->text = ActionName(rows[i].key);
        if (!rows[i].bound) continue;
        // The index is cast to int so that -1 matches no row; with listening_ at 2, only the third
        // row shows the prompt.
        rows[i].bound->text = static_cast<int>(i) == listening_
                                  ? UI::PressAKey()
                                  : engine::KeyCodeName(bindings.KeyboardKeyOf(rows[i].key));
    }
}

void KeySettings::OnDestroy() {
    // The bindings belong to the world, not to this page, so a pending capture is withdrawn here,
    // and only if this page is waiting for one.
    if (listening_ >= 0) KeyBindings::Of(object().world()).CancelCapture();
}

}  // namespace game
