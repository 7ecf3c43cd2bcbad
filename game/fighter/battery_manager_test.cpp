// The battery icon: the pictures by level, from the device's battery service.
#include "game/fighter/battery_manager.hpp"

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/platform/test_device.hpp"
#include "engine/ui/canvas.hpp"

namespace game {
namespace {

// Members are built in declaration order, so the test device is installed before the manager is
// created. The constructor body then removes the battery before any frame has run, and a test can
// still set its own level first.
struct Screen {
    Screen() { device.batteryLevel = engine::Device::kNoBattery; }
    engine::World world;
    engine::TestDevice& device = engine::TestDevice::Install(world);
    engine::Canvas& canvas = engine::Canvas::Create(world, "HUD");
    BatteryManager& manager = BatteryManager::Create(canvas.rect());
};

TEST(BatteryManager, PicksThePictureByLevel) {
    Screen s;
    // Each threshold is paired with a value just beneath it, which pins the comparisons as
    // inclusive.
    const std::pair<float, const std::string*> cases[] = {
        {1, &s.manager.HighBattery},          {0.75f, &s.manager.HighBattery},
        {0.7499f, &s.manager.MediumBattery},  {0.4f, &s.manager.MediumBattery},
        {0.3999f, &s.manager.LowBattery},     {0.15f, &s.manager.LowBattery},
        {0.1499f, &s.manager.VeryLowBattery}, {0, &s.manager.VeryLowBattery}};
    for (auto [level, picture] : cases)
        EXPECT_EQ(s.manager.PictureFor(level), *picture) << level;
}

TEST(BatteryManager, ShowsNothingWithoutABattery) {
    Screen s;
    // This frame runs Start, which finds no battery and sets no timer.
    s.world.Frames(1);
    s.device.batteryLevel = 0.9f;  // too late: the device had no level when the screen opened
    // Seven seconds would hold two checks if the timer were running.
    s.world.Frames(60 * 7);
    EXPECT_EQ(s.manager.battery->sprite, "");
    EXPECT_EQ(s.manager.battery->color.a, 0);
}

TEST(BatteryManager, ChecksTheLevelEveryThreeSeconds) {
    Screen s;
    s.device.batteryLevel = 0.8f;
    s.world.Frames(1);
    EXPECT_EQ(s.manager.battery->sprite, s.manager.HighBattery);
    EXPECT_EQ(s.manager.battery->color.a, 1);
    s.device.batteryLevel = 0.1f;
    // Two seconds fall short of the interval; the 60 frames further down complete it.
    s.world.Frames(60 * 2);
    EXPECT_EQ(s.manager.battery->sprite, s.manager.HighBattery);
    s.world.Frames(60);
    EXPECT_EQ(s.manager.battery->sprite, s.manager.VeryLowBattery);
}

}  // namespace
}  // namespace game
