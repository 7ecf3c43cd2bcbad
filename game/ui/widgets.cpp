/*
 * Creates menu widgets through the engine's UI factory and then styles them from JSON, with a
 * built-in fallback beside each value read. The small readers turn JSON into text and whole
 * numbers for the builders. LoadingCover() makes its caption with Label(), and FlatButton()
 * reaches its caption through ButtonLabel().
 */
#include "game/ui/widgets.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"

namespace game::widgets {
using engine::Color;
using engine::RectTransform;
using engine::Vec2;
using nlohmann::json;
using namespace layout;

// A key that is missing or holds something other than a string gives the fallback, so a number
// under "sprite" does not throw.
std::string ReadText(const json& doc, const char* key, std::string fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The cast drops the fraction: 14.9 in the look becomes 14.
int ReadSize(const json& doc, const char* key, int fallback) {
    return static_cast<int>(ReadFloat(doc, key, static_cast<float>(fallback)));
}

engine::Text& Label(RectTransform& parent, const char* name, const std::string& text, Vec2 at,
                    Vec2 size, int fontSize, Color color, engine::TextAnchor anchor) {
    engine::Text& label = engine::ui::CreateText(parent, name, text, at, size, fontSize);
    label.alignment = anchor;
    label.color = color;
    label.raycastTarget = false;
    return label;
}

engine::Button& FlatButton(RectTransform& parent, const char* name, const std::string& text,
                           const json& look, Vec2 at) {
    engine::Button& button =
        engine::ui::CreateButton(parent, name, text, at, ReadVec2(look, "size", {120, 34}));
    button.targetGraphic->color = ReadColor(look, "color", Color::Black());
    // Here "text" is the colour of the caption; its wording comes from the parameter. A button
    // without a caption keeps its background styling and skips this part.
    if (engine::Text* label = ButtonLabel(button)) {
        label->fontSize = ReadSize(look, "fontSize", 14);
        label->color = ReadColor(look, "text", Color::White());
    }
    return button;
}

engine::Text* ButtonLabel(engine::Button& button) {
    // Null covers two cases: no child called "Text", or such a child without a Text component.
    auto* part = button.transform().Find("Text");
    return part ? part->object().GetComponent<engine::Text>() : nullptr;
}

engine::Object& LoadingCover(RectTransform& parent, const json& look) {
    engine::Image& cover = engine::ui::CreateImage(parent, "Loading", "", {0, 0}, {0, 0});
    // Stretching replaces the zero size given at creation.
    engine::ui::Stretch(cover.rect());
    cover.color = ReadColor(look, "color", Color{0, 0, 0, 0.7f});
    Label(cover.rect(), "Text", Languages::Current::UI::Loading(),
          ReadVec2(look, "textPosition", {0, 0}), ReadVec2(look, "textSize", {300, 40}),
          ReadSize(look, "fontSize", 22), ReadColor(look, "text", Color::White()));
    // The caption is a child of the cover, so switching this one object shows or hides both. The
    // caller does that through the returned reference.
    cover.object().SetActive(false);
    return cover.object();
}

engine::Image& PopUp(engine::World& world, const char* name, const json& look, Vec2 panelSize) {
    engine::Canvas& canvas = engine::Canvas::Create(world, name);
    canvas.sortingOrder = ReadSize(look, "sortingOrder", 40);
    RectTransform& root = canvas.rect();
    engine::Image& dim = engine::ui::CreateImage(root, "Dim", "", {0, 0}, {0, 0});
    engine::ui::Stretch(dim.rect());
    dim.color = ReadColor(look, "dim", Color{0, 0, 0, 0.6f});
    const json& p = Section(look, "panel");
    // The size in the look wins over `panelSize`, which is only the fallback. The panel hangs from
    // the canvas root and not from the dimmed image, so it is not placed relative to that image.
    engine::Image& panel =
        engine::ui::CreateImage(root, "Panel", ReadText(p, "sprite", "UI/Panel"),
                                ReadVec2(p, "position", {}), ReadVec2(p, "size", panelSize));
    panel.type = engine::Image::Type::Sliced;
    panel.color = ReadColor(p, "color", Color::Black());
    return panel;
}

}  // namespace game::widgets
