/*
 * Runs the attacks that fighters have in common, from admitting one to undoing it when it is cut
 * off. OnStartAttacks accepts or refuses an attack and passes it to the controller; clip events
 * then call back into HandlePunch, HandleAttack4 and the others, and remote calls repeat sounds
 * and positions on the other copies. TargetEnemy is shared by the steps of a combo: the opening
 * blow finds it and later ones test it again. The acting client judges the melee hits.
 * StopRoutines and HandleClearAttacks end an attack from outside.
 */
#include "game/characters/move_set.hpp"

#include "engine/anim/animator_controller.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "engine/physics/physics.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/skill.hpp"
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

bool IsFinisher(int id) {
    return id == attack::kComboA3 || id == 8 || id == 11;
}

}  // namespace

// --- set-up

void MoveSet::Awake() {
    // The references come first, because the registrations and hooks below work through them.
    FindReferences();
    RegisterRemoteCalls();
    RegisterClipEvents();
    PlugHooks();
}

// The role is known once the fighter is active: the bot's fighter is marked as
// not owned right after its creation.
void MoveSet::Start() {
    DUEL_CHECK(ctl);
    // The bot's fighter has to hit the human player, so it aims at the player layer. The others,
    // remote copies included, aim at the enemy layer.
    bool botFighter = !ctl->IsMine() && IsBotMatch();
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
    // The strings are the names the calls travel under and must match those given to view->RPC.
    // Without a NetworkObject nothing is registered, and the senders in this class skip their
    // calls too.
    view->RegisterRpc("HandleSounds", this, &MoveSet::HandleSounds);
    view->RegisterRpc("HandlePunchSound", this, &MoveSet::HandlePunchSound);
    view->RegisterRpc("FixEnemyMoving", this, &MoveSet::FixEnemyMoving);
    view->RegisterRpc("_HandleAttack4", this, &MoveSet::_HandleAttack4);
    view->RegisterRpc("HandleAttack8", this, &MoveSet::HandleAttack8);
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
    OnClip("StartAttack3", &MoveSet::StartAttack3);
    OnClip("HandleAttack4", &MoveSet::HandleAttack4);
    OnClip("StartAttack8", &MoveSet::StartAttack8);
    OnClip("StartAttack11", &MoveSet::StartAttack11);
    OnClip("StartAttack13", &MoveSet::StartAttack13);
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
    DUEL_CHECK(ctl);
    DUEL_CHECK(mn);
    DUEL_CHECK(ss);
    DUEL_CHECK(hm);
    // Assigned first because the other hooks ask InCharge, which recognises this move set by the
    // AttackHook stored here.
    ctl->CallbackAttack = AttackHook{this};
    ctl->CallbackNextRound = [this] {
        if (InCharge()) CallbackNextRound();
    };
    mn->CallbackPlusMana = [this](int value) {
        if (InCharge()) CallbackPlusMana(value);
    };
    ss->CallbackStopRoutines = [this] {
        if (InCharge()) StopRoutines();
    };
    hm->CallbackHit = [this] {
        if (InCharge()) HandleClearAttacks();
    };
}

// The fighter is being torn down: its siblings may have gone first.
void MoveSet::UnplugHooks() {
    // Cleared only while it is still this move set's own, so a callback that somebody else
    // installed survives.
    if (InCharge()) ctl->CallbackAttack = nullptr;
    if (ctl) ctl->CallbackNextRound = nullptr;
    if (mn) mn->CallbackPlusMana = nullptr;
    if (ss) ss->CallbackStopRoutines = nullptr;
    if (hm) hm->CallbackHit = nullptr;
}

// Also asked while the fighter is torn down, when the controller may have gone first.
bool MoveSet::InCharge() const {
    if (!ctl) return false;
    // target() gives null unless the stored callable is exactly an AttackHook; comparing self then
    // tells this move set from another one.
    const auto* hook = ctl->CallbackAttack.target<AttackHook>();
    return hook && hook->self == this;
}

