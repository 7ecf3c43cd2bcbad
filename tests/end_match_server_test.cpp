// The result screen against the real duel-gameserver (a child process on a
// loopback port chosen at run time): the report of a match reaches the server,
// the server's experience, rank points and coins reach the panel and the
// session's profile, and the stored profile has them when asked again.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/text.hpp"
#include "game/characters/brain.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "tests/support/fighter_stage.hpp"
#include "tests/support/server_world.hpp"

namespace {
using namespace std::chrono_literals;
using game::Controller;
using game::EndMatch;
using game::SocketServer;
using game::UserInfomation;
using nlohmann::json;
using Texts = game::Languages::Current;

constexpr int kHealth = 520000;

// A client signed up on the server, at the end of a match against the bot: its
// world has a fight stage, the two fighters and the result screen.
class EndMatchServerTest : public ::testing::Test {
protected:
    EndMatchServerTest() {
        director_ = &duel::test::BuildFighterStage(*world_, {});
        me_ = Fighter("SwordMaster", game::Teams::Green);
        bot_ = Fighter("Shadow", game::Teams::Red);
        if (auto* brain = bot_->object().GetComponent<game::Brain>()) brain->SetEnabled(false);
        screen_ = &EndMatch::Create(*world_);
        world_->Frames(1);
    }
    Controller* Fighter(const char* character, game::Teams team) {
        engine::Object* o = world_->Instantiate(std::string("Characters/") + character);
        auto* ctl = o->GetComponent<Controller>();
        ctl->team = team;
        ctl->hm->TotalHealth = ctl->hm->CurrentHealth = kHealth;
        return ctl;
    }

    // Frames run until `done` holds; false after five seconds.
    bool Until(const std::function<bool()>& done) { return env_.Until(done, 5s); }

    // Creates the account "Ann", signs in with it as the game does and announces
    // the start of a match; the profile as stored before the match.
    json SignUpAndStartAMatch() {
        EXPECT_TRUE(env_.Connect());
        EXPECT_EQ(env_.Ask("GetUser", {{"EmailOrID", "fb-ann"}}), "NOT FOUND");
        json profile = env_.CreateAccount("fb-ann", "Ann").value_or(json());
        EXPECT_TRUE(UserInfomation::Set(profile));
        SocketServer::ChangeUserStatus(game::UserStatus::InGame);
        return profile;
    }

    // Signing in again on the same connection is how the stored profile is read;
    // it also sets the presence back to Online, so it comes after the match.
    json StoredProfile() {
        return env_.AskJson("GetUser", {{"EmailOrID", "fb-ann"}}).value_or(json());
    }

    std::string Shown(const engine::Ref<engine::Text>& label) {
        return label ? label->text : "<no label>";
    }

