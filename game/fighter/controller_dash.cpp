// The dash: a burst of twice the walking speed after a double tap. On the ground
// it lasts 0.3 s and strikes an enemy it runs into going forwards; in the air it
// glides down until it lands and strikes the enemy it meets. Remote copies follow
// faster while it runs, and a moving fighter leaves dust behind.
#include <cmath>

#include "engine/net/network_object.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/config.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/fighter/sibling_check.hpp"
#include "game/fighter/triggers.hpp"
#include "game/server/library.hpp"

namespace game {

using engine::Constraints;
using engine::KeyCode;
using engine::Vec2;
using engine::net::NetworkObject;
using engine::net::RpcTarget;

namespace {

// Turns taps into dashes, ends them and handles what they hit. CheckFlash recognises the double
// tap and StartFlash sets UseFlash and CurrentSpeed, but the ending is started by the
// ChangeSpeedSync call that StartFlash sends to all clients, its own included. On the driving
// client that call's StopFlashRoutine arms the trigger area with OnTriggerEnemy and, unless
// stopped, finishes through ResetSpeed. UseFlash marks a running dash, isFly its airborne form and
// DelayFlash the pause after a strike. Code that stops the StopFlash routine has to do its
// clean-up itself.
constexpr float kDashFactor = 2;
constexpr float kDoubleTapWindow = 0.8f;
constexpr float kGroundDashTime = 0.3f;
constexpr float kStrikeCoolDown = 1;
constexpr float kDustInterval = 0.05f;
constexpr float kDashDustOffset = 0.2f;
constexpr float kAirStrikeShakeTime = 0.25f;
constexpr float kAirStrikeShakeStrength = 0.15f;
constexpr const char* kDashDust = "Bui Flash";
constexpr const char* kStrikeEffect = "Hieu ung tan cong 2";

constexpr Constraints kFreezeXAndRotation =
    Constraints::FreezePositionX | Constraints::FreezeRotation;

}  // namespace

// Compares x with the value kept by the previous call and stores the new one, so asking twice
// without moving in between gives false the second time.
bool Controller::CheckPosition() {
    float x = transform().Position().x;
    bool moved = x != DefPosX;
    DefPosX = x;
    return moved;
}

// Only in a bot match does a fighter that is not this client's own hunt the player tag. Arming the
// area and checking what it reports both use this answer, so the two agree.
std::string Controller::DashTargetTag() const {
    bool botFighter = !IsMine() && IsBotMatch();
    return std::string(botFighter ? tags::kPlayer : tags::kEnemy);
}

void Controller::CheckFlash(KeyCode key) {
    if (UseFlash || DelayFlash || IsHit() || IsWin || !network || !network->RoundUnderway()) return;
    // The old timeout is stopped first, or it would close the window this tap opens: with taps at
    // 0 s and 0.7 s it would clear TimeCheckFlash at 0.8 s instead of 1.5 s.
    StopCoroutine(TimeOutCheck);
    if (key == keyCode && TimeCheckFlash) StartFlash(key);
    keyCode = key;
    TimeCheckFlash = true;
    TimeOutCheck = StartCoroutine(TimeOutCheckRoutine());
}

engine::Routine Controller::TimeOutCheckRoutine() {
    co_await engine::Wait(kDoubleTapWindow);
    TimeCheckFlash = false;
}

// The facing does not change: a tap towards the back dashes backwards.
void Controller::StartFlash(KeyCode key) {
    if (UseFlash || DelayFlash || IsHit() || IsWin || !network || !network->RoundUnderway()) return;
    DUEL_CHECK(am);
    DUEL_CHECK(ss);
    UseFlash = true;
    // With Speed 3, A gives -6 and any other key 6; the sign is the direction that the later steps
    // read.
    CurrentSpeed = Speed * (key == KeyCode::A ? -kDashFactor : kDashFactor);
    if (NetworkObject* view = View()) view->RPC("ChangeSpeedSync", RpcTarget::All, kSpeedSyncDash);
    am->PlayAudioRPC("Flash", 0, 1);
    if (isGround) {
        float x = transform().Position().x;
        bool forward = CurrentSpeed > 0;
        ss->InstancesRPC(
            kDashDust, false,
            {forward ? x + kDashDustOffset : x - kDashDustOffset, Library::GroundPointY},
            forward ? 0 : SharedScript::kMirrored, false);
    }
}

// A late call is made up for with a proportionally higher follow speed.
void Controller::ChangeSpeedSync(float newSpeed, const engine::net::MessageInfo& info) {
    if (IsHit()) return;
    // A value of 10 that arrives 0.1 s late becomes 11.
    SpeedSync = newSpeed + newSpeed * static_cast<float>(NetworkTime() - info.sentServerTime);
    // ResetSpeed sends its normal speed through this same call; a value below the dash speed ends
    // here, having changed only the follow speed.
    if (newSpeed < kSpeedSyncDash) return;
    LockController = false;
    OnFrozenPosition(false, false);
    // A routine left over from an earlier dash would otherwise end the new one too soon.
    StopCoroutine(StopFlash);
    StopFlash = StartCoroutine(StopFlashRoutine());
}

engine::Routine Controller::StopFlashRoutine() {
    DUEL_CHECK_ROUTINE(anim);
    DUEL_CHECK_ROUTINE(triggers);
    // A copy driven elsewhere only takes the pose; arming the area, timing the dash and calling
    // ResetSpeed are left to the driving client.
    if (!IsLocallyDriven()) {
        if (isGround) {
            isFly = false;
            co_return;
        }
        SetScaleX(CurrentSpeed > 0 ? 1 : -1);
        anim->Play("Fly");
        isFly = true;
        co_return;
    }
    auto strike = [this](bool isTrigger) { OnTriggerEnemy(isTrigger); };
    if (isGround) {
        // The product is positive when motion and facing agree: speed -6 with ScaleX -1 gives 6
        // and arms the area, while speed -6 with ScaleX 1 gives -6 and the dash passes without
        // arming it.
        if (CurrentSpeed * ScaleX() > 0) triggers->SetTrigger(DashTargetTag(), -1, strike, true);
        co_await engine::Wait(kGroundDashTime);
        isFly = false;
        UsingTriggerHead = true;
        ResetSpeed();
        co_return;
    }
    // This has to be set before the area is armed, because OnTriggerEnemy chooses between the air
    // and the ground strike by it.
    isFly = true;
    anim->Play("Fly");
    StopChangeScaleX = true;
    SetScaleX(CurrentSpeed > 0 ? 1 : -1);
    triggers->SetTrigger(DashTargetTag(), -1, strike, true);
    // Besides landing, a hit, a win or isFly being cleared from outside ends the glide, and the
    // clean-up below runs in each case.
    while (!(isGround || IsHit() || !isFly || IsWin))
        co_await engine::NextFrame();
    StopChangeScaleX = false;
    isFly = false;
    UsingTriggerHead = true;
    ResetSpeed();
}

// Common ending of a dash: the area is disarmed, a new dash becomes possible and the clients are
// told to follow at normal speed. Without a view only the local part happens.
void Controller::ResetSpeed() {
    DUEL_CHECK(triggers);
    triggers->ClearTrigger();
    UseFlash = false;
    if (NetworkObject* view = View())
        view->RPC("ChangeSpeedSync", RpcTarget::All, kSpeedSyncNormal);
}

void Controller::ResetOthers() {
    if (!IsLocallyDriven()) return;
    isFly = false;
    StopChangeScaleX = false;
    WaitUsingChangeScaleX = false;
    if (!UseFlash) return;
    // Stopped before ResetSpeed, or the routine would later run its own ending a second time.
    StopCoroutine(StopFlash);
    UsingTriggerHead = true;
    ResetSpeed();
}

// Reported once per arming by the dash area, also for an enemy already inside it.
void Controller::OnTriggerEnemy(bool isTrigger) {
    // UseFlash filters out a report that arrives after the dash has ended.
    if (!isTrigger || !UseFlash) return;
    DUEL_CHECK(triggers);
    DUEL_CHECK(ss);
    DUEL_CHECK(am);
    DUEL_CHECK(dm);
    DUEL_CHECK(config);
    engine::Ref<engine::Object> hit = triggers->obj;
    if (!hit || !hit->CompareTag(DashTargetTag())) return;
    engine::Ref<engine::Rigidbody> targetBody = hit->GetComponent<engine::Rigidbody>();
    bool local = IsLocallyDriven();

    if (isFly) {
        WaitUsingChangeScaleX = true;  // the facing holds until the fighter lands on the floor
        // Stopping the routine skips its ending, so the code below calls ResetSpeed, clears isFly
        // and restores UsingTriggerHead instead. StopChangeScaleX stays set here; ResetOthers
        // clears it.
        StopCoroutine(StopFlash);
        SetVelocity({});
        if (local) {
            Controller* target = ss->GetEnemy();
            am->PlayAudioRPC("Da", 0, 1);
            if (mc) mc->ShakeCamera(kAirStrikeShakeTime, kAirStrikeShakeStrength);
            ResetSpeed();
            if (target && target->hm) {
                // One index reads the damage and the hit, knock and shake tables, so their rows
                // must stay in step.
                int entry = attack::Entry(attack::kAirDashStrike);
                NetworkObject* view = View();
                target->hm->TakeDamage(view ? view->ViewID() : 0, true, false, dm->GetDamage(entry),
                                       static_cast<uint8_t>(Config::At(config->NameHits, entry)),
                                       Config::At(config->Hits, entry), -static_cast<int>(ScaleX()),
                                       true, Config::At(config->Knocks, entry),
                                       Config::At(config->Shakes, entry),
                                       Config::At(config->TimeShakes, entry), 0, 0);
                ss->InstancesRPC(kStrikeEffect, false, target->transform().Position().xy(), 0,
                                 false);
            }
            // The attacker bounces on past its target.
            SetVelocity({ScaleX() * Speed * kDashFactor, Velocity().y});
        }
        isFly = false;
    } else {
        // The speed is zeroed before the attack starts, so the dash does not carry the fighter on
        // through the enemy.
        CurrentSpeed = 0;
        SetVelocity({});
        if (local) {
            ChangeStepAttack(attack::kStepDash);
            StartAttack(attack::kDashStrike);
        }
    }

    // Both bodies are held in x but can still fall; a target without a Rigidbody is skipped.
    if (targetBody) targetBody->constraints = kFreezeXAndRotation;
    SetConstraints(kFreezeXAndRotation);
    UsingTriggerHead = true;
    StartCoroutine(WaitNextUseFlash());
    if (local)
        if (NetworkObject* view = View()) view->RPC("SetTriggerHead", RpcTarget::Others, true);
}

engine::Routine Controller::WaitNextUseFlash() {
    DelayFlash = true;
    co_await engine::Wait(kStrikeCoolDown);
    DelayFlash = false;
}

engine::Routine Controller::HandleDustFlash() {
    DUEL_CHECK_ROUTINE(anim);
    isinitDustFlash = true;
    while (true) {
        co_await engine::Wait(kDustInterval);
        float speed = anim->GetFloat("Speed");
        // CheckPosition stands last because it overwrites DefPosX, which should happen only when
        // the other conditions pass. Leaving the loop clears isinitDustFlash, so that RoundEnd can
        // start a new one.
        if (!isGround || speed == 0 || IsHit() || !CheckPosition()) break;
        DropDust();
    }
    isinitDustFlash = false;
}

// The first idle dust object (the first of all when every one is showing) is left
// at the fighter's x, facing its direction of motion.
void Controller::DropDust() {
    DUEL_CHECK(anim);
    engine::Object* dust = nullptr;
    for (auto& d : DustFlashs)
        if (d && !d->ActiveSelf()) {
            dust = d.Get();
            break;
        }
    if (!dust && !DustFlashs.empty()) dust = DustFlashs.front().Get();
    if (!dust) return;
    engine::Transform& t = dust->transform();
    engine::Vec3 p = t.Position();
    // Once detached, the dust stays where it was dropped instead of moving with the fighter.
    t.SetParent(nullptr, true);
    t.SetPosition({transform().Position().x, p.y, p.z});
    float speed = anim->GetFloat("Speed");
    engine::Vec3 scale = t.LocalScale();
    // The animator's speed is relative to the facing, so multiplying by ScaleX gives the direction
    // on the stage: walking left while facing left is 1 * -1 = -1. The absolute value drops the
    // sign left from the object's last use.
    scale.x = std::fabs(scale.x) * (speed > 0 ? 1.f : -1.f) * ScaleX();
    t.SetLocalScale(scale);
    if (dust->ActiveSelf()) dust->SetActive(false);  // restarts its show
    dust->SetActive(true);
}

}  // namespace game
