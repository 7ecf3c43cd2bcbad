#pragma once
// The fight camera's shake: a strength held for a time (99 lasts until stopped).
#include "engine/core/component.hpp"

namespace game {

class _Camera : public engine::Component {
public:
    static constexpr float kEndlessShake = 99;

    float shakeTime = 0;
    float shakeStrength = 0;

    void ShakeCamera(float Time, float Shake);
    void StopShakeAnimation();
    bool IsShaking() const { return shakeTime > 0; }

    void LateUpdate() override;
};

}  // namespace game
