// The result screen on a fight stage: the grade, the report and its reply, giving
// up, the player slots and the way back to the menu. The game server is a
// recorder here; the scenario test in tests/ runs the real one.
#include "game/match/end_match.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/time.hpp"
#include "engine/net/room_client.hpp"
#include "engine/platform/ads.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/match/end_match_panel.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/fighter_stage.hpp"

namespace game {
namespace {

using nlohmann::json;

// Health of one fighter for one round. The fixture gives it to both fighters and Fought multiplies
// by it, so a test can speak in fractions: 0.9 over 3 rounds is 1,350,000 points of damage.
constexpr int kHealth = 500000;

// Interstitials that are always ready and end when the test says so.
class RecordingAds : public engine::Ads {
public:
    void Load(const std::string&) override {}
    bool IsReady(const std::string&) const override { return true; }
    // The stored completion doubles as the flag: an interstitial counts as showing from Show until
    // End takes the completion out.
    bool IsShowing() const override { return static_cast<bool>(pending); }
    // Keeps the completion instead of calling it, so a test can look at the game while the
    // interstitial is still up.
    bool Show(const std::string& placement, engine::AdCompletion done) override {
        shown.push_back(placement);
        pending = std::move(done);
        return true;
    }
    // The exchange empties pending before the completion runs, so code called from it already sees
    // IsShowing() as false, and a new Show made there would not be wiped afterwards. Call it only
    // while something is pending.
    void End() { std::exchange(pending, nullptr)(engine::AdResult::Closed); }

    std::vector<std::string> shown;
    engine::AdCompletion pending;
};

// Two fighters on a stage with the result screen between recorders: what the screen sends, the
// statuses it sets and its returns to the menu land in the members below. The hooks and the
// profile are static and outlive a test, so the destructor has to clear them.
class EndMatchTest : public ::testing::Test {
protected:
    EndMatchTest() {
        // The member initialisers have already created the screen when this body starts, so the
        // texts and hooks must all be in place before the Frames(1) at the end lets the screen
        // run.
        Languages::GetLanguage::current = json{{"EndMatch",
                                                {{"info", "Match results"},
                                                 {"Players", "Players"},
                                                 {"RoundsWon", "Rounds won"},
                                                 {"RoundsLost", "Rounds lost"},
                                                 {"Exp", "EXP"},
                                                 {"Rank", "Rank points"},
                                                 {"Reward", "Reward"},
                                                 {"Accept", "Continue"}}},
                                               {"MsgBox", {{"LostConnection", "Lost connection"}}},
                                               {"UI", {{"Add", "Add"}, {"Added", "Added"}}}};
        me.team = Teams::Green;
        bot.team = Teams::Red;
        me.hm->TotalHealth = bot.hm->TotalHealth = kHealth;
        auto ads = std::make_unique<RecordingAds>();
        // The plain pointer has to be taken before the move, which leaves the local unique_ptr
        // empty. The world owns the object from then on.
        this->ads = ads.get();
        engine::Ads::Install(stage.world(), std::move(ads));
        // Reads the member at each call, so a test can cut the connection later by setting
        // connected to false.
        EndMatch::server.connected = [this] { return connected; };
        EndMatch::server.send = [this](const std::string& message, auto reply) {
            // Parsing here means that a message which is not valid JSON fails the test at once.
            // The reply is only stored, and a later send replaces it, so the test decides when the
            // server answers and always answers the latest report.
            sent.push_back(json::parse(message));
            this->reply = std::move(reply);
        };
        EndMatch::server.changeStatus = [this](UserStatus s) { statuses.push_back(s); };
        EndMatch::onBackToMenu = [this] { ++menus; };
        stage.Frames(1);
    }
    ~EndMatchTest() override {
        // These lambdas capture the fixture. Clearing them here, before the members are destroyed,
        // keeps them from being called on a fixture that is gone.
        EndMatch::server = {};
        EndMatch::onBackToMenu = nullptr;
        EndMatch::onAddFriend = nullptr;
        Languages::GetLanguage::current.reset();
        UserInfomation::Reset();
    }

