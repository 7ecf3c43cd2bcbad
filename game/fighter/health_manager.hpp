#pragma once
// A fighter's health and hit state. Every hit travels as the remote call
// "_TakeDamage" that all clients run on their copy of the victim.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/net/state_stream.hpp"
#include "engine/physics/rigidbody.hpp"

namespace game {

class Controller;
class SharedScript;
class ManaManager;
class _Camera;

class HealthManager : public engine::Component {
public:
    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<Controller> ctl;
    engine::Ref<_Camera> mc;
    engine::Ref<SharedScript> ss;
    engine::Ref<ManaManager> mn;
    engine::RoutineHandle BreakHit, CloseNextAttack;
    engine::Ref<engine::SpriteRenderer> sr;
    std::function<void()> CallbackHit;
    std::function<void()> CallbackTakeDamage;
    std::vector<engine::Ref<engine::Object>> TakeHPs;  // parents of the damage-number texts
    engine::Ref<engine::Object> UI;
    engine::Ref<engine::Object> HealthBar;
    bool IsHit = false;
    bool WaitNextAttack = false;
    bool isPriority = false;
    bool BlockHit = false;
    bool isDeath = false;
    bool DontRPCDeath = false;
    bool CanBeDeath = false;
    int TotalHealth = 0;
    int CurrentHealth = 0;

    void Awake() override;

    // Sent by the attacker's client on its copy of the victim.
    void TakeDamage(int Player, bool isPlusMana, bool StopHit, std::vector<int32_t> Damage,
                    uint8_t Hit, float TimeHit, int ScaleX, bool isShake, engine::Vec2 Knock,
                    float Shake, float TimeShake, float TimeKnock, uint8_t Priority);
    // Run by every client on its copy of the victim.
    void _TakeDamage(int Player, bool isPlusMana, bool StopHit, std::vector<int32_t> Damage,
                     uint8_t Hit, float TimeHit, int ScaleX, bool isShake, engine::Vec2 Knock,
                     float Shake, float TimeShake, float TimeKnock, uint8_t Priority,
                     const engine::net::MessageInfo& info);

    // The hit-stun ends on the next frame.
    void UnLockHit();
    void SetUI(bool isVisible);
    void CloseTakeHP();

private:
    engine::Routine BreakHitRoutine(float time);
};

}  // namespace game
