#pragma once
// The device services of a world: network reachability, keeping the screen
// awake, the target frame rate, the browser, the share dialog, the installed
// packages and the battery. The desktop provider (DesktopDevice) serves a
// Linux machine; tests install a TestDevice to say "no network", "battery at
// 10 %" and to see what the game asked the device to do.
#include <memory>
#include <string>
#include <vector>

namespace engine {

class World;

class Device {
public:
    static constexpr float kNoBattery = -1;

    virtual ~Device() = default;

    // The world's provider; the desktop one unless another was installed.
    static Device& Of(World& world);
    static Device& Current();
    static void Install(World& world, std::unique_ptr<Device> provider);

    // Whether the device has any network at all (not whether a server answers).
    virtual bool IsNetworkReachable() = 0;
    virtual void KeepScreenOn(bool on) = 0;
    // Frames per second the frame loop of a window keeps to; 0: as fast as the
    // display allows. Headless runs keep their fixed frame time.
    virtual void SetTargetFrameRate(int framesPerSecond) = 0;
    virtual int TargetFrameRate() const = 0;
    // Opens an http or https address in the browser. Anything else (another
    // scheme, spaces or control characters) is refused with a log line, since
    // addresses often come from servers; false when refused or impossible.
    bool OpenUrl(const std::string& url);
    virtual void Share(const std::string& subject, const std::string& text) = 0;
    // Names of the installed application packages (empty where there are none).
    virtual std::vector<std::string> InstalledPackages() = 0;
    // Battery charge from 0 to 1, or kNoBattery.
    virtual float BatteryLevel() = 0;
    // Once a frame, at the end of the frame, on the world's thread.
    virtual void Poll() {}

protected:
    // Called with addresses that passed the check.
    virtual bool OpenCheckedUrl(const std::string& url) = 0;
};

}  // namespace engine
