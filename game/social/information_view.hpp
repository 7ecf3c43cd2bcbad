#pragma once
// The parts the profile and the leaderboard pop-ups are built from, read from
// their look files (assets/ui/profile.json, assets/ui/top.json): a canvas with a
// shade over the menu, the panel, the close button, labels and the loading cover.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/math.hpp"
#include "engine/ui/text.hpp"
#include "game/ui/layout_json.hpp"

namespace engine {
class Canvas;
class Object;
class RectTransform;
class World;
}  // namespace engine

namespace game::popup {

using layout::Box;
using layout::ReadBox;

// A canvas above the menu (look "sortingOrder") dimmed by a full-screen shade.
engine::Canvas& Canvas(engine::World& world, const char* name, const nlohmann::json& look);
// The panel (look "panel", "panelColor").
engine::RectTransform& Panel(engine::RectTransform& parent, const nlohmann::json& look);
// The close button (look "close"); built last, it stays usable above the cover.
void CloseButton(engine::RectTransform& panel, const nlohmann::json& look,
                 std::function<void()> onClose);

// A label placed by the look's `key`, in the look's `colorKey` colour.
engine::Text& Label(engine::RectTransform& parent, const char* name, const nlohmann::json& look,
                    const char* key, Box fallback, int fontSize,
                    engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter,
                    const char* colorKey = "textColor");

// A cover over the panel that says the game is waiting; hidden.
engine::Object& LoadingCover(engine::RectTransform& panel, const nlohmann::json& look);

}  // namespace game::popup
