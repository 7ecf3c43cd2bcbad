/*
 * Keeps one image in step with another: Awake finds this object's own image, Start its sibling's,
 * and LateUpdate copies from the second to the first.
 */
#include "game/characters/shadow_of_avatar.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "game/fighter/controller.hpp"

namespace game {

void ShadowOfAvatar::Awake() {
    CurrentSprite = object().GetComponent<engine::Image>();
    ctl = object().GetComponentInParent<Controller>();
}

void ShadowOfAvatar::Start() {
    engine::Transform* parent = transform().Parent();
    engine::Transform* icon = parent ? parent->Find("Icon") : nullptr;
    if (icon) Sprites = icon->object().GetComponent<engine::Image>();
    if (!Sprites) engine::Log::Warn("'{}' shades no sibling image 'Icon'", object().name);
}

void ShadowOfAvatar::LateUpdate() {
    // With either image missing, the shadow keeps the picture and visibility it last had.
    if (!Sprites || !CurrentSprite) return;
    CurrentSprite->SetEnabled(Sprites->Enabled());
    CurrentSprite->sprite = Sprites->sprite;
}

}  // namespace game
