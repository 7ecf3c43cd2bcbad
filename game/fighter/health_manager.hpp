#pragma once
// A fighter's health and hit state. Every hit travels as the remote call
// "_TakeDamage" that all clients run on their copy of the victim. The attacker's
// client decides whether the blow counts and what it takes off (a fifth behind a
// raised guard) and the call carries it, so every copy loses the same health;
// there both fighters gain mana, the damage number shows, and the hit reaction
// plays after its priority rules with its knock-back and hit-stun. The client that
// sent the killing hit announces the death once with "SetDeath", which every
// client plays.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/state_stream.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/fighter/hit_feel.hpp"

namespace engine::net {
class NetworkObject;
}

namespace game {

class Controller;
class SharedScript;
class ManaManager;
class WorldText;
class _Camera;

class HealthManager : public engine::Component {
public:
    // Shake strength that also suppresses the hit reaction.
    static constexpr float kNoReaction = 99;
    // Priorities of a hit: 1 clears a running priority reaction, 2 is one (and breaks a guard).
    static constexpr uint8_t kPriorityClear = 1;
    static constexpr uint8_t kPriorityHit = 2;
    static constexpr float kComboWindow = 0.5f;
    // The health taken by a blow from an attacker already down on its own client.
    static constexpr int kVoidBlow = -1;

    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<Controller> ctl;
    engine::Ref<_Camera> mc;  // the stage's; a test's stage may have none
    engine::Ref<SharedScript> ss;
    engine::Ref<ManaManager> mn;
    engine::RoutineHandle BreakHit, CloseNextAttack;
    engine::Ref<engine::SpriteRenderer> sr;
    std::function<void()> CallbackHit;
    std::function<void()> CallbackTakeDamage;
    std::vector<engine::Ref<WorldText>> TakeHPs;  // damage numbers, each in its own parent
    engine::Ref<engine::Object> UI;
    engine::Ref<engine::Object> HealthBar;
    bool IsHit = false;
    bool WaitNextAttack = false;
    bool isPriority = false;
    bool BlockHit = false;
    bool isDeath = false;
    bool DontRPCDeath = false;
    bool CanBeDeath = false;
    bool deathCounted = false;  // the director has counted this round's death
    int TotalHealth = 0;
    int CurrentHealth = 0;
    // The least health a hit leaves; above 0, the fighter cannot die (the tutorial's opponent).
    int HealthFloor = 0;
    // The spark and hit-stop of the blows this fighter lands (its character data).
    HitFeel feel;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // Sent by the attacker's client on its copy of the victim, through the server.
    void TakeDamage(int Player, bool isPlusMana, bool StopHit, const std::vector<int32_t>& Damage,
                    uint8_t Hit, float TimeHit, int ScaleX, bool isShake, engine::Vec2 Knock,
                    float Shake, float TimeShake, float TimeKnock, uint8_t Priority);
    // The same, applied by the sender at once (throws and area attacks).
    void TakeDamageAsynchronous(int Player, bool isPlusMana, const std::vector<int32_t>& Damage,
                                uint8_t Hit, float TimeHit, int ScaleX, bool isShake,
                                engine::Vec2 Knock, float Shake, float TimeShake, float TimeKnock,
                                uint8_t Priority);
    // Run by every client on its copy of the victim. `Taken` is the health the
    // blow takes off, as the attacker's client decided it (kVoidBlow: none, the
    // attacker was down).
    void _TakeDamage(int Player, bool isPlusMana, bool StopHit, const std::vector<int32_t>& Damage,
                     uint8_t Hit, float TimeHit, int ScaleX, bool isShake, engine::Vec2 Knock,
                     float Shake, float TimeShake, float TimeKnock, uint8_t Priority, int Taken,
                     const engine::net::MessageInfo& info);

    // Remote call, every client: the death of this fighter, killed by `ViewID`.
    void SetDeath(int ViewID, int Mine);
    // Plays the death (from its start, or its last frame) and reports it to the director.
    void OnDeath(bool FullAnimation, engine::net::NetworkObject* view);
    void UseBlockHit(bool isUse);
    void _UseBlockHit(bool isUse);

    // The hit-stun ends on the next frame.
    void UnLockHit();
    void BreakAll();
    void ClearPriority() { isPriority = false; }
    void CountTotalDamage(int Damage);
    void SetUI(bool isVisible);
    void ShowTakeHP(int Damage, float percent);
    void CloseTakeHP();

private:
    struct HitInfo {
        int player;
        bool isPlusMana;
        bool stopHit;
        int damage;
        int percent;
        uint8_t hit;
        float timeHit;
        int scaleX;
        bool isShake;
        engine::Vec2 knock;
        float shake;
        float timeShake;
        float timeKnock;
        uint8_t priority;
        int taken;
    };

    void SendHit(engine::net::RpcTarget target, int Player, bool isPlusMana, bool StopHit,
                 const std::vector<int32_t>& Damage, uint8_t Hit, float TimeHit, int ScaleX,
                 bool isShake, engine::Vec2 Knock, float Shake, float TimeShake, float TimeKnock,
                 uint8_t Priority);
    // What a blow of `damage` takes off this fighter, as the attacker's client sees
    // the round, the attacker's stun and this fighter's guard; none when it is not
    // sent at all.
    std::optional<int> DecideTaken(int player, bool stopHit, int damage) const;
    void ApplyHit(const HitInfo& hit, bool sentHere);
    void CountBlow(const HitInfo& hit, bool sentHere, HealthManager* attacker, Controller* enemy);
    // The spark at the contact point and, for a heavy blow, the hit-stop of both fighters.
    void ShowBlow(const HitInfo& hit, HealthManager* attacker);
    void CutAttackAnimation();
    void GiveMana(const HitInfo& hit, HealthManager* attacker);
    void CheckDeath(const HitInfo& hit, bool sentHere);
    // The hit reaction; true when a holding guard took the hit (the stun is released).
    bool React(const HitInfo& hit, bool sentHere);
    void KnockBack(const HitInfo& hit, bool guarded);
    void RestartBreakHit(float time);
    void PlayHeldBackDeath();
    bool KillerIsMine(int killerViewId) const;
    void ShowOverheadBar();

    engine::Routine BreakHitRoutine(float time);
    engine::Routine CloseNextAttackRoutine();
    engine::net::NetworkObject* View() const;
    engine::net::NetworkObject* FindView(int viewId) const;
    HealthManager* HealthOfView(int viewId) const;
    bool SentHere(const engine::net::MessageInfo& info) const;

    int killerViewId_ = 0;  // of the last death announcement
};

}  // namespace game
