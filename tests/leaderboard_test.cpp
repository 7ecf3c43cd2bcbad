// The leaderboard and players' profiles as a player sees them: against a real
// duel-gameserver with ten accounts (order, the own row and a friend marked, a
// friend's profile from its row), and against a stub server for the replies the
// real one never sends (arrays of unequal length, unreadable places, silence).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_script.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/friends.hpp"
#include "game/social/info_friend.hpp"
#include "game/social/information.hpp"
#include "game/social/top_ui.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/server_world.hpp"
#include "tests/support/stub_game_server.hpp"
#include "tools/gameserver/store.hpp"

namespace {
using namespace std::chrono_literals;
using game::Information;
using game::TopUI;
using nlohmann::json;
using Texts = game::Languages::Current;

// Texts come in the order of Rows(). A row without the named child adds nothing, so the result can
// be shorter than the list, and an index matches a row only when each row has that child.
std::vector<std::string> Column(const TopUI& top, const char* child) {
    std::vector<std::string> texts;
    for (game::InfoFriend* row : top.Rows())
        if (auto* found = row->transform().Find(child))
            texts.push_back(found->object().GetComponent<engine::Text>()->text);
    return texts;
}

// Unlike Column, this dereferences the lookup unchecked, so the row must have a Name child with a
// Text. It returns the component itself because the caller needs its outline colour.
engine::Text& NameOf(game::InfoFriend& row) {
    return *row.transform().Find("Name")->object().GetComponent<engine::Text>();
}

// Plays a scripted player's steps on the world's frames.
testing::AssertionResult Play(engine::World& world, const std::string& steps) {
    engine::UiScript& player = engine::UiScript::Of(world);
    // Refused steps are reported at once, before any frame runs.
    if (auto refused = player.AddLines(steps))
        return testing::AssertionFailure() << refused->Describe();
    // The result of the wait is not needed: after a time-out the script has neither passed nor
    // failed, which gives the "did not end" message below. The 20 seconds leave room for steps
    // that themselves wait up to 10.
    duel::test::FramesUntil(
        world, [&] { return !player.Running(); }, 20s);
    if (player.Passed()) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << (player.Failure() ? player.Failure()->Describe() : "the steps did not end");
}

class LeaderboardServerTest : public testing::Test {
protected:
    // The friend requests are static and outlive the fixture, so what ParseSignIn loaded must not
    // reach the next test. This body runs before env_ is destroyed.
    ~LeaderboardServerTest() override { game::FriendRequest::Reset(); }
    duel::test::ServerWorld env_;
};

TEST_F(LeaderboardServerTest,
       TenAccountsInOrderWithTheOwnRowAndAFriendMarkedAndTheProfilesTheyOpen) {
    ASSERT_TRUE(env_.SignUp("fb-me", "Meg"));
    struct Seed {
        const char* name;
        int64_t points, exp, wins;
    };
    // Ties on points go to experience, full ties to the older account (Meg before Cora).
    const Seed others[] = {{"Ada", 900, 100, 30}, {"Bea", 700, 5000, 21}, {"Cora", 700, 4000, 20},
                           {"Dan", 500, 0, 9},    {"Eve", 1200, 30, 44},  {"Fay", 10, 76, 1},
                           {"Gus", 0, 0, 0},      {"Hal", 500, 2, 10},    {"Ivy", 2500, 9, 80}};
    // The ids are kept because the lists name their row objects after them, as in "Row " plus
    // Cora's id.
    int64_t me = 0, cora = 0;
    {
        // Results are written straight into the server's own database file. The block ends the
        // store's life before the client asks for anything.
        gameserver::Store store((env_.serverDir() / "game.db").string());
        // Needs the sign-up above: the lookup is dereferenced without a check.
        me = store.FindByOutsideId("fb-me")->userId;
        // The last two numbers are wins and losses: 20 and 5 give the 80% expected of Meg's own
        // profile at the end.
        store.ApplyMatchResult(me, {700, 4000, 0, 20, 5});
        for (const Seed& seed : others) {
            auto id =
                store.CreateAccount({std::string("fb-") + seed.name, seed.name}, "2026-01-01");
            ASSERT_TRUE(id);
            // No losses for these accounts, so Cora's 20 wins are also her 20 matches, which makes
            // 100%.
            store.ApplyMatchResult(*id, {seed.points, seed.exp, 0, int(seed.wins), 0});
            if (std::string_view(seed.name) == "Cora") cora = *id;
        }
        // Cora asks and Meg accepts, so the two ids swap places between the calls.
        store.AddFriendRequest(cora, me, "2026-01-01 00:00:00");
        store.AcceptFriendRequest(me, cora);
    }
    // Asked again after the seeding, because the sign-up came before the results and the
    // friendship. The own profile opened at the end is filled from this session data.
    auto profile = env_.AskJson("GetUser", {{"EmailOrID", "fb-me"}});
    ASSERT_TRUE(profile);
    ASSERT_TRUE(game::UserInfomation::Set(*profile));
    game::Library::JsonFriendList = (*profile)["FriendList"];
    game::FriendRequest::Reset();
    game::FriendRequest::ParseSignIn();
    game::Languages::GetLanguage::LoadJson("English");
    engine::World& world = env_.world();
    engine::Screen::Of(world).SetSize(1280, 720);

    // The menu's entry opens it; nothing waits on a frozen clock.
    auto* open = game::FeatureScreens::Find("Top");
    ASSERT_TRUE(open);
    (*open)(world);
    ASSERT_TRUE(TopUI::instance);
    TopUI& top = *TopUI::instance;
    // No frame has been run here since the screen opened, so the board must still be waiting for
    // its reply.
    EXPECT_TRUE(top.IsWaiting());
    EXPECT_EQ(world.TimeScale(), 1.f);
    ASSERT_TRUE(env_.Until([&] { return !top.IsWaiting(); }));

    // Bea, Meg and Cora share 700 points: Bea's 5000 experience puts her first, and the other two
    // tie at 4000. Hal's 2 experience beats Dan's 0, although Dan's account is older.
    EXPECT_EQ(Column(top, "Name"), (std::vector<std::string>{"Ivy", "Eve", "Ada", "Bea", "Meg",
                                                             "Cora", "Hal", "Dan", "Fay", "Gus"}));
    EXPECT_EQ(Column(top, "Rank"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    // Index 4 is Meg's row in the order just checked; below, 8 is Fay's and 0 is Ivy's.
    EXPECT_EQ(Column(top, "Point Rank")[4], "700");
    EXPECT_EQ(Column(top, "Level")[4], "6") << "4000 experience";
    EXPECT_EQ(Column(top, "Level")[8], "2") << "76 experience";
    EXPECT_EQ(Column(top, "Win")[0], "80");
    EXPECT_EQ(top.YourRank->text, "Your rank: 5");
    EXPECT_EQ(top.Content->SizeDelta().y, top.ListHeight(10));
    std::vector<game::InfoFriend*> rows = top.Rows();
    // The size is asserted first, since an empty list would let the colour loop pass without
    // checking a row.
    ASSERT_EQ(rows.size(), 10u);
    for (size_t i = 0; i < rows.size(); ++i) {
        engine::Color expected = rows[i]->Name == "Meg"    ? top.MyGreen
                                 : rows[i]->Name == "Cora" ? top.MyOragen
                                                           : top.MyGray;
        EXPECT_EQ(NameOf(*rows[i]).outlineColor, expected) << rows[i]->Name;
    }
    // If these colours were equal, a row marked as the wrong kind would still pass the loop above.
    EXPECT_NE(top.MyGreen, top.MyOragen);
    EXPECT_NE(top.MyOragen, top.MyGray);

    // The friend's row opens the friend's profile, asked of the server.
    std::string profilePath = std::string(Information::kCanvasName) + "/Panel/";
    // The row is found by account id, not by position. The expected name gets up to 10 seconds,
    // because the profile has to come back from the server.
    ASSERT_TRUE(Play(world, "click \"" + std::string(TopUI::kCanvasName) +
                                "/Panel/Content/Viewport/Content/Row " + std::to_string(cora) +
                                "\"\n"
                                "expect \"Name: Cora\" at \"" +
                                profilePath + "TextName\" within 10\n"));
    ASSERT_TRUE(Information::instance);
    Information& info = *Information::instance;
    EXPECT_EQ(info.NumberWins->text, "20");
    EXPECT_EQ(info.NumberMatches->text, "20");
    EXPECT_EQ(info.WinPercent->text, "100%");
    EXPECT_EQ(info.TextRank->text, "Gold III");
    // The screen shows the id as GetIDFake converts it, not the raw account id.
    EXPECT_EQ(info.TextID->text, "ID: " + game::UserInfomation::GetIDFake(std::to_string(cora)));

    // Closing the board closes the profile over it.
    top.OnClose();
    // Both must be gone before the next step, or Cora's old profile would satisfy the "Name: Cora"
    // check there. The references top and info must not be used from here on.
    ASSERT_TRUE(env_.Until([] { return !Information::instance && !TopUI::instance; }));

    // A friend's picture in the friends panel opens the same profile.
    (*game::FeatureScreens::Find("Friends"))(world);
    ASSERT_TRUE(Play(world, "click \"Friends Canvas/Panel/FriendList/Viewport/Content/Row " +
                                std::to_string(cora) +
                                "/Avatar\"\n"
                                "expect \"Name: Cora\" at \"" +
                                profilePath + "TextName\" within 10\n"));
    game::Friends::instance->OnClose();
    // Waits for Cora's profile to go, so that the instance read next can only be the player's own.
    ASSERT_TRUE(env_.Until([] { return !Information::instance; }));

    // The menu's player panel opens the player's own, from the session.
    (*game::FeatureScreens::Find("Profile"))(world);
    // No wait here: the own profile must exist as soon as the call returns.
    ASSERT_TRUE(Information::instance);
    Information& own = *Information::instance;
    EXPECT_EQ(own.TextName->text, "Name: Meg");
    // 20 of 25 matches is 80%.
    EXPECT_EQ(own.WinPercent->text, "80%") << "20 wins, 5 losses";
    EXPECT_EQ(own.TextRank->text, "Gold III");
}

// A client connected to a stub server that answers GetTop with `reply_`.
class LeaderboardStubTest : public testing::Test {
protected:
    LeaderboardStubTest() {
        engine::WorldOptions options;
        options.dataDir = dir_.str();
        options.settings = *engine::Resources::ReadJson("settings/defaults.json");
        // Shortens the silent cases to about a second. It has to be set before the world is built
        // from these options.
        options.settings["RequestTimeoutSeconds"] = 1;
        world_ = std::make_unique<engine::World>(options);
        game::Languages::GetLanguage::LoadJson("English");
        std::optional<bool> connected;
        game::SocketServer::ConnectToServer("127.0.0.1", stub_.Port(),
                                            [&](bool ok) { connected = ok; });
        // The callback writes to a local variable, so the constructor waits for it. The checks are
        // EXPECT because the ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(Until([&] { return connected.has_value(); }));
        EXPECT_TRUE(connected.value_or(false));
    }
    ~LeaderboardStubTest() override {
        // The world is destroyed before the connection and the static session data are cleared.
        // Those statics outlive the fixture, so each test has to leave them reset.
        world_.reset();
        game::SocketServer::Shutdown();
        game::UserInfomation::Reset();
        game::Library::Reset();
        game::Languages::GetLanguage::current.reset();
    }
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        return duel::test::FramesUntil(*world_, done, limit);
    }

    // Member order matters: the stub's handler uses mutex_ and reply_, so they are built before
    // stub_ and destroyed after it.
    std::mutex mutex_;
    std::optional<std::string> reply_;  // nullopt: the stub stays silent
    duel::test::TempDir dir_;
    // Each request gets the current reply_ whatever its method. The lock lets a test swap the
    // reply while the stub is running.
    duel::test::StubGameServer stub_{[this](const json&) {
        std::lock_guard lock(mutex_);
        return reply_;
    }};
    std::unique_ptr<engine::World> world_;
};

// One reply and what the board must make of it; an empty yourRank means the rank line stays blank.
struct BoardCase {
    const char* why;
    std::string reply;
    std::vector<std::string> names;
    std::string yourRank;
};

// A board of `places` players, of which the screen draws the first hundred.
BoardCase LongBoard(int places) {
    json board = {{"YourRank", 1}};
    BoardCase c{"a board far longer than the server's", "", {}, "Your rank: 1"};
    for (int i = 0; i < places; ++i) {
        std::string name = "P" + std::to_string(i);
        for (const char* key : {"UserName", "UserID"})
            board[key].push_back(name);
        for (const char* key : {"Exp", "Rank", "Wins"})
            board[key].push_back(0);
        // With 150 places the reply holds P0 to P149, but only P0 to P99 are expected as rows.
        if (i < 100) c.names.push_back(name);
    }
    c.reply = board.dump();
    return c;
}

TEST_F(LeaderboardStubTest, RowsAreListedForTheShortestArrayAndUnreadablePlacesAreLeftOut) {
    using Case = BoardCase;
    // In the first case UserID has two entries, so the list stops after A and B. In the second,
    // B's experience is text and C's rank is negative, which leaves A. With no names, the rank
    // line stays blank even though YourRank is 3.
    Case cases[] = {
        {"unequal arrays",
         R"({"UserName": ["A", "B", "C"], "UserID": ["1", "2"], "Exp": [0, 0, 0, 0],
             "Rank": [5, 4, 3], "Wins": [1, 1, 1], "YourRank": 9})",
         {"A", "B"},
         "Your rank: 9"},
        {"a place that cannot be read",
         R"({"UserName": ["A", "B", "C"], "UserID": ["1", "2", "3"], "Exp": [0, "x", 0],
             "Rank": [5, 4, -3], "Wins": [1, 1, 1], "YourRank": 2})",
         {"A"},
         "Your rank: 2"},
        {"no names", R"({"UserName": [], "UserID": ["1"], "YourRank": 3})", {}, ""},
        {"an empty reply", "{}", {}, ""},
        {"arrays that are not arrays",
         R"({"UserName": "A", "UserID": "1", "Exp": 0, "Rank": 0, "Wins": 0})",
         {},
         ""},
        {"not JSON", "<html>", {}, ""},
        LongBoard(150),
    };
    for (const Case& c : cases) {
        {
            // The reply is set before OnShow asks for it. The lock must be released before the
            // frames run, or the stub could not answer.
            std::lock_guard lock(mutex_);
            reply_ = c.reply;
        }
        TopUI& top = TopUI::Create(*world_);
        top.OnShow();
        ASSERT_TRUE(Until([&] { return !top.IsWaiting(); })) << c.why;
        EXPECT_EQ(Column(top, "Name"), c.names) << c.why;
        EXPECT_EQ(top.YourRank->text, c.yourRank) << c.why;
        EXPECT_EQ(top.Content->SizeDelta().y, top.ListHeight(int(c.names.size()))) << c.why;
        // Even a reply that is not JSON gives an empty board and no message, unlike a time-out.
        EXPECT_FALSE(game::MsgBox::isShowing) << c.why;
        top.OnClose();
        // Gives the closed board a frame to go before the next case creates its own.
        world_->Frames(1);
    }
    // One GetTop for each case and nothing else: no reply made the client ask again.
    EXPECT_EQ(stub_.Methods(), std::vector<std::string>(std::size(cases), "GetTop"));
}

