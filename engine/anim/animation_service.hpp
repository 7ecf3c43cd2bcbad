#pragma once
// The animation clock of one world: it keeps the animators that are active and
// enabled, and advances each of them once per frame in Phase::Animation, with
// scaled or unscaled frame time according to its update mode.
#include <cstddef>
#include <vector>

#include "engine/core/world.hpp"

namespace engine {

class Animator;

class AnimationService : public Service {
public:
    explicit AnimationService(World& world) : world_(world) {}

    void OnPhase(Phase phase) override;

    // Called by Animator when it becomes active or inactive. An animator added
    // during the phase starts moving on the next frame.
    void Add(Animator& animator);
    void Remove(Animator& animator);
    size_t Count() const;

private:
    void Compact();

    World& world_;
    std::vector<Animator*> animators_;  // removed entries are nulled until the phase ends
    bool advancing_ = false;
};

}  // namespace engine
