// A whole match in the scene "Bot", run frame by frame: the player's fighter is
// driven by scripted keys (or by autoplay), the bot by its brain or held
// passive, and the director's round cycle is watched in its order.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/text.hpp"
#include "game/fighter/main_audio.hpp"

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/net/room_client.hpp"
#include "game/characters/brain.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/match/dev_launch.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/match/stage.hpp"
#include "game/server/library.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/test_support.hpp"

namespace {

using engine::World;
using game::Controller;
using game::NetworkGP;

// Fixture for the matches played in real frames. Every test starts with the scene "Bot" loaded but
// with no frame run by the fixture, so the tests run frames and check Director() for null before
// they use it.
class BotMatch : public ::testing::Test {
protected:
    // The library is reset before the world is built, because its state is static and would
    // otherwise carry over from an earlier test in the same process. The fixed seed and the fresh
    // data folder keep one run like the next.
    void SetUp() override {
        game::Library::Reset();
        engine::WorldOptions wo;
        wo.seed = 1;
        wo.dataDir = dir_.str();
        world_ = std::make_unique<World>(wo);
        world_->Get<engine::Input>();
        world_->LoadScene("Bot");
        world_->FlushSceneLoads();
    }
    // The world goes first, while the static state its objects may still use is in place. Only
    // then are the library and the launch options put back to their defaults for the next test.
    void TearDown() override {
        world_.reset();
        game::Library::Reset();
        game::DevLaunch::Current() = {};
    }
    // Reads the static pointer anew on each call, so a caller gets the current director, or null
    // while there is none.
    NetworkGP* Director() { return NetworkGP::instance; }
    void Frames(int n) { world_->Frames(n); }

