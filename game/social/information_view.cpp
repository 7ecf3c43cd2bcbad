/*
 * Builds the pieces of a pop-up from a JSON look, with a built-in value passed along for each
 * setting read from it. The canvas comes first, since the panel needs a parent rect; the cover and
 * the close button then take that panel as their parent. No state is kept here: the returned
 * references are the caller's means of filling in texts or showing the cover.
 */
#include "game/social/information_view.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"

namespace game::popup {
using engine::Color;
using nlohmann::json;

engine::Canvas& Canvas(engine::World& world, const char* name, const json& look) {
    engine::Canvas& canvas = engine::Canvas::Create(world, name);
    // Read as a float and cut to a whole number, so 40.9 in the look gives 40.
    canvas.sortingOrder = static_cast<int>(layout::ReadFloat(look, "sortingOrder", 40));
    engine::RectTransform& shade =
        engine::ui::CreateElement(canvas.rect(), "Shade", {0, 0}, {0, 0});
    engine::ui::Stretch(shade);
    shade.object().AddComponent<engine::Image>().color =
        layout::ReadColor(look, "shade", {0, 0, 0, 0.6f});
    return canvas;
}

engine::RectTransform& Panel(engine::RectTransform& parent, const json& look) {
    Box box = ReadBox(look, "panel", {{0, 0}, {600, 380}});
    engine::Image& panel =
        engine::ui::CreateImage(parent, "Panel", "UI/Panel", box.position, box.size);
    panel.type = engine::Image::Type::Sliced;
    panel.color = layout::ReadColor(look, "panelColor", {0.05f, 0.08f, 0.15f, 0.97f});
    return panel.rect();
}

// The button keeps `onClose` and runs it on later presses, so whatever it captures must still be
// valid then, or be checked inside.
void CloseButton(engine::RectTransform& panel, const json& look, std::function<void()> onClose) {
    Box box = ReadBox(look, "close", {{0, 0}, {36, 34}});
    engine::Button& close = engine::ui::CreateButton(panel, "Close", "X", box.position, box.size);
    close.targetGraphic->color = layout::ReadColor(look, "closeColor", {0.75f, 0.22f, 0.17f, 1});
    close.onClick.AddListener(std::move(onClose));
}

// The text starts empty and is the caller's to fill. Font size and anchor come from the caller;
// place, size and colour come from the look.
engine::Text& Label(engine::RectTransform& parent, const char* name, const json& look,
                    const char* key, Box fallback, int fontSize, engine::TextAnchor anchor,
                    const char* colorKey) {
    Box box = ReadBox(look, key, fallback);
    engine::Text& text = engine::ui::CreateText(parent, name, "", box.position, box.size, fontSize);
    text.alignment = anchor;
    text.raycastTarget = false;
    text.color = layout::ReadColor(look, colorKey, Color::White());
    return text;
}

// The wording is in the language current when the cover is built. Activating the returned object
// shows it.
engine::Object& LoadingCover(engine::RectTransform& panel, const json& look) {
    engine::Image& cover = engine::ui::CreateImage(panel, "Loading", "", {0, 0}, {0, 0});
    engine::ui::Stretch(cover.rect());
    cover.color = layout::ReadColor(look, "loadingColor", {0, 0, 0, 0.6f});
    engine::Text& text = engine::ui::CreateText(
        cover.rect(), "Text", Languages::Current::UI::Loading(), {0, 0}, {300, 40}, 22);
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.raycastTarget = false;
    cover.object().SetActive(false);
    return cover.object();
}

}  // namespace game::popup
