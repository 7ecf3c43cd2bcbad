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
#include "engine/core/ref.hpp"
#include "game/characters/move_set.hpp"

namespace game {

class AnimationMirror;

class Shadow : public MoveSet {
public:
    // The height above the floor the launch combo throws its victim to.
    static constexpr float kLaunchHeight = 6.8f;

    engine::Ref<AnimationMirror> pav;
    bool doAttack3 = false;  // the launch combo is running

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // --- called by the attack clips
    void StartAttack3() override;
    void StartAttack8() override;
    void StartAttack11() override;
    void StartAttack13() override;

    // --- remote calls
    void HandleSounds(int Index) override;
    void HandlePunchSound(int Index) override;
    void HandleAttack3(int ViewID);
    void HandleAttack8(int ViewID) override;
    void _StartAttack14();
    void _HandleAttack4(int SubAttack4_1) override;

    bool TimeStopReceived() const override { return timeStopReceived_; }

private:
    void RegisterOwnRemoteCalls(engine::net::NetworkObject& view) override;
    bool AdmitSpecial() override;
    // Also puts back what the running routines hold (the clock, the camera, a
    // hovering body, a blocked guard).
    void StopAttackRoutines() override;
    void ReleaseTarget() override;

    engine::Routine LaunchCombo(engine::Ref<engine::Object> target);
    engine::Routine GoldenWave();
    engine::Routine TimeStop();
    engine::Routine HoldClock(double until);

    void RepairBrokenLaunch();
    void ReleaseLaunch();
    void EndLaunch();
    void JumpBackToTheMiddle();
    void ReleaseClock();
    void EndTimeStop();
    // The end of a time stop, also of one cut short: the clock runs, and a death
    // held back meanwhile plays, or the attack ends.
    void FinishTimeStop();

    engine::RoutineHandle golden_, timeStop_, clock_;
    engine::Ref<engine::Object> overlay_;  // "Hieu ung nhanh" of the time stop
    engine::Vec3 cameraBefore_;            // where the launch found the camera
    bool launchLockedCamera_ = false;
    bool launchSlowedTime_ = false;
    bool holdsClock_ = false;
    bool timeStopReceived_ = false;
};

}  // namespace game
