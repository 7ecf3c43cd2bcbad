// The main menu of a signed-in player whose game server dies (a real
// duel-gameserver child process on a loopback port chosen at run time): the
// player is told the connection is lost, and OK ends the run.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
#include "tests/support/test_support.hpp"

namespace {
using namespace std::chrono_literals;
using game::SocketServer;
using nlohmann::json;

// duel-gameserver, built beside this program, on a fresh database. Kill() ends
// it at once, as a crash would; otherwise it goes with this object or process.
class GameServerChild {
public:
    explicit GameServerChild(const std::filesystem::path& dir) {
        std::filesystem::path exe =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "duel-gameserver";
        std::ofstream(dir / "config.json") << "{}";
        std::string db = (dir / "game.db").string(), config = (dir / "config.json").string();
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execl(exe.c_str(), exe.c_str(), "--db", db.c_str(), "--config", config.c_str(),
                  "--port", "0", "--http-port", "-1", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        if (FILE* lines = fdopen(out[0], "r")) {
            char line[256] = {};
            if (std::fgets(line, sizeof line, lines)) std::sscanf(line, "listening tcp=%d", &port_);
            std::fclose(lines);
        }
    }
    ~GameServerChild() { Stop(SIGTERM); }
    void Kill() { Stop(SIGKILL); }
    int Port() const { return port_; }

private:
    void Stop(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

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
    GameServerChild server_{dir_.path()};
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

    server_.Kill();
    ASSERT_TRUE(Until([] { return game::MsgBox::isShowing; }));
    EXPECT_EQ(game::MsgBox::textUI->text, game::Languages::Current::MsgBox::LostConnection());
    EXPECT_FALSE(world_->QuitRequested());

    game::MsgBox::OnBtOkClick();
    EXPECT_TRUE(world_->QuitRequested());
    EXPECT_EQ(world_->ExitCode(), 0);
}

}  // namespace
