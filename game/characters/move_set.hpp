#pragma once
// What every move set shares: the fighter components it works through, the hooks
// it plugs into the fighter core, the admission of attacks, the melee hit, the
// held throw and the small helpers of the attacks. The controller hands it attack
// ids; decisions, target checks and damage belong to the acting client (the
// owner, or the single client of a bot match), and remote calls make every
// client show the same. A character derives from it and adds its own attacks.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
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
class FightDirector;
class Bullet;
class _Camera;

class MoveSet : public engine::Component {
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
    engine::Ref<FightDirector> network;
    engine::Ref<engine::Object> TargetEnemy;
    int SubAttack4 = 1;    // variant of the next ground throw, 1 or 2
    int SubAttack4_1 = 0;  // variant of the current air throw; 0: not in an air throw
    bool IsAttack4_1 = true;
    bool IsCountinue = false;
    bool CantStopRoutine = false;
    bool IsDeath = false;
    engine::LayerMask EnemyMask;
    // Seconds beyond the length of its clip that a special may wait for the clip's
    // events or hold the clock (from the character template).
    float SpecialMargin = 1.5f;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // --- hooks of the fighter core
    void OnStartAttacks(int Index);
    virtual void CallbackPlusMana(int value);
    void StopRoutines();
    void CallbackNextRound();
    void HandleClearAttacks();

    // --- called by the attack clips
    // The melee hit of the combo blows; false when it found nobody.
    bool HandlePunch();
    void HandleAttack4();
    void StartAttack14();
    void Continue() { IsCountinue = true; }
    virtual void SetSpeedAnimation(float speed) = 0;
    void UnLockController();

    // --- remote calls
    virtual void HandleSounds(int Index) = 0;
    virtual void HandlePunchSound(int Index) = 0;
    void FixEnemyMoving();
    virtual void _HandleAttack4(int SubAttack4_1) = 0;

    // Whether a ray of the reach of table entry `i`, cast in the facing direction,
    // meets `TargetEnemy`.
    bool CheckEnemyAgain(int i);

    // A time stop of this fighter was let through when its call came and still runs.
    virtual bool TimeStopReceived() const { return false; }

protected:
    // --- what a character adds
    virtual void RegisterOwnRemoteCalls(engine::net::NetworkObject& view) = 0;
    virtual void RegisterOwnClipEvents() = 0;
    // Pays for the special (L); false refuses it.
    virtual bool AdmitSpecial() = 0;
    // Stops every routine and puts back what the running ones hold.
    virtual void StopAttackRoutines() = 0;
    // Gives the target of an interrupted attack back to its controller.
    virtual void ReleaseTarget() = 0;

    // A clip event that calls `method` while this move set is in charge.
    template <typename M>
    void OnClip(const char* name, void (M::*method)()) {
        anim->RegisterEvent(
            name,
            [this, method](const engine::AnimEventArg&) {
                if (InCharge()) (static_cast<M*>(this)->*method)();
            },
            this);
    }

    // The fighter's death and the held throw, each frame on the acting client.
    void FollowDeathAndHeldThrow();
    // On a remote call naming a target: the acting client keeps its own, the others
    // take the fighter of `ViewID`; false when there is none (-1: the attack missed).
    bool TakeTarget(int ViewID);
    // Arms a projectile of the held throw with this fighter's damage.
    void ArmBullet(Bullet& bullet);
    // The end of a skill that blocked hits and kept the facing.
    void ReleaseSkillGuard();
    // After a skill: a death held back during it plays now, else the attack ends.
    void EndSkillAttack();

    // The two specials exclude each other by the order in which their calls reach
    // every client: a special is refused when it arrives while a sword holds its
    // fighter. The acting client then ends the attack; a fighter the sword holds
    // stays paused until the sword lets it go.
    bool PausedBySword() const;
    // A refused or abandoned special: the acting client ends the attack.
    void LeaveSpecial();
    // When a special stops waiting for its clip: the clip's length plus the margin
    // from now, in unscaled time, since the clock may stand still meanwhile.
    double SpecialDeadline() const;
    static bool Passed(double deadline);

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

    // Small look-ups on another fighter the attacks work on; each takes a missing object.
    static Controller* ControllerOf(const engine::Ref<engine::Object>& o);
    static HealthManager* HealthOf(const engine::Ref<engine::Object>& o);
    static SharedScript* SharedOf(const engine::Ref<engine::Object>& o);
    static engine::Rigidbody* BodyOf(const engine::Ref<engine::Object>& o);
    static void SetConstraints(const engine::Ref<engine::Object>& o, engine::Constraints c);
    static int ViewIdOf(const engine::Ref<engine::Object>& o);
    // The thrown fighter's lying body box.
    static void Lying(Controller& c);
    // A child spawned on a mirrored fighter and detached at once keeps the mirror in
    // its own scale; its turn is set back so that it flies where it was fired.
    static void KeepMirroredTurn(engine::Object& shot);

private:
    void FindReferences();
    void RegisterRemoteCalls();
    void RegisterClipEvents();
    void PlugHooks();
    void UnplugHooks();
    bool AdmitFinisher(int Index);
    bool AdmitThrow();
    void RestartCombo();
    void ReadHeldThrow();
    void ClearAirThrow();
    engine::Routine _HandlePunch();

    // What the controller calls to start an attack; recognisable by its type.
    struct AttackHook {
        MoveSet* self;
        void operator()(int index) const { self->OnStartAttacks(index); }
    };
};

}  // namespace game
