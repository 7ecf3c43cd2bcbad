/*
 * Keeps a projectile moving at a fixed velocity and turns its first relevant contact into an
 * effect, damage, a sound and a camera shake. The direction is settled once in Start, and Update
 * writes it to the body again each frame. A contact and the timer from Start both end in
 * destroying the whole object.
 */
#include "game/characters/bullet.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "game/characters/projectile_rules.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/camera.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

namespace {

constexpr float kShakeTime = 0.1f;
constexpr float kShakeStrength = 0.1f;
constexpr engine::Vec2 kCentreOffset{-0.3f, -0.7f};  // a burst centred on the fighter hit
constexpr int kSoundSource = 1;

}  // namespace

void Bullet::Setup(AudioManager* audio, std::vector<int> sounds) {
    am = audio;
    IndexSounds = std::move(sounds);
}

void Bullet::Awake() {
    rgb = object().GetComponent<engine::Rigidbody>();
}

// The aim is read once, so moving the child later does not bend the flight. Without a "Target"
// child the direction already stored in the field is used.
void Bullet::Start() {
    engine::Vec3 from = transform().Position();
    if (engine::Transform* aim = transform().Find("Target"))
        Target = (aim->Position() - from).xy().Normalized();
    engine::Object::Destroy(&object(), TimeDestroy);
}

void Bullet::Update() {
    DUEL_CHECK(rgb);
    rgb->SetVelocity(Target * Speed);
}

void Bullet::OnTriggerEnter(engine::Collider& other) {
    if (burst_) return;
    engine::Object& hit = other.object();
    bool fighter = hit.CompareTag(projectile::OpponentTag(ViewID));
    if (!fighter && !hit.CompareTag(tags::kGround) && !hit.CompareTag(projectile::kBulletTag))
        return;
    // Set only after the tag filter, so touching an ignored collider does not use up the burst.
    burst_ = true;
    engine::World& world = object().world();
    engine::Vec3 at = transform().Position();
    // The ground effect serves every hit that is not on a fighter, other projectiles included.
    const std::string& burst = !fighter && !EffectGround.empty() ? EffectGround : Effect;
    // A centred burst takes x from the fighter but height from the projectile: fighter x 5 and
    // projectile y 2 give (4.7, 1.3, 0).
    engine::Vec3 where = fighter && EffectCenterEnemy
                             ? engine::Vec3{hit.transform().Position().x + kCentreOffset.x,
                                            at.y + kCentreOffset.y, 0}
                             : engine::Vec3{at.x, at.y, 0};
    if (!burst.empty()) world.Instantiate(burst, where);

    // Only the damage hangs on this check; effect, sound and shake happen on copies that deal none
    // too.
    if (fighter && projectile::DealsDamage(ViewID))
        if (auto* health = hit.GetComponent<HealthManager>())
            health->TakeDamage(ViewID, false, false, Damage, 1, TimeHit,
                               -static_cast<int>(projectile::Facing(transform())), true, Knock, 0,
                               0, 0, 0);
    // With a single sound in the list, hits on anything but a fighter stay silent.
    size_t sound = fighter ? 0 : 1;
    if (am && sound < IndexSounds.size()) am->PlayAudio(IndexSounds[sound], kSoundSource, 1);
    if (auto* camera = world.FindObjectOfType<_Camera>())
        camera->ShakeCamera(kShakeTime, kShakeStrength);
    engine::Object::Destroy(&object());
}

}  // namespace game