    // Declared before the world, so that the folder is destroyed after it even without TearDown.
    duel::test::TempDir dir_;
    std::unique_ptr<World> world_;
};

// The player walks up to the passive bot and keeps pressing J.
void Attack(World& world, Controller& me, Controller& bot) {
    // Meant to be called once per frame. Both walk keys are written on every call, so coming into
    // range or changing sides also releases the key held before.
    engine::Input& input = engine::Input::Of(world);
    // The sign gives the side the bot is on. With the player at -2 and the bot at 3 the gap is 5
    // and D is held; at a gap of 1 neither key is held and the punches start.
    float gap = bot.transform().Position().x - me.transform().Position().x;
    bool walk = std::abs(gap) > 1.2f;
    input.SetKey(engine::InputSource::Script, engine::KeyCode::D, walk && gap > 0);
    input.SetKey(engine::InputSource::Script, engine::KeyCode::A, walk && gap < 0);
    // One tap every 12 frames is five a second at 60 frames a second. It is scheduled for the next
    // frame number because the current frame has already run.
    if (!walk && world.FrameCount() % 12 == 0)
        input.ScriptTap(engine::KeyCode::J, world.FrameCount() + 1);
}

// Each frame is sampled into named states, and the order in which those states begin is compared
// with the expected round cycle at the end.
TEST_F(BotMatch, ScriptedPlayerBeatsPassiveBot) {
    std::vector<std::string> log;
    std::map<std::string, bool> was;
    // Logs a state only when it turns from false to true, so a banner shown for many frames gives
    // one entry, and the same banner in the next round gives another. States that begin in the
    // same frame are logged in the order of the calls below.
    auto note = [&](const std::string& what, bool now) {
        if (now && !was[what]) log.push_back(what);
        was[what] = now;
    };
    Controller* me = nullptr;
    Controller* bot = nullptr;
    float lastX = 0;
    bool winnerWalkDecided = false, winnerWalks = false;
    constexpr float kStay = 2;  // the walk direction that means "no walk"
    bool clipsSet = false;
    bool arrivalSeen = false;
    std::map<int, std::string> banners;
    std::map<int, bool> roundClip;
    // At most 14400 frames, which is 240 simulated seconds. A match that gets stuck leaves the
    // loop and fails on the log instead of hanging.
    for (int frame = 0; frame < 60 * 240; ++frame) {
        world_->Frame(1.f / 60.f);
        NetworkGP* d = Director();
        if (!d) continue;
        if (!clipsSet) {
            // Distinct round clips, to see which one each round plays.
            auto& audio = engine::AudioSystem::Of(*world_);
            // One clip for each possible round, read below at CountRound - 1. They must differ, or
            // the test could not tell which round's clip was played.
            d->AudioRounds = {audio.Clip("hit_light"), audio.Clip("swing_light"),
                              audio.Clip("call_fight")};
            clipsSet = true;
        }
        // Checked once, on the first frame the game counts as started. The bot is included in the
        // room's "InGame" number but not in PlayerCount, hence 2 against 1.
        if (d->isStartGame && !arrivalSeen) {
            arrivalSeen = true;
            auto* room = engine::net::RoomClient::Of(*world_).CurrentRoom();
            ASSERT_TRUE(room);
            EXPECT_EQ(*room->Get("InGame").As<int32_t>(), 2) << "the player and the bot";
            EXPECT_EQ(d->PlayerCount(), 1);
        }
        if (d->Ready && d->Ready->ActiveSelf()) {
            // Overwritten on each frame the banner is up, so the map keeps the last text shown in
            // that round.
            banners[d->CountRound] = d->ReadyText->text + " " + d->TotalRound->text;
            for (const engine::AudioClip* clip : d->ma->audios[0]->OneShotClips())
                if (clip == d->AudioRounds[d->CountRound - 1]) roundClip[d->CountRound] = true;
        }
        for (Controller* c : world_->FindObjectsOfType<Controller>()) {
            if (c->IsMine())
                me = c;
            else if (!bot) {
                // Only the first fighter that is not the player's is taken, and its brain is
                // switched off once, in the frame it is found, so the bot does not fight back.
                bot = c;
                if (auto* brain = c->object().GetComponent<game::Brain>()) brain->SetEnabled(false);
            }
        }
        note("Ready", d->Ready && d->Ready->ActiveSelf());
        note("Fight", d->Fight && d->Fight->ActiveSelf());
        note("handshake", d->OnNextRound);
        note("round", d->StartMatch);
        float x = me ? me->transform().Position().x : 0;
        // Compares with the position of the previous frame, so this must stay ahead of the update
        // of lastX.
        note("walk", me && me->IsWinCompleted && std::abs(x - lastX) > 0.1f);
        lastX = x;
        note("slow", engine::Time::TimeScale() < 1);
        // Has to come before the "win pose" note below: was["win pose"] still holds the previous
        // frame's value here, which makes this the first frame of the pose. The flag limits the
        // decision to the first round won.
        if (me && bot && me->IsWinCompleted && !was["win pose"] && !winnerWalkDecided) {
            // Whether the winner walks depends on how far the last blow threw the loser.
            winnerWalkDecided = true;
            // Asks the game's own function with the positions of this frame, so the test expects a
            // walk exactly when the rule gives one.
            winnerWalks =
                Controller::WinnerWalk(me->transform().Position().x, bot->transform().Position().x,
                                       game::Library::WallLeft, game::Library::WallRight)
                    .direction != kStay;
        }
        note("win pose", me && me->IsWinCompleted);
        note("stand up", bot && bot->anim && bot->anim->IsInState("Walkup3"));
        note("intro", bot && bot->anim && bot->anim->IsInState("Intro"));
        note("end", d->teamWin != game::Teams::None && game::EndMatch::isLoaded);
        // Runs after the frame and its notes, so the keys set here act from the next frame on.
        // Outside a running round no new keys are given.
        if (me && bot && d->StartMatch) Attack(*world_, *me, *bot);
        if (game::EndMatch::instance && game::EndMatch::instance->Shown()) break;
    }
    // Two rounds won in a row. Only the first is followed by the loser standing up and a new
    // intro; the second leads to the end of the match.
    std::vector<std::string> expected{
        "Ready", "intro", "Fight", "handshake", "round", "slow", "win pose", "walk", "stand up",
        "intro", "Ready", "Fight", "handshake", "round", "slow", "win pose", "end"};
    ASSERT_TRUE(winnerWalkDecided);
    if (!winnerWalks) std::erase(expected, "walk");  // thrown far enough: the winner stays
    EXPECT_EQ(log, expected);
    EXPECT_EQ(banners[1], "READY 1/3") << "the first round keeps the banner's own text";
    EXPECT_EQ(banners[2], "ROUND2 2/3");
    EXPECT_TRUE(roundClip[1] && roundClip[2]) << "each round announces itself with its clip";
    ASSERT_TRUE(Director());
    EXPECT_EQ(Director()->teamWin, game::Teams::Green);
    // Two wins decide a match of three rounds, so a third round is not played.
    EXPECT_EQ(Director()->CountGreenWon, 2);
    EXPECT_EQ(Director()->CountRedWon, 0);
}

// The stage's own track replaces the scene's music.
TEST_F(BotMatch, TheStagePlaysItsOwnMusic) {
    auto fighting = [&] { return Director() && Director()->StartMatch; };
    ASSERT_TRUE(duel::test::FramesUntil(*world_, fighting, std::chrono::seconds(60)));
    const engine::net::Value& map = engine::net::RoomClient::Of(*world_).CurrentRoom()->Get("Map");
    // The stage number may be stored as a byte or as a 32-bit integer. The byte is tried first,
    // and stage 1 is used if it is neither.
    int stage = map.As<uint8_t>() ? *map.As<uint8_t>() : map.Or<int32_t>(1);
    std::string name(game::StageName(static_cast<game::Maps>(stage)));
    // Must hold before the lookup below, which reads through the found entry without a check of
    // its own.
    ASSERT_EQ(Director()->StageMusic.count(name), 1u) << name;
    const engine::AudioClip* music = Director()->ma->audios[0]->Clip();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->name, Director()->StageMusic.find(name)->second);
    EXPECT_TRUE(Director()->ma->audios[0]->IsPlaying());
}

