// The Sword Master's attacks with a logic of their own: the finisher 3, the
// throwing star (4), the grab combo (8), the power circles (9, 10, 11), the flame
// breath (13) and the giant sword (14).
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/core/random.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/loop_attacks.hpp"
#include "game/characters/power_circle.hpp"
#include "game/characters/skill.hpp"
#include "game/characters/sword_master.hpp"
#include "game/characters/sword_master_sounds.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/timed_effect.hpp"
#include "game/server/library.hpp"

namespace game {

using engine::Constraints;
using engine::Ref;
using engine::Vec2;
using engine::net::NetworkObject;
using engine::net::RpcTarget;

namespace {

constexpr Constraints kFreezeXAndRotation =
    Constraints::FreezePositionX | Constraints::FreezeRotation;

// Attack 3.
constexpr int kAttack3Entry = 2;
constexpr Vec2 kAttack3Spark{1.12f, 0.134f};
constexpr float kAttack3SecondSpark = 1.5f;  // scale of the second, larger spark
constexpr Vec2 kSwordFlash{1.87f, 1.05f};
constexpr float kNearWall = 2;
constexpr Vec2 kLongKnock{20, 0};
constexpr float kLongKnockHitTime = 0.75f;
constexpr float kLongKnockTime = 0.15f;
constexpr float kSlamDelay = 0.15f;  // the acting client slams a little later than it shows
constexpr float kSlamWakeup = 0.6f;

// Attack 4: where the star leaves the hand, by variant (0 on the ground).
struct ThrowPlace {
    Vec2 at;
    float rotation;
};
constexpr std::array<ThrowPlace, 3> kThrows{{
    {{1.09f, -0.094f}, 0},
    {{0.877f, -0.515f}, -37},
    {{0.244f, -0.721f}, -37},
}};

// Attack 8.
constexpr int kGrabEntry = 7;
constexpr float kGrabHoldTime = 6;
constexpr float kGrabSlashTime = 5;
constexpr Vec2 kThrowUpSpeed{20, 20};
constexpr float kThrowUpTime = 0.2f;
constexpr float kFollowPerFrame = 0.5f;  // of 60 / fps: 30 units per second
constexpr int kSlashes = 6;
constexpr float kBeforeSlam = 0.1f;
constexpr Vec2 kSlamImpulse{0, -30};
constexpr float kSlamWakeupTime = 0.3f;
constexpr float kAfterSlam = 0.2f;

// Attacks 9, 10 and 11.
constexpr int kCircleEntry = 10;
constexpr float kCircleSlow = 20;
constexpr float kCircleFast = 25;
constexpr size_t kCirclesKept = 2;
constexpr Vec2 kAttack11Spark{0.281f, -0.082f};
constexpr float kAttack11KnockTime = 0.1f;
constexpr float kAttack11ShakeTime = 0.1f;
constexpr float kAttack11ShakeStrength = 0.1f;
constexpr float kCirclesFallAfter = 0.3f;

// Attack 13.
constexpr Vec2 kFlameAt{0.39f, -0.12f};
constexpr float kFlameHeight = 4;
constexpr float kFlameShakeTime = 0.35f;
constexpr float kFlameShakeStrength = 0.2f;

// Attack 14.
constexpr float kSpecialShake = 0.15f;
constexpr int kRubblePieces = 10;
constexpr Vec2 kRubbleAt{0.2755f, -0.96f};
constexpr float kBigDustAhead = 0.25f;
constexpr float kBeforeSword = 0.3f;
constexpr Vec2 kSwordFrom{4.38f, 1.4f};  // from the target's x and the Sword Master's y
constexpr float kRollingDustBelow = 0.5f;
constexpr float kSpecialWakeup = 0.6f;

// The crack of attack 14 waits, unanimated, until the sword has gone: an animated
// effect holds its animation, a timed one its clock (it has not started yet).
void SetEffectAnimation(const Ref<engine::Object>& effect, bool enabled) {
    if (!effect) return;
    if (auto* animator = effect->GetComponent<engine::Animator>())
        animator->SetEnabled(enabled);
    else if (auto* timed = effect->GetComponent<TimedEffect>())
        timed->SetEnabled(enabled);
}

}  // namespace

// --- attack 3: the finisher of branch A

void SwordMaster::StartAttack3() {
    if (!IsActing()) return;
    NetworkObject* view = View();
    if (!view) return;
    if (CheckEnemyAgain(kAttack3Entry)) {
        bool nearWall = ss && ss->CheckDistanceWalls(kNearWall, &TargetEnemy->transform());
        view->RPC("HandleAttack3", RpcTarget::All, ViewIdOf(TargetEnemy),
                  engine::Random::Range(0, 2), nearWall);
    } else {
        view->RPC("HandleAttack3", RpcTarget::All, -1, 0, false);
    }
}

void SwordMaster::HandleAttack3(int ViewID, int rd, bool Knock) {
    if (!TakeTarget(ViewID)) return;
    _HandleAttack3(rd, Knock);
}

// Half of the blows away from the walls send the victim far back; the others pin
// it and slam it into the wall behind it.
void SwordMaster::_HandleAttack3(int rd, bool Knock) {
    const std::string spark = config ? Config::At(config->Effects, kAttack3Entry) : std::string();
    Spawn(spark, true, kAttack3Spark, 0, false);
    if (engine::Object* big = Spawn(spark, true, kAttack3Spark, 0, false))
        big->transform().SetLocalScale(big->transform().LocalScale() * kAttack3SecondSpark);
    Spawn("Tia kiem", true, kSwordFlash, 0, false);
    if (ss) ss->AICaculatePosition(TargetEnemy->transform(), true);
    Play(sound::kHeavySlash);
    Play(sound::kImpact);

    Controller* target = ControllerOf(TargetEnemy);
    HealthManager* health = HealthOf(TargetEnemy);
    if (!target || !health || !config) return;
    bool acting = IsActing();
    int scale = -static_cast<int>(ScaleX());
    float shake = Config::At(config->Shakes, kAttack3Entry);
    float shakeTime = Config::At(config->TimeShakes, kAttack3Entry);
    if (rd == 1 && !Knock) {
        if (!acting) return;
        if (ss) ss->AICaculatePosition(TargetEnemy->transform(), true);
        health->TakeDamage(OwnViewId(), true, true, Damage(kAttack3Entry), 1, kLongKnockHitTime,
                           scale, true, kLongKnock, shake, shakeTime, kLongKnockTime, 3);
        return;
    }
    if (acting)
        health->TakeDamageAsynchronous(
            OwnViewId(), true, Damage(kAttack3Entry),
            static_cast<uint8_t>(Config::At(config->NameHits, kAttack3Entry)),
            Config::At(config->Hits, kAttack3Entry), scale, true, {0, 0}, shake, shakeTime, 0, 2);
    target->LockPosition = true;
    target->SetLayer(false);
    SetConstraints(TargetEnemy, Constraints::FreezeRotation);
    Lying(*target);
    target->UsingTriggerHead = false;
    if (acting) {
        StartCoroutine(SlamLater(TargetEnemy, kSlamDelay));
    } else if (SharedScript* targetShared = SharedOf(TargetEnemy)) {
        targetShared->DropAttack8BG(ScaleX(), kSlamWakeup);
    }
}

engine::Routine SwordMaster::SlamLater(Ref<engine::Object> target, float delay) {
    float scale = ScaleX();
    co_await engine::Wait(delay);
    if (SharedScript* targetShared = SharedOf(target))
        targetShared->DropAttack8BG(scale, kSlamWakeup);
}

// --- attack 4: the throwing star

void SwordMaster::_HandleAttack4(int variant) {
    const ThrowPlace& place = kThrows[static_cast<size_t>(std::clamp(variant, 0, 2))];
    engine::Object* star = Spawn("Phi tieu", true, place.at, place.rotation, true);
    if (!star) return;
    KeepMirroredTurn(*star);
    auto* bullet = star->GetComponent<Bullet>();
    if (!bullet) return;
    ArmBullet(*bullet);
    bullet->Setup(am.Get(), {sound::kStarHit, sound::kStarGround});
    Play(sound::kThrow);
}

// --- attack 8: the grab combo

void SwordMaster::StartAttack8() {
    if (!IsActing()) return;
    HealthManager* health = HealthOf(TargetEnemy);
    if (health && health->CanBeDeath) return;
    NetworkObject* view = View();
    if (!view) return;
    view->RPC("HandleAttack8", RpcTarget::All,
              CheckEnemyAgain(kGrabEntry) ? ViewIdOf(TargetEnemy) : -1);
}

void SwordMaster::HandleAttack8(int ViewID) {
    if (!TakeTarget(ViewID)) return;
    StopCoroutine(grab_);
    grab_ = StartCoroutine(_HandleAttack8(TargetEnemy));
}

// The clip pauses itself (SetSpeedAnimation 0) at the lift, once more in the air
// and at each of the seven slashes; the routine resumes it. Without a grab running
// the pauses are ignored, so a grab that found nobody plays out and ends.
void SwordMaster::SetSpeedAnimation(float speed) {
    if (speed == 0 && !grab_.Running()) return;
    SetAnimSpeed(speed);
}

engine::Routine SwordMaster::_HandleAttack8(Ref<engine::Object> target) {
    bool acting = IsActing();
    auto paused = [this] { return !anim || anim->Speed() == 0; };
    Controller* victim = ControllerOf(target);
    if (!victim || !ctl) co_return;
    AnimationMirror* mirror =
        acting ? target->GetComponent<AnimationMirror>() : object().GetComponent<AnimationMirror>();
    Ref<AnimationMirror> frozen = mirror;

    // 1. Take hold.
    if (mirror) mirror->FrozenAnimation = true;
    if (SharedScript* victimShared = SharedOf(target))
        if (victimShared->CallbackStopRoutines) victimShared->CallbackStopRoutines();
    bool release = false;
    if (acting) {
        if (hm && hm->CurrentHealth < 1) {
            release = true;
        } else if (HealthManager* health = HealthOf(target); health && config) {
            health->TakeDamageAsynchronous(
                OwnViewId(), true, Damage(kGrabEntry),
                static_cast<uint8_t>(Config::At(config->NameHits, kGrabEntry)), kGrabHoldTime,
                -static_cast<int>(ScaleX()), true, {0, 0}, Config::At(config->Shakes, kGrabEntry),
                Config::At(config->TimeShakes, kGrabEntry), 0, 2);
            if (hm) hm->UseBlockHit(true);
        }
    } else if (anim && anim->GetInteger("Attacks") != 8) {
        anim->SetInteger("Attacks", 8);
    }
    if (!release) {
        Play(sound::kGrab);
        Play(sound::kGrabLift);
        if (ss) ss->AICaculatePosition(target->transform(), true);
        victim->SetLayer(false);
        victim->DontUseAnyKey = true;
        if (acting) victim->LockPosition = true;
        victim->UsingTriggerHead = false;
        victim->isGround = false;
        SetConstraints(target, Constraints::FreezeRotation);
        ctl->OnFrozenPosition(true, false);
        ctl->DontUseAnyKey = true;

        // 2. and 3. Lift, then hang in the air.
        co_await engine::WaitUntil(paused);
        SetAnimSpeed(1);
        if (SharedScript* victimShared = SharedOf(target))
            victimShared->MovePlayer({ScaleX() * kThrowUpSpeed.x, kThrowUpSpeed.y}, kThrowUpTime,
                                     Constraints::FreezeAll);
        co_await engine::WaitUntil(paused);

        // 4. Follow the victim up until both hang still.
        while (target) {
            engine::Vec3 goal = target->transform().Position() - engine::Vec3{ScaleX(), 0, 0};
            float step = 60 / (1 / engine::Time::SmoothDeltaTime()) * kFollowPerFrame;
            engine::Vec3 now = engine::mathf::MoveTowards(transform().Position(), goal, step);
            transform().SetPosition(now);
            auto* body = target->GetComponent<engine::Rigidbody>();
            if (now == goal && body && body->constraints == Constraints::FreezeAll) break;
            co_await engine::NextFrame();
        }
        SetAnimSpeed(1);
        IsCountinue = false;
        if (!acting) ctl->OnFrozenPosition(true, false);

        // 5. The slashes: hit numbers 6, 2, 6, 2, 6 and 3; the seventh pause ends them.
        for (int counter = 1; target; ++counter) {
            co_await engine::WaitUntil(paused);
            if (!target) break;
            const std::string spark =
                config ? Config::At(config->Effects, kGrabEntry) : std::string();
            Spawn(spark, false, target->transform().Position().xy(), 0, false);
            if (counter > kSlashes) {
                Play(sound::kPunch);
                Play(sound::kShout);
                Play(sound::kImpact);
                if (auto* victimAnim = target->GetComponent<engine::Animator>())
                    victimAnim->SetInteger("Hit", 3);
                victim->SetLayer(false);
                co_await engine::Wait(kBeforeSlam);
                break;
            }
            if (acting)
                if (HealthManager* health = HealthOf(target); health && config) {
                    uint8_t hitNumber = counter == kSlashes ? 3 : (counter % 2 == 1 ? 6 : 2);
                    health->TakeDamageAsynchronous(
                        OwnViewId(), true, Damage(kGrabEntry), hitNumber, kGrabSlashTime,
                        -static_cast<int>(ScaleX()), true, {0, 0},
                        Config::At(config->Shakes, kGrabEntry),
                        Config::At(config->TimeShakes, kGrabEntry), 0, 2);
                }
            Play(sound::kSwing);
            Play(sound::kPunch);
            SetAnimSpeed(1);
        }

        // 6. The slam.
        if (Controller* down = ControllerOf(target)) {
            Lying(*down);
            if (SharedScript* victimShared = SharedOf(target))
                victimShared->DropAttack3BG(kSlamWakeupTime);
            SetConstraints(target, kFreezeXAndRotation);
            if (auto* body = target->GetComponent<engine::Rigidbody>())
                body->AddImpulse(kSlamImpulse);
        }
        SetAnimSpeed(1);
        co_await engine::Wait(kAfterSlam);
    }
    ReleaseGrab(target, frozen);
}

// 7. Both fighters take their keys back and the attack ends.
void SwordMaster::ReleaseGrab(Ref<engine::Object> target, Ref<AnimationMirror> frozen) {
    if (Controller* victim = ControllerOf(target)) victim->DontUseAnyKey = false;
    if (frozen) {
        frozen->FrozenAnimation = false;
        frozen->IsLockAnimation = true;
    }
    if (!ctl) return;
    ctl->DontUseAnyKey = false;
    ctl->OnFrozenPosition(false, false);
    if (hm) hm->BlockHit = false;
    ctl->EndAttack();
    // Killed while the grab kept it from reacting (a shot, a teammate): it dies now,
    // as the flame and the giant sword do when they end.
    if (hm && hm->isDeath && hm->CurrentHealth <= 0 && !ctl->IsDeath) hm->OnDeath(true, View());
}

// --- attacks 9, 10 and 11: the power circles

void SwordMaster::StartAttack9or10() {
    if (!IsActing()) return;
    if (!HandlePunch() || !TargetEnemy) return;
    Controller* target = ControllerOf(TargetEnemy);
    if (!IsTutorialOrBot() && target && !target->CheckRequestData) {
        PCs.clear();
        return;
    }
    if (NetworkObject* view = View()) view->RPC("HandleAttack9or10", RpcTarget::All);
}

// The circles alternate between two rising speeds over the whole match.
void SwordMaster::HandleAttack9or10() {
    std::erase_if(PCs, [](const Ref<PowerCircle>& pc) { return !pc; });
    if (PCs.size() > kCirclesKept) PCs.resize(kCirclesKept);
    RdCreatePC = !RdCreatePC;
    engine::Object* made = Spawn("Power Circle", true, {0, 0}, 0, true);
    PowerCircle* circle = made ? made->GetComponent<PowerCircle>() : nullptr;
    Play(sound::kCircleRise);
    if (!circle) return;
    float v = RdCreatePC ? kCircleSlow : kCircleFast;
    bool firstHit = anim && anim->GetInteger("Attacks") == 9;
    circle->FlyUp(Owned() ? OwnViewId() : -1, {ScaleX() * v, v}, firstHit ? am.Get() : nullptr);
    PCs.emplace_back(circle);
    if (IsActing() && config) {
        circle->Damage = Damage(kCircleEntry);
        circle->TimeHit = Config::At(config->Hits, kCircleEntry);
        circle->Knock = Config::At(config->Knocks, kCircleEntry);
    }
}

void SwordMaster::StartAttack11() {
    HealthManager* health = HealthOf(TargetEnemy);
    if (IsActing() && health && config) {
        if (ss) ss->AICaculatePosition(TargetEnemy->transform(), true);
        health->TakeDamage(OwnViewId(), true, true, Damage(kCircleEntry),
                           static_cast<uint8_t>(Config::At(config->NameHits, kCircleEntry)),
                           Config::At(config->Hits, kCircleEntry), -static_cast<int>(ScaleX()),
                           true, Config::At(config->Knocks, kCircleEntry),
                           Config::At(config->Shakes, kCircleEntry),
                           Config::At(config->TimeShakes, kCircleEntry), kAttack11KnockTime, 1);
        if (ss)
            ss->InstancesRPC(Config::At(config->Effects, kCircleEntry), true, kAttack11Spark, 0,
                             false);
        if (_Camera* camera = Camera())
            camera->ShakeCamera(kAttack11ShakeTime, kAttack11ShakeStrength);
    }
    Play(sound::kSlashWave);
    Play(sound::kExplosion);
    StartCoroutine(CircleStrike());
}

engine::Routine SwordMaster::CircleStrike() {
    co_await engine::Wait(kCirclesFallAfter);
    if ((!IsActing() || !TargetEnemy) && ss) TargetEnemy = ss->GetCurrentEnemy();
    if (TargetEnemy)
        for (const Ref<PowerCircle>& circle : PCs)
            if (circle) circle->FlyDown(*TargetEnemy);
    Play(sound::kCircleFall);
}

// --- attack 13: the flame breath

void SwordMaster::StartAttack13() {
    StopCoroutine(flame_);
    flame_ = StartCoroutine(FlameBreath());
}

engine::Routine SwordMaster::FlameBreath() {
    bool acting = IsActing();
    Play(sound::kFlame);
    if (_Camera* camera = Camera()) camera->ShakeCamera(kFlameShakeTime, kFlameShakeStrength);
    if (acting && hm) hm->UseBlockHit(true);
    if (ctl) ctl->StopChangeScaleX = true;
    Ref<engine::Object> flame = Spawn("Phun lua", true, kFlameAt, 0, false);
    if (flame)
        if (auto* skill = flame->GetComponent<Skill>())
            skill->SetupSkill(kFlameHeight, dm.Get(), -1);
    while (flame)
        co_await engine::NextFrame();
    ReleaseSkillGuard();
    EndSkillAttack();
}

// --- attack 14: the giant sword

// The calls of both specials reach every client in the same order, and each is
// judged by what the earlier ones left: a sword is refused on every client alike
// when it arrives while its target's time stop runs or while a sword holds this
// fighter.
void SwordMaster::_StartAttack14(const engine::net::MessageInfo& info) {
    // A special still running from an earlier call lets its victim go first.
    if (special_.Running()) {
        StopCoroutine(special_);
        EndSpecialEffects();
    }
    TargetEnemy = ss ? ss->GetCurrentEnemy() : nullptr;
    Controller* enemy = ControllerOf(TargetEnemy);
    auto* enemyMoves = TargetEnemy ? TargetEnemy->GetComponent<MoveSet>() : nullptr;
    if (!enemy || PausedBySword() || (enemyMoves && enemyMoves->TimeStopReceived())) {
        LeaveSpecial();
        return;
    }
    if (enemy->ss) enemy->ss->OnPausePlayer(true);
    enemy->isDefense = false;
    special_ = StartCoroutine(SpecialAttack14(info.sentServerTime));
}

bool SwordMaster::OwnerLeftSpecial(double calledAt) const {
    if (IsActing()) return false;
    auto* mirror = object().GetComponent<AnimationMirror>();
    std::optional<int> attack = mirror ? mirror->OwnerInteger("Attacks", calledAt) : std::nullopt;
    return attack && *attack != attack::kSpecialL;
}

// Under lag a copy may see a target where its owner did not; such a copy must not
// hold its victim paused for a sword that never comes. Neither may a clip that
// never reaches its Continue (its clock stood still too long): the wait for it
// ends with the clip's length and a margin.
engine::Routine SwordMaster::SpecialAttack14(double calledAt) {
    double deadline = SpecialDeadline();
    IsCountinue = false;
    if (hm) hm->BlockHit = true;
    if (!IsActing()) {
        if (anim) anim->SetInteger("Attacks", attack::kSpecialL);
        co_await engine::WaitUntil([this, deadline] {
            return !ss || ss->GetCurrentAttack() == attack::kSpecialL || Passed(deadline);
        });
    }
    CantStopRoutine = true;
    Play(sound::kSpecial);
    SetAnimSpeed(1);

    co_await engine::WaitUntil([this, calledAt, deadline] {
        return IsCountinue || OwnerLeftSpecial(calledAt) || Passed(deadline);
    });
    if (!IsCountinue) {
        Controller* victim = ControllerOf(TargetEnemy);
        EndSpecialEffects();
        // Resuming locks the victim's controls until its hit ends; no hit comes now.
        if (victim && network && network->RoundUnderway()) victim->LockController = false;
        // A death held back while the special protected this fighter plays now, as
        // at the special's end, or this client would never count it.
        if (hm && hm->CurrentHealth <= 0)
            hm->OnDeath(true, View());
        else
            LeaveSpecial();
        co_return;
    }
    IsCountinue = false;
    SetAnimSpeed(0);
    if (_Camera* camera = Camera()) camera->ShakeCamera(_Camera::kEndlessShake, kSpecialShake);
    float ground = Library::GroundPointY;
    float targetX = TargetEnemy ? TargetEnemy->transform().Position().x : transform().Position().x;
    float x = transform().Position().x;
    shadowFX_ = Spawn("ShadowFX", false, {0, 0}, 0, false);
    XanhduoichanClone = Spawn("Xanh duoi chan", false, {targetX, ground}, 0, false);
    for (int i = 0; i < kRubblePieces; ++i)
        Spawn("Da vun", true, kRubbleAt, 0, true);
    nutVo_ = Spawn("Nut vo", false, {x, ground}, 0, false);
    SetEffectAnimation(nutVo_, false);
    Spawn("Bui lon", false, {x + ScaleX() * kBigDustAhead, ground}, 0, false);
    co_await engine::Wait(kBeforeSword);

    Ref<engine::Object> sword =
        Spawn("Sword", false, {targetX + kSwordFrom.x, transform().Position().y + kSwordFrom.y}, 0,
              false);
    if (sword)
        if (auto* area = sword->GetComponentInChildren<LoopAttacks>(true))
            area->SetupScript(IsActing() ? dm.Get() : nullptr, am.Get(),
                              {sound::kSwordHit, sound::kExplosion}, [this] { HandFXAttack14(); });
    while (sword)
        co_await engine::NextFrame();

    if (Controller* target = ControllerOf(TargetEnemy)) {
        target->SetTag(false);
        Lying(*target);
        if (target->ss) target->ss->AutoWakeUp(kSpecialWakeup);
    }
    EndSpecialEffects();
    SetAnimSpeed(1);
    if (hm && hm->CurrentHealth <= 0) hm->OnDeath(true, View());
}

void SwordMaster::HandFXAttack14() {
    if (XanhduoichanClone) engine::Object::Destroy(XanhduoichanClone.Get());
    if (TargetEnemy)
        Spawn("Bui lan", false,
              {TargetEnemy->transform().Position().x, Library::GroundPointY - kRollingDustBelow}, 0,
              false);
}

// What the special leaves behind once the sword is gone, or once a death stopped it
// early: the crack fades, the screen brightens, the shake stops, the victim moves again.
void SwordMaster::EndSpecialEffects() {
    SetEffectAnimation(nutVo_, true);
    nutVo_.Reset();
    if (_Camera* camera = Camera()) camera->StopShakeAnimation();
    if (shadowFX_) engine::Object::Destroy(shadowFX_.Get());
    if (XanhduoichanClone) engine::Object::Destroy(XanhduoichanClone.Get());
    if (Controller* target = ControllerOf(TargetEnemy))
        if (target->ss && target->isPausePlayer) target->ss->OnPausePlayer(false);
    CantStopRoutine = false;
    if (hm) hm->BlockHit = false;
}

}  // namespace game