    // Damage as fractions of the health of all rounds.
    void Fought(int rounds, double dealt, double taken) {
        // Also sets the director's round count, so call it again whenever the number of rounds
        // changes. With 0 rounds both damages would come out as 0.
        stage.director().CountRound = rounds;
        // Rounded rather than truncated, because a product such as 0.9 * 3 * 500000 may fall just
        // under the whole number in floating point.
        me.TotalDamage = static_cast<int>(std::lround(dealt * rounds * kHealth));
        me.TotalTakeDamage = static_cast<int>(std::lround(taken * rounds * kHealth));
    }
    // Green is the side of `me`, so the first number is the rounds won and the second the rounds
    // lost.
    void Rounds(int green, int red) {
        stage.director().CountGreenWon = green;
        stage.director().CountRedWon = red;
    }
    // A missing label yields a marker text, so the comparison fails readably instead of
    // dereferencing an empty reference.
    std::string Shown(const engine::Ref<engine::Text>& label) const {
        return label ? label->text : "<no label>";
    }

    // Must stay the first member: the fighters and the screen below are created from it, and
    // members are initialised in the order of declaration.
    duel::test::FighterStage stage;
    Controller& me = stage.SpawnPlayer("SwordMaster", -2);
    Controller& bot = stage.SpawnOpponent("Shadow", 2);
    EndMatch& screen = EndMatch::Create(stage.world());
    RecordingAds* ads = nullptr;
    bool connected = true;
    std::vector<json> sent;
    std::function<void(const std::string&)> reply;
    std::vector<UserStatus> statuses;
    int menus = 0;
};

TEST_F(EndMatchTest, GradeFollowsDamageDealtAndTaken) {
    struct Case {
        bool won;
        int rounds;
        double dealt, taken;
        int grade;
    };
    // Half of the damage taken is subtracted from the damage dealt, and a lost match divides by
    // 1.5. The expected grades fit eighths rounded down: 0.75 gives 6, 0.2 gives 1, 0.033 gives 0,
    // and 1.0 would give 8 but stops at 7. A negative balance, as in 0.2 − 0.45, ends at 0.
    const Case cases[] = {
        {true, 3, 0.9, 0.3, 6},  // 0.9 − 0.15 = 0.75: "S"
        {false, 3, 0.3, 0, 1},   // 0.3 / 1.5 = 0.2: "CC"
        {false, 2, 0.05, 0, 0},  // about 0.033: "C"
        {true, 2, 1.0, 0, 7},    // capped at "SS"
        {true, 2, 0.2, 0.9, 0},  // more taken than dealt
        {true, 2, 0, 0, 0},      // nothing dealt
        {true, 0, 0.5, 0.1, 0},  // no round counted
    };
    // CalculateRank is called here without LoadInfo, so the fighter it grades has to be set by
    // hand.
    screen.Player = &me;
    for (const Case& c : cases) {
        // At least one round's worth of damage is set even for the case with 0 rounds, so its
        // grade of 0 comes from the round count and not from missing damage.
        Fought(std::max(c.rounds, 1), c.dealt, c.taken);
        EXPECT_EQ(screen.CalculateRank(c.won, c.rounds), c.grade)
            << "won " << c.won << " dealt " << c.dealt << " taken " << c.taken;
    }
    // A fighter without health of its own grades as nothing dealt instead of dividing by 0.
    Fought(3, 0.9, 0.3);
    // Both fighters lose their health, so neither value is left to divide by.
    bot.hm->TotalHealth = 0;
    me.hm->TotalHealth = 0;
    EXPECT_EQ(screen.CalculateRank(true, 3), 0);
}

TEST_F(EndMatchTest, WinTwoToOneIsReportedOnceWithTheGradePlusOne) {
    Rounds(2, 1);
    Fought(3, 0.9, 0.3);
    screen.LoadInfo(me, false, false);

    ASSERT_EQ(sent.size(), 1u);
    // Damage of 0.9 dealt and 0.3 taken is grade 6, sent as index 7. Comparing whole objects
    // ignores the order of the keys but fails on an extra or missing one.
    EXPECT_EQ(sent[0], json::parse(R"({"endmatch": 1, "Completed": true, "win": 1, "index": 7})"));
    EXPECT_EQ(Shown(screen.RankInMatch), "S");
    EXPECT_EQ(Shown(screen.text), "YOU WIN");
    EXPECT_EQ(Shown(screen.RoundsWon), "Rounds won : 2");
    EXPECT_EQ(Shown(screen.RoundsLost), "Rounds lost : 1");
    EXPECT_EQ(Shown(screen.Info), "Match results");
    EXPECT_EQ(Shown(screen.Accept), "Continue");
    EXPECT_TRUE(EndMatch::isLoaded);
    EXPECT_TRUE(me.EndGame);
    // Filling the screen does not open it: neither the reply nor OnShow has come yet.
    EXPECT_FALSE(screen.PanelShown());

    // A forfeit arriving after the last round changes nothing.
    Rounds(2, 2);
    screen.LoadInfo(me, true, true);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(screen.isEnemyOut);
    EXPECT_EQ(Shown(screen.RoundsLost), "Rounds lost : 1");
    EXPECT_EQ(Shown(screen.text), "YOU WIN");
}

TEST_F(EndMatchTest, ForfeitCountsAsWonWithNoRoundWonAndPausesTheFighter) {
    Rounds(0, 0);
    Fought(1, 0.1, 0.1);
    // Cleared first, so the lock checked at the end can only come from LoadInfo.
    me.LockController = false;
    screen.LoadInfo(me, true, false);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["win"], 1);
    EXPECT_EQ(Shown(screen.text), "YOU WIN");
    EXPECT_EQ(Shown(screen.RoundsWon), "Rounds won : 0");
    EXPECT_TRUE(me.LockController);
}

TEST_F(EndMatchTest, TheTestConfigurationReportsNothingAndShowsAtOnce) {
    stage.director().TestScene = true;
    // The server is out of reach as well, yet Disconnected must stay false: this configuration
    // does not need a connection, and the panel opens without waiting for a reply.
    connected = false;
    Rounds(2, 0);
    screen.LoadInfo(me, false, false);
    screen.OnShow();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(screen.PanelShown());
    EXPECT_FALSE(screen.Disconnected);
}

TEST_F(EndMatchTest, RankPointsReadWithTheirSign) {
    const std::pair<int, const char*> cases[] = {
        {-12, "Rank points : -12"}, {0, "Rank points : 0"}, {15, "Rank points : +15"}};
    for (auto [value, expected] : cases) {
        // A new screen for each value, so text left by the previous reply cannot pass the check.
        EndMatch& fresh = EndMatch::Create(stage.world());
        stage.Frames(1);
        fresh.ServerCallback(json{{"valueRank", value}}.dump());
        EXPECT_EQ(Shown(fresh.Rank), expected);
    }
}

TEST_F(EndMatchTest, ReplyUpdatesTheProfileAndOpensThePanelWhicheverComesFirst) {
    // The panel needs both the reply and OnShow. Either may come first, and the second of the two
    // opens it.
    for (bool replyFirst : {true, false}) {
        EndMatch& fresh = EndMatch::Create(stage.world());
        stage.Frames(1);
        // The profile is static, so without this the second pass would find the numbers of the
        // first and pass without any update.
        UserInfomation::Reset();
        // A status other than the reply's, so Online at the end proves that the reply was applied.
        SocketServer::SetStatus(UserStatus::InGame);
        sent.clear();
        Rounds(2, 1);
        me.IsWin = true;
        fresh.LoadInfo(me, false, false);
        ASSERT_EQ(sent.size(), 1u);
        // Calls whatever reply was stored last. LoadInfo has just sent the report of the fresh
        // screen, so the answer reaches that one and not the screen of the previous pass.
        auto answer = [&] {
            reply(R"({"Status": "Online", "valueRank": 15, "Rank": 115, "Exp": 40,
                      "Coins": 70, "valueExp": 20, "valueCoins": 30})");
        };
        if (replyFirst) answer();
        fresh.OnShow();
        // With the reply in, OnShow opens the panel at once; without it the panel has to stay
        // closed until the answer below.
        EXPECT_EQ(fresh.PanelShown(), replyFirst);
        if (!replyFirst) answer();
        EXPECT_TRUE(fresh.PanelShown());
        // The plain keys are new totals and go to the profile, while the keys starting with
        // "value" are this match's gains and go to the labels: experience becomes 40 but the label
        // reads +20.
        EXPECT_EQ(UserInfomation::Exp, 40);
        EXPECT_EQ(UserInfomation::Rank, 115);
        EXPECT_EQ(UserInfomation::Coins, 70);
        EXPECT_EQ(UserInfomation::Wins, 1);
        EXPECT_EQ(UserInfomation::Losses, 0);
        EXPECT_EQ(SocketServer::Status(), UserStatus::Online);
        EXPECT_EQ(Shown(fresh.Exp), "EXP : +20");
        EXPECT_EQ(Shown(fresh.Reward), "Reward : +30");
        EXPECT_EQ(Shown(fresh.Rank), "Rank points : +15");
    }
}

