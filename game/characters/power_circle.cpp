/*
 * Drives a circle through rise, hang and fall with two flags that FlyUp and FlyDown set and Update
 * reads each frame. The rise works through the body's velocity, the fall moves the transform
 * directly. Until StartFlyDown is set a trigger contact can only turn the circle at a wall; after
 * that the first contact with the opponent or the floor ends in Burst, which destroys the object.
 */
#include "game/characters/power_circle.hpp"

#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "game/characters/projectile_rules.hpp"
#include "game/characters/sword_master_sounds.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

namespace {

constexpr float kShakeTime = 0.2f;
constexpr float kShakeStrength = 0.15f;
constexpr engine::Vec2 kKnock{1, 0};
constexpr int kSoundSource = 1;

}  // namespace

void PowerCircle::FlyUp(int viewId, engine::Vec2 speed, AudioManager* audio) {
    ViewID = viewId;
    Speed = speed;
    am = audio;
    StartFlyUp = true;
    // TimeFlyUp is read here, so a caller that wants another rise time must set it before this
    // call.
    NextTime = object().world().Now() + TimeFlyUp;
}

void PowerCircle::FlyDown(engine::Object& onto) {
    // The first target stays: a later call cannot redirect a falling circle.
    if (StartFlyDown) return;
    target = &onto;
    StartFlyDown = true;
}

void PowerCircle::Awake() {
    rgb = object().GetComponent<engine::Rigidbody>();
}

// A circle that has started falling is no longer timed out: it falls until it hits.
void PowerCircle::Start() {
    Invoke("TimeOut", TimeDestroy, [this] {
        if (!StartFlyDown) engine::Object::Destroy(&object());
    });
}

void PowerCircle::Update() {
    if (StartFlyUp) {
        DUEL_CHECK(rgb);
        rgb->SetVelocity(Speed);
        if (object().world().Now() >= NextTime) {
            rgb->SetVelocity({});
            // Holding all axes keeps it hanging; the fall still works because it sets the
            // position, not the velocity.
            rgb->constraints = engine::Constraints::FreezeAll;
            StartFlyUp = false;
        }
    }
    if (!StartFlyDown) return;
    if (target) {
        engine::Vec3 to = target->transform().Position();
        transform().SetPosition(
            engine::mathf::MoveTowards(transform().Position(), {to.x, to.y, 0}, kFallStep));
    } else if (!orphaned_) {
        // Its fighter left: it would hang there for the rest of the match.
        orphaned_ = true;
        engine::Object::Destroy(&object(), TimeDestroy);
    }
}

void PowerCircle::OnTriggerStay(engine::Collider& other) {
    // Several contacts can be reported before the object is gone, and each would deal the damage
    // again.
    if (burst_) return;
    engine::Object& hit = other.object();
    if (StartFlyUp && !ChangedOnTime && hit.CompareTag(tags::kLimit)) {
        // The body gets the new sign at the next Update: {10, 0.5} becomes {-10, 0.5}.
        Speed.x = -Speed.x;
        ChangedOnTime = true;
    }
    if (!StartFlyDown) return;
    bool fighter = hit.CompareTag(projectile::OpponentTag(ViewID));
    if (fighter || hit.CompareTag(tags::kGround)) Burst(hit, fighter);
}

void PowerCircle::Burst(engine::Object& hit, bool fighter) {
    burst_ = true;
    // The floor skips only the damage; shake, effect and sound follow either way.
    if (fighter && projectile::DealsDamage(ViewID))
        if (auto* health = hit.GetComponent<HealthManager>())
            health->TakeDamage(ViewID, false, false, Damage, 1, TimeHit,
                               static_cast<int>(projectile::Facing(hit.transform())), true, kKnock,
                               0, 0, 0, 0);
    engine::World& world = object().world();
    if (auto* camera = world.FindObjectOfType<_Camera>())
        camera->ShakeCamera(kShakeTime, kShakeStrength);
    if (!Effect.empty()) {
        engine::Vec3 at = transform().Position();
        if (engine::Object* burst = world.Instantiate(Effect, {at.x, at.y, 0}))
            if (target) burst->transform().SetParent(&target->transform(), true);
    }
    if (am) am->PlayAudio(sound::kExplosion, kSoundSource, 1);
    engine::Object::Destroy(&object());
}

}  // namespace game
