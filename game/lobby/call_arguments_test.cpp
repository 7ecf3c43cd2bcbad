#include "game/lobby/call_arguments.hpp"

#include <gtest/gtest.h>

namespace game {
namespace {

using nlohmann::json;

// Pushed calls come from other players: a value of the wrong kind or a missing
// one must read as nothing so the call is dropped, never half applied.
TEST(CallArguments, OnlyValuesOfTheRightKindAreRead) {
    const RpcHandler::Arguments args = {"id-7", 3, true, 0, 2.5, nullptr};
    EXPECT_EQ(ArgText(args, 0), "id-7");
    EXPECT_EQ(ArgNumber(args, 1), 3);
    EXPECT_EQ(ArgFlag(args, 2), true);
    EXPECT_EQ(ArgFlag(args, 3), false);  // older clients send the flag as 0 / 1
    EXPECT_EQ(ArgFlag(args, 1), true);

    struct Case {
        size_t index;
        bool text, number, flag;  // which readers accept the value
    };
    const Case cases[] = {
        {0, true, false, false},   // a text
        {1, false, true, true},    // an integer
        {2, false, false, true},   // a boolean
        {4, false, false, false},  // a fraction
        {5, false, false, false},  // null
        {6, false, false, false},  // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ArgText(args, c.index).has_value(), c.text);
        EXPECT_EQ(ArgNumber(args, c.index).has_value(), c.number);
        EXPECT_EQ(ArgFlag(args, c.index).has_value(), c.flag);
    }
}

}  // namespace
}  // namespace game
