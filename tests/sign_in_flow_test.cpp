// Sign-in, nickname and first character against a real duel-gameserver and its
// web side (the stand-in social network and game services): the screens are
// driven through the UI as a player would, and the server's database is read
// to see what the flow left there.
#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/net/in_process_hub.hpp"
#include "engine/net/room_client.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_script.hpp"
#include "game/lobby/choose.hpp"
#include "game/lobby/room_manager.hpp"
#include "game/match/tutorial.hpp"
#include "game/menu/main_menu.hpp"
#include "game/server/fb_manager.hpp"
#include "game/server/library.hpp"
#include "game/server/local_storage.hpp"
#include "game/server/login.hpp"
#include "game/server/login_with_google.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/duel_cluster.hpp"
#include "tests/support/server_world.hpp"
#include "tools/gameserver/store.hpp"

namespace {
using namespace std::chrono_literals;
using game::Library;
using game::Login;
using game::SocketServer;
using game::UserInfomation;
using nlohmann::json;
using Texts = game::Languages::Current;

constexpr const char* kField = "Login Canvas/Create Nickname/Panel/InputName";
constexpr const char* kAccept = "Login Canvas/Create Nickname/Panel/Accept";
constexpr const char* kBoxText = "MsgBox Canvas/MsgBox/Text";
constexpr const char* kBoxOk = "MsgBox Canvas/MsgBox/Bt OK";

// What the sign-in asked of the start-up screen.
struct PanelCalls : game::SignInPanel {
    int showUI = 0, hideAll = 0, hideButtons = 0;
    void ShowUI() override { ++showUI; }
    void HideAll() override { ++hideAll; }
    void HideLoginButtons() override { ++hideButtons; }
};

// Accounts made before the server starts: a nickname to collide with, a
// veteran who owns a character, and a locked account.
void SeedAccounts(const std::filesystem::path& db) {
    gameserver::Store store(db.string());
    store.CreateAccount({"seed-taken", "Taken"}, "2024-01-01 00:00:00");
    auto veteran = store.CreateAccount({"veteran", "Old Hand"}, "2024-01-01 00:00:00");
    store.AddItem(*veteran, {"1", "SwordMaster", "Character", 1, 3, true});
    auto locked = store.CreateAccount({"locked-1", "Banned"}, "2024-01-01 00:00:00");
    store.SetLocked(*locked, true);
}

class SignInFlowTest : public testing::Test {
protected:
    SignInFlowTest() { game::Languages::GetLanguage loader; }
    ~SignInFlowTest() override {
        game::OutsideAccount::chosenKey.clear();
        Login::OnLogin = false;
    }

    engine::World& world() { return env_.world(); }

    bool Until(const std::function<bool()>& done, std::chrono::seconds limit = 15s) {
        return env_.Until(done, limit);
    }

    // Connects both services and builds the sign-in screens.
    void Open() {
        ASSERT_GT(env_.server().HttpPort(), 0) << "duel-gameserver has no web side";
        ASSERT_TRUE(env_.Connect());
        auto& rooms = engine::net::RoomClient::Of(world());
        rooms.Connect(hub_.Connect(), "v1.0.0");
        ASSERT_TRUE(Until([&] { return rooms.IsConnectedAndReady(); }));
        login_ = &Login::Create(world());
        login_->uploadWaitSeconds = 3;
    }

    // Plays script lines to their end; the failure, if any.
    std::string Play(const std::string& lines) {
        engine::UiScript& script = engine::UiScript::Of(world());
        if (auto refused = script.AddLines(lines)) return refused->Describe();
        Until([&] { return !script.Running(); }, 60s);
        return script.Failure() ? script.Failure()->Describe() : "";
    }

    void SocialSignIn(const std::string& key) {
        game::OutsideAccount::chosenKey = key;
        auto& fb = world().CreateObject("Social")->AddComponent<game::FBManager>();
        fb.cts = &panel_;
        fb.Setup();
        ASSERT_TRUE(fb.FBLogin());
    }

