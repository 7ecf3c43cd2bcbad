#pragma once
// A skill effect that hits along its picture at the frames its animation chooses
// (the Sword Master's flame breath, the Shadow's skills). The fighter's
// DamageManager runs the box test and deals the damage on the acting client.
#include "engine/anim/sprite_renderer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace game {

class DamageManager;

class Skill : public engine::Component {
public:
    engine::Ref<DamageManager> dm;  // the caster's, on its acting client only
    int SoundExplosion = -1;        // clip number played on every client at a hit; -1: none
    bool isMine = false;            // set up by a fighter

    void SetupSkill(float Height, DamageManager* damage, int soundExplosion);
    // Called by the skill's animation at its hit frames.
    void TakeDamgeSingle();
    void TakeDamgeMultiple();

    void Awake() override;

private:
    void Hit(bool multiple);
};

}  // namespace game
