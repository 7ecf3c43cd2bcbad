// The whole tutorial played headless by a scripted player: tip after tip through
// the tip window's button and the keys each tip asks for, against a real
// duel-gameserver child process that the player is signed in to. The opponent
// is made easy to kill, to show that it cannot be beaten before the end.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "engine/anim/animator.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/room_client.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/touch_controls.hpp"
#include "engine/ui/ui_script.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/network_gp.hpp"
#include "game/match/tutorial.hpp"
#include "game/menu/main_menu.hpp"
#include "game/server/library.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/server_world.hpp"

namespace {

using namespace std::chrono_literals;
using engine::InputSource;
using engine::KeyCode;
using game::Controller;
using game::Tutorial;

constexpr const char* kNickname = "Tia";
// Presence as the game server stores it.
constexpr int kOnline = 1;
constexpr int kBusy = 3;

class TutorialTest : public ::testing::Test {
protected:
    TutorialTest() {
        env_.framePause = 200us;
        world_->Get<engine::Input>();
    }
    ~TutorialTest() override { game::DevLaunch::Current() = {}; }

    void Frame() { world_->Frame(1.f / 60); }

    // Frames run until `done` holds; false after `limit` of real time.
    bool Until(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
        return env_.Until(done, limit);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    // A new account signed in on the game server, as the sign-in screen leaves it.
    void SignUp() {
        ASSERT_TRUE(env_.Connect());
        ASSERT_EQ(env_.Ask("GetUser", {{"EmailOrID", "fb-tia"}}), "NOT FOUND");
        ASSERT_TRUE(env_.SignIn("fb-tia", kNickname));
    }

    // The player's presence as the game server has stored it; -1 when unknown.
    int StoredPresence() {
        sqlite3* db = nullptr;
        int status = -1;
        std::string path = (env_.serverDir() / "game.db").string();
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* query = nullptr;
            const char* sql =
                "SELECT p.status FROM presence p JOIN accounts a ON a.user_id = p.user_id "
                "WHERE a.nickname = ?";
            if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(query, 1, kNickname, -1, SQLITE_STATIC);
                if (sqlite3_step(query) == SQLITE_ROW) status = sqlite3_column_int(query, 0);
            }
            sqlite3_finalize(query);
        }
        sqlite3_close(db);
        return status;
    }
    bool PresenceBecomes(int status) {
        return Until([&] { return StoredPresence() == status; }, 10s);
    }

    Tutorial& T() { return *Tutorial::instance; }
    Controller& Me() { return *T().Player; }
    Controller& Opponent() { return *T().Enemy; }

    // Presses the tip window's button as a finger would.
    void NextTip() {
        engine::UiScript& script = engine::UiScript::Of(*world_);
        ASSERT_FALSE(script.Add(R"(click "Tutorial UI/Tip UI/Bt Next")"));
        ASSERT_TRUE(Until([&] { return !script.Running(); }));
        ASSERT_TRUE(script.Passed()) << script.Failure()->Describe();
    }
    // The chapters after tips 7-10 and 15 wait until both fighters stand idle.
    void NextTipOnceIdle() {
        ASSERT_TRUE(Until(
            [&] { return Me().anim->IsInState("Idle") && Opponent().anim->IsInState("Idle"); }));
        NextTip();
    }
    bool TipShown(int number) {
        return Until([&] { return T().Index == number && T().TipUI->ActiveSelf(); });
    }

    void Hold(KeyCode key, bool down, InputSource source = InputSource::Script) {
        engine::Input::Of(*world_).SetKey(source, key, down);
    }
    void Tap(KeyCode key) {
        engine::Input::Of(*world_).ScriptTap(key, world_->FrameCount() + 1);
        Frames(2);
    }
    // Taps `key` every few frames until the next tip is shown.
    void TapUntilTip(KeyCode key, int tip, int every = 14) {
        ASSERT_TRUE(Until([&] {
            if (world_->FrameCount() % every == 0) Tap(key);
            return T().Index == tip;
        })) << "tip "
            << tip;
    }