TEST_F(EndMatchTest, UnusableReplyKeepsTheProfileButStillOpensThePanel) {
    // Three ways to be unusable: no JSON at all, JSON that is not an object, and an object whose
    // fields have the wrong type, an unknown status or a number too large for an int.
    const char* replies[] = {"not json", R"(["Exp", 40])",
                             R"({"Status": "Admin", "Exp": "40", "Rank": 1e30, "valueExp": "x"})"};
    for (const char* answer : replies) {
        EndMatch& fresh = EndMatch::Create(stage.world());
        stage.Frames(1);
        // Three different values, none of them 0, so both a mix-up and a fallback to 0 would show.
        UserInfomation::Set(10, 20, 30);
        fresh.LoadInfo(me, false, false);
        fresh.OnShow();
        reply(answer);
        EXPECT_TRUE(fresh.PanelShown()) << answer;
        EXPECT_EQ(UserInfomation::Exp, 10) << answer;
        EXPECT_EQ(UserInfomation::Rank, 20) << answer;
        EXPECT_EQ(UserInfomation::Coins, 30) << answer;
        // A gain that cannot be read is shown as +0, so the label is still filled.
        EXPECT_EQ(Shown(fresh.Exp), "EXP : +0") << answer;
    }
}

TEST_F(EndMatchTest, GivingUpReportsNotCompletedAndKeepsExperienceAndCoins) {
    UserInfomation::Set(300, 90, 50);
    screen.AFK(me);
    ASSERT_EQ(sent.size(), 1u);
    // A match given up is reported without "win" and "index".
    EXPECT_EQ(sent[0], json::parse(R"({"endmatch": 1, "Completed": false})"));
    EXPECT_TRUE(screen.isAFK);
    EXPECT_FALSE(me.Enabled());
    EXPECT_EQ(Shown(screen.text), "YOU LOSE");

    reply(R"({"Status": "Online", "valueRank": -20, "Rank": 70, "Exp": 999, "Coins": 999,
              "valueExp": 0, "valueCoins": 0})");
    // No OnShow was called: after giving up, the reply alone opens the panel.
    EXPECT_TRUE(screen.PanelShown());
    EXPECT_EQ(Shown(screen.RankInMatch), "C");
    EXPECT_EQ(Shown(screen.Rank), "Rank points : -20");
    // Only the rank follows the reply, 90 − 20 = 70. The totals of 999 are there to show that
    // experience and coins are left alone.
    EXPECT_EQ(UserInfomation::Rank, 70);
    EXPECT_EQ(UserInfomation::Exp, 300);
    EXPECT_EQ(UserInfomation::Coins, 50);

    screen.AFK(me);  // once filled, giving up again sends nothing
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(EndMatchTest, WithoutTheGameServerTheGameSaysSoAndQuitsOnOk) {
    connected = false;
    screen.LoadInfo(me, false, false);
    screen.OnShow();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(screen.Disconnected);
    EXPECT_FALSE(screen.PanelShown());
    // Asserted rather than expected, because the next line reads the box's text.
    ASSERT_TRUE(MsgBox::isShowing);
    EXPECT_EQ(MsgBox::textUI->text, "Lost connection");
    MsgBox::Close();
    EXPECT_TRUE(stage.world().QuitRequested());
}

