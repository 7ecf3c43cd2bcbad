/*
 * Ties animation clip events to actions on the effect that owns the animator, and keeps a backdrop
 * aligned with the main camera.
 */
#include "game/characters/effect_events.hpp"

#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "game/characters/flash_light.hpp"

namespace game {

// The animator has to exist before this runs: with none found, no handler is registered and the
// clip's events do nothing here.
void EffectEvents::Awake() {
    auto* animator = object().GetComponentInChildren<engine::Animator>(true);
    if (!animator) return;
    animator->RegisterEvent(
        "DestroyEffect",
        [this](const engine::AnimEventArg&) { engine::Object::Destroy(&object()); }, this);
    animator->RegisterEvent(
        "ActivateChild",
        [this](const engine::AnimEventArg& arg) {
            if (engine::Transform* child = transform().Find(arg.String()))
                child->object().SetActive(true);
            else
                engine::Log::Warn("effect '{}' has no part '{}'", object().name, arg.String());
        },
        this);
    animator->RegisterEvent(
        "FlashLight",
        [](const engine::AnimEventArg&) {
            // The flash is optional: with no instance present the event is ignored.
            if (FlashLight::instance) FlashLight::instance->OnFlashLight();
        },
        this);
}

void CameraBackdrop::LateUpdate() {
    engine::Camera* camera = engine::Camera::Main(object().world());
    if (!camera) return;
    engine::Vec3 eye = camera->transform().Position();
    // Only x and y follow the camera; the backdrop keeps its own z and so its depth in the scene.
    transform().SetPosition({eye.x, eye.y, transform().Position().z});
}

}  // namespace game