// --- roles and small helpers

NetworkObject* MoveSet::View() const {
    return object().GetComponent<NetworkObject>();
}

bool MoveSet::Owned() const {
    DUEL_CHECK(ctl, false);
    return ctl->IsMine();
}

bool MoveSet::IsBotMatch() const {
    return network && network->IsBotMatch();
}

bool MoveSet::IsTutorialOrBot() const {
    return network && (network->IsBotMatch() || network->IsTutorialMatch());
}

bool MoveSet::IsActing() const {
    // In a bot match the one client acts for both fighters, so a fighter it does not own counts as
    // acting too.
    return Owned() || IsBotMatch();
}

int MoveSet::OwnViewId() const {
    NetworkObject* view = View();
    // Without a view this gives 0, whereas ViewIdOf gives -1, the value TakeTarget reads as "no
    // target".
    return view ? view->ViewID() : 0;
}

float MoveSet::ScaleX() const {
    // Gives just the direction, 1 or -1, whatever the size of the scale; a scale of 0 counts as
    // facing right.
    return transform().LocalScale().x < 0 ? -1.f : 1.f;
}

bool MoveSet::Paused() const {
    DUEL_CHECK(anim, true);
    return anim->Speed() == 0;
}

void MoveSet::SetAnimSpeed(float speed) {
    DUEL_CHECK(anim);
    anim->SetSpeed(speed);
}

void MoveSet::Play(int clip, int source, float volume) {
    DUEL_CHECK(am);
    am->PlayAudio(clip, source, volume);
}

std::vector<int32_t> MoveSet::Damage(int entry) {
    DUEL_CHECK(dm, (std::vector<int32_t>{0, 100}));
    return dm->GetDamage(entry);
}

std::string MoveSet::EffectOf(int entry) const {
    DUEL_CHECK(config, std::string());
    return Config::At(config->Effects, entry);
}

engine::Object* MoveSet::FindByViewId(int viewId) const {
    auto* client = object().world().TryGet<engine::net::RoomClient>();
    NetworkObject* view = client ? client->FindView(viewId) : nullptr;
    return view ? &view->object() : nullptr;
}

engine::Object* MoveSet::Spawn(const std::string& name, bool asChild, Vec2 position, float rotation,
                               bool detach) {
    DUEL_CHECK(ss, nullptr);
    return ss->Instances(name, asChild, position, rotation, detach);
}

// Also asked while the fighter is torn down (the controller may have gone first).
_Camera* MoveSet::Camera() const {
    return ctl && ctl->mc ? ctl->mc.Get() : object().world().FindObjectOfType<_Camera>();
}

bool MoveSet::TakeTarget(int ViewID) {
    // The id is one that TargetInReach produces, with -1 for a target out of reach. The acting
    // client keeps the target it found itself; the other copies look theirs up by the id.
    if (ViewID == -1) return false;
    if (!IsActing()) TargetEnemy = FindByViewId(ViewID);
    return static_cast<bool>(TargetEnemy);
}

int MoveSet::TargetInReach(int entry) {
    return CheckEnemyAgain(entry) ? ViewIdOf(TargetEnemy) : -1;
}

bool MoveSet::TargetCanDie() const {
    HealthManager* health = HealthOf(TargetEnemy);
    return health && health->CanBeDeath;
}

void MoveSet::Restart(engine::RoutineHandle& handle, engine::Routine routine) {
    // The old run is stopped first, so two runs of the same routine do not overlap.
    StopCoroutine(handle);
    handle = StartCoroutine(std::move(routine));
}

void MoveSet::SetSpeedAnimation(float speed) {
    // A stop is obeyed only while paced_ is running, because a clip standing still reaches no
    // further event that could start it again. Other speeds pass through.
    if (speed == 0 && !paced_.Running()) return;
    SetAnimSpeed(speed);
}

