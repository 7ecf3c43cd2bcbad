// The Sword Master's set-up, its admission rules, the melee hit, the per-frame
// checks and the interruption of its attacks. The attacks with a logic of their
// own live in sword_master_attacks.cpp.
#include "game/characters/sword_master.hpp"
#include "game/characters/move_set_plumbing.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "engine/physics/physics.hpp"
#include "game/characters/sword_master_sounds.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/match/network_gp.hpp"

namespace game {

using engine::AnimEventArg;
using engine::Constraints;
using engine::Vec2;
using engine::net::NetworkObject;
using engine::net::RpcTarget;

namespace {

constexpr float kHitStop = 0.05f;  // the attacker's animation stands still when a blow lands
constexpr Constraints kFreezeXAndRotation =
    Constraints::FreezePositionX | Constraints::FreezeRotation;

bool IsFinisher(int id) {
    return id == attack::kComboA3 || id == 8 || id == 11;
}

}  // namespace

// --- roles and small helpers

NetworkObject* SwordMaster::View() const {
    return object().GetComponent<NetworkObject>();
}

bool SwordMaster::Owned() const {
    return ctl && ctl->IsMine();
}

bool SwordMaster::IsBotMatch() const {
    return network && network->isBot;
}

bool SwordMaster::IsTutorialOrBot() const {
    return network && (network->isBot || network->isTutorial);
}

bool SwordMaster::IsActing() const {
    return Owned() || IsBotMatch();
}

int SwordMaster::OwnViewId() const {
    NetworkObject* view = View();
    return view ? view->ViewID() : 0;
}

float SwordMaster::ScaleX() const {
    return transform().LocalScale().x < 0 ? -1.f : 1.f;
}

void SwordMaster::SetAnimSpeed(float speed) {
    if (anim) anim->SetSpeed(speed);
}

void SwordMaster::Play(int clip, int source, float volume) {
    if (am) am->PlayAudio(clip, source, volume);
}

std::vector<int32_t> SwordMaster::Damage(int entry) {
    return dm ? dm->GetDamage(entry) : std::vector<int32_t>{0, 100};
}

engine::Object* SwordMaster::FindByViewId(int viewId) const {
    auto* client = object().world().TryGet<engine::net::RoomClient>();
    NetworkObject* view = client ? client->FindView(viewId) : nullptr;
    return view ? &view->object() : nullptr;
}

engine::Object* SwordMaster::Spawn(const std::string& name, bool asChild, Vec2 position,
                                   float rotation, bool detach) {
    return ss ? ss->Instances(name, asChild, position, rotation, detach) : nullptr;
}

_Camera* SwordMaster::Camera() const {
    return ctl && ctl->mc ? ctl->mc.Get() : object().world().FindObjectOfType<_Camera>();
}

// --- set-up

void SwordMaster::Awake() {
    move_set::Plumbing::FindReferences(*this);
    RegisterRemoteCalls();
    RegisterClipEvents();
    move_set::Plumbing::PlugHooks(*this);
}

// The role is known once the fighter is active: the bot's fighter is marked as
// not owned right after its creation.
void SwordMaster::Start() {
    bool botFighter = ctl && !ctl->IsMine() && IsBotMatch();
    EnemyMask = engine::LayerMask::OfLayer(
        engine::PhysicsLayers::NameToLayer(botFighter ? layers::kPlayer : layers::kEnemy));
}

bool SwordMaster::InCharge() const {
    return move_set::Plumbing::InCharge(*this);
}

void SwordMaster::OnDestroy() {
    move_set::Plumbing::UnplugHooks(*this);
}

void SwordMaster::RegisterRemoteCalls() {
    NetworkObject* view = View();
    if (!view) return;
    view->RegisterRpc("HandleSounds", this, &SwordMaster::HandleSounds);
    view->RegisterRpc("HandlePunchSound", this, &SwordMaster::HandlePunchSound);
    view->RegisterRpc("FixEnemyMoving", this, &SwordMaster::FixEnemyMoving);
    view->RegisterRpc("HandleAttack3", this, &SwordMaster::HandleAttack3);
    view->RegisterRpc("HandleAttack8", this, &SwordMaster::HandleAttack8);
    view->RegisterRpc("HandleAttack9or10", this, &SwordMaster::HandleAttack9or10);
    view->RegisterRpc("_StartAttack14", this, &SwordMaster::_StartAttack14);
    view->RegisterRpc("_HandleAttack4", this, &SwordMaster::_HandleAttack4);
}

void SwordMaster::RegisterClipEvents() {
    if (!anim) return;
    auto on = [this](const char* name, void (SwordMaster::*method)()) {
        anim->RegisterEvent(
            name,
            [this, method](const AnimEventArg&) {
                if (InCharge()) (this->*method)();
            },
            this);
    };
    anim->RegisterEvent(
        "HandlePunch",
        [this](const AnimEventArg&) {
            if (InCharge()) HandlePunch();
        },
        this);
    on("StartAttack3", &SwordMaster::StartAttack3);
    on("HandleAttack4", &SwordMaster::HandleAttack4);
    on("StartAttack8", &SwordMaster::StartAttack8);
    on("StartAttack9or10", &SwordMaster::StartAttack9or10);
    on("StartAttack11", &SwordMaster::StartAttack11);
    on("StartAttack13", &SwordMaster::StartAttack13);
    on("StartAttack14", &SwordMaster::StartAttack14);
    on("Continue", &SwordMaster::Continue);
    on("UnLockController", &SwordMaster::UnLockController);
    anim->RegisterEvent(
        "SetSpeedAnimation",
        [this](const AnimEventArg& arg) {
            if (InCharge()) SetSpeedAnimation(arg.Float());
        },
        this);
}

// --- accepting an attack

void SwordMaster::OnStartAttacks(int Index) {
    if (!ctl || !hm) return;
    Controller* enemy = ss ? ss->GetEnemy() : nullptr;
    if (enemy && ((enemy->hm && enemy->hm->isDeath) || enemy->IsDeath)) return;
    if (hm->IsHit || hm->isDeath || ctl->IsDeath) return;
    SetAnimSpeed(1);
    if (Index == attack::kHeld && IsActing()) {
        if (!AdmitThrow()) return;
    } else if (IsFinisher(Index)) {
        if (!AdmitFinisher(Index)) {
            RestartCombo();
            return;
        }
    } else if (Index == attack::kSpecialL) {
        int cost = config ? Config::At(config->Manas, attack::Entry(attack::kSpecialL)) : 0;
        if (!ss || !ss->CanAttack() || !mn || !mn->UseMana(cost)) return;
    }
    if (Index != attack::kHeld) SubAttack4_1 = 0;
    if (NetworkObject* view = View()) view->RPC("HandleSounds", RpcTarget::All, Index);
    SetAnimSpeed(1);
    ctl->_StartAttack(Index);
}

// The ground throws alternate two variants; in the air the fighter hovers and the
// air variants alternate 1, 2, 1 ... for as long as one air sequence lasts.
bool SwordMaster::AdmitThrow() {
    if (anim && anim->IsInState("Fly")) return false;
    if (ctl->isGround) {
        SubAttack4_1 = 0;
        if (anim) anim->SetInteger("SubAttack4", SubAttack4);
        SubAttack4 = SubAttack4 == 1 ? 2 : 1;
        return true;
    }
    if (!IsAttack4_1) {
        ctl->EndAttack();
        return false;
    }
    ctl->OnFrozenPositionRPC(true, true);
    SubAttack4_1 = SubAttack4_1 == 1 ? 2 : 1;
    if (anim) {
        anim->SetInteger("SubAttack4", 0);
        anim->SetInteger("SubAttack4_1", SubAttack4_1);
    }
    return true;
}

// The finishers 3, 8 and 11 must still reach the fighter the combo works on.
bool SwordMaster::AdmitFinisher(int Index) {
    bool reaches = CheckEnemyAgain(attack::Entry(Index));
    if (!TargetEnemy) return false;
    auto* target = TargetEnemy->GetComponent<Controller>();
    auto* targetHealth = TargetEnemy->GetComponent<HealthManager>();
    if (!IsBotMatch() && (!targetHealth || !targetHealth->WaitNextAttack || !reaches)) return false;
    bool facesMe = target && (target->transform().LocalScale().x < 0) != (ScaleX() < 0);
    if (target && target->isDefense && facesMe) return false;
    if (!IsTutorialOrBot() && target && !target->CheckRequestData) return false;
    return true;
}

// A refused finisher turns its press into the first press of a new combo.
void SwordMaster::RestartCombo() {
    ctl->CurrentAttackJ = 0;
    ctl->HandleAttackJ();
}

bool SwordMaster::CheckEnemyAgain(int i) {
    if (!TargetEnemy || !config) return false;
    float reach = Config::At(config->Distances, i);
    auto hits = engine::Physics::Of(object().world())
                    .RaycastAll(transform().Position().xy(), {ScaleX(), 0}, reach, EnemyMask);
    for (const engine::RaycastHit& hit : hits)
        if (hit.collider->object().GetComponentInParent<Controller>() ==
            TargetEnemy->GetComponent<Controller>())
            return true;
    return false;
}

// --- the melee hit of attacks 1, 2, 5, 6, 7, 9 and 10

bool SwordMaster::HandlePunch() {
    if (!IsActing() || !ctl || ctl->CurrentAttack == 0 || !config) return false;
    int id = ctl->DefCurrentAttack;
    int index = attack::Entry(id);
    bool reaches = true;
    if (id == attack::kComboA1 || id == attack::kComboB1) {
        engine::RaycastHit hit = engine::Physics::Of(object().world())
                                     .Raycast(transform().Position().xy(), {ScaleX(), 0},
                                              Config::At(config->Distances, index), EnemyMask);
        Controller* found =
            hit ? hit.collider->object().GetComponentInParent<Controller>() : nullptr;
        TargetEnemy = found ? &found->object() : nullptr;
    } else if (id == attack::kDashStrike) {
        Controller* enemy = ss ? ss->GetEnemy() : nullptr;
        TargetEnemy = enemy ? &enemy->object() : nullptr;
    } else {
        reaches = CheckEnemyAgain(index);  // the combo keeps its target either way
    }
    auto* targetHealth = TargetEnemy ? TargetEnemy->GetComponent<HealthManager>() : nullptr;
    if (!reaches || !targetHealth) {
        ctl->ResetCurrentAttack();
        return false;
    }
    NetworkObject* view = View();
    if (view && id != attack::kDashStrike) view->RPC("FixEnemyMoving", RpcTarget::All);
    if (view) view->RPC("HandlePunchSound", RpcTarget::All, index);
    const std::string& effect = Config::At(config->Effects, index);
    if (!effect.empty() && ss)
        ss->InstancesRPC(effect, false, TargetEnemy->transform().Position().xy(), 0, false);
    Vec2 knock = Config::At(config->Knocks, index);
    targetHealth->TakeDamage(OwnViewId(), true, true, Damage(index),
                             static_cast<uint8_t>(Config::At(config->NameHits, index)),
                             Config::At(config->Hits, index), -static_cast<int>(ScaleX()), true,
                             knock, Config::At(config->Shakes, index),
                             Config::At(config->TimeShakes, index), 0, 1);
    if (rgb) rgb->SetVelocity({knock.x * ScaleX(), knock.y});
    StartCoroutine(_HandlePunch());
    return true;
}

engine::Routine SwordMaster::_HandlePunch() {
    SetAnimSpeed(0);
    co_await engine::Wait(kHitStop);
    SetAnimSpeed(1);
}

// The acting client keeps the fighter its blow found (with several fighters on the
// stage the first "Enemy" need not be the one hit); the others take their current enemy.
void SwordMaster::FixEnemyMoving() {
    if ((!IsActing() || !TargetEnemy) && ss) TargetEnemy = ss->GetCurrentEnemy();
    if (!TargetEnemy || !ss) return;
    ss->AICaculatePosition(TargetEnemy->transform(), true);
    if (auto* body = TargetEnemy->GetComponent<engine::Rigidbody>()) body->SetVelocity({});
}

void SwordMaster::HandleSounds(int Index) {
    for (int clip : sound::StartClips(Index))
        Play(clip);
}

void SwordMaster::HandlePunchSound(int Index) {
    Play(Index == attack::Entry(6) ? sound::kPunchHeavy : sound::kPunch);
}

void SwordMaster::CallbackPlusMana(int value) {
    if (!mn || !ctl) return;
    mn->Plus(ctl->DefCurrentAttack == 8 ? value / 3 : value);
}

void SwordMaster::CallbackNextRound() {
    if (ctl) ctl->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
}

// --- per frame, after the updates (acting client)

void SwordMaster::LateUpdate() {
    if (!IsActing() || !InCharge()) return;
    auto* target = TargetEnemy ? TargetEnemy->GetComponent<Controller>() : nullptr;
    // A grab whose victim died (its death plays once it has been slammed down) ends here.
    if (target && target->IsDeath && ctl->DefCurrentAttack == 8 &&
        (ctl->CurrentAttack == 8 || grab_.Running())) {
        StopAllCoroutines();
        ctl->EndAttack();
    }
    if (ctl->IsDeath) {
        if (!IsDeath) StopRoutines();
        IsDeath = true;
        return;
    }
    IsDeath = false;
    if (ctl->IsWin || ctl->DontUseAnyKey || ctl->UseFlash || ctl->isFly) return;
    ReadHeldThrow();
    if (!IsAttack4_1 && ctl->CheckGround()) IsAttack4_1 = true;
}

// While a throw locks the controls the controller reads no keys, so K held goes on
// throwing from here. Only the player's own fighter reads keys: the bot's fighter
// in a bot match shares this client's keyboard but never listens to it.
void SwordMaster::ReadHeldThrow() {
    if (!Owned() || !ctl->LockController || ctl->CurrentAttack != 0) return;
    if (!engine::Input::GetKey(engine::KeyCode::K) || !mn || !config) return;
    if (mn->UseMana(Config::At(config->Manas, attack::Entry(attack::kHeld))))
        ctl->StartAttack(attack::kHeld);
}

// --- interruption

void SwordMaster::StopRoutines() {
    bool dead = (ctl && ctl->IsDeath) || (hm && hm->isDeath);
    bool inSpecial = anim && anim->GetInteger("Attacks") == attack::kSpecialL;
    if (CantStopRoutine && inSpecial && !dead) return;
    if (CantStopRoutine && !inSpecial) CantStopRoutine = false;
    if (ctl) ctl->CurrentAttack = 0;
    bool special = special_.Running(), flame = flame_.Running();
    StopAllCoroutines();
    if (special) EndSpecialEffects();
    if (flame) EndFlame();
}

void SwordMaster::HandleClearAttacks() {
    if (!ss || !ss->CheckHitClear() || !ctl) return;
    if (hm && hm->isPriority) {
        if (rgb) rgb->constraints = Constraints::FreezeRotation;
        return;
    }
    if (rgb) rgb->constraints = kFreezeXAndRotation;
    // The hit has already cut the attack off, so the last attack started tells.
    if (ctl->DefCurrentAttack == attack::kHeld) ClearAirThrow();
    bool special = special_.Running(), flame = flame_.Running();
    StopAllCoroutines();
    if (special) EndSpecialEffects();
    if (flame) EndFlame();
    ctl->LockPosition = false;
    ctl->OnFrozenPosition(false, false);
    if (auto* mirror = object().GetComponent<AnimationMirror>()) mirror->FrozenAnimation = false;
    ctl->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
    SetAnimSpeed(1);
    if (TargetEnemy) ReleaseTarget();
}

void SwordMaster::ClearAirThrow() {
    IsAttack4_1 = false;
    SubAttack4_1 = 0;
    if (anim) {
        anim->SetInteger("SubAttack4", 0);
        anim->SetInteger("SubAttack4_1", 0);
    }
}

// A dead target keeps its death: untargetable, its copies' animation frozen. (In
// 2 vs 2 a fighter hit after its target died still holds that target.)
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