    bool OpponentUnbeaten() {
        game::NetworkGP* director = game::NetworkGP::instance;
        return Opponent().hm->CurrentHealth > 0 && !Opponent().hm->isDeath && director &&
               !director->isWin && director->CountGreenWon == 0 &&
               director->teamWin == game::Teams::None;
    }

    // Which of the tutorial's controls press their keys now.
    std::string OpenControls() {
        static const char* names[] = {"K", "Space", "O", "W", "J", "L"};
        std::string open;
        using Direction = engine::TouchStick::Direction;
        if (T().Joystick->Binding(Direction::Left).enabled) open += "Left ";
        if (T().Joystick->Binding(Direction::Right).enabled) open += "Right ";
        for (size_t i = 0; i < T().Buttons.size(); ++i)
            if (T().Buttons[i]->binding.enabled) open += std::string(names[i]) + " ";
        return open;
    }

    duel::test::ServerWorld env_{duel::test::ServerWorld::Options{.language = "English"}};
    engine::World* world_ = &env_.world();
};

TEST_F(TutorialTest, ScriptedPlayerWalksThroughEveryTipToTheMenu) {
    SignUp();
    ASSERT_TRUE(PresenceBecomes(kOnline));
    world_->LoadScene("Tutorial");
    ASSERT_TRUE(Until([] { return Tutorial::instance && Tutorial::instance->Index == 1; }));
    EXPECT_TRUE(PresenceBecomes(kBusy)) << "the tutorial room was made as the play panel does";
    EXPECT_EQ(T().tip->text, T().tips[0]);
    EXPECT_EQ(OpenControls(), "");
    EXPECT_EQ(Opponent().object().tag, "Enemy");
    EXPECT_EQ(Opponent().hm->TotalHealth, game::NetworkGP::kFixedHealth);

    NextTip();  // tip 1: straight on to tip 2
    ASSERT_TRUE(TipShown(2));
    NextTip();
    EXPECT_EQ(OpenControls(), "Right ");
    EXPECT_TRUE(T().Cursor->ActiveSelf());
    // Two short holds add up; the time between them counts for nothing.
    Hold(KeyCode::D, true);
    Frames(20);
    Hold(KeyCode::D, false);
    Frames(60);
    EXPECT_EQ(T().Index, 2) << "one short hold is not enough";
    Hold(KeyCode::D, true);
    ASSERT_TRUE(TipShown(3));
    Hold(KeyCode::D, false);
    EXPECT_FALSE(T().Cursor->ActiveSelf());

    NextTip();
    Hold(KeyCode::A, true);
    ASSERT_TRUE(TipShown(4));
    Hold(KeyCode::A, false);

    NextTip();
    Tap(KeyCode::Space);
    ASSERT_TRUE(TipShown(5));

    NextTip();  // the curtain brings the fighters together
    ASSERT_TRUE(TipShown(6));
    EXPECT_NEAR(Me().transform().Position().x, -0.57f, 1e-3f);
    EXPECT_NEAR(Opponent().transform().Position().x, 0.57f, 1e-3f);

    // Every press that lands would be a killing blow on an ordinary opponent.
    Opponent().hm->CurrentHealth = 1000;
    NextTip();
    EXPECT_EQ(OpenControls(), "Left Right Space J ");
    TapUntilTip(KeyCode::J, 7);
    EXPECT_LT(Opponent().hm->CurrentHealth, 1000) << "the presses landed";
    EXPECT_TRUE(OpponentUnbeaten());

    NextTipOnceIdle();  // K three times
    ASSERT_TRUE(Until([&] { return OpenControls() == "Left Right K "; }));
    TapUntilTip(KeyCode::K, 8, 30);
    NextTipOnceIdle();  // O once
    TapUntilTip(KeyCode::O, 9, 30);
    NextTipOnceIdle();  // L once
    TapUntilTip(KeyCode::L, 10, 30);
    NextTipOnceIdle();
    ASSERT_TRUE(TipShown(11));
    EXPECT_TRUE(OpponentUnbeaten());

    NextTip();  // raise the guard and lower it again
    Hold(KeyCode::W, true);
    Frames(30);
    Hold(KeyCode::W, false);
    ASSERT_TRUE(TipShown(12));

    NextTip();
    ASSERT_TRUE(TipShown(13));
    NextTip();  // the jump kick
    Tap(KeyCode::Space);
    ASSERT_TRUE(TipShown(14));
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    NextTip();
    Tap(KeyCode::D);
    Frames(240);  // the clock stands still: the double tap waits
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    EXPECT_EQ(T().Index, 14);
    Tap(KeyCode::D);
    ASSERT_TRUE(TipShown(15));
    EXPECT_EQ(engine::Time::TimeScale(), 1);

    NextTipOnceIdle();
    ASSERT_TRUE(TipShown(16));
    EXPECT_EQ(OpenControls(), "Right ");
    NextTip();  // run up to the opponent and dash into it
    ASSERT_TRUE(Until([&] {
        float gap = Opponent().transform().Position().x - Me().transform().Position().x;
        Hold(KeyCode::D, gap > 2.2f);
        return gap <= 2.2f;
    }));
    Frames(20);
    ASSERT_TRUE(Until([&] {
        if (world_->FrameCount() % 30 == 0) {
            Tap(KeyCode::D);
            Tap(KeyCode::D);
        }
        return T().Index == 17;
    })) << "no dash strike";
    Frames(120);
    EXPECT_EQ(engine::Time::TimeScale(), 0) << "the clock waits for the last attack";
    EXPECT_TRUE(OpponentUnbeaten());

    NextTip();
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    Tap(KeyCode::J);
    EXPECT_EQ(engine::Time::TimeScale(), 1);
    EXPECT_FALSE(game::Library::CompletedTutorial());
    ASSERT_TRUE(Until([] { return game::MsgBox::isShowing; }));
    EXPECT_TRUE(game::Library::CompletedTutorial());
    EXPECT_TRUE(T().Lock->ActiveSelf());
    EXPECT_EQ(T().Index, Tutorial::kTipCount);

    game::MsgBox::OnBtOkClick();
    ASSERT_TRUE(Until([&] { return world_->IsSceneLoaded(Tutorial::kMenuScene); }));
    EXPECT_NE(game::MainMenu::instance, nullptr);
    EXPECT_FALSE(engine::net::RoomClient::Of(*world_).InRoom());
    EXPECT_TRUE(PresenceBecomes(kOnline));
}

