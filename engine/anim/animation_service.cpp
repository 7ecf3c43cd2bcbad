/*
 * Steps a world's registered animators in the animation phase, and lets them come and go while
 * that loop runs.
 */
#include "engine/anim/animation_service.hpp"

#include <algorithm>

#include "engine/anim/animator.hpp"

namespace engine {

void AnimationService::OnPhase(Phase phase) {
    if (phase != Phase::Animation) return;
    advancing_ = true;
    const float scaled = world_.DeltaTime();
    const float unscaled = world_.UnscaledDeltaTime();
    const size_t count = animators_.size();
    // Goes by index, since an event handler may add an animator and make the vector reallocate.
    for (size_t i = 0; i < count; ++i) {
        Animator* a = animators_[i];
        if (!a || !a->IsActiveAndEnabled()) continue;
        float dt = a->UpdateMode() == AnimatorUpdateMode::UnscaledTime ? unscaled : scaled;
        World::Guard("animation", [&] { a->Advance(dt); });
    }
    advancing_ = false;
    Compact();
}

void AnimationService::Add(Animator& animator) {
    if (std::find(animators_.begin(), animators_.end(), &animator) == animators_.end())
        animators_.push_back(&animator);
}

void AnimationService::Remove(Animator& animator) {
    auto it = std::find(animators_.begin(), animators_.end(), &animator);
    if (it == animators_.end()) return;
    *it = nullptr;
    // Erasing during the phase would shift later animators down a slot and make the loop skip one,
    // so only the null is left until OnPhase compacts.
    if (!advancing_) Compact();
}

size_t AnimationService::Count() const {
    return static_cast<size_t>(
        std::count_if(animators_.begin(), animators_.end(), [](Animator* a) { return a; }));
}

void AnimationService::Compact() {
    std::erase(animators_, nullptr);
}

}  // namespace engine
