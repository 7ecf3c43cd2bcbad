/*
 * Draws a fighter's floor shadow by copying its sprite each frame into a flattened child object.
 * AddTo builds that child with its fixed look, Awake and Start find the two renderers and the
 * controller, and LateUpdate decides on visibility before it copies.
 */
#include "game/characters/shadow_of_character.hpp"

#include "engine/core/world.hpp"
#include "game/fighter/controller.hpp"

namespace game {

namespace {

// At the feet, squashed to a fifth of the fighter's height and turned upside down,
// in a translucent black, behind both fighters.
constexpr engine::Vec3 kAtFeet{0, -1.2113618f, 0};
// A picture 2 units high is drawn 0.4 high.
constexpr engine::Vec3 kFlattened{1, 0.2f, 1};
constexpr engine::Color kShade{0, 0, 0, 0.35f};
constexpr int kBehindFighters = -5;

}  // namespace

void ShadowOfCharacter::Awake() {
    CurrentSprite = object().GetComponent<engine::SpriteRenderer>();
    ctl = object().GetComponentInParent<Controller>();
    // An unset function must be tested first, since calling an empty std::function throws. The
    // stage is asked only once, here, so a later change of its answer leaves existing shadows
    // alone.
    if (StageUsesShadow && !StageUsesShadow()) engine::Object::Destroy(&object());
}

void ShadowOfCharacter::Start() {
    engine::Transform* parent = transform().Parent();
    engine::Transform* sprites = parent ? parent->Find("Sprites") : nullptr;
    if (sprites) Sprites = sprites->object().GetComponent<engine::SpriteRenderer>();
}

// After the animation has chosen this frame's picture.
void ShadowOfCharacter::LateUpdate() {
    if (!CurrentSprite) return;
    // A missing picture or controller hides the shadow just as a jump does.
    isShowing = Sprites && ctl && ctl->isGround && Sprites->Enabled();
    CurrentSprite->SetEnabled(isShowing);
    if (!isShowing) return;
    CurrentSprite->sprite = Sprites->sprite;
    CurrentSprite->placeholder = Sprites->placeholder;
    // Size and pivot go along with the picture, or a frame of other proportions would be stretched
    // or shifted.
    CurrentSprite->size = Sprites->size;
    CurrentSprite->pivot = Sprites->pivot;
    CurrentSprite->flipX = Sprites->flipX;
}

void ShadowOfCharacter::AddTo(engine::Object& fighter) {
    engine::Object& shadow = *fighter.world().CreateObject("Shadow", &fighter.transform());
    shadow.transform().SetLocalPosition(kAtFeet);
    shadow.transform().SetLocalScale(kFlattened);
    auto& sprite = shadow.AddComponent<engine::SpriteRenderer>();
    sprite.color = kShade;
    sprite.flipY = true;
    sprite.sortingLayer = "Player";
    sprite.sortingOrder = kBehindFighters;
    // Hidden until LateUpdate has a picture to copy.
    sprite.SetEnabled(false);
    shadow.AddComponent<ShadowOfCharacter>();
}

}  // namespace game
