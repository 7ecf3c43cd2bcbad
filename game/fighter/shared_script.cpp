/*
 * Handles what a fighter does around its attacks: finding its opponent, spawning effects, sliding
 * and pushing, and being thrown down and standing up again. A throw runs as a chain: DropAttack8BG
 * flies the fighter into the wall, the trigger contact leads through HitWall to DropAttack3BG, two
 * floor contacts follow in HitGround, and HandleWakeUp hands over to WalkUp, which times the
 * standing up. Flags such as Dropping, isTriggerAttack8BG, isTriggerAttack3BG and wakeUpPending_
 * record the stage and decide which contacts and calls still count. Awake must run first, as it
 * fetches the components and registers the network calls; StopScript abandons the chain at any
 * stage.
 */
#include "game/fighter/shared_script.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/net/network_object.hpp"
#include "engine/net/room_client.hpp"
#include "engine/physics/physics_layers.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/sibling_check.hpp"
#include "game/fighter/triggers.hpp"
#include "game/server/library.hpp"

namespace game {
namespace {

using engine::Constraints;
using engine::Vec2;
using engine::Vec3;
using engine::net::MessageInfo;
using engine::net::NetworkObject;
using engine::net::RoomClient;
using engine::net::RpcTarget;

// The resting state of a fighter: y stays free so it can still fall or bounce. Movement along x
// needs FreezePositionX lifted first, as MovePlayerRoutine and MovingPlayer do.
constexpr Constraints kFreezeXAndRotation =
    Constraints::FreezePositionX | Constraints::FreezeRotation;
constexpr const char* kStrikeEffect = "Hieu ung tan cong 2";
constexpr const char* kWaitaCallback = "WaitaCallback";

constexpr float kWallDistance = 2;
constexpr float kSlideSteps = 15;     // a slide covers PointX / 15
constexpr float kSlideFactor = 0.3f;  // at most 0.3 / |step| per frame
constexpr float kPushStep = 0.01f;    // a push counts 0.01 a frame towards its TimeStop

// The thrown-down sequence.
constexpr float kWallFlightSpeed = 35;
constexpr Vec2 kWallBounce{45, 15};
constexpr float kFloorBounce = 10;
constexpr int kHitFirstContact = 4, kHitSecondContact = 5;
constexpr float kImpactShakeTime = 0.15f;
constexpr float kWallShake = 0.2f, kFirstFloorShake = 0.25f, kSecondFloorShake = 0.1f;
constexpr float kSecondFloorVolume = 0.6f;
constexpr float kDustAboveFloor = 0.21f, kDustBelowFloor = -0.47f;
constexpr Vec2 kWallBurstAt{0, 0.5f};

// Gives the part after the last slash. Without a slash, find_last_of returns npos, and npos + 1
// wraps to 0, so the whole text is the name.
std::string EffectName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

int Layer(std::string_view name) {
    return engine::PhysicsLayers::NameToLayer(name);
}

// Health at 0 or below counts as dead even before a death flag is set. Without a HealthManager,
// IsDeath alone decides.
bool Alive(const Controller& c) {
    return !c.IsDeath && !(c.hm && (c.hm->isDeath || c.hm->CurrentHealth <= 0));
}

}  // namespace

void SharedScript::Awake() {
    engine::Object& self = object();
    rgb = self.GetComponent<engine::Rigidbody>();
    anim = self.GetComponent<engine::Animator>();
    triggers = self.GetComponentInChildren<Triggers>(true);
    ctl = self.GetComponent<Controller>();
    hm = self.GetComponent<HealthManager>();
    mc = self.world().FindObjectOfType<_Camera>();
    box2d = self.GetComponent<engine::BoxCollider>();
    am = self.GetComponent<AudioManager>();
    // The names must match the strings in the RPC calls further down. A fighter without a
    // NetworkObject registers nothing, and its effects and wake-up calls are not sent.
    if (auto* view = self.GetComponent<NetworkObject>()) {
        view->RegisterRpc("OptimizationInstances", this, &SharedScript::OptimizationInstances);
        view->RegisterRpc("UnlockPosition", this, &SharedScript::UnlockPosition);
        view->RegisterRpc("WalkUp", this, &SharedScript::WalkUp);
    }
    DUEL_CHECK(anim);
    // The animation decides when the fighter returns to its normal state, through an event in its
    // clips.
    anim->RegisterEvent(
        "ResetDefault", [this](const engine::AnimEventArg&) { ResetDefault(); }, this);
}

// Without a NetworkObject the answer is false, so such a fighter looks for opponents the way
// another player's copy does.
bool SharedScript::IsMine() const {
    auto* view = object().GetComponent<NetworkObject>();
    return view && view->IsMine();
}

// WalkUp subtracts the send time of a message from this value, so with a client it has to be the
// server's clock. The world's own clock serves when there is none.
double SharedScript::NetworkTime() const {
    auto* client = object().world().TryGet<RoomClient>();
    return client ? client->ServerTime() : object().world().Now();
}

void SharedScript::SetVelocity(Vec2 v) {
    DUEL_CHECK(rgb);
    rgb->SetVelocity(v);
}

void SharedScript::SetConstraints(Constraints c) {
    DUEL_CHECK(rgb);
    rgb->constraints = c;
}

void SharedScript::PlaySound(const std::string& name, float volume) {
    DUEL_CHECK(am);
    am->PlayAudio(name, 0, volume);
}

void SharedScript::Shake(float time, float strength) {
    if (mc) mc->ShakeCamera(time, strength);
}

// --- the enemy

bool SharedScript::IsOpponent(const Controller& other) const {
    if (&other.object() == &object()) return false;
    DUEL_CHECK(ctl, true);
    // A fighter without a team is everybody's opponent, and everybody is its opponent.
    if (ctl->team == Teams::None || other.team == Teams::None) return true;
    return other.team != ctl->team;
}

// Prefers the nearest living opponent, then the first opponent found even if dead, then the first
// other fighter even if it is a teammate. The result is null only when no other fighter exists, so
// having an enemy does not mean it is alive or hostile.
Controller* SharedScript::GetEnemy() const {
    Controller *other = nullptr, *enemy = nullptr, *nearest = nullptr;
    float best = 0;
    for (Controller* c : object().world().FindObjectsOfType<Controller>()) {
        if (&c->object() == &object()) continue;
        if (!other) other = c;
        if (!IsOpponent(*c)) continue;
        if (!enemy) enemy = c;
        if (!Alive(*c)) continue;
        float d = DistanceX(*c);
        // The strict comparison keeps the fighter found first when two are equally far away.
        if (!nearest || d < best) {
            nearest = c;
            best = d;
        }
    }
    return nearest ? nearest : enemy ? enemy : other;
}

// Stricter than GetEnemy: the fighter must be playing and carry a fitting tag, and there is no
// fallback, so null is an ordinary result. A fighter bouncing off the floor has lost its tag in
// HitGround and is passed over.
engine::Object* SharedScript::GetCurrentEnemy() const {
    DUEL_CHECK(ctl, nullptr);
    bool teams = ctl->team != Teams::None;
    std::string_view tag = IsMine() ? tags::kEnemy : tags::kPlayer;
    Controller* nearest = nullptr;
    float best = 0;
    for (Controller* c : object().world().FindObjectsOfType<Controller>()) {
        if (&c->object() == &object() || !c->isPlaying) continue;
        // With teams on both sides the team decides and either fighter tag will do. Otherwise the
        // tag alone decides: the own fighter looks for the enemy tag, other copies for the player
        // tag.
        bool hittable = teams && c->team != Teams::None
                            ? IsOpponent(*c) && (c->object().CompareTag(tags::kPlayer) ||
                                                 c->object().CompareTag(tags::kEnemy))
                            : c->object().CompareTag(tag);
        if (!hittable) continue;
        float d = DistanceX(*c);
        if (!nearest || d < best) {
            nearest = c;
            best = d;
        }
    }
    return nearest ? &nearest->object() : nullptr;
}

// Height is left out, so a fighter high above counts as near.
float SharedScript::DistanceX(const Controller& other) const {
    return std::fabs(other.transform().Position().x - transform().Position().x);
}

int SharedScript::GetCurrentAttack() const {
    DUEL_CHECK(anim, 0);
    return anim->GetInteger("Attacks");
}

// Gives 0 without an enemy or its animator, which matches neither attack number that CheckHitClear
// looks for.
int SharedScript::GetCurrentEnemyAttack() const {
    Controller* enemy = GetEnemy();
    return enemy && enemy->anim ? enemy->anim->GetInteger("Attacks") : 0;
}

// SwordMaster is also the answer when there is no enemy, so the result cannot tell whether one
// exists.
Characters SharedScript::GetCurrentEnemyName() const {
    Controller* enemy = GetEnemy();
    return enemy ? enemy->Name : Characters::SwordMaster;
}

// Goes by the layer, not by health or distance: an enemy that HitGround has moved to the kNone
// layer cannot be attacked.
bool SharedScript::CanAttack() const {
    Controller* enemy = GetEnemy();
    return enemy && enemy->object().layer == Layer(IsMine() ? layers::kEnemy : layers::kPlayer);
}

// False while this fighter is thrown down, or while the enemy is a SwordMaster in attack 8 or a
// Shadow in attack 3. Without an enemy only Dropping matters.
bool SharedScript::CheckHitClear() const {
    if (Dropping) return false;
    Controller* enemy = GetEnemy();
    if (!enemy) return true;
    int attack = GetCurrentEnemyAttack();
    if (enemy->Name == Characters::SwordMaster && attack == 8) return false;
    if (enemy->Name == Characters::Shadow && attack == 3) return false;
    return true;
}

bool SharedScript::CheckDistanceWalls(float /*Distance*/, engine::Transform* enemy) const {
    if (!enemy) {
        Controller* c = GetEnemy();
        if (!c) return false;
        enemy = &c->transform();
    }
    // Measures the enemy's centre, not its box, against both walls. With a left wall at -20, an
    // enemy at -18.5 is 1.5 away and counts; one at -18 is exactly 2 away and does not.
    float x = enemy->Position().x;
    return std::fabs(x - Library::WallLeft) < kWallDistance ||
           std::fabs(Library::WallRight - x) < kWallDistance;
}

// --- effects

void SharedScript::InstancesRPC(const std::string& nameEffect, bool SetParent, Vec2 Position,
                                float Rotation, bool WithoutParent) {
    // The effect travels as a one-byte index instead of its name, so the Effects lists must have
    // the same order on every client. The loop stops at 256 because a byte can hold no higher
    // index than 255.
    uint8_t index = 0;
    for (size_t i = 0; i < Effects.size() && i < 256; ++i)
        if (EffectName(Effects[i]) == nameEffect) index = static_cast<uint8_t>(i);
    // Nothing is spawned here directly: this client's copy also comes from OptimizationInstances.
    if (auto* view = object().GetComponent<NetworkObject>())
        view->RPC("OptimizationInstances", RpcTarget::All, index, SetParent, Position, Rotation,
                  WithoutParent);
}

void SharedScript::OptimizationInstances(uint8_t IndexEffect, bool SetParent, Vec2 Position,
                                         float Rotation, bool WithoutParent) {
    // The index comes from another client and may lie beyond the list held here.
    if (IndexEffect >= Effects.size()) {
        engine::Log::Warn("fighter: effect index {} is not in the effect list", IndexEffect);
        return;
    }
    Instances(EffectName(Effects[IndexEffect]), SetParent, Position, Rotation, WithoutParent);
}

engine::Object* SharedScript::Instances(const std::string& nameEffect, bool SetParent,
                                        Vec2 Position, float Rotation, bool WithoutParent) {
    // Cleared before the early returns, so that after a null result the cache does not still point
    // to the previous effect.
    ObjectCache.Reset();
    DUEL_CHECK(hm, nullptr);
    // A fighter that is being hit does not show its own strike effect.
    if (nameEffect == kStrikeEffect && hm->IsHit) return nullptr;
    std::string path = GetEffect(nameEffect);
    if (path.empty()) return nullptr;
    if (!engine::Templates::Find(path)) {
        // An effect may be asked for many times in a fight, so a missing template is logged once
        // per path.
        static thread_local std::set<std::string> warned;
        if (warned.insert(path).second)
            engine::Log::Warn("fighter: the effect template '{}' does not exist", path);
        return nullptr;
    }
    engine::Object* copy = object().world().Instantiate(path, Vec3(Position, 0));
    if (!copy) return nullptr;
    engine::Transform& t = copy->transform();
    if (SetParent) {
        // Position is relative to the fighter when parented; otherwise the world position given to
        // Instantiate stays.
        t.SetParent(&transform(), false);
        t.SetLocalPosition(Vec3(Position, 0));
    }
    Vec3 scale = t.LocalScale();
    // kMirrored is a marker, not an angle: it makes the x scale negative and is kept out of the
    // rotation below. Any other value makes the scale positive, whatever sign the template has.
    scale.x = Rotation == kMirrored ? -std::fabs(scale.x) : std::fabs(scale.x);
    t.SetLocalScale(scale);
    if (Rotation != 0 && Rotation != kMirrored) t.SetLocalRotation(Rotation);
    // Detaching comes last and keeps the world position. With both flags set, as in HitWall, the
    // effect appears at a spot relative to the fighter and then stays there while the fighter
    // moves on.
    if (WithoutParent) t.SetParent(nullptr, true);
    ObjectCache = copy;
    return copy;
}

// The reverse of EffectName: finds the full template path for a short name. An empty result means
// the fighter has no such effect.
std::string SharedScript::GetEffect(const std::string& NameEffect) const {
    for (const std::string& path : Effects)
        if (EffectName(path) == NameEffect) return path;
    return {};
}

// --- movement

engine::RoutineHandle SharedScript::MovePlayer(Vec2 speed, float TimeOut,
                                               Constraints constraints2D) {
    return StartCoroutine(MovePlayerRoutine(speed, TimeOut, constraints2D));
}

// Constraints and velocity are set again in each frame, so a change made elsewhere does not end
// the move early. At the end the given constraints apply but the velocity is left as it is; a
// timeOut of 0 sets just the constraints.
engine::Routine SharedScript::MovePlayerRoutine(Vec2 speed, float timeOut,
                                                Constraints constraints2D) {
    double end = object().world().Now() + timeOut;
    while (object().world().Now() < end) {
        SetConstraints(Constraints::FreezeRotation);
        SetVelocity(speed);
        co_await engine::NextFrame();
    }
    SetConstraints(constraints2D);
}

void SharedScript::MovePlayerNonRgb(float PointX, float /*time*/) {
    // One slide at a time: two running together would pull the fighter towards different targets.
    StopCoroutine(__MovePlayerNonRgb);
    __MovePlayerNonRgb = StartCoroutine(SlideRoutine(PointX));
}

void SharedScript::StopMovePlayerNonRgb() {
    StopCoroutine(__MovePlayerNonRgb);
}

// Steps are per frame, not per second, as the slides were tuned that way.
engine::Routine SharedScript::SlideRoutine(float PointX) {
    float step = PointX / kSlideSteps;
    // Also keeps the division below from dividing by zero.
    if (step == 0) co_return;
    float targetX = transform().Position().x + step;
    // The smaller the step, the larger the limit. PointX 3 gives a step of 0.2 and a limit of 1.5,
    // done in one frame; PointX 15 gives a step of 1 and a limit of 0.3, done in four (0.3, 0.6,
    // 0.9, 1).
    float maxStep = kSlideFactor / std::fabs(step);
    while (true) {
        Vec3 p = transform().Position();
        p.x = engine::mathf::MoveTowards(p.x, targetX, maxStep);
        transform().SetPosition(p);
        bool reached = step > 0 ? targetX <= p.x : targetX >= p.x;
        // CheckWall stands first so that it runs after the last step too and puts the fighter back
        // inside the walls.
        if (!CheckWall() || reached) co_return;
        co_await engine::NextFrame();
    }
}

void SharedScript::MovingPlayer(float Speed, float TimeStop, bool lockPosition) {
    DUEL_CHECK(ctl);
    SetConstraints(Constraints::FreezeRotation);
    // Copies of other players' fighters may be locked during the push; the owner's UnlockPosition
    // call at its end releases them.
    if (!IsMine()) ctl->LockPosition = lockPosition;
    StartCoroutine(PushRoutine(Speed, TimeStop));
}

// The push counts frames (0.01 each), so it lasts as many frames at any frame rate.
engine::Routine SharedScript::PushRoutine(float speed, float timeStop) {
    DUEL_CHECK_ROUTINE(rgb);
    for (int frames = 1;; ++frames) {
        // Replaces x alone, so a fighter in the air keeps falling or rising while it is pushed.
        SetVelocity({speed, rgb->Velocity().y});
        // The small addend absorbs float rounding, which could otherwise cost an extra frame. A
        // TimeStop of 0.1 ends at frame 10; a TimeStop of 0 still sets the velocity once.
        if (static_cast<float>(frames) * kPushStep + 1e-4f >= timeStop) break;
        co_await engine::NextFrame();
    }
    // Only the owner announces the end, with its own final x, so the copies settle on one position
    // even if their pushes ran differently.
    if (IsMine())
        if (auto* view = object().GetComponent<NetworkObject>())
            view->RPC("UnlockPosition", RpcTarget::AllViaServer, transform().Position().x);
    SetConstraints(kFreezeXAndRotation);
}

void SharedScript::UnlockPosition(float X) {
    DUEL_CHECK(ctl);
    ctl->UnlockPosition(X);
}

// Returns true when the fighter is clear of both walls; otherwise moves it so that its box touches
// the wall and returns false. With a box 2 wide, offset 0.5 and the right wall at 10, a fighter at
// 9 reaches 10.5 and is set to 8.5.
bool SharedScript::CheckWall() {
    DUEL_CHECK(box2d, true);
    float half = box2d->size.x * 0.5f, ox = box2d->offset.x;
    Vec3 p = transform().Position();
    if (Library::WallLeft > p.x - (half - ox)) {
        transform().SetPosition({Library::WallLeft + half - ox, p.y, p.z});
        return false;
    }
    if (Library::WallRight < p.x + (half + ox)) {
        transform().SetPosition({Library::WallRight - (half + ox), p.y, p.z});
        return false;
    }
    return true;
}

void SharedScript::AICaculatePosition(engine::Transform& PlayerPosition, bool AutoY) {
    DUEL_CHECK(box2d);
    auto* enemyBox = PlayerPosition.object().GetComponent<engine::BoxCollider>();
    if (!enemyBox) return;
    float x = transform().Position().x;
    float w = box2d->size.x, ox = box2d->offset.x;
    float left = x - w * 0.5f - ox, right = x + w * 0.5f + ox;
    Vec3 e = PlayerPosition.Position();
    float ew = enemyBox->size.x, eox = enemyBox->offset.x;
    float l = e.x - ew * 0.5f - eox, r = e.x + ew * 0.5f + eox;
    // With AutoY the other fighter is put on the ground, raised by half its box height and the
    // size of the box offset; otherwise it keeps its height.
    float y = AutoY ? Library::GroundPointY + std::fabs(enemyBox->size.y * 0.5f) +
                          std::fabs(enemyBox->offset.y)
                    : e.y;
    // Equal x is listed separately because neither side test covers it.
    bool overlaps = (e.x > x && right > l) || (e.x < x && left < r) || e.x == x;
    if (overlaps) {
        bool facingRight = transform().LocalScale().x > 0;
        // This fighter's facing picks the side, even if the other one stood behind it. With
        // offsets of 0, both boxes 2 wide, this fighter at 0 and the other at 1.5, the other goes
        // to 2 when this one faces right, so the edges touch, and to -2 when it faces left.
        e.x = facingRight ? right + std::fabs(e.x - l) : left - std::fabs(r - e.x);
    }
    PlayerPosition.SetPosition({e.x, y, e.z});
}

// Freezes the animation and locks the controls, or undoes both. The animation always resumes at
// speed 1, and x stays frozen in either case until a move lifts it.
void SharedScript::OnPausePlayer(bool set) {
    DUEL_CHECK(ctl);
    DUEL_CHECK(anim);
    ctl->isPausePlayer = set;
    ctl->LockController = !set;
    ctl->StopChangeScaleX = set;
    anim->SetSpeed(set ? 0.f : 1.f);
    SetConstraints(kFreezeXAndRotation);
}

// --- the thrown-down sequence

void SharedScript::DropAttack8BG(float ScaleX, float timeWakeup) {
    Dropping = true;
    TimeWakeup = timeWakeup;
    // Must be set before FlyIntoWall starts, whose loop runs only while it is true.
    isTriggerAttack8BG = true;
    DUEL_CHECK(triggers);
    triggers->SetTrigger(
        std::string(tags::kLimit), -1, [this](bool isTrigger) { OnTriggers(isTrigger); }, true);
    StartCoroutine(FlyIntoWall(ScaleX));
}

// Holds the fighter at a level 35 units a second, times scaleX, until HitWall clears the flag,
// then throws it off the wall. The rebound follows the fighter's own x scale, not scaleX: with a
// scale of 1 the impulse is 45 along x and 15 upwards.
engine::Routine SharedScript::FlyIntoWall(float scaleX) {
    DUEL_CHECK_ROUTINE(rgb);
    while (isTriggerAttack8BG) {
        SetVelocity({scaleX * kWallFlightSpeed, 0});
        co_await engine::NextFrame();
    }
    rgb->AddImpulse({transform().LocalScale().x * kWallBounce.x, kWallBounce.y});
}

// Waits for the floor, either straight after an attack or after HitWall. IsDropAttack3BG is false
// here because the first of two floor contacts is still to come.
void SharedScript::DropAttack3BG(float timeWakeup) {
    Dropping = true;
    IsDropAttack3BG = false;
    TimeWakeup = timeWakeup;
    isTriggerAttack3BG = true;
    DUEL_CHECK(triggers);
    triggers->SetTrigger(
        std::string(tags::kGround), -1, [this](bool isTrigger) { OnTriggers(isTrigger); }, false);
}

void SharedScript::OnTriggers(bool isTrigger) {
    // Leaving a trigger is ignored; contacts alone move the sequence on.
    if (!isTrigger) return;
    if (isTriggerAttack8BG)
        HitWall();
    else if (isTriggerAttack3BG)
        HitGround();
}

// The effects and sounds of the sequence are local: every client runs it on its copy.
void SharedScript::HitWall() {
    PlaySound("Trung tuong3", 1);
    PlaySound("Trung tuong no", 1);
    PlaySound("Trung tuong2", 1);
    Instances("Vu lo vang", true, kWallBurstAt, 0, true);
    Shake(kImpactShakeTime, kWallShake);
    // Cleared before the floor stage begins: it stops FlyIntoWall and makes OnTriggers send the
    // next contact to HitGround instead of here.
    isTriggerAttack8BG = false;
    DropAttack3BG(TimeWakeup);
}

void SharedScript::HitGround() {
    DUEL_CHECK(anim);
    float x = transform().Position().x, floor = Library::GroundPointY;
    // IsDropAttack3BG tells the two contacts apart: the first bounces the fighter up and returns,
    // the second leaves it lying and starts the wake-up.
    if (!IsDropAttack3BG) {
        PlaySound("roi xuong dat", 1);
        Shake(kImpactShakeTime, kFirstFloorShake);
        // Freezing x makes the fighter bounce straight up and land where it fell.
        SetConstraints(kFreezeXAndRotation);
        Instances("Hieu ung bui", false, {x, floor + kDustAboveFloor}, 0, false);
        Instances("Bui tung len", false, {x, floor + kDustBelowFloor}, 0, false);
        Instances("Nut vo", false, {x, floor}, 0, false);
        // No hits while bouncing.
        object().layer = Layer(layers::kNone);
        object().tag = tags::kUntagged;
        anim->SetInteger("Hit", kHitFirstContact);
        SetVelocity({0, kFloorBounce});
        IsDropAttack3BG = true;
        return;
    }
    PlaySound("roi xuong dat", kSecondFloorVolume);
    Shake(kImpactShakeTime, kSecondFloorShake);
    Instances("Hieu ung bui", false, {x, floor + kDustAboveFloor}, 0, false);
    Instances("Nut vo", false, {x, floor}, 0, false);
    anim->SetInteger("Hit", kHitSecondContact);
    anim->Play("Shake02", 1);
    // Both flags are cleared before the wake-up, so further contacts with the floor do nothing.
    IsDropAttack3BG = false;
    isTriggerAttack3BG = false;
    HandleWakeUp();
}

// Starts the wake-up without a fall, for a fighter that is already lying down.
void SharedScript::AutoWakeUp(float timeWakeup) {
    TimeWakeup = timeWakeup;
    HandleWakeUp();
}

// A dead fighter plays its death instead of getting up. Otherwise the client that drives it, or
// any client in a tutorial, sends WalkUp through the server, while the others wait for that call
// with a timer as a fallback.
void SharedScript::HandleWakeUp() {
    DUEL_CHECK(ctl);
    DUEL_CHECK(hm);
    if (hm->isDeath || ctl->IsDeath) {
        engine::Object* enemy = GetCurrentEnemy();
        hm->OnDeath(false, enemy ? enemy->GetComponent<NetworkObject>() : nullptr);
        return;
    }
    auto* view = object().GetComponent<NetworkObject>();
    bool tutorial = ctl->network && ctl->network->IsTutorialMatch();
    // Lets WalkUp accept the call even if IsHit has been cleared in the meantime.
    wakeUpPending_ = true;
    if (ctl->IsLocallyDriven() || tutorial) {
        if (view) view->RPC("WalkUp", RpcTarget::AllViaServer, TimeWakeup);
        return;
    }
    WaitServerCallback = true;
    Invoke(kWaitaCallback, kWakeUpRepair, [this] { WaitaCallback(); });
}

void SharedScript::WalkUp(float Time, const MessageInfo& info) {
    DUEL_CHECK(hm);
    // Ignores a call for a fighter that is neither hit nor waiting to stand up, such as a second
    // one arriving after it has got up.
    if (!(hm->IsHit || wakeUpPending_)) return;
    wakeUpPending_ = false;
    IsDropAttack3BG = false;
    isTriggerAttack3BG = false;
    // Tells WaitaCallback that the call has arrived, so the timer has nothing left to do.
    WaitServerCallback = false;
    // Takes the message's travel time off the lying time, so that the copies get up at about the
    // same moment. Of 1.5 seconds, a call that took 0.2 leaves 1.3; one later than the whole time
    // leaves 0.
    float travel = static_cast<float>(NetworkTime() - info.sentServerTime);
    StartWakeUp(std::max(Time - travel, 0.f));
}

void SharedScript::StartWakeUp(float lying) {
    // A new call replaces a wake-up already counting down, so the fighter does not stand up twice.
    StopCoroutine(wakeUp_);
    wakeUp_ = StartCoroutine(WakeUpRoutine(lying));
}

engine::Routine SharedScript::WakeUpRoutine(float lying) {
    co_await engine::Wait(lying);
    DUEL_CHECK_ROUTINE(hm);
    DUEL_CHECK_ROUTINE(ctl);
    DUEL_CHECK_ROUTINE(triggers);
    DUEL_CHECK_ROUTINE(anim);
    // A death announced while the fighter lay there is played instead of standing up.
    if (hm->isDeath || ctl->IsDeath) {
        engine::Object* enemy = GetCurrentEnemy();
        hm->OnDeath(false, enemy ? enemy->GetComponent<NetworkObject>() : nullptr);
        co_return;
    }
    hm->ClearPriority();
    triggers->ClearTrigger();
    // Gives the body box its standard offset and height again before the fighter stands.
    ctl->ChangeSizeBox2D(Controller::kBoxOffsetY, Controller::kBoxHeight);
    anim->SetInteger("Hit", 0);
    anim->Play("Wakeup");
    // Last, because CheckHitClear answers false while it is set. The layer and tag taken away in
    // HitGround are not restored here; ResetDefault sets them.
    Dropping = false;
}

// The owner's wake-up call did not come: the owner counts as silent, this copy
// stands up at once and tells the owner's client to stand its fighter up too.
void SharedScript::WaitaCallback() {
    if (!WaitServerCallback) return;
    DUEL_CHECK(ctl);
    ctl->NotRequestData();
    auto* client = object().world().TryGet<RoomClient>();
    // Stamped with the current time, so WalkUp finds no travel time and the fighter stands up
    // without waiting.
    MessageInfo here{client ? client->LocalActorNumber() : 0, NetworkTime()};
    WalkUp(0, here);
    if (auto* view = object().GetComponent<NetworkObject>())
        view->RpcTo("WalkUp", view->OwnerActorNr(), 0.f);
}

void SharedScript::AutoBreakHit(float TimeOut) {
    StartCoroutine(AutoBreakHitRoutine(TimeOut));
}

// Stops the fighter completely, falling included, before the hit is unlocked.
engine::Routine SharedScript::AutoBreakHitRoutine(float timeOut) {
    co_await engine::Wait(timeOut);
    SetVelocity({});
    DUEL_CHECK_ROUTINE(hm);
    hm->UnLockHit();
}

void SharedScript::ResetDefault() {
    DUEL_CHECK(ctl);
    DUEL_CHECK(hm);
    ctl->UsingTriggerHead = true;
    ctl->SetLayer(true);
    ctl->SetTag(true);
    ctl->LockPosition = false;
    hm->UnLockHit();
}

// Coroutines stop first, so clearing isTriggerAttack8BG cannot make FlyIntoWall give its rebound
// impulse. With the flags cleared, late trigger contacts are ignored, and so is a late WalkUp
// unless the fighter is hit.
void SharedScript::StopScript() {
    StopAllCoroutines();
    // A wake-up repair still pending belongs to the round that ended.
    CancelInvoke(kWaitaCallback);
    WaitServerCallback = false;
    wakeUpPending_ = false;
    Dropping = false;
    isTriggerAttack3BG = false;
    isTriggerAttack8BG = false;
}

}  // namespace game