void MoveSet::BringInFront(engine::Object& target) {
    DUEL_CHECK(ss);
    ss->AICaculatePosition(target.transform(), true);
}

void MoveSet::InterruptAttacksOf(const Ref<engine::Object>& target) {
    if (SharedScript* shared = SharedOf(target))
        if (shared->CallbackStopRoutines) shared->CallbackStopRoutines();
}

// --- accepting an attack

void MoveSet::OnStartAttacks(int Index) {
    DUEL_CHECK(ctl);
    DUEL_CHECK(hm);
    DUEL_CHECK(ss);
    Controller* enemy = ss->GetEnemy();
    if (enemy && ((enemy->hm && enemy->hm->isDeath) || enemy->IsDeath)) return;
    if (hm->IsHit || hm->isDeath || ctl->IsDeath) return;
    // A hit-stop or pause of the previous attack may have left the speed at 0.
    SetAnimSpeed(1);
    // Admission of a throw is the acting client's decision. On a copy attack 4 matches neither of
    // the other branches and goes straight on.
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
    // Any other attack ends the air sequence, so the next throw in the air begins with variant 1
    // again.
    if (Index != attack::kHeld) SubAttack4_1 = 0;
    if (NetworkObject* view = View()) view->RPC("HandleSounds", RpcTarget::All, Index);
    SetAnimSpeed(1);
    ctl->_StartAttack(Index);
}

// The ground throws alternate two variants. In the air the fighter hovers and the
// air variants go 1, 2, 1 ... for as long as one air sequence lasts.
bool MoveSet::AdmitThrow() {
    DUEL_CHECK(anim, false);
    if (anim->IsInState("Fly")) return false;
    if (ctl->isGround) {
        SubAttack4_1 = 0;
        // The animator gets the variant before it is switched: with SubAttack4 at 1 this throw
        // uses 1 and the next uses 2.
        anim->SetInteger("SubAttack4", SubAttack4);
        SubAttack4 = SubAttack4 == 1 ? 2 : 1;
        return true;
    }
    // The permission comes from FollowDeathAndHeldThrow on the ground and is taken away by
    // ClearAirThrow, so a finished air sequence cannot be started again before landing.
    if (!IsAttack4_1) {
        ctl->EndAttack();
        return false;
    }
    ctl->OnFrozenPositionRPC(true, true);
    // Switched before it is handed on, unlike on the ground, so the first air throw goes from 0 to
    // 1. The value 0 stays free for "no air throw", which HandleAttack4 tests for.
    SubAttack4_1 = SubAttack4_1 == 1 ? 2 : 1;
    anim->SetInteger("SubAttack4", 0);
    anim->SetInteger("SubAttack4_1", SubAttack4_1);
    return true;
}

// The finishers 3, 8 and 11 must still reach the fighter the combo works on.
bool MoveSet::AdmitFinisher(int Index) {
    bool reaches = CheckEnemyAgain(attack::Entry(Index));
    if (!TargetEnemy) return false;
    auto* target = TargetEnemy->GetComponent<Controller>();
    auto* targetHealth = TargetEnemy->GetComponent<HealthManager>();
    // A bot match asks for neither the reach nor WaitNextAttack; there a target and its guard are
    // what count.
    if (!IsBotMatch() && (!targetHealth || !targetHealth->WaitNextAttack || !reaches)) return false;
    // The two face each other when their scales differ in sign: 1 here and -1 there gives true. A
    // guard therefore stops the finisher from the front but not from behind.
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
    DUEL_CHECK(config, false);
    if (!TargetEnemy) return false;
    float reach = Config::At(config->Distances, i);
    // All hits are taken, as another fighter may stand between the two. The ray may meet a
    // collider on a child, so the controller is searched upwards from there.
    auto hits = engine::Physics::Of(object().world())
                    .RaycastAll(transform().Position().xy(), {ScaleX(), 0}, reach, EnemyMask);
    Controller* target = TargetEnemy->GetComponent<Controller>();
    for (const engine::RaycastHit& hit : hits)
        if (hit.collider->object().GetComponentInParent<Controller>() == target) return true;
    return false;
}

