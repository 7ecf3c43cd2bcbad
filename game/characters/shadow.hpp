#pragma once
// The Shadow's move set. Like the Sword Master's it accepts or refuses the attack
// ids the controller hands it, runs their hit logic at the frames the attack clips
// call it and deals the damage through the victim's HealthManager; the acting
// client (the owner, or the single client of a bot match) decides, remote calls
// make every client show the same.
//
// Its attacks: a melee combo in three branches (1-2-3, 9-10-11, and 6-7-8 after a
// dash strike), the launch combo that throws the victim up, follows it and slams
// it down (3), the shot on the ground and in the air (4), the wall slam (8), the
// heavy blow (11), the golden wave (13) and the time stop (14), during which only
// the Shadow moves.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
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
class AnimationMirror;
class NetworkGP;
class _Camera;

namespace move_set {
struct Plumbing;
}

class Shadow : public engine::Component {
public:
    // The height above the floor the launch combo throws its victim to.
    static constexpr float kLaunchHeight = 6.8f;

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
    engine::Ref<AnimationMirror> pav;
    engine::Ref<NetworkGP> network;
    engine::Ref<engine::Object> TargetEnemy;
    int SubAttack4 = 1;    // variant of the next ground shot, 1 or 2
    int SubAttack4_1 = 0;  // variant of the current air shot; 0: not in an air sequence
    bool IsAttack4_1 = true;
    bool IsCountinue = false;
    bool doAttack3 = false;  // the launch combo is running
    bool CantStopRoutine = false;
    bool IsDeath = false;
    engine::LayerMask EnemyMask;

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
    void HandlePunch();
    void StartAttack3();
    void HandleAttack4();
    void StartAttack8();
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
    void HandleAttack3(int ViewID);
    void HandleAttack8(int ViewID);
    void _StartAttack14();
    void _HandleAttack4(int SubAttack4_1);

    // Whether a ray of the reach of table entry `i`, cast in the facing direction,
    // meets `TargetEnemy`.
    bool CheckEnemyAgain(int i);

private:
    friend struct move_set::Plumbing;
    engine::Routine _HandlePunch();
    engine::Routine LaunchCombo(engine::Ref<engine::Object> target);
    engine::Routine Slam(engine::Ref<engine::Object> target);
    engine::Routine SlamLater(engine::Ref<engine::Object> target, float delay);
    engine::Routine GoldenWave();
    engine::Routine TimeStop();
    engine::Routine HoldClock();

    void RegisterClipEvents();
    void RegisterRemoteCalls();
    bool AdmitFinisher(int Index);
    bool AdmitThrow();
    void RestartCombo();
    void ReadHeldThrow();
    void ClearAirThrow();
    void ReleaseTarget();
    // Stops every routine and puts back what the running ones hold (the clock,
    // the camera, a hovering body, a blocked guard).
    void StopAll();
    void RepairBrokenLaunch();
    void ReleaseLaunch();
    void EndLaunch();
    void JumpBackToTheMiddle();
    void EndGoldenWave();
    void ReleaseClock();
    void EndTimeStop();
    bool InTimeStop() const;

    // Whether the controller hands its attacks to this move set (a test may stand in
    // for it); the clip hooks and callbacks do nothing otherwise.
    bool InCharge() const;
    bool IsActing() const;
    bool IsBotMatch() const;
    bool IsTutorialOrBot() const;
    bool Owned() const;
    int OwnViewId() const;
    float ScaleX() const;
    bool Paused() const;
    void SetAnimSpeed(float speed);
    void Play(int clip, int source = 0, float volume = 1);
    std::vector<int32_t> Damage(int entry);
    std::string EffectOf(int entry) const;
    engine::Object* FindByViewId(int viewId) const;
    engine::net::NetworkObject* View() const;
    engine::Object* Spawn(const std::string& name, bool asChild, engine::Vec2 position,
                          float rotation, bool detach);
    _Camera* Camera() const;

    // What the controller calls to start an attack; recognisable by its type.
    struct AttackHook {
        Shadow* self;
        void operator()(int index) const { self->OnStartAttacks(index); }
    };

    engine::RoutineHandle launch_, golden_, timeStop_, clock_;
    engine::Ref<engine::Object> overlay_;  // "Hieu ung nhanh" of the time stop
    engine::Vec3 cameraBefore_;            // where the launch found the camera
    bool launchLockedCamera_ = false;
    bool launchSlowedTime_ = false;
    bool holdsClock_ = false;
};

}  // namespace game
