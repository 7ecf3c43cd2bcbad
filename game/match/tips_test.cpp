#include "game/match/tips.hpp"

#include <gtest/gtest.h>

namespace {

using engine::Vec2;

// The panel opens with its top-right corner at the point, one height lower,
// and is raised only by what would hang below the screen.
TEST(TipsTest, PanelOpensBelowAndLeftOfThePointAndStaysOnScreen) {
    struct Case {
        const char* name;
        Vec2 pos, size, centre;
    } cases[] = {
        {"room below", {400, 300}, {200, 100}, {300, 150}},
        {"bottom edge just on screen", {400, 200}, {200, 100}, {300, 50}},
        {"raised by the overflow", {400, 120}, {200, 100}, {300, 50}},
        {"point below the screen", {400, -40}, {200, 100}, {300, 50}},
    };
    for (const Case& c : cases) {
        Vec2 centre = game::Tips::PanelCentre(c.pos, c.size);
        EXPECT_FLOAT_EQ(centre.x, c.centre.x) << c.name;
        EXPECT_FLOAT_EQ(centre.y, c.centre.y) << c.name;
    }
}

}  // namespace
