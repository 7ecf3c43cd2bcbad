#pragma once
// The widgets the menu screens build their looks from: labels, flat buttons,
// the loading cover and the dimmed pop-up panel, each styled by a section of
// the screen's look file.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/math.hpp"
#include "engine/ui/ui_factory.hpp"

namespace game::widgets {

std::string ReadText(const nlohmann::json& doc, const char* key, std::string fallback = {});
int ReadSize(const nlohmann::json& doc, const char* key, int fallback);

// A text that lets touches through.
engine::Text& Label(engine::RectTransform& parent, const char* name, const std::string& text,
                    engine::Vec2 at, engine::Vec2 size, int fontSize, engine::Color color,
                    engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter);
// A button of one colour: "size", "color", "fontSize" and "text" of `look`.
engine::Button& FlatButton(engine::RectTransform& parent, const char* name, const std::string& text,
                           const nlohmann::json& look, engine::Vec2 at);
// The text child of a button made by the factory, or null when it has none.
engine::Text* ButtonLabel(engine::Button& button);
// A dimmed cover over `parent` saying UI/Loading ("color", "text", "fontSize",
// "textPosition", "textSize" of `look`); hidden until a request waits.
engine::Object& LoadingCover(engine::RectTransform& parent, const nlohmann::json& look);
// A canvas over the menu with a dimmed background and a sliced panel
// ("sortingOrder", "dim" and the "panel" section of `look`); returns the panel.
engine::Image& PopUp(engine::World& world, const char* name, const nlohmann::json& look,
                     engine::Vec2 panelSize = {740, 410});

}  // namespace game::widgets
