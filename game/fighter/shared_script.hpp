#pragma once
// Services both move sets and the fighter core use: the enemy lookup, effects
// spawned on every client by their index in the fighter's effect list, and the
// state of a thrown-down sequence.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/rigidbody.hpp"

namespace game {

class Controller;
class HealthManager;
class Triggers;
class AudioManager;
class _Camera;

class SharedScript : public engine::Component {
public:
    // Rotation 361 spawns an effect mirrored.
    static constexpr float kMirrored = 361;

    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<engine::Animator> anim;
    engine::Ref<Triggers> triggers;
    engine::Ref<Controller> ctl;
    engine::Ref<HealthManager> hm;
    engine::Ref<_Camera> mc;
    engine::Ref<engine::BoxCollider> box2d;
    engine::Ref<AudioManager> am;
    std::function<void()> CallbackStopRoutines;
    // Template paths of the fighter's effects; an effect's name is the last part.
    std::vector<std::string> Effects;
    engine::Ref<engine::Object> ObjectCache;
    float TimeWakeup = 0.3f;
    bool isTriggerAttack3BG = false;
    bool isTriggerAttack8BG = false;
    bool WaitServerCallback = false;
    bool Dropping = false;
    bool IsDropAttack3BG = false;

    void Awake() override;

    // The first fighter in the scene that is not this one; null when none.
    Controller* GetEnemy() const;

    void InstancesRPC(const std::string& nameEffect, bool SetParent, engine::Vec2 Position,
                      float Rotation, bool WithoutParent);
    void OptimizationInstances(uint8_t IndexEffect, bool SetParent, engine::Vec2 Position,
                               float Rotation, bool WithoutParent);
    engine::Object* Instances(const std::string& nameEffect, bool SetParent, engine::Vec2 Position,
                              float Rotation, bool WithoutParent);
    // The template path of the first effect of that name; empty when none.
    std::string GetEffect(const std::string& NameEffect) const;

    void StopScript();
};

}  // namespace game
