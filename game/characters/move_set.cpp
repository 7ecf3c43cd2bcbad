#include "game/characters/move_set.hpp"

#include "engine/anim/animator_controller.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "engine/physics/physics.hpp"
#include "game/characters/bullet.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/mana_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

using engine::AnimEventArg;
using engine::Constraints;
using engine::Ref;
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

// --- set-up

void MoveSet::Awake() {
    FindReferences();
    RegisterRemoteCalls();
    RegisterClipEvents();
    PlugHooks();
}

// The role is known once the fighter is active: the bot's fighter is marked as
// not owned right after its creation.
void MoveSet::Start() {
    bool botFighter = ctl && !ctl->IsMine() && IsBotMatch();
    EnemyMask = engine::LayerMask::OfLayer(
        engine::PhysicsLayers::NameToLayer(botFighter ? layers::kPlayer : layers::kEnemy));
}

void MoveSet::OnDestroy() {
    UnplugHooks();
}

void MoveSet::FindReferences() {
    engine::Object& self = object();
    anim = self.GetComponent<engine::Animator>();
    ctl = self.GetComponent<Controller>();
    rgb = self.GetComponent<engine::Rigidbody>();
    ss = self.GetComponent<SharedScript>();
    config = self.GetComponent<Config>();
    box2d = self.GetComponent<engine::BoxCollider>();
    hm = self.GetComponent<HealthManager>();
    dm = self.GetComponent<DamageManager>();
    mn = self.GetComponent<ManaManager>();
    am = self.GetComponent<AudioManager>();
    network = FightDirector::instance;
}

void MoveSet::RegisterRemoteCalls() {
    NetworkObject* view = View();
    if (!view) return;
    view->RegisterRpc("HandleSounds", this, &MoveSet::HandleSounds);
    view->RegisterRpc("HandlePunchSound", this, &MoveSet::HandlePunchSound);
    view->RegisterRpc("FixEnemyMoving", this, &MoveSet::FixEnemyMoving);
    view->RegisterRpc("_HandleAttack4", this, &MoveSet::_HandleAttack4);
    RegisterOwnRemoteCalls(*view);
}

void MoveSet::RegisterClipEvents() {
    DUEL_CHECK(anim);
    anim->RegisterEvent(
        "HandlePunch",
        [this](const AnimEventArg&) {
            if (InCharge()) HandlePunch();
        },
        this);
    OnClip("HandleAttack4", &MoveSet::HandleAttack4);
    OnClip("StartAttack14", &MoveSet::StartAttack14);
    OnClip("Continue", &MoveSet::Continue);
    OnClip("UnLockController", &MoveSet::UnLockController);
    anim->RegisterEvent(
        "SetSpeedAnimation",
        [this](const AnimEventArg& arg) {
            if (InCharge()) SetSpeedAnimation(arg.Float());
        },
        this);
    RegisterOwnClipEvents();
}

// Each hook does nothing while another holds the controller's attack callback, as
// a test's stand-in may.
void MoveSet::PlugHooks() {
    if (ctl) {
        ctl->CallbackAttack = AttackHook{this};
        ctl->CallbackNextRound = [this] {
            if (InCharge()) CallbackNextRound();
        };
    }
    if (mn)
        mn->CallbackPlusMana = [this](int value) {
            if (InCharge()) CallbackPlusMana(value);
        };
    if (ss)
        ss->CallbackStopRoutines = [this] {
            if (InCharge()) StopRoutines();
        };
    if (hm)
        hm->CallbackHit = [this] {
            if (InCharge()) HandleClearAttacks();
        };
}

void MoveSet::UnplugHooks() {
    if (InCharge()) ctl->CallbackAttack = nullptr;
    if (ctl) ctl->CallbackNextRound = nullptr;
    if (mn) mn->CallbackPlusMana = nullptr;
    if (ss) ss->CallbackStopRoutines = nullptr;
    if (hm) hm->CallbackHit = nullptr;
}

bool MoveSet::InCharge() const {
    if (!ctl) return false;
    const auto* hook = ctl->CallbackAttack.target<AttackHook>();
    return hook && hook->self == this;
}

// --- roles and small helpers

NetworkObject* MoveSet::View() const {
    return object().GetComponent<NetworkObject>();
}

bool MoveSet::Owned() const {
    return ctl && ctl->IsMine();
}

bool MoveSet::IsBotMatch() const {
    return network && network->IsBotMatch();
}

bool MoveSet::IsTutorialOrBot() const {
    return network && (network->IsBotMatch() || network->IsTutorialMatch());
}

bool MoveSet::IsActing() const {
    return Owned() || IsBotMatch();
}

int MoveSet::OwnViewId() const {
    NetworkObject* view = View();
    return view ? view->ViewID() : 0;
}

float MoveSet::ScaleX() const {
    return transform().LocalScale().x < 0 ? -1.f : 1.f;
}

bool MoveSet::Paused() const {
    return !anim || anim->Speed() == 0;
}