    bool SceneLoaded(const std::string& name) { return world().IsSceneLoaded(name); }

    bool NicknamePanelShown() {
        return engine::FindUiObject(world(), "Login Canvas/Create Nickname");
    }
    bool ChooserShown() { return engine::FindUiObject(world(), "Choose Canvas/Choose"); }

    // The world goes first: its room-service connection and sign-in hold these.
    engine::net::InProcessHub hub_;
    PanelCalls panel_;
    duel::test::ServerWorld env_{
        duel::test::ServerWorld::Options{.serverArgs =
                                             [](const std::filesystem::path& dir) {
                                                 SeedAccounts(dir / "game.db");
                                                 return std::vector<std::string>{};
                                             },
                                         .webSide = true}};
    Login* login_ = nullptr;
};

TEST_F(SignInFlowTest, ANewPlayerPicksANicknameThenShadowAndGoesToTheTutorial) {
    Open();
    SocialSignIn("fresh-1");
    ASSERT_TRUE(Until([&] { return NicknamePanelShown(); }));
    EXPECT_EQ(panel_.hideAll, 1);
    EXPECT_FALSE(Login::OnLogin);

    struct Case {
        const char* typed;
        const char* fieldShows;
        std::string message;  // empty: none
    };
    const Case cases[] = {
        {"ab", "ab", Texts::CreateNickname::TooShort()},
        {"abcdefghijklmnop", "abcdefghijklmnop", Texts::CreateNickname::TooLong()},
        {"tAKEN", "tAKEN", Texts::CreateNickname::ExistNickname()},
        {"  Zo\xc3\xab, Ray!", "Zo Ray", ""},  // accent and punctuation filtered out as typed
    };
    for (const Case& c : cases) {
        login_->InputName->SetText("");
        std::string steps = std::string("type \"") + c.typed + "\" into \"" + kField + "\"\n" +
                            "expect \"" + c.fieldShows + "\" at \"" + kField + "\"\n";
        if (!c.message.empty())
            steps += std::string("click \"") + kAccept + "\"\nexpect \"" + c.message + "\" at \"" +
                     kBoxText + "\" within 5\nclick \"" + kBoxOk + "\"\nwait 0.5\n";
        EXPECT_EQ(Play(steps), "") << c.typed;
        EXPECT_TRUE(NicknamePanelShown()) << c.typed;
    }

    login_->InputName->SetText("");
    ASSERT_EQ(
        Play(std::string("type NewPlayer1 into \"") + kField + "\"\nclick \"" + kAccept + "\"\n"),
        "");
    ASSERT_TRUE(Until([&] { return ChooserShown(); }));
    EXPECT_FALSE(NicknamePanelShown());
    EXPECT_EQ(UserInfomation::UserName, "NewPlayer1");

    gameserver::Store store((env_.serverDir() / "game.db").string());
    auto account = store.FindByOutsideId("fresh-1");
    ASSERT_TRUE(account);
    auto avatar = store.GetFile(account->userId, "avatar.jpg");
    ASSERT_TRUE(avatar);
    auto uploaded = game::LocalStorage::ConvertBytesToTexture2D(*avatar);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->width, 32);
    EXPECT_EQ(uploaded->height, 32);

    // The coins total after the choice is the server's, not a reset to zero.
    store.SetCoins(account->userId, 120);
    ASSERT_EQ(Play("click \"Choose Canvas/Choose/Bt SwordMaster\"\n"
                   "click \"Choose Canvas/Choose/Bt Shadow\"\n"
                   "click \"Choose Canvas/Choose/Bt Choose\"\n"),
              "");
    ASSERT_TRUE(Until([&] { return SceneLoaded(game::RoomManager::kTutorialScene); }));
    EXPECT_TRUE(engine::net::RoomClient::Of(world()).InRoom());
    EXPECT_NE(game::Tutorial::instance, nullptr);