// Escape in the fight asks before giving up: No goes on with the fight, which
// waits meanwhile; Yes shows the lost result. No ping shows against the bot.
TEST_F(BotMatch, EscapeAsksBeforeGivingUpAndNoGoesOn) {
    auto fighting = [&] { return Director() && Director()->StartMatch; };
    ASSERT_TRUE(duel::test::FramesUntil(*world_, fighting, std::chrono::seconds(60)));
    ASSERT_TRUE(Director()->text);
    EXPECT_FALSE(Director()->text->object().ActiveSelf()) << "a ping to nobody";
    engine::Input& input = engine::Input::Of(*world_);
    // Opens the question with Escape and answers it through the button's click handler, checking
    // that time stands still while the box is up and runs again one frame after the answer.
    auto askAndAnswer = [&](bool yes) {
        input.ScriptTap(engine::KeyCode::Escape, world_->FrameCount() + 1);
        Frames(3);
        ASSERT_TRUE(game::MsgBox::isShowing);
        EXPECT_EQ(game::MsgBox::textUI->text, game::Languages::Current::EndMatch::GiveUp());
        EXPECT_EQ(engine::Time::TimeScale(), 0) << "the bot waits for the answer";
        (yes ? game::MsgBox::btYes : game::MsgBox::btNo)->onClick.Invoke();
        Frames(1);
        EXPECT_EQ(engine::Time::TimeScale(), 1);
    };
    askAndAnswer(false);
    auto closed = [] { return !game::MsgBox::isShowing; };
    // The box can still count as showing after the answer, so the test waits for it to close
    // before it asks a second time.
    ASSERT_TRUE(duel::test::FramesUntil(*world_, closed, std::chrono::seconds(10)));
    // Half a second of fight, in which a result screen opened by mistake would have time to
    // appear.
    Frames(30);
    EXPECT_FALSE(game::EndMatch::isLoaded) << "No goes on with the fight";
    EXPECT_TRUE(Director()->StartMatch);

    askAndAnswer(true);
    auto lost = [] { return game::EndMatch::instance && game::EndMatch::instance->PanelShown(); };
    ASSERT_TRUE(duel::test::FramesUntil(*world_, lost, std::chrono::seconds(20)));
    EXPECT_TRUE(game::EndMatch::instance->isAFK);
    EXPECT_FALSE(game::EndMatch::instance->Won());
    EXPECT_EQ(game::EndMatch::instance->text->text, "YOU LOSE");
}

