#pragma once
// The moving parts of the result screen. The sprite animator does not drive UI
// elements, so both are timed routines on unscaled time: the screen may open
// during a slow-motion finish and the loading overlay runs while an
// interstitial holds the time scale at 0.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class CanvasGroup;
class RectTransform;
}  // namespace engine

namespace game {

// On the result panel: each time the panel opens it fades in while the outcome
// banner and the grade badge land with a small bounce.
class EndMatchReveal : public engine::Component {
public:
    float fadeSeconds = 0.25f;
    float popSeconds = 0.35f;
    float gradeDelay = 0.3f;
    engine::Ref<engine::CanvasGroup> group;
    engine::Ref<engine::RectTransform> banner, grade;

    void OnEnable() override;

private:
    engine::Routine Reveal();
};

// The loading overlay shown after accepting the result: a dim layer that takes
// every touch, and dots that bounce while the state "OnLock" plays.
class LoadingLock : public engine::Component {
public:
    static constexpr std::string_view kLockState = "OnLock";

    float bounceHeight = 10;
    float cycleSeconds = 0.9f;

    // Does nothing for a state other than "OnLock".
    void Play(std::string_view state);
    const std::string& CurrentState() const { return state_; }

private:
    engine::Routine Bounce();

    std::string state_;
    engine::RoutineHandle routine_;
};

}  // namespace game
