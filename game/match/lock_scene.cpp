/*
 * Runs the curtain as one coroutine that drives the group's alpha up to 1 and back to 0, with
 * playing_ true from Play until OnHide.
 */
#include "game/match/lock_scene.hpp"

#include <algorithm>

#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"

namespace game {

void LockScene::Play(bool showTipAfter) {
    onShowTip = showTipAfter;
    object().SetActive(true);
    // Without this, a second Play would leave two curtains writing the same alpha.
    StopCoroutine(curtain_);
    playing_ = true;
    SetAlpha(0);
    curtain_ = StartCoroutine(Curtain());
}

void LockScene::OnEvent() {
    if (onEvent) onEvent();
}

void LockScene::OnHide() {
    playing_ = false;
    if (onShowTip && onShowNextTip) onShowNextTip();
    object().SetActive(false);
}

engine::Routine LockScene::Curtain() {
    // With fadeIn at 0 the loop is skipped, so nothing divides by zero.
    for (float t = 0; t < timing.fadeIn; t += engine::Time::UnscaledDeltaTime()) {
        SetAlpha(t / timing.fadeIn);
        co_await engine::NextFrame();
    }
    SetAlpha(1);
    OnEvent();
    co_await engine::WaitRealtime(timing.hold);
    for (float t = 0; t < timing.fadeOut; t += engine::Time::UnscaledDeltaTime()) {
        SetAlpha(1 - t / timing.fadeOut);
        co_await engine::NextFrame();
    }
    SetAlpha(0);
    OnHide();
}

void LockScene::SetAlpha(float alpha) {
    if (group) group->alpha = std::clamp(alpha, 0.f, 1.f);
}

}  // namespace game