    ASSERT_EQ(Library::JsonBackpack.size(), 1u);
    const json& item = Library::JsonBackpack[0];
    EXPECT_EQ(item["Name"], "Shadow");
    EXPECT_EQ(item["Active"], true);
    EXPECT_EQ(item["Level"], 1);
    for (const char* gone : {"bought", "Buyed", "Money", "NewValue"})
        EXPECT_FALSE(item.contains(gone)) << gone;
    EXPECT_EQ(Library::CurrentCharacter, game::Characters::Shadow);
    EXPECT_EQ(Library::LevelCharacter, 1);
    EXPECT_EQ(UserInfomation::Coins, 120);
    auto character = store.ActiveCharacter(account->userId);
    ASSERT_TRUE(character);
    EXPECT_EQ(character->name, "Shadow");
    EXPECT_EQ(character->level, 1);
}

TEST_F(SignInFlowTest, AVeteranGoesStraightToTheMenuThroughGameServices) {
    Open();
    game::OutsideAccount::chosenKey = "veteran";
    auto& games = world().CreateObject("Games")->AddComponent<game::LoginWithGoogle>();
    games.cts = &panel_;
    world().Frame(1.f / 60);
    games.Login();
    ASSERT_TRUE(Until([&] { return SceneLoaded(Login::kMenuScene); }));
    ASSERT_NE(game::MainMenu::instance, nullptr);
    EXPECT_EQ(game::MainMenu::instance->Nickname->text, "Old Hand");
    EXPECT_TRUE(Login::OnLogin);
    EXPECT_EQ(panel_.hideButtons, 1);
    EXPECT_EQ(UserInfomation::UserName, "Old Hand");
    EXPECT_EQ(Library::CurrentCharacter, game::Characters::SwordMaster);
    EXPECT_EQ(Library::LevelCharacter, 3);
    EXPECT_FALSE(ChooserShown());
}

TEST_F(SignInFlowTest, ALockedAccountIsToldAndTheGameQuits) {
    Open();
    SocialSignIn("locked-1");
    EXPECT_EQ(Play(std::string("expect \"") + Texts::MsgBox::AccountLocked() + "\" at \"" +
                   kBoxText + "\" within 10\nclick \"" + kBoxOk + "\"\n"),
              "");
    EXPECT_TRUE(Until([&] { return world().QuitRequested(); }));
    EXPECT_FALSE(SceneLoaded(Login::kMenuScene));
}

TEST_F(SignInFlowTest, AMissingPictureOrAFailedUploadStillSignsIn) {
    Open();
    // An account without a picture signs in with the default avatar.
    SocialSignIn("nopic-veteran");
    ASSERT_TRUE(Until([&] { return NicknamePanelShown(); }));
    EXPECT_EQ(Library::Avatar, game::LocalStorage::DefaultAvatar());

    // Bytes the server cannot take as a picture: the upload fails or goes
    // unanswered, and the sign-in goes on all the same.
    login_->GetUser("veteran", {0x00, 0x01, 0x02, 0x03}, &panel_);
    ASSERT_TRUE(Until([&] { return SceneLoaded(Login::kMenuScene); }));
    EXPECT_FALSE(NicknamePanelShown());
}

// `duel` itself plays a script of scripts/ui/ against the whole stack; the
// exit code (nothing when the run did not end).
std::optional<int> PlayScript(duel::test::DuelCluster& cluster, const std::string& script,
                              std::vector<std::string> args = {}) {
    EXPECT_TRUE(cluster.Started());
    args.insert(args.end(), {"--ui-script", duel::test::DuelCluster::Script(script).string()});
    auto& run = cluster.Launch("player", args);
    cluster.WaitAll(120s);
    return run.Exited();
}