// --- the melee hit of attacks 1, 2, 5, 6, 7, 9 and 10

bool MoveSet::HandlePunch() {
    DUEL_CHECK(ctl, false);
    DUEL_CHECK(config, false);
    DUEL_CHECK(ss, false);
    DUEL_CHECK(rgb, false);
    // CurrentAttack is 0 once an attack has been cut off, so a late clip event lands no blow.
    // DefCurrentAttack supplies the id for the tables.
    if (!IsActing() || ctl->CurrentAttack == 0) return false;
    int id = ctl->DefCurrentAttack;
    int index = attack::Entry(id);
    bool reaches = true;
    // The opening blows take the first fighter on the ray, or clear the target when it meets none.
    // The dash strike takes the current enemy without testing the distance.
    if (id == attack::kComboA1 || id == attack::kComboB1) {
        engine::RaycastHit hit = engine::Physics::Of(object().world())
                                     .Raycast(transform().Position().xy(), {ScaleX(), 0},
                                              Config::At(config->Distances, index), EnemyMask);
        Controller* found =
            hit ? hit.collider->object().GetComponentInParent<Controller>() : nullptr;
        TargetEnemy = found ? &found->object() : nullptr;
    } else if (id == attack::kDashStrike) {
        Controller* enemy = ss->GetEnemy();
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
    // It sets the victim's velocity to zero, so it is sent ahead of the blow that carries the
    // knock.
    if (view && id != attack::kDashStrike) view->RPC("FixEnemyMoving", RpcTarget::All);
    if (view) view->RPC("HandlePunchSound", RpcTarget::All, index);
    const std::string effect = EffectOf(index);
    if (!effect.empty())
        ss->InstancesRPC(effect, false, TargetEnemy->transform().Position().xy(), 0, false);
    Vec2 knock = Config::At(config->Knocks, index);
    Strike(*targetHealth, {.entry = index, .knock = knock});
    // The attacker moves along with the victim: a knock of {2, 0} gives it a velocity of -2 when
    // it faces left.
    rgb->SetVelocity({knock.x * ScaleX(), knock.y});
    StartCoroutine(_HandlePunch());
    return true;
}

// What the Blow leaves open is filled from the Config tables at its entry. The direction handed
// over is the opposite of the attacker's facing, -1 when it faces right.
void MoveSet::Strike(HealthManager& victim, const Blow& blow) {
    DUEL_CHECK(config);
    int i = blow.entry;
    victim.TakeDamage(OwnViewId(), true, true, Damage(i),
                      blow.hit.value_or(static_cast<uint8_t>(Config::At(config->NameHits, i))),
                      blow.stun.value_or(Config::At(config->Hits, i)), -static_cast<int>(ScaleX()),
                      blow.shake, blow.knock.value_or(Config::At(config->Knocks, i)),
                      Config::At(config->Shakes, i), Config::At(config->TimeShakes, i),
                      blow.knockTime, blow.priority);
}

// Differs from Strike in its default knock: without one in the Blow it is zero and not the entry
// of Knocks.
void MoveSet::StrikeAtOnce(HealthManager& victim, const Blow& blow) {
    DUEL_CHECK(config);
    int i = blow.entry;
    victim.TakeDamageAsynchronous(
        OwnViewId(), true, Damage(i),
        blow.hit.value_or(static_cast<uint8_t>(Config::At(config->NameHits, i))),
        blow.stun.value_or(Config::At(config->Hits, i)), -static_cast<int>(ScaleX()), blow.shake,
        blow.knock.value_or(Vec2{0, 0}), Config::At(config->Shakes, i),
        Config::At(config->TimeShakes, i), blow.knockTime, blow.priority);
}

engine::Routine MoveSet::_HandlePunch() {
    SetAnimSpeed(0);
    co_await engine::Wait(kHitStop);
    SetAnimSpeed(1);
}

// The acting client keeps the fighter its blow found (with several fighters on the
// stage the first "Enemy" need not be the one hit); the others take their current enemy.
void MoveSet::FixEnemyMoving() {
    DUEL_CHECK(ss);
    if (!IsActing() || !TargetEnemy) TargetEnemy = ss->GetCurrentEnemy();
    if (!TargetEnemy) return;
    ss->AICaculatePosition(TargetEnemy->transform(), true);
    if (auto* body = TargetEnemy->GetComponent<engine::Rigidbody>()) body->SetVelocity({});
}

void MoveSet::CallbackPlusMana(int value) {
    DUEL_CHECK(mn);
    mn->Plus(value);
}

void MoveSet::CallbackNextRound() {
    DUEL_CHECK(ctl);
    // PinAndSlam and SlamDown shrink the victim's box to the lying size; this keeps such a box
    // from lasting into the next round.
    ctl->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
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
    // While this is set, ReadHeldThrow takes over reading the key.
    ctl->LockController = true;
    // An air throw whose fighter has already landed is dropped before a shot is made, and the
    // controls are given back.
    if (SubAttack4_1 != 0 && ctl->CheckGround()) {
        UnLockController();
        return;
    }
    if (NetworkObject* view = View()) view->RPC("_HandleAttack4", RpcTarget::All, SubAttack4_1);
}

bool MoveSet::Shoot(const std::string& name, Vec2 at, float rotation, std::vector<int> sounds) {
    engine::Object* shot = Spawn(name, true, at, rotation, true);
    if (!shot) return false;
    // The turn is corrected and the bullet armed before Setup is called. The result is true only
    // for a shot that carries a Bullet.
    KeepMirroredTurn(*shot);
    auto* bullet = shot->GetComponent<Bullet>();
    if (!bullet) return false;
    ArmBullet(*bullet);
    bullet->Setup(am.Get(), std::move(sounds));
    return true;
}

void MoveSet::ArmBullet(Bullet& bullet) {
    int entry = attack::Entry(attack::kHeld);
    DUEL_CHECK(config);
    // On a copy that does not act the bullet keeps its own defaults, so the numbers for damage
    // come from one client.
    if (!IsActing()) return;
    // The bot's fighter acts without being owned, so its bullets carry -1 instead of a view id.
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
    // A running attack has to end first, so holding K starts the throws one after the other.
    if (!Owned() || !ctl->LockController || ctl->CurrentAttack != 0) return;
    DUEL_CHECK(mn);
    DUEL_CHECK(config);
    if (!engine::Input::GetKey(engine::KeyCode::K)) return;
    // Asked after the key, so mana is used only while K is down; when it is refused no throw
    // starts.
    if (mn->UseMana(Config::At(config->Manas, attack::Entry(attack::kHeld))))
        ctl->StartAttack(attack::kHeld);
}

void MoveSet::ClearAirThrow() {
    // Taking the permission away keeps the fighter from throwing in the air again until it has
    // touched the ground.
    IsAttack4_1 = false;
    SubAttack4_1 = 0;
    DUEL_CHECK(anim);
    anim->SetInteger("SubAttack4", 0);
    anim->SetInteger("SubAttack4_1", 0);
}

void MoveSet::FollowDeathAndHeldThrow() {
    if (ctl->IsDeath) {
        // IsDeath holds the answer of the previous call, so the routines are stopped once when the
        // fighter dies and not at each call.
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

void MoveSet::TakeSkillGuard() {
    DUEL_CHECK(hm);
    DUEL_CHECK(ctl);
    // Blocking hits is left to the acting client, while the facing is locked on all copies.
    // ReleaseSkillGuard undoes both and has to follow, or the fighter could no longer turn.
    if (IsActing()) hm->UseBlockHit(true);
    ctl->StopChangeScaleX = true;
}

void MoveSet::ReleaseSkillGuard() {
    DUEL_CHECK(hm);
    DUEL_CHECK(ctl);
    if (IsActing()) hm->UseBlockHit(false);
    ctl->StopChangeScaleX = false;
}

void MoveSet::EndSkillAttack() {
    DUEL_CHECK(ctl);
    // When the health has run out by the end of a skill, the fighter dies here instead of
    // returning to its normal state.
    if (!DieIfKilled()) ctl->EndAttack();
}

bool MoveSet::DieIfKilled() {
    DUEL_CHECK(hm, false);
    if (hm->CurrentHealth > 0) return false;
    hm->OnDeath(true, View());
    return true;
}

engine::Routine MoveSet::RunSkill(Ref<engine::Object> skill, float height, int hitSound) {
    // The reference is held by value and turns empty when the skill object is destroyed, which
    // ends the wait below. An empty one from the start falls straight through to the release.
    if (skill)
        if (auto* area = skill->GetComponent<Skill>()) area->SetupSkill(height, dm.Get(), hitSound);
    while (skill)
        co_await engine::NextFrame();
    // The guard is released before the attack ends, since EndSkillAttack may go on to the
    // fighter's death.
    ReleaseSkillGuard();
    EndSkillAttack();
}

// Whether the fighter is being hit is its acting client's to judge, once, here:
// the copies run the hit-stun on timers of their own.
void MoveSet::StartAttack14() {
    DUEL_CHECK(hm);
    DUEL_CHECK(ctl);
    if (!IsActing()) return;
    if (hm->IsHit) {
        ctl->EndAttack();
        return;
    }
    SetAnimSpeed(0);
    if (NetworkObject* view = View()) view->RPC("_StartAttack14", RpcTarget::AllViaServer);
}

engine::Routine MoveSet::EnterSpecial(double deadline) {
    DUEL_CHECK_ROUTINE(hm);
    DUEL_CHECK_ROUTINE(anim);
    IsCountinue = false;
    hm->BlockHit = true;
    if (!IsActing()) {
        anim->SetInteger("Attacks", attack::kSpecialL);
        // The deadline bounds the wait, in case the animator's "Attacks" value is overwritten
        // before the condition is tested.
        co_await engine::WaitUntil([this, deadline] { return InSpecial() || Passed(deadline); });
    }
    // Raised last, because StopRoutines drops the flag when it finds the animator outside the
    // special.
    CantStopRoutine = true;
}

void MoveSet::LeaveSpecialGuard() {
    CantStopRoutine = false;
    DUEL_CHECK(hm);
    hm->BlockHit = false;
}

bool MoveSet::InSpecial() const {
    DUEL_CHECK(anim, false);
    return anim->GetInteger("Attacks") == attack::kSpecialL;
}

bool MoveSet::PausedBySword() const {
    DUEL_CHECK(ctl, false);
    return ctl->isPausePlayer;
}

void MoveSet::LeaveSpecial() {
    DUEL_CHECK(ctl);
    if (!IsActing()) return;
    // A fighter that is held by isPausePlayer stays still; its attack is ended all the same.
    if (!PausedBySword()) SetAnimSpeed(1);
    ctl->EndAttack();
}

double MoveSet::SpecialDeadline() const {
    float clip = 0;
    DUEL_CHECK(anim, engine::Time::UnscaledNow() + SpecialMargin);
    const engine::AnimatorController* states = anim->Controller();
    if (states && !states->layers.empty()) {
        const engine::AnimatorLayer& base = states->layers.front();
        int state = base.FindState("Attack14");
        if (state >= 0)
            if (const engine::AnimationClip* c = states->ClipOf(base.states[size_t(state)]))
                clip = c->length;
    }
    // Uses unscaled time, so a slowed or stopped game clock does not push the deadline back. A
    // clip of 3 s with a margin of 1 gives now + 4; without a state or clip the margin alone
    // counts.
    return engine::Time::UnscaledNow() + clip + SpecialMargin;
}

bool MoveSet::Passed(double deadline) {
    return engine::Time::UnscaledNow() >= deadline;
}

// --- interruption

void MoveSet::StopRoutines() {
    DUEL_CHECK(ctl);
    DUEL_CHECK(hm);
    bool dead = ctl->IsDeath || hm->isDeath;
    bool inSpecial = InSpecial();
    // A living fighter in its special cannot be interrupted, but death gets through. Leaving here
    // also keeps CurrentAttack as it is.
    if (CantStopRoutine && inSpecial && !dead) return;
    // A flag left over after the special has ended is dropped, so it does not shield a later
    // attack.
    if (CantStopRoutine && !inSpecial) CantStopRoutine = false;
    ctl->CurrentAttack = 0;
    StopAttackRoutines();
}

void MoveSet::HandleClearAttacks() {
    DUEL_CHECK(ss);
    DUEL_CHECK(ctl);
    DUEL_CHECK(hm);
    DUEL_CHECK(rgb);
    if (!ss->CheckHitClear()) return;
    // A hit with priority leaves the running attack alone and merely restores free movement along
    // both axes.
    if (hm->isPriority) {
        rgb->constraints = Constraints::FreezeRotation;
        return;
    }
    rgb->constraints = kFreezeXAndRotation;
    // The hit has already cut the attack off, so the last attack started tells.
    if (ctl->DefCurrentAttack == attack::kHeld) ClearAirThrow();
    // The routines are stopped before the locks are lifted, so none of them can take a lock again.
    // What follows gives back what an attack may have changed: position, mirroring, box and speed.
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
    // Like the look-ups below, this accepts an empty reference and answers null, so callers test
    // just the result.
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
void MoveSet::PinAndSlam(const Ref<engine::Object>& target, Controller& victim) {
    victim.LockPosition = true;
    victim.SetLayer(false);
    SetConstraints(target, Constraints::FreezeRotation);
    Lying(victim);
    victim.UsingTriggerHead = false;
    // The acting client waits kSlamDelay before the drop; the other copies start it at once.
    if (IsActing())
        StartCoroutine(SlamLater(target, kSlamDelay));
    else if (SharedScript* shared = SharedOf(target))
        shared->DropAttack8BG(ScaleX(), kSlamWakeup);
}

engine::Routine MoveSet::SlamLater(Ref<engine::Object> target, float delay) {
    // Read before the wait, so turning round during the delay does not change the direction of the
    // slam. The target is looked up afterwards, because it may have gone by then.
    float scale = ScaleX();
    co_await engine::Wait(delay);
    if (SharedScript* shared = SharedOf(target)) shared->DropAttack8BG(scale, kSlamWakeup);
}

void MoveSet::SlamDown(const Ref<engine::Object>& target, Controller& victim, Vec2 impulse,
                       float wakeup) {
    Lying(victim);
    if (SharedScript* shared = SharedOf(target)) shared->DropAttack3BG(wakeup);
    // The constraints are set before the impulse, so the push already meets the frozen axis.
    SetConstraints(target, kFreezeXAndRotation);
    if (engine::Rigidbody* body = BodyOf(target)) body->AddImpulse(impulse);
}

void MoveSet::Lying(Controller& c) {
    c.ChangeSizeBox2D(MoveSet::kLyingBoxOffsetY, MoveSet::kLyingBoxHeight);
}
void MoveSet::KeepMirroredTurn(engine::Object& shot) {
    engine::Transform& t = shot.transform();
    // A negative x scale mirrors the picture but leaves the angle as it was, so the angle is
    // mirrored as well: 30 becomes -30.
    if (t.LocalScale().x < 0) t.SetRotation(-t.Rotation());
}

}  // namespace game
