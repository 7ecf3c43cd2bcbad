// The main menu of a signed-in player whose game server dies (a real
// duel-gameserver child process on a loopback port chosen at run time): the
// player is told the connection is lost, and OK ends the run.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/text.hpp"
#include "game/menu/main_menu.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace {
using namespace std::chrono_literals;
using game::SocketServer;
using nlohmann::json;

class MainMenuServerTest : public testing::Test {
protected:
    MainMenuServerTest() {
        engine::WorldOptions options;
        options.dataDir = data_.str();
        options.settings = *engine::Resources::ReadJson("settings/defaults.json");
        world_ = std::make_unique<engine::World>(options);
        game::Languages::GetLanguage::LoadJson("English");
    }
    ~MainMenuServerTest() override {
        world_.reset();
        game::UserInfomation::Reset();
        game::Library::Reset();
        game::Languages::GetLanguage::current.reset();
    }

    // Frames run until `done` holds; false after ten seconds (the liveness
    // check alone notices a dead peer within about three).
    bool Until(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world_->Frame(1.f / 60);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    std::string Ask(const std::string& method, const game::wire::RequestFields& fields) {
        std::optional<std::string> reply;
        SocketServer::QueryDatabase(fields, method, [&](const std::string& d) { reply = d; });
        EXPECT_TRUE(Until([&] { return reply.has_value(); })) << method;
        return reply.value_or("<no reply>");
    }
    // Connects and signs up as "Ann", as the sign-in screen would.
    void SignIn() {
        ASSERT_GT(server_.Port(), 0) << "duel-gameserver did not start";
        std::optional<bool> connected;
        SocketServer::ConnectToServer("127.0.0.1", server_.Port(),
                                      [&](bool ok) { connected = ok; });
        ASSERT_TRUE(Until([&] { return connected.has_value(); }));
        ASSERT_TRUE(*connected);
        Ask("CreateUser", {{"EmailOrID", "fb-ann"}, {"UserName", "Ann"}});
        json profile = json::parse(Ask("GetUser", {{"EmailOrID", "fb-ann"}}), nullptr, false);
        ASSERT_TRUE(game::UserInfomation::Set(profile));
    }

    duel::test::TempDir dir_, data_;
    duel::test::GameServerProcess server_{dir_.path()};
    std::unique_ptr<engine::World> world_;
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
    server_.process().Signal(SIGKILL);
    ASSERT_TRUE(Until([] { return game::MsgBox::isShowing; }));
    EXPECT_EQ(game::MsgBox::textUI->text, game::Languages::Current::MsgBox::LostConnection());
    EXPECT_FALSE(world_->QuitRequested());

    game::MsgBox::OnBtOkClick();
    EXPECT_TRUE(world_->QuitRequested());
    EXPECT_EQ(world_->ExitCode(), 0);
}

}  // namespace
