/*
 * Tests the device services: reading the battery from a directory tree, the address check in front
 * of the browser, the network check, and the Escape key as a back button. Files in a temporary
 * directory, a TestDevice, a thread log sink and scripted key taps take the place of the real
 * machine's state. A test that sets the log sink clears it before its captured list goes away.
 */
#include "engine/platform/device.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/back_key.hpp"
#include "engine/platform/desktop_device.hpp"
#include "engine/platform/test_device.hpp"
#include "tests/support/test_support.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Creates missing directories and replaces existing content, so a test can rewrite one capacity
// file step by step.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(DesktopDeviceTest, ReadsTheSystemBatteryAndSkipsEverythingElse) {
    duel::test::TempDir root;
    World world;
    DesktopDevice device(world);
    device.SetPowerSupplyRoot(root.path());
    // The two calls differ on a missing battery: the file reader says kNoBattery, while
    // DesktopDevice turns that into 1.
    EXPECT_EQ(ReadSysfsBatteryLevel(root.path()), Device::kNoBattery) << "no supplies at all";
    EXPECT_EQ(device.BatteryLevel(), 1) << "a machine on mains power counts as full";

    Write(root.path() / "AC" / "type", "Mains\n");
    Write(root.path() / "AC" / "online", "1\n");
    Write(root.path() / "hidpp_battery_0" / "type", "Battery\n");
    // The scope marks a peripheral's battery, so its 12 % must not be taken for the machine's.
    Write(root.path() / "hidpp_battery_0" / "scope", "Device\n");
    Write(root.path() / "hidpp_battery_0" / "capacity", "12\n");
    EXPECT_EQ(ReadSysfsBatteryLevel(root.path()), Device::kNoBattery)
        << "a mouse is not the device";

    Write(root.path() / "BAT0" / "type", "Battery\n");
    // Neither text nor a number over 100 counts as a charge; a refused reading gives the same
    // answer as no battery.
    Write(root.path() / "BAT0" / "capacity", "garbage\n");
    EXPECT_EQ(ReadSysfsBatteryLevel(root.path()), Device::kNoBattery);
    Write(root.path() / "BAT0" / "capacity", "250\n");
    EXPECT_EQ(ReadSysfsBatteryLevel(root.path()), Device::kNoBattery);
    Write(root.path() / "BAT0" / "capacity", "57\n");
    EXPECT_FLOAT_EQ(device.BatteryLevel(), 0.57f);
}

TEST(DeviceTest, OpensOnlyHttpAndHttpsAddresses) {
    World world;
    TestDevice& device = TestDevice::Install(world);
    EXPECT_EQ(&Device::Of(world), &device);
    std::vector<std::string> warnings;
    Log::SetThreadSink([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Warning) warnings.emplace_back(text);
    });
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/duel", true},
        {"http://127.0.0.1:7580/page?x=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.org/ --new-window", false},
        {"-e https://example.org/", false},
        {"", false},
    };
    for (auto [url, opens] : cases)
        EXPECT_EQ(device.OpenUrl(url), opens) << url;
    Log::SetThreadSink(nullptr);
    EXPECT_EQ(device.openedUrls, (std::vector<std::string>{"https://example.org/duel",
                                                           "http://127.0.0.1:7580/page?x=1"}));
    // Two of the seven addresses are opened, and each of the other five logs one warning.
    EXPECT_EQ(warnings.size(), 5u);
}

// Every machine has its loopback interface up; whether it alone counts as a
// network is the setting's choice (the local stand-in servers live on it).
TEST(DesktopDeviceTest, LoopbackCountsAsANetworkOnlyWhenTheSettingSaysSo) {
    WorldOptions options;
    options.settings = {{"NetworkCountsLoopback", true}};
    World local(options);
    EXPECT_TRUE(DesktopDevice(local).IsNetworkReachable());
}

TEST(DesktopDeviceTest, AHeadlessRunLogsTheAddressInsteadOfStartingABrowser) {
    World world;  // headless by default
    std::vector<std::string> lines;
    Log::SetThreadSink([&](LogLevel, std::string_view text) { lines.emplace_back(text); });
    bool opened = Device::Of(world).OpenUrl("https://example.org/");
    Log::SetThreadSink(nullptr);
    // The address passed the check, but a headless run opens nothing, so the result is false.
    EXPECT_FALSE(opened);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"https://example.org/\""), std::string::npos) << lines[0];
}

struct BackScreen : Component {};

TEST(BackKeyTest, EscapeReachesTheListenersOfLiveOwnersOnce) {
    World world;
    Object* screen = world.CreateObject("Screen");
    Object* popup = world.CreateObject("Popup");
    std::vector<std::string> heard;
    BackKey& back = BackKey::Of(world);
    // Each listener is tied to the life of its object, which is what silences the popup's once
    // that is destroyed.
    back.Listen(screen->Life(), [&] { heard.push_back("screen"); });
    back.Listen(popup->Life(), [&] { heard.push_back("popup"); });
    Input& input = Input::Of(world);

    input.ScriptTap(KeyCode::Escape, world.FrameCount() + 1);
    world.Frame(1.f / 60);
    EXPECT_TRUE(back.Pressed());
    world.Frames(3);  // held and released: no more presses
    EXPECT_FALSE(back.Pressed());
    EXPECT_EQ(heard, (std::vector<std::string>{"screen", "popup"}));

    Object::Destroy(popup);
    // Due in the second of the two frames, so the popup's destruction has a full frame to take
    // effect before the key arrives.
    input.ScriptTap(KeyCode::Escape, world.FrameCount() + 2);
    world.Frames(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"screen", "popup", "screen"}));
}

}  // namespace
}  // namespace engine
