// The Shadow's set-up, its admission rules, the melee hit, the per-frame checks
// and the interruption of its attacks. The attacks with a logic of their own live
// in shadow_attacks.cpp.
#include "game/characters/shadow.hpp"
#include "game/characters/move_set_plumbing.hpp"

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "engine/physics/physics.hpp"
#include "game/characters/shadow_sounds.hpp"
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

NetworkObject* Shadow::View() const {
    return object().GetComponent<NetworkObject>();
}

bool Shadow::Owned() const {
    return ctl && ctl->IsMine();
}

bool Shadow::IsBotMatch() const {
    return network && network->isBot;
}

bool Shadow::IsTutorialOrBot() const {
    return network && (network->isBot || network->isTutorial);
}

bool Shadow::IsActing() const {
    return Owned() || IsBotMatch();
}

int Shadow::OwnViewId() const {
    NetworkObject* view = View();
    return view ? view->ViewID() : 0;
}

float Shadow::ScaleX() const {
    return transform().LocalScale().x < 0 ? -1.f : 1.f;
}

bool Shadow::Paused() const {
    return !anim || anim->Speed() == 0;
}

void Shadow::SetAnimSpeed(float speed) {
    if (anim) anim->SetSpeed(speed);
}

void Shadow::Play(int clip, int source, float volume) {
    if (am) am->PlayAudio(clip, source, volume);
}

std::vector<int32_t> Shadow::Damage(int entry) {
    return dm ? dm->GetDamage(entry) : std::vector<int32_t>{0, 100};
}

std::string Shadow::EffectOf(int entry) const {
    return config ? Config::At(config->Effects, entry) : std::string();
}

engine::Object* Shadow::FindByViewId(int viewId) const {
    auto* client = object().world().TryGet<engine::net::RoomClient>();
    NetworkObject* view = client ? client->FindView(viewId) : nullptr;
    return view ? &view->object() : nullptr;
}

engine::Object* Shadow::Spawn(const std::string& name, bool asChild, Vec2 position, float rotation,
                              bool detach) {
    return ss ? ss->Instances(name, asChild, position, rotation, detach) : nullptr;
}

_Camera* Shadow::Camera() const {
    return ctl && ctl->mc ? ctl->mc.Get() : object().world().FindObjectOfType<_Camera>();
}

// --- set-up

void Shadow::Awake() {
    move_set::Plumbing::FindReferences(*this);
    pav = object().GetComponent<AnimationMirror>();
    RegisterRemoteCalls();
    RegisterClipEvents();
    move_set::Plumbing::PlugHooks(*this);
}

// The role is known once the fighter is active: the bot's fighter is marked as
// not owned right after its creation.
void Shadow::Start() {
    bool botFighter = ctl && !ctl->IsMine() && IsBotMatch();
    EnemyMask = engine::LayerMask::OfLayer(
        engine::PhysicsLayers::NameToLayer(botFighter ? layers::kPlayer : layers::kEnemy));
}

bool Shadow::InCharge() const {
    return move_set::Plumbing::InCharge(*this);
}

// A Shadow that leaves the match (its player left the room) in the middle of an
// attack must not leave this client's clock stopped or its camera locked.
void Shadow::OnDestroy() {
    if (holdsClock_) object().world().SetTimeScale(1);
    holdsClock_ = false;
    if (launchSlowedTime_) object().world().SetTimeScale(1);
    if (launchLockedCamera_)
        if (_Camera* camera = Camera()) camera->UnLockAtPosition(cameraBefore_);
    move_set::Plumbing::UnplugHooks(*this);
}

void Shadow::RegisterRemoteCalls() {
    NetworkObject* view = View();
    if (!view) return;
    view->RegisterRpc("HandleSounds", this, &Shadow::HandleSounds);
    view->RegisterRpc("HandlePunchSound", this, &Shadow::HandlePunchSound);
    view->RegisterRpc("FixEnemyMoving", this, &Shadow::FixEnemyMoving);
    view->RegisterRpc("HandleAttack3", this, &Shadow::HandleAttack3);
    view->RegisterRpc("HandleAttack8", this, &Shadow::HandleAttack8);
    view->RegisterRpc("_StartAttack14", this, &Shadow::_StartAttack14);
    view->RegisterRpc("_HandleAttack4", this, &Shadow::_HandleAttack4);
}