// The new player's script of the README, from a fresh data folder.
TEST(NewPlayerScript, AFirstRunEndsInTheTutorialRoomWithShadow) {
    duel::test::DuelCluster cluster;
    // The script's last step is the tutorial's first tip.
    ASSERT_EQ(PlayScript(cluster, "new_player.txt"), 0) << cluster.Logs(400);

    // The data folder keeps this machine's player; the server has its account.
    auto key = engine::ReadFile(cluster.clients[0]->data / game::OutsideAccount::kKeyFile);
    ASSERT_TRUE(key);
    gameserver::Store store(cluster.Database().string());
    auto account = store.FindByOutsideId(*key);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->nickname, "NewPlayer1");
    auto character = store.ActiveCharacter(account->userId);
    ASSERT_TRUE(character);
    EXPECT_EQ(character->name, "Shadow");
}

// A player who owns a character signs in straight to the main menu, which
// shows the account as the server keeps it, and opens and closes every entry
// that has its screen, in a wide and a narrow window. The screenshots land in
// $MENU_SCREENSHOTS when it is set (for looking at them), else beside the logs.
TEST(ReturningPlayerScript, SignsInToTheMainMenuAndOpensEveryEntry) {
    auto seed = [](const std::filesystem::path& db) {
        gameserver::Store store(db.string());
        auto id = store.CreateAccount({"returning-1", "Old Hand"}, "2024-01-01 00:00:00");
        ASSERT_TRUE(id);
        store.AddItem(*id, {"1", "Shadow", "Character", 1, 3, true});
        store.SetCoins(*id, 1250);
        store.ApplyMatchResult(*id, {.rank = 0, .exp = 300, .coins = 0});
    };
    struct Window {
        const char* name;
        int width, height;
    };
    const Window windows[] = {{"wide", 1280, 720}, {"narrow", 960, 540}};
    // One stack per window, both at once: one account signed in twice at a
    // time would be told it signed in elsewhere.
    std::vector<std::unique_ptr<duel::test::DuelCluster>> clusters;
    for (const Window& w : windows) {
        clusters.push_back(std::make_unique<duel::test::DuelCluster>(
            duel::test::DuelCluster::Options{.seed = seed}));
        auto& cluster = *clusters.back();
        ASSERT_TRUE(cluster.Started());
        cluster.Launch(w.name,
                       {"--user", "returning-1", "--set", "WindowWidth=" + std::to_string(w.width),
                        "--set", "WindowHeight=" + std::to_string(w.height), "--ui-script",
                        duel::test::DuelCluster::Script("returning_player.txt").string()});
    }
    const char* shotsEnv = std::getenv("MENU_SCREENSHOTS");
    for (size_t i = 0; i < clusters.size(); ++i) {
        auto& cluster = *clusters[i];
        cluster.WaitAll(120s);
        auto& run = *cluster.clients[0];
        EXPECT_EQ(run.Exited(), 0) << run.Log(400);
        for (const char* shot : {"menu.png", "menu_play.png", "menu_friends.png", "menu_bag.png",
                                 "menu_upgrade.png", "menu_inbox.png", "menu_top.png",
                                 "menu_profile.png", "menu_shop.png", "menu_free_coins.png",
                                 "menu_settings.png", "menu_controller.png", "menu_custom.png"}) {
            auto picture = engine::ReadFile(run.data / shot);
            ASSERT_TRUE(picture && picture->size() > 24) << run.name << " " << shot;
            // The size a PNG header gives: big-endian width and height at 16 and 20.
            auto at = [&](size_t offset) {
                int value = 0;
                for (size_t b = 0; b < 4; ++b)
                    value = value * 256 + static_cast<unsigned char>((*picture)[offset + b]);
                return value;
            };
            EXPECT_EQ(at(16), windows[i].width) << run.name << " " << shot;
            EXPECT_EQ(at(20), windows[i].height) << run.name << " " << shot;
            if (shotsEnv)
                std::filesystem::copy_file(
                    run.data / shot,
                    std::filesystem::path(shotsEnv) / (std::string(run.name) + "_" + shot),
                    std::filesystem::copy_options::overwrite_existing);
        }
    }
}

}  // namespace
