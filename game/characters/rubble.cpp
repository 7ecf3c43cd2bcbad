/*
 * Launches a piece of debris, relaunches it on floor contacts and hands it to its fade clip. Awake
 * ties the clip's events to the sprite's alpha and to the destruction, so enabling the Animator in
 * StartFade is all it takes to finish. The last floor contact and the timer from Start both lead
 * there.
 */
#include "game/characters/rubble.hpp"

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/physics/collider.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/fighter/sibling_check.hpp"

namespace game {

void Rubble::Awake() {
    rgb = object().GetComponent<engine::Rigidbody>();
    sr = object().GetComponentInChildren<engine::SpriteRenderer>(true);
    anim = object().GetComponent<engine::Animator>();
    DUEL_CHECK(anim);
    DUEL_CHECK(sr);
    DUEL_CHECK(rgb);
    // The fade's clip calls these: "Fade" with the alpha to show, "Destroy" at its end.
    anim->RegisterEvent(
        "Fade", [this](const engine::AnimEventArg& arg) { sr->color.a = arg.Float(); }, this);
    anim->RegisterEvent(
        "Destroy", [this](const engine::AnimEventArg&) { engine::Object::Destroy(&object()); },
        this);
}

void Rubble::Start() {
    DUEL_CHECK(sr);
    DUEL_CHECK(rgb);
    // The size is passed as the upper bound, so the index relies on Range leaving that bound out.
    if (!Rubbles.empty())
        sr->sprite = Rubbles[static_cast<size_t>(
            engine::Random::Range(0, static_cast<int>(Rubbles.size())))];
    CurrentSpeed = {engine::Random::Range(MinSpeed.x, MaxSpeed.x),
                    engine::Random::Range(MinSpeed.y, MaxSpeed.y)};
    rgb->WakeUp();
    rgb->SetVelocity(CurrentSpeed);
    Invoke("Fade", kFadeAtLatest, [this] {
        if (!anim->Enabled()) StartFade();
    });
}

void Rubble::OnCollisionEnter(const engine::Collision& collision) {
    if (IsCompleted || !collision.collider ||
        !collision.collider->object().CompareTag(tags::kGround))
        return;
    // With Popups at 2, contacts one and two bounce and the third starts the fade.
    if (CountPopups >= Popups) {
        IsCompleted = true;
        StartFade();
        return;
    }
    // Both axes shrink from the stored launch speed, not the landing speed: {3, 6} becomes {2, 4}.
    CurrentSpeed = CurrentSpeed / kBounceDivisor;
    DUEL_CHECK(rgb);
    rgb->SetVelocity(CurrentSpeed);
    ++CountPopups;
}

void Rubble::StartFade() {
    DUEL_CHECK(anim);
    anim->SetEnabled(true);
}

}  // namespace game