TEST_F(EndMatchTest, AcceptLeavesTheRoomShowsTheInterstitialUnlessTheAccountSaysNoAndGoesOnline) {
    struct Case {
        json moreInfo;
        bool interstitial;
    };
    // Only an explicit false turns the interstitial off; account data that is null or says true
    // leaves it on.
    const Case cases[] = {{json(), true}, {{{"ADS", true}}, true}, {{{"ADS", false}}, false}};
    auto& client = engine::net::RoomClient::Of(stage.world());
    int roomNumber = 0;
    for (const Case& c : cases) {
        // Accepting leaves the room, so a later pass has to make a new one under a new name.
        // Connecting and creating take some frames, and the client must be ready before
        // CreateRoom, hence the two waits.
        if (!client.InRoom()) {
            ASSERT_TRUE(stage.FramesUntil([&] { return client.IsConnectedAndReady(); }, 60));
            client.CreateRoom("again " + std::to_string(++roomNumber), {});
            ASSERT_TRUE(stage.FramesUntil([&] { return client.InRoom(); }, 60));
        }
        // The recorders are shared by all passes, so they are emptied to count for this one alone.
        ads->shown.clear();
        statuses.clear();
        menus = 0;
        EndMatch& accepting = EndMatch::Create(stage.world());
        stage.Frames(1);
        Library::MoreInfo = c.moreInfo;

        accepting.OnAccept();
        EXPECT_TRUE(accepting.isAccept) << c.moreInfo;
        ASSERT_TRUE(accepting.loading && accepting.loading->ActiveSelf());
        EXPECT_EQ(accepting.loading->GetComponent<LoadingLock>()->CurrentState(), "OnLock");
        ASSERT_TRUE(stage.FramesUntil([&] { return accepting.isRoomLeft; }, 60)) << c.moreInfo;
        EXPECT_FALSE(client.InRoom());

        EXPECT_EQ(ads->shown.size(), c.interstitial ? 1u : 0u) << c.moreInfo;
        // While the interstitial runs, time stands still and the menu has to wait; only its end
        // lets the game go on. Without one, the checks below hold as soon as the room is left.
        if (c.interstitial) {
            EXPECT_EQ(ads->shown[0], "video");
            EXPECT_EQ(engine::Time::TimeScale(), 0);
            EXPECT_EQ(menus, 0);
            ads->End();
        }
        EXPECT_EQ(engine::Time::TimeScale(), 1);
        EXPECT_TRUE(accepting.Destroying);
        EXPECT_EQ(menus, 1) << c.moreInfo;
        EXPECT_EQ(statuses, std::vector<UserStatus>{UserStatus::Online}) << c.moreInfo;
        accepting.OnAccept();  // a second press goes nowhere else
        EXPECT_EQ(menus, 1);
    }
}

