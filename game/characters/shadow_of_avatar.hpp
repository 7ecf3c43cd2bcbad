#pragma once
// A drop shadow for an interface icon: an image that copies, every frame, the
// picture and the visibility of its sibling image "Icon".
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/image.hpp"

namespace game {

class Controller;

class ShadowOfAvatar : public engine::Component {
public:
    engine::Ref<engine::Image> Sprites;        // the sibling "Icon"
    engine::Ref<engine::Image> CurrentSprite;  // this shadow's
    engine::Ref<Controller> ctl;               // the fighter above it, if any

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
};

}  // namespace game
