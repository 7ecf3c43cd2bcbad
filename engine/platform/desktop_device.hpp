#pragma once
// The device services on a Linux desktop. The network counts as reachable
// while an interface other than loopback is up with an address; the browser
// is `xdg-open`, started with an argument vector (no shell), and only where a
// display exists (a headless run logs the address instead); sharing is logged;
// there are no application packages; the battery is read from
// /sys/class/power_supply, and a machine without one counts as full.
#include <filesystem>
#include <vector>

#include <sys/types.h>

#include "engine/platform/device.hpp"

namespace engine {

class DesktopDevice : public Device {
public:
    explicit DesktopDevice(World& world);

    bool IsNetworkReachable() override;
    void KeepScreenOn(bool on) override;
    void SetTargetFrameRate(int framesPerSecond) override;
    int TargetFrameRate() const override { return targetFrameRate_; }
    void Share(const std::string& subject, const std::string& text) override;
    std::vector<std::string> InstalledPackages() override { return {}; }
    float BatteryLevel() override;
    void Poll() override;

    // Where the battery is looked for (tests point it at a folder of their own).
    void SetPowerSupplyRoot(std::filesystem::path root) { powerSupplyRoot_ = std::move(root); }

protected:
    bool OpenCheckedUrl(const std::string& url) override;

private:
    bool HasDisplay() const;

    World& world_;
    int targetFrameRate_ = 0;
    std::filesystem::path powerSupplyRoot_ = "/sys/class/power_supply";
    std::vector<pid_t> browsers_;  // started, not yet reaped
};

// The first system battery under `root` ("capacity" in percent, 0..1 here);
// devices such as a wireless mouse report their own and are skipped.
// kNoBattery when there is none.
float ReadSysfsBatteryLevel(const std::filesystem::path& root);

}  // namespace engine
