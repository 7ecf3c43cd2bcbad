#pragma once
// A fighter's shadow on the floor: a flattened, darkened copy of the fighter's
// current picture at its feet, shown while the fighter stands on the ground and
// only on stages that draw shadows.
#include <functional>

#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"

namespace game {

class Controller;

class ShadowOfCharacter : public engine::Component {
public:
    // Whether the current stage draws fighters' shadows; the stage sets it when it
    // is built. While nobody has, shadows are drawn.
    static inline thread_local std::function<bool()> StageUsesShadow;

    engine::Ref<engine::SpriteRenderer> Sprites;        // the fighter's picture
    engine::Ref<engine::SpriteRenderer> CurrentSprite;  // this shadow's
    engine::Ref<Controller> ctl;
    bool isShowing = false;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // Adds the shadow, as the child "Shadow", to a fighter built with its "Sprites".
    static void AddTo(engine::Object& fighter);
};

}  // namespace game
