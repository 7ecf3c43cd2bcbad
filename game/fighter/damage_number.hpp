#pragma once
// A damage number above a fighter. `HealthManager.ShowTakeHP` writes its text,
// activates its parent and plays "MinusHealth"; the number rises while that clip
// plays, and the clip's end event "HideTakeHP" hides the parent again, which frees
// the number for the next hit.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Animator;
}

namespace game {

class DamageNumber : public engine::Component {
public:
    static constexpr const char* kClipPath = "anim/Effects/TakeHP.json";
    float rise = 0.5f;  // world units over the whole clip

    void Awake() override;
    void LateUpdate() override;

private:
    engine::Ref<engine::Animator> anim_;
    float baseY_ = 0;
};

}  // namespace game