void MoveSet::SetAnimSpeed(float speed) {
    if (anim) anim->SetSpeed(speed);
}

void MoveSet::Play(int clip, int source, float volume) {
    if (am) am->PlayAudio(clip, source, volume);
}

std::vector<int32_t> MoveSet::Damage(int entry) {
    return dm ? dm->GetDamage(entry) : std::vector<int32_t>{0, 100};
}

std::string MoveSet::EffectOf(int entry) const {
    return config ? Config::At(config->Effects, entry) : std::string();
}

engine::Object* MoveSet::FindByViewId(int viewId) const {
    auto* client = object().world().TryGet<engine::net::RoomClient>();
    NetworkObject* view = client ? client->FindView(viewId) : nullptr;
    return view ? &view->object() : nullptr;
}

engine::Object* MoveSet::Spawn(const std::string& name, bool asChild, Vec2 position, float rotation,
                               bool detach) {
    return ss ? ss->Instances(name, asChild, position, rotation, detach) : nullptr;
}

_Camera* MoveSet::Camera() const {
    return ctl && ctl->mc ? ctl->mc.Get() : object().world().FindObjectOfType<_Camera>();
}

bool MoveSet::TakeTarget(int ViewID) {
    if (ViewID == -1) return false;
    if (!IsActing()) TargetEnemy = FindByViewId(ViewID);
    return static_cast<bool>(TargetEnemy);
}

// --- accepting an attack

void MoveSet::OnStartAttacks(int Index) {
    DUEL_CHECK(ctl);
    DUEL_CHECK(hm);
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
        if (!AdmitSpecial()) return;
    }
    if (Index != attack::kHeld) SubAttack4_1 = 0;
    if (NetworkObject* view = View()) view->RPC("HandleSounds", RpcTarget::All, Index);
    SetAnimSpeed(1);
    ctl->_StartAttack(Index);
}