// A headless match with autoplay on the player's side, to its report.
nlohmann::json AutoplayReport(uint64_t seed,
                              game::Characters character = game::Characters::SwordMaster) {
    // Lives outside the inner block, so the folder is still there when the world is destroyed and
    // the report is read.
    duel::test::TempDir dir;
    game::Library::Reset();
    // Set after the reset, which would otherwise undo the choice.
    game::Library::CurrentCharacter = character;
    game::DevLaunch& launch = game::DevLaunch::Current();
    launch = {};
    launch.autoplay = true;
    launch.seed = seed;
    launch.report = (dir.path() / "report.json").string();
    nlohmann::json report;
    {
        engine::WorldOptions wo;
        wo.seed = seed;
        wo.dataDir = dir.str();
        World world(wo);
        world.Get<engine::Input>();
        world.LoadScene("Bot");
        world.FlushSceneLoads();
        // At most 36000 frames, or ten simulated minutes. The loop normally ends earlier, when the
        // finished match asks the world to quit.
        for (int i = 0; i < 60 * 60 * 10 && !world.QuitRequested(); ++i)
            world.Frame(1.f / 60.f);
        EXPECT_TRUE(world.QuitRequested()) << "the match ended";
        std::ifstream in(launch.report);
        // With exceptions turned off, an absent or broken report becomes a discarded value. It is
        // not an object, so the callers' is_object() check fails cleanly.
        report = nlohmann::json::parse(in, nullptr, false);
    }
    launch = {};
    game::Library::Reset();
    return report;
}

TEST(AutoplayMatch, EndsWithAWinnerAndTheSameSeedGivesTheSameReport) {
    nlohmann::json first = AutoplayReport(1);
    ASSERT_TRUE(first.is_object());
    std::string winner = first.value("winner", "");
    EXPECT_TRUE(winner == "Green" || winner == "Red") << first.dump();
    EXPECT_EQ(first["rounds"][winner], 2);
    // The winner has two rounds, so the total is 2 after a 2-0 match and 3 after a 2-1 match.
    EXPECT_LE(first["rounds"]["Green"].get<int>() + first["rounds"]["Red"].get<int>(), 3);
    ASSERT_EQ(first["fighters"].size(), 2u);
    EXPECT_GT(first["fighters"][0]["damage_dealt"].get<int>(), 0);
    // The second match runs in the same process, so equal reports also show that the first one
    // left no state behind that changes the outcome.
    EXPECT_EQ(AutoplayReport(1), first);
}

// The bot's character is drawn from the seed: these seeds give a Shadow bot and a
// Sword Master bot against a Shadow player.
TEST(AutoplayMatch, TheShadowFightsBothCharactersToAWinner) {
    for (uint64_t seed : {2, 8}) {
        // Adds the seed to any failure message inside the loop.
        SCOPED_TRACE(seed);
        nlohmann::json report = AutoplayReport(seed, game::Characters::Shadow);
        ASSERT_TRUE(report.is_object());
        std::string winner = report.value("winner", "");
        EXPECT_TRUE(winner == "Green" || winner == "Red");
        EXPECT_EQ(report["rounds"][winner], 2);
        ASSERT_EQ(report["fighters"].size(), 2u);
        EXPECT_EQ(report["fighters"][0]["character"], "Shadow");
        EXPECT_EQ(report["fighters"][1]["character"], seed == 2 ? "Shadow" : "SwordMaster");
    }
}

}  // namespace
