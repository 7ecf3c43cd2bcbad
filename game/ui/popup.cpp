/*
 * Builds the common parts of pop-ups from a look, a JSON object whose keys override the places and
 * colours given as fallbacks. Each function creates its element under the given parent and returns
 * a reference for the caller to fill or hide; nothing is remembered here. Canvas is Layer with a
 * Shade added. The order of calls matters, since parts created later under a parent lie above the
 * earlier ones.
 */
#include "game/ui/popup.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/widgets.hpp"

namespace game::popup {
using engine::Color;
using nlohmann::json;

engine::Canvas& Layer(engine::World& world, const char* name, const json& look, int sortingOrder) {
    engine::Canvas& canvas = engine::Canvas::Create(world, name);
    // The order passes through the float reader and is cut back to an int: the default 40 comes
    // back as 40, and 41.7 in a look would become 41.
    canvas.sortingOrder =
        static_cast<int>(layout::ReadFloat(look, "sortingOrder", static_cast<float>(sortingOrder)));
    return canvas;
}

engine::RectTransform& Shade(engine::RectTransform& parent, const json& look, const char* name) {
    engine::RectTransform& shade = engine::ui::CreateElement(parent, name, {0, 0}, {0, 0});
    // The zero size above is only a start; stretching makes the shade fill its parent.
    engine::ui::Stretch(shade);
    shade.object().AddComponent<engine::Image>().color =
        layout::ReadColor(look, "shade", {0, 0, 0, 0.6f});
    return shade;
}

engine::Canvas& Canvas(engine::World& world, const char* name, const json& look, int sortingOrder) {
    engine::Canvas& canvas = Layer(world, name, look, sortingOrder);
    Shade(canvas.rect(), look);
    return canvas;
}

engine::RectTransform& Panel(engine::RectTransform& parent, const json& look, Box fallback) {
    Box box = ReadBox(look, "panel", fallback);
    engine::Image& panel =
        engine::ui::CreateImage(parent, "Panel", "UI/Panel", box.position, box.size);
    // Sliced keeps the sprite's borders at their own size, so one picture suits panels of
    // different sizes.
    panel.type = engine::Image::Type::Sliced;
    panel.color = layout::ReadColor(look, "panelColor", {0.05f, 0.08f, 0.15f, 0.97f});
    return panel.rect();
}

engine::Button& CloseButton(engine::RectTransform& panel, const json& look,
                            std::function<void()> onClose, Box fallback,
                            std::optional<Color> fallbackColor) {
    Box box = ReadBox(look, "close", fallback);
    engine::Button& close = engine::ui::CreateButton(panel, "Close", "X", box.position, box.size);
    // With neither a fallback nor a "closeColor", the button keeps the colour it was created with.
    // Otherwise the look's colour wins, then fallbackColor, then the button's own.
    if (fallbackColor || look.contains("closeColor"))
        close.targetGraphic->color = layout::ReadColor(
            look, "closeColor", fallbackColor.value_or(close.targetGraphic->color));
    close.onClick.AddListener(std::move(onClose));
    return close;
}

engine::Text& Label(engine::RectTransform& parent, const char* name, const json& look,
                    const char* key, Box fallback, int fontSize, engine::TextAnchor anchor,
                    const char* colorKey, Color fallbackColor) {
    Box box = ReadBox(look, key, fallback);
    // The text starts empty; the caller writes it through the returned reference.
    return widgets::Label(parent, name, "", box.position, box.size, fontSize,
                          layout::ReadColor(look, colorKey, fallbackColor), anchor);
}

engine::ScrollRect& ScrollList(engine::RectTransform& parent, const char* name, const json& look,
                               const char* key, Box fallback, const char* colorKey,
                               Color fallbackColor) {
    Box box = ReadBox(look, key, fallback);
    engine::ScrollRect& list = engine::ui::CreateScrollList(parent, name, box.position, box.size);
    // A list without a background image is left as it is, and its colour key goes unread.
    if (auto* back = list.object().GetComponent<engine::Image>())
        back->color = layout::ReadColor(look, colorKey, fallbackColor);
    return list;
}

engine::Object& LoadingCover(engine::RectTransform& panel, const json& look) {
    // A pop-up's look keeps the cover's colour among its own keys.
    json cover = {{"color", look.value("loadingColor", json("#00000099"))}};
    return widgets::LoadingCover(panel, cover);
}

// Nothing here turns the cover off, so it shows until the caller hides it.
engine::Object& DotsCover(engine::RectTransform& parent, const json& look) {
    engine::RectTransform& cover = engine::ui::CreateElement(parent, "Loading", {0, 0}, {0, 0});
    engine::ui::Stretch(cover);
    cover.object().AddComponent<engine::Image>().color =
        layout::ReadColor(look, "loadingColor", {0, 0, 0, 0.5f});
    engine::ui::CreateText(cover, "Text", "...", {0, 0}, {200, 40}, 28).alignment =
        engine::TextAnchor::MiddleCenter;
    return cover.object();
}

}  // namespace game::popup
