#pragma once
// The parts the menu's pop-ups are built from, read from their look files
// (assets/ui/<screen>.json): a canvas with a shade over the menu, the panel,
// the close button, labels, scrolling lists and the covers shown while waiting.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/text.hpp"
#include "game/ui/layout_json.hpp"

namespace engine {
class Button;
class Canvas;
class Object;
class RectTransform;
class ScrollRect;
class World;
}  // namespace engine

namespace game::popup {

using layout::Box;
using layout::ReadBox;

// A canvas above the menu (look "sortingOrder"), without a shade.
engine::Canvas& Layer(engine::World& world, const char* name, const nlohmann::json& look,
                      int sortingOrder = 40);
// A full-screen shade (look "shade") over everything under `parent`.
engine::RectTransform& Shade(engine::RectTransform& parent, const nlohmann::json& look,
                             const char* name = "Shade");
// A canvas above the menu dimmed by a full-screen shade.
engine::Canvas& Canvas(engine::World& world, const char* name, const nlohmann::json& look,
                       int sortingOrder = 40);
// The panel (look "panel", "panelColor").
engine::RectTransform& Panel(engine::RectTransform& parent, const nlohmann::json& look,
                             Box fallback = {{0, 0}, {600, 380}});
// The red the profile and the leaderboard close with when their look names none.
inline constexpr engine::Color kCloseColor{0.75f, 0.22f, 0.17f, 1};
// The close button (look "close"), coloured by the look's "closeColor", else by
// `fallbackColor` when there is one. Built last, it stays usable above the cover.
engine::Button& CloseButton(engine::RectTransform& panel, const nlohmann::json& look,
                            std::function<void()> onClose, Box fallback = {{0, 0}, {36, 34}},
                            std::optional<engine::Color> fallbackColor = std::nullopt);

// A label placed by the look's `key`, in the look's `colorKey` colour.
engine::Text& Label(engine::RectTransform& parent, const char* name, const nlohmann::json& look,
                    const char* key, Box fallback, int fontSize,
                    engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter,
                    const char* colorKey = "textColor",
                    engine::Color fallbackColor = engine::Color::White());

// A scrolling list placed by the look's `key`, its background in `colorKey`.
engine::ScrollRect& ScrollList(engine::RectTransform& parent, const char* name,
                               const nlohmann::json& look, const char* key, Box fallback,
                               const char* colorKey, engine::Color fallbackColor);

// A cover over the panel that says the game is waiting; hidden.
engine::Object& LoadingCover(engine::RectTransform& panel, const nlohmann::json& look);
// A cover over all of `parent` (look "loadingColor") showing "..." while a
// request waits; the caller hides it once the screen is built.
engine::Object& DotsCover(engine::RectTransform& parent, const nlohmann::json& look);

template <class Show>
struct ScreenOf;
template <class Screen>
struct ScreenOf<void (Screen::*)()> {
    using type = Screen;
};

// A menu entry's opener (see DUEL_REGISTER_FEATURE_SCREEN): builds the screen
// with its Create and shows it with `Show`, e.g. Open<&Friends::OnShow>.
template <auto Show>
engine::Object* Open(engine::World& world) {
    using Screen = typename ScreenOf<decltype(Show)>::type;
    Screen& screen = Screen::Create(world);
    (screen.*Show)();
    return &screen.object();
}

}  // namespace game::popup
