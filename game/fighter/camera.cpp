#include "game/fighter/camera.hpp"

#include "engine/core/time.hpp"

namespace game {

void _Camera::ShakeCamera(float Time, float Shake) {
    shakeTime = Time;
    shakeStrength = Shake;
}

void _Camera::StopShakeAnimation() {
    shakeTime = 0;
    shakeStrength = 0;
}

void _Camera::LateUpdate() {
    if (shakeTime <= 0 || shakeTime >= kEndlessShake) return;
    shakeTime -= engine::Time::DeltaTime();
    if (shakeTime <= 0) StopShakeAnimation();
}

}  // namespace game
