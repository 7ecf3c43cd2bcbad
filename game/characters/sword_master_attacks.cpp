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
#include "game/fighter/sibling_check.hpp"
#include "game/fighter/timed_effect.hpp"
#include "game/server/library.hpp"

namespace game {

using engine::Constraints;
using engine::Ref;
using engine::Vec2;

namespace {

// Attack 3.
constexpr int kAttack3Entry = 2;
constexpr Vec2 kAttack3Spark{1.12f, 0.134f};
constexpr float kAttack3SecondSpark = 1.5f;  // scale of the second, larger spark
constexpr Vec2 kSwordFlash{1.87f, 1.05f};
constexpr float kNearWall = 2;
constexpr Vec2 kLongKnock{20, 0};
constexpr float kLongKnockHitTime = 0.75f;
constexpr float kLongKnockTime = 0.15f;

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
    if (!CheckEnemyAgain(kAttack3Entry)) {
        CallAll("HandleAttack3", -1, 0, false);
        return;
    }
    DUEL_CHECK(ss);
    bool nearWall = ss->CheckDistanceWalls(kNearWall, &TargetEnemy->transform());
    CallAll("HandleAttack3", ViewIdOf(TargetEnemy), engine::Random::Range(0, 2), nearWall);
}

void SwordMaster::HandleAttack3(int ViewID, int rd, bool Knock) {
    if (!TakeTarget(ViewID)) return;
    _HandleAttack3(rd, Knock);
}

// Half of the blows away from the walls send the victim far back; the others pin
// it and slam it into the wall behind it.
void SwordMaster::_HandleAttack3(int rd, bool Knock) {
    const std::string spark = EffectOf(kAttack3Entry);
    Spawn(spark, true, kAttack3Spark, 0, false);
    if (engine::Object* big = Spawn(spark, true, kAttack3Spark, 0, false))
        big->transform().SetLocalScale(big->transform().LocalScale() * kAttack3SecondSpark);
    Spawn("Tia kiem", true, kSwordFlash, 0, false);
    BringInFront(*TargetEnemy);
    Play(sound::kHeavySlash);
    Play(sound::kImpact);

    Controller* target = ControllerOf(TargetEnemy);
    HealthManager* health = HealthOf(TargetEnemy);
    if (!target || !health) return;
    bool acting = IsActing();
    if (rd == 1 && !Knock) {
        if (!acting) return;
        BringInFront(*TargetEnemy);
        Strike(*health, {.entry = kAttack3Entry,
                         .priority = 3,
                         .hit = 1,
                         .stun = kLongKnockHitTime,
                         .knock = kLongKnock,
                         .knockTime = kLongKnockTime});
        return;
    }
    if (acting) StrikeAtOnce(*health, {.entry = kAttack3Entry, .priority = 2});
    PinAndSlam(TargetEnemy, *target);
}

// --- attack 4: the throwing star

void SwordMaster::_HandleAttack4(int variant) {
    const ThrowPlace& place = kThrows[static_cast<size_t>(std::clamp(variant, 0, 2))];
    if (Shoot("Phi tieu", place.at, place.rotation, {sound::kStarHit, sound::kStarGround}))
        Play(sound::kThrow);
}

// --- attack 8: the grab combo

void SwordMaster::StartAttack8() {
    if (IsActing() && !TargetCanDie()) CallAll("HandleAttack8", TargetInReach(kGrabEntry));
}

// The grab is the paced attack: its clip pauses itself at the lift, once more in
// the air and at each of the seven slashes.
void SwordMaster::HandleAttack8(int ViewID) {
    if (TakeTarget(ViewID)) StartPaced(_HandleAttack8(TargetEnemy));
}

engine::Routine SwordMaster::_HandleAttack8(Ref<engine::Object> target) {
    bool acting = IsActing();
    auto paused = [this] { return Paused(); };
    DUEL_CHECK_ROUTINE(ctl);
    DUEL_CHECK_ROUTINE(hm);
    DUEL_CHECK_ROUTINE(anim);
    Controller* victim = ControllerOf(target);
    if (!victim) co_return;
    AnimationMirror* mirror =
        acting ? target->GetComponent<AnimationMirror>() : object().GetComponent<AnimationMirror>();
    Ref<AnimationMirror> frozen = mirror;

    // 1. Take hold.
    if (mirror) mirror->FrozenAnimation = true;
    InterruptAttacksOf(target);
    bool release = false;
    if (acting) {
        if (hm->CurrentHealth < 1) {
            release = true;
        } else if (HealthManager* health = HealthOf(target)) {
            StrikeAtOnce(*health, {.entry = kGrabEntry, .priority = 2, .stun = kGrabHoldTime});
            hm->UseBlockHit(true);
        }
    } else if (anim->GetInteger("Attacks") != 8) {
        anim->SetInteger("Attacks", 8);
    }
    if (!release) {
        Play(sound::kGrab);
        Play(sound::kGrabLift);
        BringInFront(*target);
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
            const std::string spark = EffectOf(kGrabEntry);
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
            if (HealthManager* health = HealthOf(target); acting && health) {
                uint8_t hitNumber = counter == kSlashes ? 3 : (counter % 2 == 1 ? 6 : 2);
                StrikeAtOnce(
                    *health,
                    {.entry = kGrabEntry, .priority = 2, .hit = hitNumber, .stun = kGrabSlashTime});
            }
            Play(sound::kSwing);
            Play(sound::kPunch);
            SetAnimSpeed(1);
        }

        // 6. The slam.
        if (Controller* down = ControllerOf(target))
            SlamDown(target, *down, kSlamImpulse, kSlamWakeupTime);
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
    DUEL_CHECK(ctl);
    DUEL_CHECK(hm);
    ctl->DontUseAnyKey = false;
    ctl->OnFrozenPosition(false, false);
    hm->BlockHit = false;
    ctl->EndAttack();
    // Killed while the grab kept it from reacting (a shot, a teammate): it dies now,
    // as the flame and the giant sword do when they end.
    if (hm->isDeath && hm->CurrentHealth <= 0 && !ctl->IsDeath) hm->OnDeath(true, View());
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
    CallAll("HandleAttack9or10");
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
    DUEL_CHECK(anim);
    DUEL_CHECK(config);
    bool firstHit = anim->GetInteger("Attacks") == 9;
    circle->FlyUp(Owned() ? OwnViewId() : -1, {ScaleX() * v, v}, firstHit ? am.Get() : nullptr);
    PCs.emplace_back(circle);
    if (IsActing()) {
        circle->Damage = Damage(kCircleEntry);
        circle->TimeHit = Config::At(config->Hits, kCircleEntry);
        circle->Knock = Config::At(config->Knocks, kCircleEntry);
    }
}

void SwordMaster::StartAttack11() {
    DUEL_CHECK(ss);
    HealthManager* health = HealthOf(TargetEnemy);
    if (IsActing() && health) {
        BringInFront(*TargetEnemy);
        Strike(*health, {.entry = kCircleEntry, .knockTime = kAttack11KnockTime});
        ss->InstancesRPC(EffectOf(kCircleEntry), true, kAttack11Spark, 0, false);
        if (_Camera* camera = Camera())
            camera->ShakeCamera(kAttack11ShakeTime, kAttack11ShakeStrength);
    }
    Play(sound::kSlashWave);
    Play(sound::kExplosion);
    StartCoroutine(CircleStrike());
}

engine::Routine SwordMaster::CircleStrike() {
    co_await engine::Wait(kCirclesFallAfter);
    DUEL_CHECK_ROUTINE(ss);
    if (!IsActing() || !TargetEnemy) TargetEnemy = ss->GetCurrentEnemy();
    if (TargetEnemy)
        for (const Ref<PowerCircle>& circle : PCs)
            if (circle) circle->FlyDown(*TargetEnemy);
    Play(sound::kCircleFall);
}

// --- attack 13: the flame breath

void SwordMaster::StartAttack13() {
    Restart(flame_, FlameBreath());
}

// Every client breathes its own flame.
engine::Routine SwordMaster::FlameBreath() {
    Play(sound::kFlame);
    if (_Camera* camera = Camera()) camera->ShakeCamera(kFlameShakeTime, kFlameShakeStrength);
    TakeSkillGuard();
    Ref<engine::Object> flame = Spawn("Phun lua", true, kFlameAt, 0, false);
    co_await RunSkill(flame, kFlameHeight, -1);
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
    DUEL_CHECK(ss);
    TargetEnemy = ss->GetCurrentEnemy();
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
    co_await EnterSpecial(deadline);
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
        if (!DieIfKilled()) LeaveSpecial();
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
    DieIfKilled();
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
    LeaveSpecialGuard();
}

}  // namespace game
