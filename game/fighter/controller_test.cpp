// Set-up operations of the controller that need no stage.
#include "game/fighter/controller.hpp"

#include <gtest/gtest.h>

#include "engine/anim/animator.hpp"
#include "engine/core/world.hpp"
#include "game/fighter/config.hpp"

namespace game {
namespace {

// Gives each case a fresh world with one SwordMaster fighter and checks how the controller picks
// an animation set by level and reads a damage table.
struct Fighter {
    Fighter() : root(*world.Instantiate("Characters/SwordMaster")) {}
    // Declared before root because members are initialised in this order and root is created from
    // the world.
    engine::World world;
    engine::Object& root;
    Controller& ctl = *root.GetComponent<Controller>();
    Config& config = *root.GetComponent<Config>();
};

// Two levels share an animation set; levels below 1 or past the list take the
// nearest set instead of none.
TEST(SetPlayerInfo, PicksTheAnimationSetOfTheLevel) {
    const std::pair<int, const char*> cases[] = {
        {0, "anim/Characters/SwordMaster.json"}, {1, "anim/Characters/SwordMaster.json"},
        {2, "anim/Characters/SwordMaster.json"}, {3, "anim/Characters/Shadow.json"},
        {4, "anim/Characters/Shadow.json"},      {5, "anim/test_fighter.json"},
        {99, "anim/test_fighter.json"}};
    // The expected sets follow the index (level - 1) / 2 held within the list: level 3 gives 1,
    // and 99 gives 49, cut to 2.
    for (auto [level, expected] : cases) {
        Fighter f;
        f.config.Levels = {"anim/Characters/SwordMaster.json", "anim/Characters/Shadow.json",
                           "anim/test_fighter.json"};
        // Cleared first, so the last check proves that SetPlayerInfo itself sets the lock.
        f.ctl.LockController = false;
        f.ctl.SetPlayerInfo(level);
        EXPECT_EQ(f.root.GetComponent<engine::Animator>()->Controller()->path, expected)
            << "level " << level;
        EXPECT_TRUE(f.ctl.LockController);
    }
}

TEST(LoadDamages, CopiesTheIntegersThatArePresent) {
    Fighter f;
    std::vector<int> before = f.config.Damages;
    // The text in the middle is no integer, so entry 1 keeps its value, as does entry 13, which
    // lies beyond this short table.
    f.ctl.LoadDamages(nlohmann::json::parse(R"([7, "x", 9])"));
    EXPECT_EQ(f.config.Damages[0], 7);
    EXPECT_EQ(f.config.Damages[1], before[1]);
    EXPECT_EQ(f.config.Damages[2], 9);
    EXPECT_EQ(f.config.Damages[13], before[13]);
    f.ctl.LoadDamages(nlohmann::json());  // no table: unchanged
    EXPECT_EQ(f.config.Damages[0], 7);
}

}  // namespace
}  // namespace game
