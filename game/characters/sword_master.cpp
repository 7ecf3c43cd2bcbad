// The Sword Master's set-up, the price of its special, its sounds, the per-frame
// checks and the interruption of its attacks. The attacks with a logic of their
// own live in sword_master_attacks.cpp.
#include "game/characters/sword_master.hpp"

#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "game/characters/power_circle.hpp"
#include "game/characters/sword_master_sounds.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

// --- set-up

void SwordMaster::Awake() {
    MoveSet::Awake();
    DUEL_CHECK(ctl);
    ctl->CallbackClearEffects = [this] { DestroyPowerCircles(); };
}

void SwordMaster::OnDestroy() {
    if (ctl) ctl->CallbackClearEffects = nullptr;  // the controller may have gone first
    MoveSet::OnDestroy();
}

// Every circle goes, whichever fighter raised it: a circle may outlive its list
// entry, or its fighter.
void SwordMaster::DestroyPowerCircles() {
    for (PowerCircle* circle : object().world().FindObjectsOfType<PowerCircle>())
        engine::Object::Destroy(&circle->object());
}

void SwordMaster::RegisterOwnRemoteCalls(engine::net::NetworkObject& view) {
    view.RegisterRpc("HandleAttack3", this, &SwordMaster::HandleAttack3);
    view.RegisterRpc("HandleAttack9or10", this, &SwordMaster::HandleAttack9or10);
    view.RegisterRpc("_StartAttack14", this, &SwordMaster::_StartAttack14);
}

void SwordMaster::RegisterOwnClipEvents() {
    OnClip("StartAttack9or10", &SwordMaster::StartAttack9or10);
}

bool SwordMaster::AdmitSpecial() {
    DUEL_CHECK(config, false);
    DUEL_CHECK(ss, false);
    DUEL_CHECK(mn, false);
    return ss->CanAttack() &&
           mn->UseMana(Config::At(config->Manas, attack::Entry(attack::kSpecialL)));
}

void SwordMaster::HandleSounds(int Index) {
    for (int clip : sound::StartClips(Index))
        Play(clip);
}

void SwordMaster::HandlePunchSound(int Index) {
    Play(Index == attack::Entry(6) ? sound::kPunchHeavy : sound::kPunch);
}

void SwordMaster::CallbackPlusMana(int value) {
    DUEL_CHECK(mn);
    DUEL_CHECK(ctl);
    mn->Plus(ctl->DefCurrentAttack == 8 ? value / 3 : value);
}

// --- per frame, after the updates (acting client)

void SwordMaster::LateUpdate() {
    if (!IsActing() || !InCharge()) return;
    auto* target = TargetEnemy ? TargetEnemy->GetComponent<Controller>() : nullptr;
    // A grab whose victim died (its death plays once it has been slammed down) ends here.
    if (target && target->IsDeath && ctl->DefCurrentAttack == 8 &&
        (ctl->CurrentAttack == 8 || PacedRunning())) {
        StopAllCoroutines();
        ctl->EndAttack();
    }
    FollowDeathAndHeldThrow();
}

// --- interruption

void SwordMaster::StopAttackRoutines() {
    bool special = special_.Running(), flame = flame_.Running();
    StopAllCoroutines();
    if (special) EndSpecialEffects();
    if (flame) ReleaseSkillGuard();
}

// (In 2 vs 2 a fighter hit after its target died still holds that target.)
void SwordMaster::ReleaseTarget() {
    auto* target = TargetEnemy->GetComponent<Controller>();
    if (!target || target->IsDeath || (target->hm && target->hm->isDeath)) return;
    target->LockPosition = false;
    target->SetLayer(true);
    target->SetTag(true);
    target->OnFrozenPosition(false, false);
    if (auto* mirror = TargetEnemy->GetComponent<AnimationMirror>())
        mirror->FrozenAnimation = false;
    target->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
}

}  // namespace game
