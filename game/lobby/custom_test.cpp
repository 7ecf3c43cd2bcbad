#include "game/lobby/custom.hpp"

#include <gtest/gtest.h>

namespace game {
namespace {

using engine::net::Player;
using engine::net::Table;
using engine::net::Value;

TEST(CustomSlots, TeamAndPlaceGiveTheSlot) {
    struct Case {
        Table properties;
        int slot;
    };
    const Case cases[] = {
        {{}, 1},  // not placed yet
        {{{"Team", Value(int32_t{0})}, {"I", Value(int32_t{1})}}, 1},
        {{{"Team", Value(int32_t{0})}, {"I", Value(int32_t{2})}}, 3},
        {{{"Team", Value(int32_t{1})}, {"I", Value(int32_t{1})}}, 2},
        {{{"Team", Value(int32_t{1})}, {"I", Value(int32_t{2})}}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Custom::SlotOf(Player::Make(7, "p", c.properties)), c.slot);
}

TEST(CustomSlots, LevelsShowAtLeastTwoDigits) {
    EXPECT_EQ(Custom::LevelText(5), "Lv.05");
    EXPECT_EQ(Custom::LevelText(12), "Lv.12");
    EXPECT_EQ(Custom::LevelText(100), "Lv.100");
}

// The marker sits beside the name on its open side: left of a right-aligned
// name in an even slot, right of a left-aligned one in an odd slot.
TEST(CustomSlots, ReadyMarkerStandsClearOfTheName) {
    const float nameWidth = 150, textWidth = 90, marker = 18;
    float even = Custom::ReadyMarkerX(2, 0, nameWidth, textWidth, marker);
    EXPECT_LT(even + marker / 2, nameWidth / 2 - textWidth);
    float odd = Custom::ReadyMarkerX(1, 0, nameWidth, textWidth, marker);
    EXPECT_GT(odd - marker / 2, -nameWidth / 2 + textWidth);
}

}  // namespace
}  // namespace game
