/*
 * Animates the start-up screen in two ways. Play restarts a coroutine that moves the sign-in panel
 * over several frames, while the loading ring works out each dot's brightness afresh from the
 * clock and keeps no state between frames.
 */
#include "game/server/start_panel.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"

namespace game {
namespace {
// Cubic ease-out, fast at first and slow at the end: 0.5 gives 1 - 0.125 = 0.875.
float EaseOut(float t) {
    return 1 - (1 - t) * (1 - t) * (1 - t);
}
}  // namespace

void LoginPanelAnimation::Play(std::string_view state) {
    if (state != kShowState) return;
    state_ = state;
    object().SetActive(true);
    StopCoroutine(routine_);
    routine_ = StartCoroutine(Show());
}

engine::Routine LoginPanelAnimation::Show() {
    // Taken once, so a replay that interrupts a rise does not mistake the lowered position for the
    // resting place.
    if (!home_) home_ = panel ? panel->AnchoredPosition() : engine::Vec2{};
    engine::Vec2 home = *home_;
    float elapsed = 0;
    while (elapsed < showSeconds) {
        float t = EaseOut(std::clamp(elapsed / showSeconds, 0.f, 1.f));
        if (group) group->alpha = t;
        if (panel) panel->SetAnchoredPosition({home.x, home.y - riseDistance * (1 - t)});
        co_await engine::NextFrame();
        elapsed += object().world().UnscaledDeltaTime();
    }
    // The loop ends without a frame at t = 1, and never runs when showSeconds is 0, so the end
    // state is set here.
    if (group) group->alpha = 1;
    if (panel) panel->SetAnchoredPosition(home);
}

void LoadingIndicator::Update() {
    if (dots.empty() || turnSeconds <= 0) return;
    double turns = object().world().UnscaledNow() / turnSeconds;
    float head = static_cast<float>(turns - std::floor(turns)) * dots.size();
    for (size_t i = 0; i < dots.size(); ++i) {
        if (!dots[i]) continue;
        // How far behind the head this dot is, in dots: the tail fades out.
        float behind = std::fmod(head - static_cast<float>(i) + dots.size(), float(dots.size()));
        // With 8 dots the tail is 4.8 dots long: 2 behind gives about 0.58, and 5 behind gives 0,
        // which leaves dimAlpha.
        float light = std::max(0.f, 1 - behind / (dots.size() * 0.6f));
        dots[i]->color.a = dimAlpha + (1 - dimAlpha) * light;
    }
}

}  // namespace game