TEST_F(EndMatchTest, PlayersFillTheirTeamsSlotsAndStrangersCanBeAdded) {
    UserInfomation::UserID = "1";
    UserInfomation::UserName = "Ann";
    UserInfomation::Exp = 0;
    // The player with ID 3 is already a friend, so that slot must offer no add button.
    Library::JsonFriendList = {{"UserID", {"3"}}};
    // Team 0 fills slots 0 and 2, team 1 fills slots 1 and 3. The bare string and the entry
    // without an ID are skipped without using up a slot, and "Late" finds both slots of its team
    // taken.
    Library::JsonInfoPlayersInRoom = json::parse(R"([
        {"ID": "1", "Name": "Ann", "Exp": 0, "team": 0},
        "garbage",
        {"Name": "No id", "Exp": 5, "team": 1},
        {"ID": "2", "Name": "Zed\n{0}\tX", "Exp": 100, "team": 1},
        {"ID": "3", "Name": "Bao", "Exp": 300, "team": 0},
        {"ID": "4", "Name": "Kira", "Exp": 1000, "team": 1},
        {"ID": "5", "Name": "Late", "Exp": 1, "team": 1}])");
    Library::AvatarPlayersInRoom["4"] = std::make_shared<Picture>(4, 4, Rgba{200, 30, 30, 255});
    auto torn = std::make_shared<Picture>(4, 4);
    torn->pixels.resize(3);  // fewer pixels than its size says
    Library::AvatarPlayersInRoom["2"] = torn;
    std::vector<std::string> requested;
    EndMatch::onAddFriend = [&](const std::string& id) { requested.push_back(id); };
    screen.Player = &me;
    screen.SetInfoPlayers();

    // The line break and the tab become single spaces, while "{0}" must come through as plain text
    // and not be taken for a placeholder.
    const char* names[] = {"Ann", "Zed {0} X", "Bao", "Kira"};
    // From experience of 0, 100, 300 and 1000, in slot order.
    const char* levels[] = {"Lv.01", "Lv.02", "Lv.03", "Lv.04"};
    // An empty ID marks a slot with nobody to add: the player's own and the friend's.
    const char* friendIds[] = {"", "2", "", "4"};
    for (int slot = 0; slot < EndMatch::kSlotCount; ++slot) {
        EXPECT_TRUE(screen.Slots[slot]->object().ActiveSelf()) << slot;
        EXPECT_EQ(Shown(screen.Names[slot]), names[slot]) << slot;
        EXPECT_EQ(Shown(screen.Levels[slot]), levels[slot]) << slot;
        EXPECT_EQ(screen.FriendIDs[slot], friendIds[slot]) << slot;
        // Looks at the first character, which is the terminating zero for an empty ID, so the
        // button is expected just where there is an ID.
        EXPECT_EQ(screen.AddButtons[slot]->object().ActiveSelf(), *friendIds[slot] != 0) << slot;
    }
    EXPECT_EQ(screen.Avatars[0]->sprite, "EndMatch/Avatar");  // no picture of one's own
    EXPECT_EQ(screen.Avatars[1]->sprite, "EndMatch/Avatar");  // an unusable one
    ASSERT_EQ(screen.Avatars[3]->sprite, "EndMatch Avatar 3");
    EXPECT_EQ(screen.Avatars[3]->NativeSize(), (engine::Vec2{4, 4}));
    EXPECT_LT(screen.Slots[0]->AnchoredPosition().x, screen.Slots[2]->AnchoredPosition().x);

    // Pressed twice on purpose: the first press sends the request and disables the button, so the
    // second must add nothing.
    screen.AddButtons[3]->onClick.Invoke();
    screen.AddButtons[3]->onClick.Invoke();
    EXPECT_EQ(requested, std::vector<std::string>{"4"});
    EXPECT_FALSE(screen.AddButtons[3]->Interactable());

    // One a side: the teammate's and the second opponent's slots stay empty.
    Library::JsonInfoPlayersInRoom = json::parse(R"([{"ID": "2", "Name": "Zed", "team": 1}])");
    // Filling again has to hide the slots used before, not just write the new ones.
    screen.SetInfoPlayers();
    EXPECT_TRUE(screen.Slots[1]->object().ActiveSelf());
    EXPECT_FALSE(screen.Slots[2]->object().ActiveSelf());
    EXPECT_FALSE(screen.Slots[3]->object().ActiveSelf());
}

