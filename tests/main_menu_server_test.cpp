// The main menu of a signed-in player whose game server dies (a real
// duel-gameserver child process on a loopback port chosen at run time): the
// player is told the connection is lost, and OK ends the run.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/world.hpp"
#include "engine/ui/text.hpp"
#include "game/menu/main_menu.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/server_world.hpp"

namespace {
using namespace std::chrono_literals;

class MainMenuServerTest : public testing::Test {
protected:
    // Frames run until `done` holds; false after ten seconds (the liveness
    // check alone notices a dead peer within about three).
    bool Until(const std::function<bool()>& done) { return env_.Until(done, 10s); }
    // Signs up as "Ann", as the sign-in screen would.
    void SignIn() { ASSERT_TRUE(env_.SignIn("fb-ann", "Ann")); }

    duel::test::ServerWorld env_{duel::test::ServerWorld::Options{.language = "English"}};
    engine::World* world_ = &env_.world();
};

TEST_F(MainMenuServerTest, GameServerDyingWhileTheMenuIsOpenEndsTheRunAfterOk) {
    SignIn();
    world_->LoadScene(game::MainMenu::kSceneName);
    world_->FlushSceneLoads();
    world_->Frames(2);
    ASSERT_NE(game::MainMenu::instance, nullptr);
    EXPECT_EQ(game::MainMenu::instance->Nickname->text, "Ann");
    EXPECT_FALSE(game::MsgBox::isShowing);

    // Ended at once, as a crash would.
    env_.server().process().Signal(SIGKILL);
    ASSERT_TRUE(Until([] { return game::MsgBox::isShowing; }));
    EXPECT_EQ(game::MsgBox::textUI->text, game::Languages::Current::MsgBox::LostConnection());
    EXPECT_FALSE(world_->QuitRequested());

    game::MsgBox::OnBtOkClick();
    EXPECT_TRUE(world_->QuitRequested());
    EXPECT_EQ(world_->ExitCode(), 0);
}

}  // namespace
