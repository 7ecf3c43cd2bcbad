#include "game/fighter/damage_number.hpp"

#include <algorithm>

#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

void DamageNumber::Awake() {
    anim_ = object().GetComponent<engine::Animator>();
    baseY_ = transform().LocalPosition().y;
    DUEL_CHECK(anim_);
    anim_->RegisterEvent(
        "HideTakeHP",
        [this](const engine::AnimEventArg&) {
            if (engine::Transform* parent = transform().Parent()) parent->object().SetActive(false);
        },
        this);
}

void DamageNumber::LateUpdate() {
    DUEL_CHECK(anim_);
    if (!anim_->IsInState("MinusHealth")) return;
    engine::Vec3 p = transform().LocalPosition();
    p.y = baseY_ + rise * std::min(anim_->NormalisedTime(), 1.f);
    transform().SetLocalPosition(p);
}

}  // namespace game