void Shadow::RegisterClipEvents() {
    if (!anim) return;
    auto on = [this](const char* name, void (Shadow::*method)()) {
        anim->RegisterEvent(
            name,
            [this, method](const AnimEventArg&) {
                if (InCharge()) (this->*method)();
            },
            this);
    };
    on("HandlePunch", &Shadow::HandlePunch);
    on("StartAttack3", &Shadow::StartAttack3);
    on("HandleAttack4", &Shadow::HandleAttack4);
    on("StartAttack8", &Shadow::StartAttack8);
    on("StartAttack11", &Shadow::StartAttack11);
    on("StartAttack13", &Shadow::StartAttack13);
    on("StartAttack14", &Shadow::StartAttack14);
    on("Continue", &Shadow::Continue);
    on("UnLockController", &Shadow::UnLockController);
    anim->RegisterEvent(
        "SetSpeedAnimation",
        [this](const AnimEventArg& arg) {
            if (InCharge()) SetSpeedAnimation(arg.Float());
        },
        this);
}

// --- accepting an attack

void Shadow::OnStartAttacks(int Index) {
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
        // The time stop needs no target: it is paid and plays.
        int cost = config ? Config::At(config->Manas, attack::Entry(attack::kSpecialL)) : 0;
        if (!mn || !mn->UseMana(cost)) return;
    }
    if (Index != attack::kHeld) SubAttack4_1 = 0;
    if (NetworkObject* view = View()) view->RPC("HandleSounds", RpcTarget::All, Index);
    SetAnimSpeed(1);
    ctl->_StartAttack(Index);
}

// The ground shots alternate two variants. In the air the fighter hovers and the
// air variants go 1, 2, 1 ... for as long as one air sequence lasts: there are two
// air poses, each with its own muzzle place, so the variant the animation gets is
// the one the shot leaves from.
bool Shadow::AdmitThrow() {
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
    if (++SubAttack4_1 > 2) SubAttack4_1 = 1;
    if (anim) {
        anim->SetInteger("SubAttack4_1", SubAttack4_1);
        anim->SetInteger("SubAttack4", 0);
    }
    return true;
}

// The finishers 3, 8 and 11 must still reach the fighter the combo works on.
bool Shadow::AdmitFinisher(int Index) {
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
void Shadow::RestartCombo() {
    ctl->CurrentAttackJ = 0;
    ctl->HandleAttackJ();
}

bool Shadow::CheckEnemyAgain(int i) {
    if (!TargetEnemy || !config) return false;
    float reach = Config::At(config->Distances, i);
    auto hits = engine::Physics::Of(object().world())
                    .RaycastAll(transform().Position().xy(), {ScaleX(), 0}, reach, EnemyMask);
    Controller* target = TargetEnemy->GetComponent<Controller>();
    for (const engine::RaycastHit& hit : hits)
        if (hit.collider->object().GetComponentInParent<Controller>() == target) return true;
    return false;
}

// --- the melee hit of attacks 1, 2, 5, 6, 7, 9 and 10

void Shadow::HandlePunch() {
    if (!IsActing() || !ctl || ctl->CurrentAttack == 0 || !config) return;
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
        return;
    }
    NetworkObject* view = View();
    if (view && id != attack::kDashStrike) view->RPC("FixEnemyMoving", RpcTarget::All);
    if (view) view->RPC("HandlePunchSound", RpcTarget::All, index);
    const std::string effect = EffectOf(index);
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
}

engine::Routine Shadow::_HandlePunch() {
    SetAnimSpeed(0);
    co_await engine::Wait(kHitStop);
    SetAnimSpeed(1);
}

