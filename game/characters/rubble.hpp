#pragma once
// A piece of debris thrown up by the giant sword: a random picture, a random
// launch speed, a few smaller bounces on the floor, then its fade animation runs
// (it starts after 2 s at the latest) and ends by destroying the piece.
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/physics/rigidbody.hpp"

namespace game {

class Rubble : public engine::Component {
public:
    // Each bounce keeps this share of the speed before it.
    static constexpr float kBounceDivisor = 1.5f;
    static constexpr float kFadeAtLatest = 2;

    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<engine::SpriteRenderer> sr;
    engine::Ref<engine::Animator> anim;  // the fade, disabled until the piece settles
    std::vector<std::string> Rubbles;    // the pictures a piece may show
    engine::Vec2 MinSpeed{-3, 4};
    engine::Vec2 MaxSpeed{3, 8};
    engine::Vec2 CurrentSpeed;
    int Popups = 2;
    int CountPopups = 0;
    bool IsCompleted = false;

    void Awake() override;
    void Start() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

private:
    void StartFade();
};

}  // namespace game
