#pragma once
// The moving parts of the start-up screen. The sprite animator does not drive UI
// elements, so both run on unscaled time from code: the sign-in services' own
// screens may hold the game's time at 0 while they are up.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class CanvasGroup;
class Image;
class RectTransform;
}  // namespace engine

namespace game {

// On the sign-in panel: the state "Show_UI_Login" brings the panel in, fading
// in while it rises into place.
class LoginPanelAnimation : public engine::Component {
public:
    static constexpr std::string_view kShowState = "Show_UI_Login";

    float showSeconds = 0.35f;
    float riseDistance = 40;
    engine::Ref<engine::CanvasGroup> group;
    engine::Ref<engine::RectTransform> panel;

    // Does nothing for another state.
    void Play(std::string_view state);
    const std::string& CurrentState() const { return state_; }
    bool IsPlaying() const { return routine_.Running(); }

private:
    engine::Routine Show();

    std::string state_;
    std::optional<engine::Vec2> home_;  // where the panel rests
    engine::RoutineHandle routine_;
};

// The loading indicator: a ring of dots with a bright head that goes round.
class LoadingIndicator : public engine::Component {
public:
    float turnSeconds = 1.0f;
    float dimAlpha = 0.2f;
    std::vector<engine::Ref<engine::Image>> dots;

    void Update() override;
};

}  // namespace game
