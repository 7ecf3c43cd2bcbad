// The Shadow's set-up, the price of its special, its sounds, the per-frame checks
// and the interruption of its attacks. The attacks with a logic of their own live
// in shadow_attacks.cpp.
#include "game/characters/shadow.hpp"

#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "game/characters/shadow_sounds.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

// --- set-up

void Shadow::Awake() {
    MoveSet::Awake();
    pav = object().GetComponent<AnimationMirror>();
}

// A Shadow that leaves the match (its player left the room) in the middle of an
// attack must not leave this client's clock stopped or its camera locked.
void Shadow::OnDestroy() {
    if (holdsClock_) object().world().SetTimeScale(1);
    holdsClock_ = false;
    if (launchSlowedTime_) object().world().SetTimeScale(1);
    if (launchLockedCamera_)
        if (_Camera* camera = Camera()) camera->UnLockAtPosition(cameraBefore_);
    MoveSet::OnDestroy();
}

void Shadow::RegisterOwnRemoteCalls(engine::net::NetworkObject& view) {
    view.RegisterRpc("HandleAttack3", this, &Shadow::HandleAttack3);
    view.RegisterRpc("_StartAttack14", this, &Shadow::_StartAttack14);
}

// The time stop needs no target: it is paid and plays.
bool Shadow::AdmitSpecial() {
    DUEL_CHECK(config, false);
    DUEL_CHECK(mn, false);
    return mn->UseMana(Config::At(config->Manas, attack::Entry(attack::kSpecialL)));
}

void Shadow::HandleSounds(int Index) {
    for (int clip : shadow_sound::StartClips(Index))
        Play(clip);
}

void Shadow::HandlePunchSound(int Index) {
    if (shadow_sound::OpensCombo(Index)) Play(shadow_sound::kOpener);
    Play(shadow_sound::kBlow);
    Play(shadow_sound::kBlowHigh);
}

// --- per frame, after the updates

void Shadow::LateUpdate() {
    if (!InCharge()) return;
    DUEL_CHECK(anim);
    // A launch whose attack no longer plays was broken off: on the acting client by
    // a hit that did not stop it, on a copy by a clip that ran past its pauses.
    if (doAttack3 && anim->GetInteger("Attacks") != attack::kComboA3) RepairBrokenLaunch();
    if (!IsActing()) return;
    FollowDeathAndHeldThrow();
}

// The acting client's repair of a broken-off launch gives the body, the box and
// the position back to the controller; the routine, if it still waits, goes too.
void Shadow::RepairBrokenLaunch() {
    StopPaced();
    ReleaseLaunch();
    if (!IsActing()) return;
    DUEL_CHECK(ctl);
    ctl->LockController = true;
    ctl->LockPosition = false;
}

// --- interruption

void Shadow::StopAttackRoutines() {
    bool launch = PacedRunning(), golden = golden_.Running();
    bool timeStop = timeStop_.Running() || holdsClock_;
    StopAllCoroutines();
    if (launch) ReleaseLaunch();
    if (golden) ReleaseSkillGuard();
    if (timeStop) {
        ReleaseClock();
        EndTimeStop();
    }
}

void Shadow::ReleaseTarget() {
    auto* target = TargetEnemy->GetComponent<Controller>();
    if (!target) return;
    target->LockPosition = false;
    target->SetLayer(true);
    target->SetTag(true);
    target->OnFrozenPosition(false, false);
    // A victim the launch left hanging (all its axes held) falls again.
    if (auto* body = TargetEnemy->GetComponent<engine::Rigidbody>();
        body && body->constraints == engine::Constraints::FreezeAll)
        body->constraints = kFreezeXAndRotation;
    if (auto* mirror = TargetEnemy->GetComponent<AnimationMirror>())
        mirror->FrozenAnimation = false;
    target->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
}

}  // namespace game