TEST_F(LeaderboardStubTest, SilenceTimesOutUnderTheCoverAndClosingWhileWaitingIsSafe) {
    // No answer: the cover shows the wait on a running clock, the time-out lifts
    // it and tells the player, and the board can still be closed.
    TopUI& top = TopUI::Create(*world_);
    // reply_ was never set in this test, so the stub stays silent throughout.
    top.OnShow();
    world_->Frames(5);
    EXPECT_TRUE(top.IsWaiting());
    EXPECT_EQ(world_->TimeScale(), 1.f);
    ASSERT_TRUE(Until([&] { return !top.IsWaiting(); }, 5s));
    EXPECT_TRUE(game::MsgBox::isShowing);
    EXPECT_EQ(game::MsgBox::textUI->text, Texts::MsgBox::RequestTimedOut());
    // Closed here so that the later check for no message cannot see this one.
    game::MsgBox::Close();
    top.OnClose();
    world_->Frames(1);
    EXPECT_FALSE(TopUI::instance);

    // Closed before the time-out: the late failure finds nothing to change.
    TopUI::Create(*world_).OnShow();
    world_->Frames(1);
    TopUI::instance->OnClose();
    // 1.5 seconds outlasts the one-second time-out, so the failure falls inside the wait. Frames
    // keep running meanwhile, and the 3-second limit is only a backstop.
    auto until = std::chrono::steady_clock::now() + 1500ms;
    Until([&] { return std::chrono::steady_clock::now() > until; }, 3s);
    EXPECT_FALSE(game::MsgBox::isShowing);
    EXPECT_EQ(world_->TimeScale(), 1.f);

    // The profile of another player goes the same way: told, and closed.
    Information::OpenPlayer(*world_, "100002", nullptr);
    // The profile goes away by itself on failure, whereas the board above stayed until OnClose.
    ASSERT_TRUE(Until([&] { return !Information::instance; }, 5s));
    EXPECT_TRUE(game::MsgBox::isShowing);
}

}  // namespace
