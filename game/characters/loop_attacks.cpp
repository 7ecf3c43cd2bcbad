/*
 * Deals a series of blows to one opponent standing in a trigger area. The trigger callbacks keep
 * Enemy current, Update starts a Strike while there is a target, and isTakeDamage holds back the
 * next one until both delays have passed. CountTakeDamage is not reset here, so the area goes
 * quiet after NumberTakeDamge strikes. SetupScript picks the tag that counts as an opponent, so
 * call it before the first contact.
 */
#include "game/characters/loop_attacks.hpp"

#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/damage_manager.hpp"
#include "game/fighter/fighter_types.hpp"

namespace game {

namespace {

constexpr float kSparkScatter = 0.7f;  // radius around the enemy of each strike's spark
constexpr const char* kFirstContactSound = "Tieng no lien tuc";
constexpr int kSoundSource = 1;
constexpr uint8_t kStrikePriority = 1;

}  // namespace

void LoopAttacks::SetupScript(DamageManager* damage, AudioManager* audio, std::vector<int> sounds,
                              std::function<void()> callback) {
    dm = damage;
    am = audio;
    IndexSounds = std::move(sounds);
    Callback = std::move(callback);
    bool ownsFighter = damage && damage->ctl && damage->ctl->IsMine();
    // Without a damage manager, or when its fighter is not this client's, the area looks for the
    // player's tag instead.
    Checktag = std::string(ownsFighter ? tags::kEnemy : tags::kPlayer);
}

void LoopAttacks::Start() {
    // The parent chain is searched first, so the strikes pause the animation of whatever carries
    // the area; an animator on the area itself is the second choice.
    if (engine::Transform* parent = transform().Parent())
        anim = parent->object().GetComponentInParent<engine::Animator>();
    if (!anim) anim = object().GetComponent<engine::Animator>();
}

void LoopAttacks::OnTriggerEnter(engine::Collider& other) {
    if (!other.object().CompareTag(Checktag)) return;
    Enemy = &other.object();
    if (FisrtSound) return;
    FisrtSound = true;
    if (am) am->PlayAudio(kFirstContactSound, kSoundSource, 1);
}

void LoopAttacks::OnTriggerExit(engine::Collider& other) {
    if (other.object().CompareTag(Checktag)) Enemy.Reset();
}

void LoopAttacks::Update() {
    if (CountTakeDamage < NumberTakeDamge && Enemy && !isTakeDamage) StartCoroutine(Strike());
}

engine::Routine LoopAttacks::Strike() {
    // Set before the first wait, so the next Update already sees a strike under way.
    isTakeDamage = true;
    if (++CountTakeDamage == 1 && Callback) Callback();
    // Enemy is tested again here and below because the callback has run since Update checked it.
    if (Enemy && !Effect.empty()) {
        engine::Vec3 spark =
            Enemy->transform().Position() + engine::Random::InsideUnitSphere() * kSparkScatter;
        object().world().Instantiate(Effect, {spark.x, spark.y, 0});
    }
    if (am)
        for (int clip : IndexSounds)
            am->PlayAudio(clip, kSoundSource, 1);
    if (dm && Enemy) dm->UseTakeDamage(Enemy.Get(), kStrikePriority);
    if (anim) anim->SetSpeed(0);
    // With the default delays a strike starts about every 0.2 s, so the sixth comes about 1 s
    // after the first.
    co_await engine::Wait(TimeDelay);
    if (anim) anim->SetSpeed(1);
    co_await engine::Wait(TimeDelayNext);
    isTakeDamage = false;
}

}  // namespace game
