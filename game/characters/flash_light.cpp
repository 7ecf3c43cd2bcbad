#include "game/characters/flash_light.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"

namespace game {

namespace {

constexpr int kCanvasOrder = 50;  // over the stage and the fight HUD
constexpr int kFullAlpha = 255;
constexpr int kAlphaStep = 51;

}  // namespace

FlashLight& FlashLight::Create(engine::World& world) {
    engine::Canvas& canvas = engine::Canvas::Create(world, "Flash Light");
    canvas.sortingOrder = kCanvasOrder;
    engine::Image& flash = engine::ui::CreateImage(
        *canvas.object().GetComponent<engine::RectTransform>(), "Image", "", {0, 0}, {0, 0});
    engine::ui::Stretch(*flash.object().GetComponent<engine::RectTransform>());
    flash.raycastTarget = false;
    flash.object().SetActive(false);
    return canvas.object().AddComponent<FlashLight>();
}

void FlashLight::Awake() {
    instance = this;
}

void FlashLight::Start() {
    if (engine::Transform* child = transform().Find("Image"))
        image = child->object().GetComponent<engine::Image>();
}

void FlashLight::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void FlashLight::OnFlashLight() {
    if (!image) Start();
    if (!image) return;
    image->object().SetActive(true);
    StopCoroutine(fade_);
    fade_ = StartCoroutine(Fade());
}

// It shows at alpha 0 first, then 204, 153, 102, 51 and 0, and is then hidden with
// its alpha back at full for the next flash. The colour itself is kept.
engine::Routine FlashLight::Fade() {
    SetAlpha(0);
    for (int i = 1; i <= kSteps; ++i) {
        co_await engine::Wait(kStepTime);
        SetAlpha(kFullAlpha - kAlphaStep * i);
    }
    SetAlpha(kFullAlpha);
    if (image) image->object().SetActive(false);
}

void FlashLight::SetAlpha(int alpha255) {
    if (image) image->color.a = static_cast<float>(alpha255) / kFullAlpha;
}

}  // namespace game