// A custom room frees a leaver's slot (and its entry in the session's list) at
// once; the forfeit's result still shows whom it was won against, and the rounds
// the match had reached.
TEST_F(EndMatchTest, AForfeitShowsTheOpponentWhoLeftAndTheRoundsReached) {
    UserInfomation::UserID = "1";
    UserInfomation::UserName = "Ann";
    // The leaver's entry is already gone from the list, so the name and level shown later can only
    // come from the player object passed to OnPlayerLeftRoom.
    Library::JsonInfoPlayersInRoom = json::array();
    // Marks the match as begun; otherwise a leaver would send everybody back to the menu instead
    // of giving a result.
    stage.director().didPlayed = true;
    Rounds(1, 1);
    // The exact types are spelled out because the table keeps typed values: a bare literal would
    // be a character pointer, not a string.
    engine::net::Table zed{{"ID", std::string("2")}, {"Exp", int32_t(100)}, {"Team", int32_t(1)}};
    screen.OnPlayerLeftRoom(engine::net::Player::Make(7, "Zed", zed));
    screen.OnPlayerLeftRoom(engine::net::Player::Make(8, "Nobody", {}));  // no id: not listed
    screen.LoadInfo(me, true, false);
    ASSERT_TRUE(reply);
    reply(R"({"Status": "Online", "valueRank": 5, "Rank": 5, "Exp": 10, "Coins": 1,
              "valueExp": 10, "valueCoins": 1})");
    screen.OnShow();
    ASSERT_TRUE(screen.PanelShown());
    EXPECT_EQ(Shown(screen.text), "YOU WIN");
    EXPECT_EQ(Shown(screen.RoundsWon), "Rounds won : 1");
    EXPECT_EQ(Shown(screen.RoundsLost), "Rounds lost : 1");
    EXPECT_TRUE(screen.Slots[1]->object().ActiveSelf());
    EXPECT_EQ(Shown(screen.Names[1]), "Zed");
    EXPECT_EQ(Shown(screen.Levels[1]), "Lv.02");
    EXPECT_FALSE(screen.Slots[3]->object().ActiveSelf());
}