    duel::test::ServerWorld env_{duel::test::ServerWorld::Options{.language = "English"}};
    engine::World* world_ = &env_.world();
    game::NetworkGP* director_ = nullptr;
    Controller* me_ = nullptr;
    Controller* bot_ = nullptr;
    EndMatch* screen_ = nullptr;
};

TEST_F(EndMatchServerTest, WonMatchBringsTheServersRewardsToThePanelAndTheProfile) {
    json before = SignUpAndStartAMatch();
    director_->CountRound = 3;
    director_->CountGreenWon = 2;
    director_->CountRedWon = 1;
    me_->IsWin = true;
    me_->TotalDamage = 3 * kHealth * 9 / 10;
    me_->TotalTakeDamage = 3 * kHealth * 3 / 10;

    screen_->LoadInfo(*me_, false, false);
    screen_->OnShow();
    ASSERT_TRUE(Until([&] { return screen_->PanelShown(); }));
    EXPECT_EQ(Shown(screen_->RankInMatch), "S");
    EXPECT_FALSE(screen_->Disconnected);

    json after = StoredProfile();
    int exp = after["Exp"], rank = after["Rank"], coins = after["Coins"];
    EXPECT_GT(exp, before["Exp"].get<int>());
    EXPECT_GT(rank, before["Rank"].get<int>());
    EXPECT_GT(coins, before["Coins"].get<int>());
    EXPECT_EQ(after["Wins"], before["Wins"].get<int>() + 1);
    EXPECT_EQ(UserInfomation::Exp, exp);
    EXPECT_EQ(UserInfomation::Rank, rank);
    EXPECT_EQ(UserInfomation::Coins, coins);
    EXPECT_EQ(UserInfomation::Wins, after["Wins"]);
    auto gain = [&](const char* key) {
        return std::to_string(after[key].get<int>() - before[key].get<int>());
    };
    EXPECT_EQ(Shown(screen_->Exp), Texts::EndMatch::Exp() + " : +" + gain("Exp"));
    EXPECT_EQ(Shown(screen_->Rank), Texts::EndMatch::Rank() + " : +" + gain("Rank"));
    EXPECT_EQ(Shown(screen_->Reward), Texts::EndMatch::Reward() + " : +" + gain("Coins"));
    EXPECT_EQ(SocketServer::Status(), game::UserStatus::Online);
}

TEST_F(EndMatchServerTest, GivingUpCostsRankPointsAndKeepsExperienceAndCoins) {
    json before = SignUpAndStartAMatch();
    screen_->AFK(*me_);
    ASSERT_TRUE(Until([&] { return screen_->PanelShown(); }));
    EXPECT_EQ(Shown(screen_->text), "YOU LOSE");

    json after = StoredProfile();
    EXPECT_EQ(after["Exp"], before["Exp"]);
    EXPECT_EQ(after["Coins"], before["Coins"]);
    EXPECT_EQ(after["Losses"], before["Losses"].get<int>() + 1);
    EXPECT_EQ(UserInfomation::Rank, after["Rank"]);
    EXPECT_EQ(UserInfomation::Exp, after["Exp"]);
}

TEST_F(EndMatchServerTest, ARefusedReportStillOpensThePanelWithoutRewards) {
    json before = SignUpAndStartAMatch();
    SocketServer::ChangeUserStatus(game::UserStatus::Online);
    me_->IsWin = true;
    // A grade outside 1..8 is refused; the player must still be able to leave.
    screen_->EndMatchInServer(true, true, 9);
    screen_->OnShow();
    ASSERT_TRUE(Until([&] { return screen_->PanelShown(); }));
    EXPECT_TRUE(screen_->IsServerCallback);
    EXPECT_EQ(Shown(screen_->Reward), Texts::EndMatch::Reward() + " : +0");
    EXPECT_EQ(UserInfomation::Coins, before["Coins"].get<int>());
    EXPECT_EQ(StoredProfile()["Coins"], before["Coins"]);
}

// A whole bot match in the scene "Bot", signed in with --user as a direct run
// does and played by autoplay, ends on the panel with the server's rewards, and
// the stored profile has them.
TEST(BotMatchServer, AnAutoplayMatchEndsOnThePanelWithTheServersRewards) {
    game::Library::Reset();
    game::DevLaunch& launch = game::DevLaunch::Current();
    launch = {};
    launch.user = "bob";
    launch.autoplay = true;
    {
        duel::test::ServerWorld env;
        ASSERT_GT(env.server().Port(), 0);
        env.framePause = 100us;
        engine::World& world = env.world();
        world.Get<engine::Input>();
        world.LoadScene("Bot");
        world.FlushSceneLoads();
        ASSERT_TRUE(
            env.Until([] { return EndMatch::instance && EndMatch::instance->PanelShown(); }, 120s));
        EndMatch& screen = *EndMatch::instance;
        EXPECT_TRUE(screen.IsServerCallback);
        EXPECT_FALSE(screen.Disconnected);
        std::optional<json> stored = env.AskJson("GetUser", {{"EmailOrID", "bob"}});
        ASSERT_TRUE(stored && stored->is_object());
        EXPECT_EQ(UserInfomation::Exp, (*stored)["Exp"]);
        EXPECT_EQ(UserInfomation::Rank, (*stored)["Rank"]);
        EXPECT_EQ(UserInfomation::Coins, (*stored)["Coins"]);
        EXPECT_EQ((*stored)["Wins"].get<int>() + (*stored)["Losses"].get<int>(), 1);
        EXPECT_NE(screen.Exp->text.find(": +"), std::string::npos) << screen.Exp->text;
        EXPECT_NE(screen.Reward->text.find(": +"), std::string::npos) << screen.Reward->text;
    }
    launch = {};
}

}  // namespace
