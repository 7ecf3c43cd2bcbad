/*
 * Polls the device's battery level on a repeating timer and shows it as the sprite of one icon,
 * which stays transparent until Start has read a first usable level.
 */
#include "game/fighter/battery_manager.hpp"

#include "engine/core/object.hpp"
#include "engine/platform/device.hpp"
#include "engine/ui/ui_factory.hpp"

namespace game {

namespace {
constexpr float kHigh = 0.75f, kMedium = 0.4f, kLow = 0.15f;

float DeviceLevel(engine::Component& component) {
    return engine::Device::Of(component.object().world()).BatteryLevel();
}
}  // namespace

void BatteryManager::Start() {
    // Returning here also skips the timer, so a level that turns up later is not shown.
    if (DeviceLevel(*this) < 0) return;
    ShowLevel();
    InvokeRepeating("ShowLevel", kCheckEvery, kCheckEvery, [this] { ShowLevel(); });
}

void BatteryManager::ShowLevel() {
    float level = DeviceLevel(*this);
    // The last picture stays when a later reading is negative.
    if (level < 0 || !battery) return;
    battery->sprite = PictureFor(level);
    battery->color = engine::Color::White();
}

// Thresholds are inclusive and tried from the top down: 0.75 gives HighBattery, 0.7499 falls
// through to MediumBattery, and whatever is below 0.15 ends at VeryLowBattery.
const std::string& BatteryManager::PictureFor(float level) const {
    if (level >= kHigh) return HighBattery;
    if (level >= kMedium) return MediumBattery;
    if (level >= kLow) return LowBattery;
    return VeryLowBattery;
}

BatteryManager& BatteryManager::Create(engine::RectTransform& canvas) {
    engine::Image& icon = engine::ui::CreateImage(canvas, "Battery", "", {0, -14}, {34, 17});
    icon.rect().SetAnchors({0.5f, 1}, {0.5f, 1});
    icon.rect().SetAnchoredPosition({0, -14});
    icon.color = engine::Color::Clear();  // shown once a level is known
    icon.raycastTarget = false;
    auto& manager = icon.object().AddComponent<BatteryManager>();
    manager.battery = &icon;
    manager.HighBattery = "HUD/Battery_High";
    manager.MediumBattery = "HUD/Battery_Medium";
    manager.LowBattery = "HUD/Battery_Low";
    manager.VeryLowBattery = "HUD/Battery_VeryLow";
    return manager;
}

}  // namespace game
