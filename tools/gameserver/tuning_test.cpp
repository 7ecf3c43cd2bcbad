/*
 * Checks the balance data in three ways: the shipped file loads with known values, it agrees with
 * the client's JSON resources, and broken copies of it are refused. Loading yields a variant,
 * either a Tuning or a string saying what is wrong, so each test settles which one it holds before
 * going on. The tests share no loaded state, but they do lean on the shipped file's contents, down
 * to the order of its items and shop entries.
 */
#include "tools/gameserver/tuning.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/resources.hpp"

namespace gameserver {
namespace {
using nlohmann::json;

// The last two arguments let a parse error throw and make the parser skip comments. A missing or
// malformed file therefore fails the test here, before any member has been altered.
json DefaultTuning() {
    std::ifstream in(Tuning::DefaultPath());
    return json::parse(in, nullptr, true, true);
}

TEST(TuningTest, TheShippedFileLoads) {
    auto tuning = Tuning::Load(Tuning::DefaultPath());
    // The streamed message is evaluated only when the assertion fails. That matters because asking
    // the variant for a string while it holds a Tuning would throw.
    ASSERT_TRUE(std::holds_alternative<Tuning>(tuning)) << std::get<std::string>(tuning);
    const Tuning& t = std::get<Tuning>(tuning);
    EXPECT_EQ(t.Health(1), 520000);
    EXPECT_EQ(t.FindItemByName("Divine Amulet")->itemId, "uI5vugCQQb");
    auto level1 = t.Damages("Shadow", 1);
    auto level3 = t.Damages("Shadow", 3);
    ASSERT_TRUE(level1 && level3);
    // Growth is linear from level 1, not compounded: level 3 is two steps up. At 10 percent a base
    // of 1000 becomes 1000 * 120 / 100 = 1200, where compounding would give 1210.
    EXPECT_EQ((*level3)[0], (*level1)[0] * (100 + 2 * t.damageGrowthPercentPerLevel) / 100);
}

// The server sends a level-1 fighter the table its character's template holds, so
// a match against the server plays the balance the client's data was tuned for.
TEST(TuningTest, LevelOneDamagesAreTheCharacterTemplates) {
    auto tuning = Tuning::Load(Tuning::DefaultPath());
    ASSERT_TRUE(std::holds_alternative<Tuning>(tuning));
    for (const char* name : {"SwordMaster", "Shadow"}) {
        auto character = engine::Resources::ReadJson(std::string("Characters/") + name + ".json");
        ASSERT_TRUE(character) << name;
        auto level1 = std::get<Tuning>(tuning).Damages(name, 1);
        ASSERT_TRUE(level1) << name;
        // Turning the table into JSON compares length, order and values in one step.
        EXPECT_EQ(json(*level1), (*character)["Config"]["Damages"]) << name;
    }
}

// The upgrade screens refuse what the server would refuse, so their limits agree.
TEST(TuningTest, UpgradeLimitsAgreeWithTheClientsScreen) {
    auto tuning = Tuning::Load(Tuning::DefaultPath());
    ASSERT_TRUE(std::holds_alternative<Tuning>(tuning));
    auto screen = engine::Resources::ReadJson("ui/upgrade.json");
    ASSERT_TRUE(screen);
    const UpgradeRules& rules = std::get<Tuning>(tuning).upgrade;
    EXPECT_EQ((*screen)["MaxLevelOfStone"], rules.maxLevelOfStone);
    EXPECT_EQ((*screen)["MaxLevelOfCharacter"], rules.maxLevelOfCharacter);
}

// The shop's entries are the client's look, the prices the server's: they meet
// by name, and the quantity chooser stops where the server does.
TEST(TuningTest, ShopLookListsWhatTheServerSells) {
    auto loaded = Tuning::Load(Tuning::DefaultPath());
    ASSERT_TRUE(std::holds_alternative<Tuning>(loaded)) << std::get<std::string>(loaded);
    const Tuning& tuning = std::get<Tuning>(loaded);
    auto look = engine::Resources::ReadJson("ui/shop.json");
    ASSERT_TRUE(look && (*look)["entries"].is_array());
    for (const json& entry : (*look)["entries"]) {
        const CatalogueItem* item = tuning.FindItemByName(entry["name"].get<std::string>());
        // Stops the test on an unknown name, since the lines below dereference the item.
        ASSERT_TRUE(item) << entry;
        EXPECT_TRUE(tuning.shop.Find(item->itemId)) << entry;
        EXPECT_EQ(item->type, entry["type"]) << entry;
    }
    EXPECT_EQ((*look)["selectNumber"]["maxQuantity"], tuning.shop.maxQuantity);
}

TEST(TuningTest, BrokenTuningIsRefusedWithTheMemberNamed) {
    struct Case {
        const char* pointer;
        json value;
        const char* named;
    };
    // Positions refer to the shipped order: item 1 is Shadow, so naming it SwordMaster makes a
    // duplicate. Reordering the file's lists means revisiting these paths.
    const Case cases[] = {
        {"/MinimumClientVersion", "1", "MinimumClientVersion"},
        {"/NewAccount/ADS", 1, "ADS"},
        {"/Items/0/Type", "Weapon", "Type"},
        {"/Items/1/Name", "SwordMaster", "twice"},
        {"/Fighters/Damages/Shadow", json::array({1, 2, 3}), "Shadow"},
        {"/EndMatch/Win/Rank", json::array({10}), "Rank"},
        {"/Upgrade/MaxLevelOfStone", 6, "Energy Stone lv.6"},
        {"/Upgrade/MaxLevelOfCharacter", 0, "maximum levels"},
        {"/NewAccount/Stones/0/ItemID", "Rk4SwM9aTq", "NewAccount.Stones"},
        {"/NewAccount/Stones/0/Number", -2, "NewAccount.Stones"},
        {"/Shop/Entries/0/ItemID", "Nope", "Shop.Entries"},
        {"/Shop/Entries/1/ItemID", "Rk4SwM9aTq", "twice"},
        {"/Shop/Entries/2/Coins", -40, "Shop.Entries"},
        {"/Shop/Entries/2/Sale", 101, "Shop.Entries"},
        {"/Shop/MaxQuantity", 0, "MaxQuantity"},
    };
    for (const auto& c : cases) {
        json broken = DefaultTuning();
        // Assigning through a pointer creates an object member that does not exist, so a misspelt
        // path adds a stray member instead of replacing the intended one.
        broken[json::json_pointer(c.pointer)] = c.value;
        auto result = Tuning::FromJson(broken);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.pointer;
        EXPECT_NE(std::get<std::string>(result).find(c.named), std::string::npos)
            << std::get<std::string>(result);
    }
    json missing = DefaultTuning();
    missing["Items"].erase(1);  // no Shadow
    EXPECT_TRUE(std::holds_alternative<std::string>(Tuning::FromJson(missing)));
}

}  // namespace
}  // namespace gameserver
