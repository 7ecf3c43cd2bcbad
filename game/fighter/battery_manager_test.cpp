// The battery icon: the level read from Linux, and the pictures by level.
#include "game/fighter/battery_manager.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/world.hpp"
#include "engine/ui/canvas.hpp"
#include "tests/support/test_support.hpp"

namespace game {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(SysfsBattery, ReadsTheSystemBatteryAndSkipsEverythingElse) {
    duel::test::TempDir root;
    SysfsBattery battery(root.path());
    EXPECT_EQ(battery.Level(), DeviceBattery::kUnknown) << "no supplies at all";

    Write(root.path() / "AC" / "type", "Mains\n");
    Write(root.path() / "AC" / "online", "1\n");
    Write(root.path() / "hidpp_battery_0" / "type", "Battery\n");
    Write(root.path() / "hidpp_battery_0" / "scope", "Device\n");
    Write(root.path() / "hidpp_battery_0" / "capacity", "12\n");
    EXPECT_EQ(battery.Level(), DeviceBattery::kUnknown) << "a mouse is not the device";

    Write(root.path() / "BAT0" / "type", "Battery\n");
    Write(root.path() / "BAT0" / "capacity", "garbage\n");
    EXPECT_EQ(battery.Level(), DeviceBattery::kUnknown);
    Write(root.path() / "BAT0" / "capacity", "250\n");
    EXPECT_EQ(battery.Level(), DeviceBattery::kUnknown);
    Write(root.path() / "BAT0" / "capacity", "57\n");
    EXPECT_FLOAT_EQ(battery.Level(), 0.57f);

    EXPECT_EQ(SysfsBattery(root.path() / "missing").Level(), DeviceBattery::kUnknown);
}

class FakeBattery : public DeviceBattery {
public:
    float level = kUnknown;
    float Level() const override { return level; }
};

struct Screen {
    Screen() { manager.source = fake; }
    engine::World world;
    engine::Canvas& canvas = engine::Canvas::Create(world, "HUD");
    BatteryManager& manager = BatteryManager::Create(canvas.rect());
    std::shared_ptr<FakeBattery> fake = std::make_shared<FakeBattery>();
};

TEST(BatteryManager, PicksThePictureByLevel) {
    Screen s;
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
    s.world.Frames(1);
    s.fake->level = 0.9f;  // too late: the device had no level when the screen opened
    s.world.Frames(60 * 7);
    EXPECT_EQ(s.manager.battery->sprite, "");
    EXPECT_EQ(s.manager.battery->color.a, 0);
}

TEST(BatteryManager, ChecksTheLevelEveryThreeSeconds) {
    Screen s;
    s.fake->level = 0.8f;
    s.world.Frames(1);
    EXPECT_EQ(s.manager.battery->sprite, s.manager.HighBattery);
    EXPECT_EQ(s.manager.battery->color.a, 1);
    s.fake->level = 0.1f;
    s.world.Frames(60 * 2);
    EXPECT_EQ(s.manager.battery->sprite, s.manager.HighBattery);
    s.world.Frames(60);
    EXPECT_EQ(s.manager.battery->sprite, s.manager.VeryLowBattery);
}

}  // namespace
}  // namespace game
