#pragma once
// The phone's battery level on the fight screen: one of four pictures, checked
// every 3 s, from the device's battery service. Nothing is shown on a device
// that reports no battery.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/image.hpp"

namespace game {

class BatteryManager : public engine::Component {
public:
    static constexpr float kCheckEvery = 3;

    engine::Ref<engine::Image> battery;
    std::string HighBattery, MediumBattery, LowBattery, VeryLowBattery;

    void Start() override;
    // The picture for a level of 0..1.
    const std::string& PictureFor(float level) const;

    // The battery icon in the top middle of the screen, with the HUD's pictures.
    static BatteryManager& Create(engine::RectTransform& canvas);

private:
    void ShowLevel();
};

}  // namespace game
