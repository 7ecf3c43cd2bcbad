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
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/net/state_stream.hpp"
#include "game/characters/move_set.hpp"

namespace game {

class PowerCircle;
class AnimationMirror;

class SwordMaster : public MoveSet {
public:
    bool RdCreatePC = false;
    std::vector<engine::Ref<PowerCircle>> PCs;
    engine::Ref<engine::Object> XanhduoichanClone;

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // --- hooks of the fighter core
    void CallbackPlusMana(int value) override;

    // --- called by the attack clips
    void StartAttack3() override;
    void StartAttack8() override;
    void StartAttack9or10();
    void StartAttack11() override;
    void StartAttack13() override;

    // --- remote calls
    void HandleSounds(int Index) override;
    void HandlePunchSound(int Index) override;
    void HandleAttack3(int ViewID, int rd, bool Knock);
    void HandleAttack8(int ViewID) override;
    void HandleAttack9or10();
    void _StartAttack14(const engine::net::MessageInfo& info);
    void _HandleAttack4(int SubAttack4_1) override;

    // Called by the giant sword when it lands.
    void HandFXAttack14();

private:
    bool AdmitSpecial() override;
    void StopAttackRoutines() override;
    void RegisterOwnClipEvents() override;
    void RegisterOwnRemoteCalls(engine::net::NetworkObject& view) override;
    // A dead target keeps its death: untargetable, its copies' animation frozen.
    void ReleaseTarget() override;
    // The power circles left in the scene go (a repair after focus loss).
    void DestroyPowerCircles();

    engine::Routine _HandleAttack8(engine::Ref<engine::Object> target);
    engine::Routine CircleStrike();
    engine::Routine FlameBreath();
    engine::Routine SpecialAttack14(double calledAt);

    void _HandleAttack3(int rd, bool Knock);
    void ReleaseGrab(engine::Ref<engine::Object> target, engine::Ref<AnimationMirror> frozen);
    void EndSpecialEffects();
    // A copy's special follows its owner's: the owner refused it, or ended it, when
    // its animation sent after the call no longer shows attack 14.
    bool OwnerLeftSpecial(double calledAt) const;

    engine::RoutineHandle special_, flame_;
    engine::Ref<engine::Object> shadowFX_, nutVo_;
};

}  // namespace game
