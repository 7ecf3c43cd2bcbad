/*
 * Turns the hit events of an effect's animation into damage: Awake ties both clip events to Hit,
 * and SetupSkill supplies the DamageManager that Hit asks to strike. Until SetupSkill has run the
 * events do nothing, so a copy that nobody set up is only a picture.
 */
#include "game/characters/skill.hpp"

#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "game/fighter/audio_manager.hpp"
#include "game/fighter/damage_manager.hpp"

namespace game {

namespace {

constexpr int kSoundSource = 1;

}  // namespace

void Skill::Awake() {
    auto* animator = object().GetComponentInChildren<engine::Animator>(true);
    if (!animator) return;
    animator->RegisterEvent(
        "TakeDamgeSingle", [this](const engine::AnimEventArg&) { TakeDamgeSingle(); }, this);
    animator->RegisterEvent(
        "TakeDamgeMultiple", [this](const engine::AnimEventArg&) { TakeDamgeMultiple(); }, this);
}

// A null damage manager is accepted, but Hit then stops at its first check.
void Skill::SetupSkill(float Height, DamageManager* damage, int soundExplosion) {
    dm = damage;
    SoundExplosion = soundExplosion;
    isMine = true;
    if (damage)
        damage->SetObject(Height, object().GetComponentInChildren<engine::SpriteRenderer>(true));
}

void Skill::TakeDamgeSingle() {
    Hit(false);
}

void Skill::TakeDamgeMultiple() {
    Hit(true);
}

void Skill::Hit(bool multiple) {
    if (!isMine || !dm) return;
    bool hit = dm->HandleTakeDamge(multiple ? TakeDamageMode::Multiple : TakeDamageMode::Single);
    // A miss is silent, and -1 mutes even a landed hit.
    if (!hit || SoundExplosion == -1) return;
    if (auto* audio = dm->object().GetComponent<AudioManager>())
        audio->PlayAudioRPC(SoundExplosion, kSoundSource, 1);
}

}  // namespace game
