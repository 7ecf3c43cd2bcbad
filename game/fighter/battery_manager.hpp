#pragma once
// The phone's battery level on the fight screen: one of four pictures, checked
// every 3 s. Nothing is shown on a device that reports no battery.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/image.hpp"

namespace game {

// Where the battery level comes from: 0..1, or kUnknown.
class DeviceBattery {
public:
    static constexpr float kUnknown = -1;
    virtual ~DeviceBattery() = default;
    virtual float Level() const = 0;
};

// Linux: the first system battery under /sys/class/power_supply ("capacity"
// in percent); devices such as a wireless mouse report their own and are skipped.
class SysfsBattery : public DeviceBattery {
public:
    explicit SysfsBattery(std::filesystem::path root = "/sys/class/power_supply")
        : root_(std::move(root)) {}
    float Level() const override;

private:
    std::filesystem::path root_;
};

class BatteryManager : public engine::Component {
public:
    static constexpr float kCheckEvery = 3;

    engine::Ref<engine::Image> battery;
    std::string HighBattery, MediumBattery, LowBattery, VeryLowBattery;
    std::shared_ptr<const DeviceBattery> source = std::make_shared<SysfsBattery>();

    void Start() override;
    // The picture for a level of 0..1.
    const std::string& PictureFor(float level) const;

    // The battery icon in the top middle of the screen, with the HUD's pictures.
    static BatteryManager& Create(engine::RectTransform& canvas);

private:
    void ShowLevel();
};

}  // namespace game
