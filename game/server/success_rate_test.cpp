/*
 * Checks the stone arithmetic through tables of cases, and separately the clamping, the choice of
 * the highest level and the reading of item names.
 */
#include "game/server/success_rate.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace game::items {
namespace {

// The sum and the shown rate are kept apart because they can differ, as in the row with 99 and
// 100.
struct RateCase {
    const char* what;
    int currentLevel;
    std::vector<int> stones;
    int summed;
    int shown;
};

TEST(SuccessRate, SumsTheStonesAgainstTheLevelBeingRaised) {
    // Worked by hand: at level 4, stones 4, 5, 2 give 33 + 48 + 1 = 82; at level 3, stones 2, 2, 3
    // give 5 + 5 + 33 = 43.
    const RateCase cases[] = {
        {"upgrade at 4 with 4, 5, 2", 4, {4, 5, 2}, 82, 82},
        {"upgrade at 4 with 3, 3, 3", 4, {3, 3, 3}, 15, 15},
        {"upgrade at 4 with 4, 4, 4 is sure", 4, {4, 4, 4}, 99, 100},
        {"three levels below is worth nothing", 5, {2, 1}, 0, 0},
        {"two levels below", 3, {1}, 1, 1},
        {"synthesis of 2, 2, 3 raises level 3", 3, {2, 2, 3}, 43, 43},
        {"synthesis of 2, 2 after the 3 left", 2, {2, 2}, 66, 66},
        {"no stones", 1, {}, 0, 0},
    };
    for (const auto& c : cases) {
        int summed = SummedPercent(c.currentLevel, c.stones);
        EXPECT_EQ(summed, c.summed) << c.what;
        EXPECT_EQ(ShownPercent(summed), c.shown) << c.what;
    }
}

TEST(SuccessRate, ShownRateIsClamped) {
    // 98 is the last value shown unchanged; from 99 on it becomes 100.
    EXPECT_EQ(ShownPercent(98), 98);
    EXPECT_EQ(ShownPercent(150), 100);
    EXPECT_EQ(ShownPercent(-5), 0);
}

TEST(SuccessRate, SynthesisRaisesTheHighestStone) {
    EXPECT_EQ(HighestLevel(std::vector<int>{2, 2, 3}), 3);
    EXPECT_EQ(HighestLevel(std::vector<int>{}), 0);
}

TEST(SuccessRate, ReadsTheLevelOfEnergyStonesOnly) {
    EXPECT_EQ(EnergyStoneLevel("Energy Stone lv.7"), 7);
    EXPECT_EQ(EnergyStoneLevel("Energy Stone lv.12"), 12);
    // These cover a missing prefix, no digits, a letter, trailing text and a negative number.
    for (const char* name : {"Divine Amulet", "Energy Stone lv.", "Energy Stone lv.x",
                             "Energy Stone lv.3b", "Energy Stone lv.-1", "Shadow"})
        EXPECT_EQ(EnergyStoneLevel(name), std::nullopt) << name;
}

}  // namespace
}  // namespace game::items