// The acting client keeps the fighter its blow found (with several fighters on the
// stage the first "Enemy" need not be the one hit); the others take their current enemy.
void Shadow::FixEnemyMoving() {
    if ((!IsActing() || !TargetEnemy) && ss) TargetEnemy = ss->GetCurrentEnemy();
    if (!TargetEnemy || !ss) return;
    ss->AICaculatePosition(TargetEnemy->transform(), true);
    if (auto* body = TargetEnemy->GetComponent<engine::Rigidbody>()) body->SetVelocity({});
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

void Shadow::CallbackPlusMana(int value) {
    if (mn) mn->Plus(value);
}

void Shadow::CallbackNextRound() {
    if (ctl) ctl->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
}

// --- per frame, after the updates

void Shadow::LateUpdate() {
    if (!InCharge()) return;
    // A launch whose attack no longer plays was broken off: on the acting client by
    // a hit that did not stop it, on a copy by a clip that ran past its pauses.
    if (doAttack3 && anim && anim->GetInteger("Attacks") != attack::kComboA3) RepairBrokenLaunch();
    if (!IsActing()) return;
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

// While a shot locks the controls the controller reads no keys, so K held goes on
// shooting from here. Only the player's own fighter reads keys: the bot's fighter
// in a bot match shares this client's keyboard but never listens to it.
void Shadow::ReadHeldThrow() {
    if (!Owned() || !ctl->LockController || ctl->CurrentAttack != 0) return;
    if (!engine::Input::GetKey(engine::KeyCode::K) || !mn || !config) return;
    if (mn->UseMana(Config::At(config->Manas, attack::Entry(attack::kHeld))))
        ctl->StartAttack(attack::kHeld);
}

// The acting client's repair of a broken-off launch gives the body, the box and
// the position back to the controller; the routine, if it still waits, goes too.
void Shadow::RepairBrokenLaunch() {
    StopCoroutine(launch_);
    ReleaseLaunch();
    if (!IsActing() || !ctl) return;
    ctl->LockController = true;
    ctl->LockPosition = false;
}

// --- interruption

void Shadow::StopRoutines() {
    bool dead = (ctl && ctl->IsDeath) || (hm && hm->isDeath);
    bool inSpecial = InTimeStop();
    if (CantStopRoutine && inSpecial && !dead) return;
    if (CantStopRoutine && !inSpecial) CantStopRoutine = false;
    if (ctl) ctl->CurrentAttack = 0;
    StopAll();
}

bool Shadow::InTimeStop() const {
    return anim && anim->GetInteger("Attacks") == attack::kSpecialL;
}

void Shadow::StopAll() {
    bool launch = launch_.Running(), golden = golden_.Running();
    bool timeStop = timeStop_.Running() || holdsClock_;
    StopAllCoroutines();
    if (launch) ReleaseLaunch();
    if (golden) EndGoldenWave();
    if (timeStop) {
        ReleaseClock();
        EndTimeStop();
    }
}

void Shadow::HandleClearAttacks() {
    if (!ss || !ss->CheckHitClear() || !ctl) return;
    if (hm && hm->isPriority) {
        if (rgb) rgb->constraints = Constraints::FreezeRotation;
        return;
    }
    if (rgb) rgb->constraints = kFreezeXAndRotation;
    // The hit has already cut the attack off, so the last attack started tells.
    if (ctl->DefCurrentAttack == attack::kHeld) ClearAirThrow();
    StopAll();
    ctl->LockPosition = false;
    ctl->OnFrozenPosition(false, false);
    if (pav) pav->FrozenAnimation = false;
    ctl->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
    SetAnimSpeed(1);
    if (TargetEnemy) ReleaseTarget();
}

void Shadow::ClearAirThrow() {
    IsAttack4_1 = false;
    SubAttack4_1 = 0;
    if (anim) {
        anim->SetInteger("SubAttack4", 0);
        anim->SetInteger("SubAttack4_1", 0);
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
        body && body->constraints == Constraints::FreezeAll)
        body->constraints = kFreezeXAndRotation;
    if (auto* mirror = TargetEnemy->GetComponent<AnimationMirror>())
        mirror->FrozenAnimation = false;
    target->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
}

}  // namespace game
