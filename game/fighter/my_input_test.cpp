/*
 * Exercises MyInput's three remembered key codes together with the engine's own keyboard state and
 * key locks. Those codes are static and outlive a test's world, so the fixture resets them before
 * each test. Queries are part of the behaviour under test, since GetKeyDown and GetKeyUp use up
 * what they report, and the order of the expectations matters.
 */
#include "game/fighter/my_input.hpp"

#include <gtest/gtest.h>

#include "engine/core/world.hpp"

namespace game {
namespace {

using engine::KeyCode;

class MyInputTest : public testing::Test {
protected:
    void SetUp() override {
        world.Get<engine::Input>();
        MyInput::keyCodeDown = MyInput::keyCodeUp = MyInput::keyCodeStay = KeyCode::None;
    }
    engine::World world;
};

// A button press is reported once, however often it is asked for; it is held
// until its release, whose went-up is reported once too.
TEST_F(MyInputTest, AButtonPressAndReleaseAreEachReportedOnce) {
    MyInput::SetKeyDown("J");
    EXPECT_TRUE(MyInput::GetKeyDown(KeyCode::J));
    EXPECT_FALSE(MyInput::GetKeyDown(KeyCode::J));
    EXPECT_TRUE(MyInput::GetKey(KeyCode::J));
    EXPECT_FALSE(MyInput::GetKey(KeyCode::K));

    MyInput::SetKeyUp("J");
    EXPECT_FALSE(MyInput::GetKey(KeyCode::J));
    EXPECT_TRUE(MyInput::GetKeyUp(KeyCode::J));
    EXPECT_FALSE(MyInput::GetKeyUp(KeyCode::J));
}

TEST_F(MyInputTest, ALockedKeyDropsAButtonPress) {
    engine::Input::Of(world).SetLocked(KeyCode::J, true);
    MyInput::SetKeyDown("J");
    EXPECT_FALSE(MyInput::GetKey(KeyCode::J));
    // This query is what discards the press: GetKey above leaves keyCodeDown alone, so without
    // this line the press would still be reported after unlocking.
    EXPECT_FALSE(MyInput::GetKeyDown(KeyCode::J));
    engine::Input::Of(world).SetLocked(KeyCode::J, false);
    EXPECT_FALSE(MyInput::GetKeyDown(KeyCode::J)) << "the press made while locked is gone";
}

TEST_F(MyInputTest, KeyboardEdgesCountAndNamesThatAreNoKeyPressNothing) {
    engine::Input::Of(world).ScriptTap(KeyCode::Space, 1);
    world.Frame(1.f / 60.f);
    EXPECT_TRUE(MyInput::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(MyInput::GetKey(KeyCode::Space));

    MyInput::SetKeyDown("NotAKey");
    EXPECT_EQ(MyInput::keyCodeDown, KeyCode::None);
    // An unknown name leaves None in the codes, and asking for None must not match it.
    EXPECT_FALSE(MyInput::GetKeyDown(KeyCode::None));
    EXPECT_FALSE(MyInput::GetKey(KeyCode::None));
}

}  // namespace
}  // namespace game