TEST_F(EndMatchTest, LongNamesAreCutToFitTheirSlot) {
    EXPECT_EQ(EndMatch::DisplayName("  Mountain   King\r\n  ", 20), "Mountain King");
    // The limit counts the letters kept, and the ellipsis comes on top: 16 letters become 12 plus
    // "…".
    EXPECT_EQ(EndMatch::DisplayName("ABCDEFGHIJKLMNOP", 12), "ABCDEFGHIJKL…");
    // Each byte that is not valid UTF-8 becomes one replacement character, U+FFFD.
    EXPECT_EQ(EndMatch::DisplayName("\xff\xfe", 12), "\xef\xbf\xbd\xef\xbf\xbd");
    // Wide letters, so the name has to be cut by its drawn width, which the last check compares
    // with the width of the label.
    UserInfomation::UserName = "WWWWWWWWWWWW";
    screen.SetInfoPlayers();
    engine::Text& name = *screen.Names[0];
    EXPECT_TRUE(name.text.ends_with("…"));
    EXPECT_LE(name.PreferredWidth(), name.rect().Size().x);
}

TEST_F(EndMatchTest, AnotherPlayerLeavingBeforeTheFirstRoundSendsEverybodyBack) {
    auto leaver = engine::net::Player::Make(7, "Zed", {});
    stage.director().didPlayed = true;
    screen.OnPlayerLeftRoom(leaver);
    EXPECT_EQ(menus, 0);

    // The same leaver now counts, because no round has been played yet.
    stage.director().didPlayed = false;
    screen.OnPlayerLeftRoom(leaver);
    screen.OnPlayerLeftRoom(leaver);  // the next leaver finds everybody on the way
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(Library::SomeoneOtherPlayerDisconnected);
    EXPECT_EQ(statuses, std::vector<UserStatus>{UserStatus::Online});
    EXPECT_TRUE(screen.Destroying);
    // Leaving the room is not immediate, so it gets up to 60 frames.
    EXPECT_TRUE(stage.FramesUntil(
        [&] { return !engine::net::RoomClient::Of(stage.world()).InRoom(); }, 60));
}

// Without a hook, Continue leads to the main menu scene.
TEST(EndMatchMenu, ContinueLeadsToTheMainMenu) {
    // A bare world without the fixture, so onBackToMenu is unset and GoToMenu has to load the
    // scene itself.
    engine::World world;
    EndMatch::GoToMenu(world);
    // The scene load is only queued until this carries it out, so the active scene can be checked
    // only afterwards.
    world.FlushSceneLoads();
    EXPECT_EQ(world.ActiveSceneName(), EndMatch::kMenuScene);
}

}  // namespace
}  // namespace game
