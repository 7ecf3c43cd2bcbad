// The Shadow's attacks with a logic of their own: the launch combo (3), the shot
// (4), the wall slam (8), the heavy blow (11), the golden wave (13) and the time
// stop (14).
#include <array>
#include <cmath>

#include "engine/core/world.hpp"
#include "engine/net/network_object.hpp"
#include "game/characters/bullet.hpp"
#include "game/characters/shadow.hpp"
#include "game/characters/shadow_sounds.hpp"
#include "game/characters/skill.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/sibling_check.hpp"
#include "game/server/library.hpp"

namespace game {

using engine::Ref;
using engine::Vec2;
namespace snd = shadow_sound;

namespace {

// Attack 3.
constexpr int kLaunchEntry = 2;
constexpr uint8_t kLaunchHit = 2;  // the hit reaction of the blow that throws up
constexpr uint8_t kAirHit = 3;     // and of the two blows in the air
constexpr Vec2 kThrowUp{0, 30};
constexpr Vec2 kThrowDown{0, -25};
constexpr Vec2 kLaunchSpark{0.64f, 0.88f};
constexpr Vec2 kAirSpark{0.11f, -0.65f};
constexpr float kAbove = 0.65f;  // the Shadow hangs this far above its victim
constexpr float kSlowMotion = 0.3f;
constexpr float kSlowMotionTime = 0.15f;  // of scaled time
constexpr float kCloseUp = -4;            // the camera's depth for the blow in the air
constexpr float kAirShake = 0.2f;
constexpr float kLandWakeup = 0.3f;
constexpr float kStill = 0.05f;  // a vertical speed below this counts as standing still
// The jump back: a vertical impulse, and the push of a horizontal impulse of 50
// taken as the slide a knock of 50 gives (50 / 15 units), since a fighter that
// stands still holds its x.
constexpr float kJumpBackUp = 15;
constexpr float kJumpBackPush = 50;

// Attack 4: where the muzzle flash and the shot appear, by variant; every air
// variant but 2 leaves like 1.
struct ShotPlace {
    Vec2 flash;
    Vec2 shot;
    float rotation;
};
constexpr std::array<ShotPlace, 3> kShots{{
    {{0.835f, 0.012306f}, {1.539f, 0.012306f}, 0},
    {{0.558f, -0.165f}, {1.039166f, -0.5876458f}, -41.968f},
    {{0, -0.335f}, {0.4802132f, -0.7582157f}, -45.554f},
}};

// Attack 8.
constexpr int kSlamEntry = 7;
constexpr Vec2 kSlamSpark{1.12f, 0.134f};

// Attack 11.
constexpr int kHeavyEntry = 10;
constexpr float kHeavyKnockTime = 0.1f;

// Attack 13.
constexpr Vec2 kGoldenAt{0.076f, -0.151f};
constexpr float kGoldenHeight = 1.6f;
constexpr float kGoldenShakeTime = 0.3f;
constexpr float kGoldenShakeStrength = 0.2f;

// Attack 14.
constexpr Vec2 kFirstCircle{-0.248f, -0.266f};
constexpr Vec2 kSecondCircle{-1.166f, 0.213f};
constexpr Vec2 kSlashAt{-2.37f, 0};
constexpr float kSlashHeight = 4;
constexpr float kSlashShakeTime = 0.1f;
constexpr float kSlashShakeStrength = 0.2f;
constexpr int kTimeStopSource = 1;

// The engine gives a turned child of a mirrored fighter the turn of its own
// (unmirrored) frame; a child kept on the fighter is therefore turned the other
// way to be drawn as the mirror image of its turn (a child detached at once is
// turned back by KeepMirroredTurn).
float KeptTurn(float rotation, float facing) {
    return facing < 0 ? -rotation : rotation;
}

}  // namespace

// --- attack 3: the launch combo

void Shadow::StartAttack3() {
    if (!IsActing() || TargetCanDie()) return;
    bool reaches = CheckEnemyAgain(kLaunchEntry);
    if (reaches) BringInFront(*TargetEnemy);
    CallAll("HandleAttack3", reaches ? ViewIdOf(TargetEnemy) : -1);
}

// The launch is the paced attack: its clip pauses itself three times, once the
// victim is thrown up, for the blow in the air and for the slam down.
void Shadow::HandleAttack3(int ViewID) {
    if (TakeTarget(ViewID)) StartPaced(LaunchCombo(TargetEnemy));
}

engine::Routine Shadow::LaunchCombo(Ref<engine::Object> target) {
    bool acting = IsActing();
    DUEL_CHECK_ROUTINE(ctl);
    DUEL_CHECK_ROUTINE(ss);
    DUEL_CHECK_ROUTINE(pav);
    DUEL_CHECK_ROUTINE(config);
    DUEL_CHECK_ROUTINE(box2d);
    ctl->DontUseAnyKey = true;
    if (!acting) {
        co_await engine::WaitUntil([this] { return ss->GetCurrentAttack() == attack::kComboA3; });
        pav->FrozenAnimation = true;
    }

    // Throw the victim up.
    IsCountinue = false;
    doAttack3 = true;
    Controller* victim = ControllerOf(target);
    HealthManager* health = HealthOf(target);
    engine::Rigidbody* body = BodyOf(target);
    if (!victim || !health || !body) {
        EndLaunch();
        co_return;
    }
    if (_Camera* camera = Camera()) cameraBefore_ = camera->transform().Position();
    BringInFront(*target);
    InterruptAttacksOf(target);
    auto strike = [&](uint8_t hit) {
        if (acting && target)
            StrikeAtOnce(*health,
                         {.entry = kLaunchEntry, .priority = 2, .hit = hit, .shake = false});
    };
    if (acting) {
        victim->LockPosition = true;
        if (health->CurrentHealth < 1) {
            victim->LockPosition = false;
            EndLaunch();
            co_return;
        }
        strike(kLaunchHit);
    }
    if (auto* victimAnim = target->GetComponent<engine::Animator>()) victimAnim->Play("Shake02", 1);
    victim->OnFrozenPosition(false, false);
    body->constraints = kFreezeXAndRotation;
    body->AddImpulse(kThrowUp);
    Play(snd::kLaunch);
    Play(snd::kThrownUp);
    Spawn(EffectOf(kLaunchEntry), true, kLaunchSpark, 0, false);

    // Wait for it to rise; a victim that cannot and has died ends the attack.
    while (true) {
        if (!target) {
            EndLaunch();
            co_return;
        }
        if (target->transform().Position().y >= Library::GroundPointY + kLaunchHeight) {
            body->constraints = engine::Constraints::FreezeAll;
            break;
        }
        bool dead = health->CurrentHealth <= 0 || health->isDeath || victim->IsDeath;
        if (dead && std::fabs(body->Velocity().y) < kStill) {
            EndLaunch();
            co_return;
        }
        co_await engine::NextFrame();
    }

    // Up to it.
    co_await engine::WaitUntil([this] { return Paused(); });
    if (!target) {
        EndLaunch();
        co_return;
    }
    victim->OnFrozenPosition(true, false);
    ctl->OnFrozenPosition(true, false);
    victim->SetLayer(false);
    box2d->SetEnabled(false);
    engine::Vec3 at = target->transform().Position();
    transform().SetPosition({at.x, at.y + kAbove, transform().Position().z});
    SetAnimSpeed(1);

    // The blow in the air, in slow motion and close up.
    co_await engine::WaitUntil([this] { return Paused(); });
    if (!target) {
        EndLaunch();
        co_return;
    }
    strike(kAirHit);
    if (auto* victimAnim = target->GetComponent<engine::Animator>())
        victimAnim->SetInteger("Hit", kAirHit);
    Spawn(EffectOf(kLaunchEntry), true, kAirSpark, 0, false);
    Play(snd::kAirHit);
    object().world().SetTimeScale(kSlowMotion);
    launchSlowedTime_ = true;
    if (_Camera* camera = Camera()) {
        camera->SetSizeCamera(kCloseUp);
        camera->LockAtPosition(object());
        camera->ShakeCamera(_Camera::kEndlessShake, kAirShake);
        launchLockedCamera_ = true;
    }
    co_await engine::Wait(kSlowMotionTime);
    if (_Camera* camera = Camera()) camera->StopShakeAnimation();
    object().world().SetTimeScale(1);
    launchSlowedTime_ = false;
    SetAnimSpeed(1);

    // The slam down.
    co_await engine::WaitUntil([this] { return Paused(); });
    if (!target) {
        EndLaunch();
        co_return;
    }
    strike(kAirHit);
    object().world().SetTimeScale(1);
    victim->OnFrozenPosition(false, false);
    SlamDown(target, *victim, kThrowDown, kLandWakeup);

    // Follow it down until it meets the floor.
    while (target) {
        SharedScript* victimShared = SharedOf(target);
        if (!victimShared || victimShared->IsDropAttack3BG) break;
        engine::Vec3 p = transform().Position();
        transform().SetPosition({p.x, target->transform().Position().y + kAbove, p.z});
        co_await engine::NextFrame();
    }
    ReleaseLaunch();
    if (acting) JumpBackToTheMiddle();
    SetAnimSpeed(1);
    ctl->EndAttack();
}

// An attack 3 that ends early: the Shadow is given back and the attack ends.
void Shadow::EndLaunch() {
    ReleaseLaunch();
    SetAnimSpeed(1);
    DUEL_CHECK(ctl);
    ctl->EndAttack();
}

// What the launch holds, handed back: the Shadow's keys, body and box, the clock
// and the camera, and on the other clients the animation mirror (locked until the
// owner's next message).
void Shadow::ReleaseLaunch() {
    if (launchSlowedTime_) object().world().SetTimeScale(1);
    launchSlowedTime_ = false;
    if (launchLockedCamera_)
        if (_Camera* camera = Camera()) {
            camera->StopShakeAnimation();
            camera->UnLockAtPosition(cameraBefore_);
        }
    launchLockedCamera_ = false;
    doAttack3 = false;
    DUEL_CHECK(ctl);
    DUEL_CHECK(box2d);
    DUEL_CHECK(pav);
    ctl->OnFrozenPosition(false, false);
    ctl->DontUseAnyKey = false;
    box2d->SetEnabled(true);
    pav->FrozenAnimation = false;
    if (!IsActing()) pav->IsLockAnimation = true;
}

// Back towards the middle of the stage: right from its left half (and from the
// very middle), left from its right half.
void Shadow::JumpBackToTheMiddle() {
    float middle = (Library::WallLeft + Library::WallRight) / 2;
    float direction = transform().Position().x <= middle ? 1.f : -1.f;
    DUEL_CHECK(rgb);
    DUEL_CHECK(ss);
    rgb->AddImpulse({0, kJumpBackUp});
    ss->MovePlayerNonRgb(direction * kJumpBackPush, 0);
}

// --- attack 4: the shot

void Shadow::_HandleAttack4(int variant) {
    const ShotPlace& place = kShots[variant == 0 ? 0 : variant == 2 ? 2 : 1];
    Spawn("Tia dan", true, place.flash, KeptTurn(place.rotation, ScaleX()), false);
    Play(snd::kShot);
    Play(snd::kShotEcho);
    Shoot("Dan", place.shot, place.rotation, {snd::kShotHit, snd::kShotHit});
}

// --- attack 8: the wall slam

void Shadow::StartAttack8() {
    if (IsActing()) CallAll("HandleAttack8", TargetInReach(kSlamEntry));
}

// The victim is pinned and lying, then flown into the wall behind it.
void Shadow::HandleAttack8(int ViewID) {
    if (!TakeTarget(ViewID)) return;
    Controller* victim = ControllerOf(TargetEnemy);
    if (!victim) return;
    Play(snd::kLaunch);
    Play(snd::kImpact);
    Play(snd::kSlamThrow);
    Play(snd::kHeavy);
    BringInFront(*TargetEnemy);
    if (HealthManager* health = HealthOf(TargetEnemy); IsActing() && health)
        StrikeAtOnce(*health, {.entry = kSlamEntry, .priority = 2});
    Spawn(EffectOf(kSlamEntry), true, kSlamSpark, 0, false);
    PinAndSlam(TargetEnemy, *victim);
}

// --- attack 11: the heavy blow

void Shadow::StartAttack11() {
    DUEL_CHECK(ss);
    if (!IsActing() || !CheckEnemyAgain(kHeavyEntry)) return;
    HealthManager* health = HealthOf(TargetEnemy);
    if (!health) return;
    Play(snd::kHeavy);
    Play(snd::kHeavyWhoosh);
    Play(snd::kImpact);
    BringInFront(*TargetEnemy);
    Strike(*health, {.entry = kHeavyEntry, .priority = 3, .knockTime = kHeavyKnockTime});
    ss->InstancesRPC("Hieu ung tan cong 2", false, TargetEnemy->transform().Position().xy(), 0,
                     false);
}

// --- attack 13: the golden wave

void Shadow::StartAttack13() {
    Restart(golden_, GoldenWave());
}

// The wave is made on every client by the acting one.
engine::Routine Shadow::GoldenWave() {
    if (_Camera* camera = Camera()) camera->ShakeCamera(kGoldenShakeTime, kGoldenShakeStrength);
    if (!IsActing()) co_return;
    DUEL_CHECK_ROUTINE(ss);
    TakeSkillGuard();
    Play(snd::kGoldenSkill);
    ss->InstancesRPC("Vang skill", true, kGoldenAt, 0, false);
    Ref<engine::Object> wave = ss->ObjectCache;
    co_await RunSkill(wave, kGoldenHeight, -1);
}

// --- attack 14: the time stop

// The calls of both specials reach every client in the same order, so a time
// stop that arrives while a sword holds this Shadow is refused on every client.
void Shadow::_StartAttack14() {
    if (PausedBySword()) {
        LeaveSpecial();
        return;
    }
    if (timeStop_.Running()) {
        StopCoroutine(timeStop_);
        ReleaseClock();
        EndTimeStop();
    }
    timeStopReceived_ = true;
    timeStop_ = StartCoroutine(TimeStop());
}

// The clock stands still on this client (the other fighter too) while the Shadow,
// animated in unscaled time, calls up its circles; it runs again for the slash.
// Nothing here outlasts the clip by more than the margin: a clip that never
// reaches its events must not keep the clock stopped.
engine::Routine Shadow::TimeStop() {
    double deadline = SpecialDeadline();
    co_await EnterSpecial(deadline);
    SetAnimSpeed(1);
    DUEL_CHECK_ROUTINE(anim);
    anim->SetUpdateMode(engine::AnimatorUpdateMode::UnscaledTime);
    StopCoroutine(clock_);
    clock_ = StartCoroutine(HoldClock(deadline));

    // A copy whose clip ran past a Continue before this began must not keep the
    // clock stopped: leaving the attack ends the time stop as well.
    auto continued = [this, deadline] { return IsCountinue || !InSpecial() || Passed(deadline); };
    co_await engine::WaitUntil(continued);
    if (!IsCountinue) {
        FinishTimeStop();
        co_return;
    }
    IsCountinue = false;
    Play(snd::kTimeStop, kTimeStopSource);
    Spawn("Tron tim 2", true, kFirstCircle, 0, false);
    Ref<engine::Object> circle = Spawn("Tron tim 2", true, kSecondCircle, 0, false);
    SetAnimSpeed(0);
    while (circle && !Passed(deadline))
        co_await engine::NextFrame();
    SetAnimSpeed(1);

    co_await engine::WaitUntil(continued);
    if (!IsCountinue) {
        FinishTimeStop();
        co_return;
    }
    IsCountinue = false;
    overlay_ = Spawn("Hieu ung nhanh", false, {0, 0}, 0, false);
    if (_Camera* camera = Camera()) camera->ShakeCamera(kSlashShakeTime, kSlashShakeStrength);
    Play(snd::kTimeSlash);
    Ref<engine::Object> slash = Spawn("Tim Skill", true, kSlashAt, 0, false);
    if (slash && IsActing())
        if (auto* skill = slash->GetComponent<Skill>())
            skill->SetupSkill(kSlashHeight, dm.Get(), snd::kShotHit);
    ReleaseClock();
    while (slash)
        co_await engine::NextFrame();
    FinishTimeStop();
}

void Shadow::FinishTimeStop() {
    ReleaseClock();
    EndTimeStop();
    if (!DieIfKilled()) LeaveSpecial();
}

// Holds the global time scale at 0, every frame, until stopped or until `until`
// (unscaled time).
engine::Routine Shadow::HoldClock(double until) {
    holdsClock_ = true;
    while (!Passed(until)) {
        object().world().SetTimeScale(0);
        co_await engine::NextFrame();
    }
    object().world().SetTimeScale(1);
    holdsClock_ = false;
}

void Shadow::ReleaseClock() {
    StopCoroutine(clock_);
    if (holdsClock_) object().world().SetTimeScale(1);
    holdsClock_ = false;
}

void Shadow::EndTimeStop() {
    timeStopReceived_ = false;
    if (overlay_) engine::Object::Destroy(overlay_.Get());
    overlay_.Reset();
    LeaveSpecialGuard();
    DUEL_CHECK(anim);
    anim->SetUpdateMode(engine::AnimatorUpdateMode::Normal);
}

}  // namespace game