// The locks hold the keys themselves: a keyboard gets no further than a finger.
TEST_F(TutorialTest, KeyboardPressesOfLockedControlsDoNothing) {
    SignUp();
    world_->LoadScene("Tutorial");
    ASSERT_TRUE(Until([] { return Tutorial::instance && Tutorial::instance->Index == 1; }));
    ASSERT_TRUE(Until([&] { return Me().anim->IsInState("Idle"); }));
    const float startX = Me().transform().Position().x;
    const auto opponentHealth = Opponent().hm->CurrentHealth;
    for (KeyCode key : {KeyCode::J, KeyCode::K, KeyCode::L, KeyCode::O, KeyCode::Space, KeyCode::W,
                        KeyCode::A, KeyCode::D}) {
        SCOPED_TRACE(engine::KeyCodeName(key));
        Hold(key, true, InputSource::Keyboard);
        Frames(30);
        EXPECT_FALSE(engine::Input::Of(*world_).Held(key));
        Hold(key, false, InputSource::Keyboard);
        Frames(30);
        EXPECT_TRUE(Me().anim->IsInState("Idle"));
        EXPECT_NEAR(Me().transform().Position().x, startX, 1e-3f);
    }
    EXPECT_EQ(Opponent().hm->CurrentHealth, opponentHealth);
    EXPECT_EQ(T().Index, 1);

    NextTip();
    ASSERT_TRUE(TipShown(2));
    NextTip();  // walk right: only D is open
    Hold(KeyCode::A, true, InputSource::Keyboard);
    Frames(60);
    Hold(KeyCode::A, false, InputSource::Keyboard);
    EXPECT_NEAR(Me().transform().Position().x, startX, 1e-3f) << "left is still locked";
    Hold(KeyCode::D, true, InputSource::Keyboard);
    ASSERT_TRUE(TipShown(3));
    Hold(KeyCode::D, false, InputSource::Keyboard);
    EXPECT_GT(Me().transform().Position().x, startX);
}

}  // namespace
