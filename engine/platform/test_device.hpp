#pragma once
// A device for tests: what it reports is set by the test, and what the game
// asked of it is recorded.
//
//   auto& device = TestDevice::Install(world);
//   device.networkReachable = false;
//   ... run the start-up ...
//   EXPECT_EQ(device.openedUrls, std::vector<std::string>{"https://example.org/"});
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/device.hpp"

namespace engine {

class TestDevice : public Device {
public:
    // A new test device, installed as the world's provider.
    static TestDevice& Install(World& world);

    bool networkReachable = true;
    float batteryLevel = 1;
    std::vector<std::string> installedPackages;

    bool screenKeptOn = false;
    std::vector<std::string> openedUrls;  // only those that passed the address check
    std::vector<std::pair<std::string, std::string>> shares;  // subject, text

    bool IsNetworkReachable() override { return networkReachable; }
    void KeepScreenOn(bool on) override { screenKeptOn = on; }
    void SetTargetFrameRate(int framesPerSecond) override { targetFrameRate_ = framesPerSecond; }
    int TargetFrameRate() const override { return targetFrameRate_; }
    void Share(const std::string& subject, const std::string& text) override {
        shares.emplace_back(subject, text);
    }
    std::vector<std::string> InstalledPackages() override { return installedPackages; }
    float BatteryLevel() override { return batteryLevel; }

protected:
    bool OpenCheckedUrl(const std::string& url) override {
        openedUrls.push_back(url);
        return true;
    }

private:
    int targetFrameRate_ = 0;
};

}  // namespace engine
