#pragma once
// Clip events of spawned effects: "DestroyEffect" removes the effect when its
// animation is over, "ActivateChild" (with the child's name) shows a part of it at
// a chosen frame, and "FlashLight" flashes the screen.
#include "engine/core/component.hpp"

namespace game {

class EffectEvents : public engine::Component {
public:
    void Awake() override;
};

// Keeps a backdrop (the darkening of a special attack) in front of the main camera.
class CameraBackdrop : public engine::Component {
public:
    void LateUpdate() override;
};

}  // namespace game
