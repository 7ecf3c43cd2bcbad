#pragma once
// The tutorial's chapter curtain: it darkens the screen, calls its event at the
// darkest moment (the tutorial moves the fighters there, unseen) and clears
// again; at its end it shows the next tip when asked to, then hides itself.
// It runs in unscaled time, so a stopped game clock does not stop it.
#include <functional>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class CanvasGroup;
}

namespace game {

struct LockSceneTiming {
    float fadeIn = 0.35f;
    float hold = 0.25f;
    float fadeOut = 0.35f;
};

class LockScene : public engine::Component {
public:
    // Show the next tip when the curtain has cleared.
    bool onShowTip = false;
    LockSceneTiming timing;
    engine::Ref<engine::CanvasGroup> group;
    // The tutorial's hooks: the darkest moment and the end.
    std::function<void()> onEvent;
    std::function<void()> onShowNextTip;

    // Shows the curtain and plays it from the start.
    void Play(bool showTipAfter);
    bool IsPlaying() const { return playing_; }
    // The moments of the curtain's animation.
    void OnEvent();
    void OnHide();

private:
    engine::Routine Curtain();
    void SetAlpha(float alpha);

    engine::RoutineHandle curtain_;
    bool playing_ = false;
};

}  // namespace game
