#pragma once
// A white flash over the whole screen, started by effect animations (the giant
// sword's landing): the child image "Image" appears and fades out in five steps
// of 0.01 s.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/image.hpp"

namespace engine {
class World;
}

namespace game {

class FlashLight : public engine::Component {
public:
    static inline thread_local FlashLight* instance = nullptr;
    static constexpr float kStepTime = 0.01f;
    static constexpr int kSteps = 5;

    engine::Ref<engine::Image> image;

    // A canvas with the flash image over the whole screen, hidden until a flash.
    static FlashLight& Create(engine::World& world);

    void OnFlashLight();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Fade();
    void SetAlpha(int alpha255);

    engine::RoutineHandle fade_;
};

}  // namespace game
