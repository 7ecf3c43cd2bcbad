#pragma once
// What every move set shares: the fighter components it works through, the hooks
// it plugs into the fighter core, the admission of attacks, the melee hit, the
// held throw and the small helpers of the attacks. The controller hands it attack
// ids; decisions, target checks and damage belong to the acting client (the
// owner, or the single client of a bot match), and remote calls make every
// client show the same. A character derives from it and adds its own attacks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/net/network_object.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics_layers.hpp"
#include "engine/physics/rigidbody.hpp"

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
    static constexpr engine::Constraints kFreezeXAndRotation =
        engine::Constraints::FreezePositionX | engine::Constraints::FreezeRotation;
    // A victim slammed into the wall behind it: the acting client slams a little
    // later than it shows, and the victim stands up after the wake-up time.
    static constexpr float kSlamDelay = 0.15f;
    static constexpr float kSlamWakeup = 0.6f;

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
    engine::Ref<FightDirector> network;  // none outside a match: uses check it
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
    virtual void StartAttack3() = 0;
    void HandleAttack4();
    virtual void StartAttack8() = 0;
    virtual void StartAttack11() = 0;
    virtual void StartAttack13() = 0;
    void StartAttack14();
    void Continue() { IsCountinue = true; }
    // The clip of the paced attack pauses itself (speed 0) for its routine to resume
    // it; without that routine running the pauses are ignored, so an attack that
    // found nobody plays out and ends.
    void SetSpeedAnimation(float speed);
    void UnLockController();

    // --- remote calls
    virtual void HandleSounds(int Index) = 0;
    virtual void HandlePunchSound(int Index) = 0;
    void FixEnemyMoving();
    virtual void _HandleAttack4(int SubAttack4_1) = 0;
    virtual void HandleAttack8(int ViewID) = 0;

    // Whether a ray of the reach of table entry `i`, cast in the facing direction,
    // meets `TargetEnemy`.
    bool CheckEnemyAgain(int i);

    // A time stop of this fighter was let through when its call came and still runs.
    virtual bool TimeStopReceived() const { return false; }

protected:
    // --- what a character adds
    virtual void RegisterOwnRemoteCalls(engine::net::NetworkObject& view) = 0;
    virtual void RegisterOwnClipEvents() {}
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

    // A blow dealt with the row `entry` of the per-attack tables: its damage roll,
    // hit reaction, hit-stun, knock-back and shake, pushing the victim away from
    // this fighter's facing. What a blow sets itself replaces the table's.
    struct Blow {
        int entry = 0;
        uint8_t priority = 1;
        std::optional<uint8_t> hit{};
        std::optional<float> stun{};
        std::optional<engine::Vec2> knock{};  // none when applied at once
        float knockTime = 0;
        bool shake = true;
    };
    // Through the server, on every client's copy of the victim.
    void Strike(HealthManager& victim, const Blow& blow);
    // Applied here at once, for the throws that hold their victim.
    void StrikeAtOnce(HealthManager& victim, const Blow& blow);

    // The fighter's death and the held throw, each frame on the acting client.
    void FollowDeathAndHeldThrow();
    // On a remote call naming a target: the acting client keeps its own, the others
    // take the fighter of `ViewID`; false when there is none (-1: the attack missed).
    bool TakeTarget(int ViewID);
    // The view id of the target for a remote call naming it: -1 when it is out of
    // the reach of table entry `entry`.
    int TargetInReach(int entry);
    // The target's next hit would be its last: the throws leave it alone.
    bool TargetCanDie() const;
    // A remote call of this fighter to every client.
    template <typename... A>
    void CallAll(const char* method, const A&... args);
    // The paced attack's routine (see SetSpeedAnimation), started anew.
    void StartPaced(engine::Routine routine) { Restart(paced_, std::move(routine)); }
    bool PacedRunning() const { return paced_.Running(); }
    void StopPaced() { StopCoroutine(paced_); }
    void Restart(engine::RoutineHandle& handle, engine::Routine routine);
    // Moves the target in front of this fighter, standing on the floor.
    void BringInFront(engine::Object& target);
    // Ends the attack routines the target runs (it is taken hold of).
    static void InterruptAttacksOf(const engine::Ref<engine::Object>& target);
    // Pins the victim lying and untouchable and slams it into the wall behind it:
    // on the copies at once, on the acting client a little later.
    void PinAndSlam(const engine::Ref<engine::Object>& target, Controller& victim);
    engine::Routine SlamLater(engine::Ref<engine::Object> target, float delay);
    // Throws the victim down lying; it stands up `wakeup` after it meets the floor.
    static void SlamDown(const engine::Ref<engine::Object>& target, Controller& victim,
                         engine::Vec2 impulse, float wakeup);
    // Fires the projectile template `name` from the hand, armed with the held
    // throw's damage; false when none flies.
    bool Shoot(const std::string& name, engine::Vec2 at, float rotation, std::vector<int> sounds);
    // Arms a projectile of the held throw with this fighter's damage.
    void ArmBullet(Bullet& bullet);
    // A skill blocks hits (on the acting client) and keeps the facing while it runs.
    void TakeSkillGuard();
    // The end of a skill that blocked hits and kept the facing.
    void ReleaseSkillGuard();
    // After a skill: a death held back during it plays now, else the attack ends.
    void EndSkillAttack();
    // Sets up the skill area `skill` (on the acting client it deals the damage), waits
    // until it has gone and ends the skill.
    engine::Routine RunSkill(engine::Ref<engine::Object> skill, float height, int hitSound);
    // The start of a special on every client: hits are blocked, and a copy shows
    // the special and waits (until `deadline`) for its owner's animation to reach it.
    engine::Routine EnterSpecial(double deadline);
    // The end of a special: it may be stopped again and hits land again.
    void LeaveSpecialGuard();
    // A death held back while this fighter could not die plays now; false if alive.
    bool DieIfKilled();
    bool InSpecial() const;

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

    engine::RoutineHandle paced_;

    // What the controller calls to start an attack; recognisable by its type.
    struct AttackHook {
        MoveSet* self;
        void operator()(int index) const { self->OnStartAttacks(index); }
    };
};

template <typename... A>
void MoveSet::CallAll(const char* method, const A&... args) {
    if (engine::net::NetworkObject* view = View())
        view->RPC(method, engine::net::RpcTarget::All, args...);
}

}  // namespace game