// The ground throws alternate two variants. In the air the fighter hovers and the
// air variants go 1, 2, 1 ... for as long as one air sequence lasts.
bool MoveSet::AdmitThrow() {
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
bool MoveSet::AdmitFinisher(int Index) {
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
void MoveSet::RestartCombo() {
    ctl->CurrentAttackJ = 0;
    ctl->HandleAttackJ();
}

bool MoveSet::CheckEnemyAgain(int i) {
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

bool MoveSet::HandlePunch() {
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
    return true;
}

engine::Routine MoveSet::_HandlePunch() {
    SetAnimSpeed(0);
    co_await engine::Wait(kHitStop);
    SetAnimSpeed(1);
}

// The acting client keeps the fighter its blow found (with several fighters on the
// stage the first "Enemy" need not be the one hit); the others take their current enemy.
void MoveSet::FixEnemyMoving() {
    if ((!IsActing() || !TargetEnemy) && ss) TargetEnemy = ss->GetCurrentEnemy();
    if (!TargetEnemy || !ss) return;
    ss->AICaculatePosition(TargetEnemy->transform(), true);
    if (auto* body = TargetEnemy->GetComponent<engine::Rigidbody>()) body->SetVelocity({});
}

void MoveSet::CallbackPlusMana(int value) {
    if (mn) mn->Plus(value);
}

void MoveSet::CallbackNextRound() {
    if (ctl) ctl->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
}

// --- the held throw (attack 4)

void MoveSet::HandleAttack4() {
    DUEL_CHECK(ctl);
    if (!IsActing()) {
        // A remote copy throws from where its owner stood.
        if (ctl->FisrtGet)
            transform().SetPosition({ctl->TargetPosition.x, ctl->TargetPosition.y, 0});
        return;
    }
    ctl->LockController = true;
    if (SubAttack4_1 != 0 && ctl->CheckGround()) {
        UnLockController();
        return;
    }
    if (NetworkObject* view = View()) view->RPC("_HandleAttack4", RpcTarget::All, SubAttack4_1);
}

void MoveSet::ArmBullet(Bullet& bullet) {
    int entry = attack::Entry(attack::kHeld);
    if (!IsActing() || !config) return;
    bullet.ViewID = Owned() ? OwnViewId() : -1;
    bullet.Damage = Damage(entry);
    bullet.TimeHit = Config::At(config->Hits, entry);
    bullet.Knock = Config::At(config->Knocks, entry);
}

void MoveSet::UnLockController() {
    ClearAirThrow();
    DUEL_CHECK(ctl);
    ctl->OnFrozenPosition(false, false);
    ctl->LockController = false;
}

// While a throw locks the controls the controller reads no keys, so K held goes on
// throwing from here. Only the player's own fighter reads keys: the bot's fighter
// in a bot match shares this client's keyboard but never listens to it.
void MoveSet::ReadHeldThrow() {
    if (!Owned() || !ctl->LockController || ctl->CurrentAttack != 0) return;
    if (!engine::Input::GetKey(engine::KeyCode::K) || !mn || !config) return;
    if (mn->UseMana(Config::At(config->Manas, attack::Entry(attack::kHeld))))
        ctl->StartAttack(attack::kHeld);
}

void MoveSet::ClearAirThrow() {
    IsAttack4_1 = false;
    SubAttack4_1 = 0;
    if (anim) {
        anim->SetInteger("SubAttack4", 0);
        anim->SetInteger("SubAttack4_1", 0);
    }
}

void MoveSet::FollowDeathAndHeldThrow() {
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

// --- skills and the special

void MoveSet::ReleaseSkillGuard() {
    if (IsActing() && hm) hm->UseBlockHit(false);
    if (ctl) ctl->StopChangeScaleX = false;
}

void MoveSet::EndSkillAttack() {
    if (hm && hm->CurrentHealth <= 0)
        hm->OnDeath(true, View());
    else if (ctl)
        ctl->EndAttack();
}

// Whether the fighter is being hit is its acting client's to judge, once, here:
// the copies run the hit-stun on timers of their own.
void MoveSet::StartAttack14() {
    if (!IsActing()) return;
    if (hm && hm->IsHit) {
        if (ctl) ctl->EndAttack();
        return;
    }
    SetAnimSpeed(0);
    if (NetworkObject* view = View()) view->RPC("_StartAttack14", RpcTarget::AllViaServer);
}

bool MoveSet::PausedBySword() const {
    return ctl && ctl->isPausePlayer;
}

void MoveSet::LeaveSpecial() {
    if (!IsActing()) return;
    if (!PausedBySword()) SetAnimSpeed(1);
    if (ctl) ctl->EndAttack();
}

double MoveSet::SpecialDeadline() const {
    float clip = 0;
    const engine::AnimatorController* states = anim ? anim->Controller() : nullptr;
    if (states && !states->layers.empty()) {
        const engine::AnimatorLayer& base = states->layers.front();
        int state = base.FindState("Attack14");
        if (state >= 0)
            if (const engine::AnimationClip* c = states->ClipOf(base.states[size_t(state)]))
                clip = c->length;
    }
    return engine::Time::UnscaledNow() + clip + SpecialMargin;
}

bool MoveSet::Passed(double deadline) {
    return engine::Time::UnscaledNow() >= deadline;
}

// --- interruption

void MoveSet::StopRoutines() {
    bool dead = (ctl && ctl->IsDeath) || (hm && hm->isDeath);
    bool inSpecial = anim && anim->GetInteger("Attacks") == attack::kSpecialL;
    if (CantStopRoutine && inSpecial && !dead) return;
    if (CantStopRoutine && !inSpecial) CantStopRoutine = false;
    if (ctl) ctl->CurrentAttack = 0;
    StopAttackRoutines();
}

void MoveSet::HandleClearAttacks() {
    if (!ss || !ss->CheckHitClear() || !ctl) return;
    if (hm && hm->isPriority) {
        if (rgb) rgb->constraints = Constraints::FreezeRotation;
        return;
    }
    if (rgb) rgb->constraints = kFreezeXAndRotation;
    // The hit has already cut the attack off, so the last attack started tells.
    if (ctl->DefCurrentAttack == attack::kHeld) ClearAirThrow();
    StopAttackRoutines();
    ctl->LockPosition = false;
    ctl->OnFrozenPosition(false, false);
    if (auto* mirror = object().GetComponent<AnimationMirror>()) mirror->FrozenAnimation = false;
    ctl->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
    SetAnimSpeed(1);
    if (TargetEnemy) ReleaseTarget();
}

// --- look-ups on other fighters

Controller* MoveSet::ControllerOf(const Ref<engine::Object>& o) {
    return o ? o->GetComponent<Controller>() : nullptr;
}
HealthManager* MoveSet::HealthOf(const Ref<engine::Object>& o) {
    return o ? o->GetComponent<HealthManager>() : nullptr;
}
SharedScript* MoveSet::SharedOf(const Ref<engine::Object>& o) {
    return o ? o->GetComponent<SharedScript>() : nullptr;
}
engine::Rigidbody* MoveSet::BodyOf(const Ref<engine::Object>& o) {
    return o ? o->GetComponent<engine::Rigidbody>() : nullptr;
}
void MoveSet::SetConstraints(const Ref<engine::Object>& o, Constraints c) {
    if (engine::Rigidbody* body = BodyOf(o)) body->constraints = c;
}
int MoveSet::ViewIdOf(const Ref<engine::Object>& o) {
    auto* view = o ? o->GetComponent<NetworkObject>() : nullptr;
    return view ? view->ViewID() : -1;
}
void MoveSet::Lying(Controller& c) {
    c.ChangeSizeBox2D(MoveSet::kLyingBoxOffsetY, MoveSet::kLyingBoxHeight);
}
void MoveSet::KeepMirroredTurn(engine::Object& shot) {
    engine::Transform& t = shot.transform();
    if (t.LocalScale().x < 0) t.SetRotation(-t.Rotation());
}

}  // namespace game
