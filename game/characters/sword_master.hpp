#pragma once
// The Sword Master's move set. The controller hands it attack ids; it accepts or
// refuses them, runs their hit logic at the frames the attack clips call it,
// spawns the effects and projectiles, and deals the damage through the victim's
// HealthManager. Decisions, target checks and damage belong to the acting client
// (the owner, or the single client of a bot match); remote calls make every
// client show the same animation, effects and sounds.
//
// Its attacks: a melee combo in three branches (1-2-3, 9-10-11, and 6-7-8 after a
// dash strike), the throwing star on the ground and in the air (4), the grab combo
// (8), the power circles raised by 9 and 10 and struck down by 11, the flame breath
// (13) and the giant sword (14).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/net/state_stream.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/physics/rigidbody.hpp"

namespace engine::net {
class NetworkObject;
}

namespace game {

class Controller;
class SharedScript;
class Config;
class HealthManager;
class DamageManager;
class ManaManager;
class AudioManager;
class NetworkGP;
class PowerCircle;
class AnimationMirror;
class _Camera;

namespace move_set {
struct Plumbing;
}

class SwordMaster : public engine::Component {
public:
    // The lying body box of a thrown fighter (the standing one is the controller's).
    static constexpr float kLyingBoxOffsetY = -0.8440024f;
    static constexpr float kLyingBoxHeight = 0.5291737f;

    engine::Ref<engine::Animator> anim;
    engine::Ref<Controller> ctl;
    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<SharedScript> ss;
    engine::Ref<Config> config;
    engine::Ref<engine::BoxCollider> box2d;
    engine::Ref<HealthManager> hm;
    engine::Ref<DamageManager> dm;
    engine::Ref<ManaManager> mn;
    engine::Ref<AudioManager> am;
    engine::Ref<NetworkGP> network;
    engine::Ref<engine::Object> TargetEnemy;
    int SubAttack4 = 1;    // variant of the next ground throw, 1 or 2
    int SubAttack4_1 = 0;  // variant of the current air throw; 0: not in an air throw
    bool IsAttack4_1 = true;
    bool IsCountinue = false;
    bool IsDeath = false;
    bool CantStopRoutine = false;
    engine::LayerMask EnemyMask;
    bool RdCreatePC = false;
    std::vector<engine::Ref<PowerCircle>> PCs;
    engine::Ref<engine::Object> XanhduoichanClone;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // --- hooks of the fighter core
    void OnStartAttacks(int Index);
    void CallbackPlusMana(int value);
    void StopRoutines();
    void CallbackNextRound();
    void HandleClearAttacks();

    // --- called by the attack clips
    bool HandlePunch();
    void StartAttack3();
    void HandleAttack4();
    void StartAttack8();
    void StartAttack9or10();
    void StartAttack11();
    void StartAttack13();
    void StartAttack14();
    void Continue() { IsCountinue = true; }
    void SetSpeedAnimation(float speed);
    void UnLockController();

    // --- remote calls
    void HandleSounds(int Index);
    void HandlePunchSound(int Index);
    void FixEnemyMoving();
    void HandleAttack3(int ViewID, int rd, bool Knock);
    void HandleAttack8(int ViewID);
    void HandleAttack9or10();
    void _StartAttack14(const engine::net::MessageInfo& info);
    void _HandleAttack4(int SubAttack4_1);

    // Called by the giant sword when it lands.
    void HandFXAttack14();

    // Whether a ray of the reach of table entry `i`, cast in the facing direction,
    // meets `TargetEnemy`.
    bool CheckEnemyAgain(int i);

private:
    friend struct move_set::Plumbing;
    engine::Routine _HandlePunch();
    engine::Routine _HandleAttack8(engine::Ref<engine::Object> target);
    engine::Routine CircleStrike();
    engine::Routine FlameBreath();
    engine::Routine SpecialAttack14(double calledAt);
    engine::Routine SlamLater(engine::Ref<engine::Object> target, float delay);

    void RegisterClipEvents();
    void RegisterRemoteCalls();
    void _HandleAttack3(int rd, bool Knock);
    bool AdmitFinisher(int Index);
    bool AdmitThrow();
    void RestartCombo();
    void ReadHeldThrow();
    void ReleaseGrab(engine::Ref<engine::Object> target, engine::Ref<AnimationMirror> frozen);
    void ReleaseTarget();
    void EndSpecialEffects();
    void EndFlame();
    void ClearAirThrow();
    // A copy's special follows its owner's: the owner refused it, or ended it, when
    // its animation sent after the call no longer shows attack 14.
    bool OwnerLeftSpecial(double calledAt) const;

    // Whether the controller hands its attacks to this move set (a test may stand in
    // for it); the clip hooks and callbacks do nothing otherwise.
    bool InCharge() const;
    bool IsActing() const;
    bool IsBotMatch() const;
    bool IsTutorialOrBot() const;
    bool Owned() const;
    int OwnViewId() const;
    float ScaleX() const;
    void SetAnimSpeed(float speed);
    void Play(int clip, int source = 0, float volume = 1);
    std::vector<int32_t> Damage(int entry);
    engine::Object* FindByViewId(int viewId) const;
    engine::net::NetworkObject* View() const;
    engine::Object* Spawn(const std::string& name, bool asChild, engine::Vec2 position,
                          float rotation, bool detach);
    _Camera* Camera() const;

    // What the controller calls to start an attack; recognisable by its type.
    struct AttackHook {
        SwordMaster* self;
        void operator()(int index) const { self->OnStartAttacks(index); }
    };

    engine::RoutineHandle grab_, special_, flame_;
    engine::Ref<engine::Object> shadowFX_, nutVo_;
};

}  // namespace game
