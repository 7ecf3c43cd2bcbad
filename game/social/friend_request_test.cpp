// The friend store as the pushed calls change it, and the panel drawn from it:
// the online counter, the badge, the queued request boxes and the search input.
#include "game/social/friend_request.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friends.hpp"
#include "game/social/info_friend.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/screen_fixture.hpp"

namespace game {
namespace {
using Texts = Languages::Current;
using S = UserStatus;

// The store is class-wide, so the tests share it: the constructor gives a test two friends and one
// pending request, and the destructor empties the store again. Expected counts in the tests below
// are worked out from that start.
class FriendStoreTest : public duel::test::ScreenFixture {
protected:
    FriendStoreTest() {
        // The self-search test types 5150 and aNN, so it depends on this name and ID.
        UserInfomation::UserName = "Ann";
        UserInfomation::UserIDFake = "5150";
        // Index i of the six arrays describes one person, so they must stay the same length. Zed
        // has Accept false and is therefore a request. The data has to be set before Ensure and
        // the frame after it, because the tests expect a filled store from then on.
        Library::JsonFriendList = {
            {"Name", {"Bao", "Kira", "Zed"}},
            {"UserID", {"2", "3", "4"}},
            {"Accept", {true, true, false}},
            {"Status", {"Online", "Offline", "Busy"}},
            {"Exp", {0, 100, 5}},
            {"Rank", {0, 10, 0}},
        };
        store = &FriendRequest::Ensure(world);
        world.Frames(1);
    }
    ~FriendStoreTest() override {
        // what the test left pending runs before these stores go
        world.Frames(1);
        FriendRequest::Reset();
    }
    // With no box up this returns a marker rather than an empty string, so a failed comparison
    // tells a missing box from a wrong text.
    std::string BoxText() const {
        return MsgBox::isShowing && MsgBox::textUI ? MsgBox::textUI->text : "<no box>";
    }

    FriendRequest* store = nullptr;
};

TEST_F(FriendStoreTest, SignInDataFillsTheStoreAndItsCounters) {
    EXPECT_EQ(FriendRequest::IDs, (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(FriendRequest::CountFriendActive, 1);  // the busy one is a request, not a friend
    EXPECT_EQ(FriendRequest::FisrtCountRequest, 1);
    EXPECT_TRUE(FriendRequest::isParse);
    // The sign-in data is used up by the read.
    EXPECT_TRUE(Library::JsonFriendList.is_null());
}

TEST_F(FriendStoreTest, OnlineCounterFollowsRealChangesOfFriendsOnly) {
    // The rows run in order on one store, so a count depends on the rows before it. Going from
    // Online to InGame keeps friend 2 counted, and the second Offline must not lower the counter
    // again.
    struct Step {
        const char* id;
        S status;
        int count;
    };
    // Friend 2 starts Online, friend 3 Offline, 4 is a pending request (Busy).
    const Step steps[] = {
        {"2", S::InGame, 1},  {"2", S::Busy, 1},   {"2", S::Offline, 0},
        {"2", S::Offline, 0}, {"3", S::Online, 1}, {"3", S::Custom, 1},
        {"4", S::Offline, 1}, {"4", S::Online, 1}, {"9", S::Online, 1},  // nobody in the store
    };
    for (const Step& s : steps) {
        store->ChangedFriendStatus(s.id, s.status);
        EXPECT_EQ(FriendRequest::CountFriendActive, s.count)
            << s.id << " " << UserStatusName(s.status);
    }
    // Zed's status is recorded although he was never counted, so the counter can be right if he
    // becomes a friend later.
    EXPECT_EQ(FriendRequest::Statuses[2], S::Online);
}

TEST_F(FriendStoreTest, RequestsAcceptancesAndRemovalsKeepCountAndBadge) {
    Friends& panel = Friends::Create(world);
    panel.OnShow();
    EXPECT_EQ(panel.countrequest, 1);

    store->Request("Otto", "5", 0, 0);
    store->Request("Otto", "5", 0, 0);  // already pending: ignored
    store->Request("Bao", "2", 0, 0);   // already a friend: ignored
    EXPECT_EQ(FriendRequest::IDs.size(), 4u);
    EXPECT_EQ(panel.countrequest, 2);

    // The other side accepted a request while its own request to us waited.
    store->Accepted("Zed", "4", 5, 0);
    EXPECT_TRUE(FriendRequest::IsFriend("4"));
    // Bao was counted already, and Zed was Busy, which is not offline, so turning him into a
    // friend makes 2.
    EXPECT_EQ(FriendRequest::CountFriendActive, 2);
    EXPECT_EQ(panel.countrequest, 1);

    store->Accepted("Lena", "6", 0, 0);  // unknown: a new friend
    EXPECT_EQ(FriendRequest::CountFriendActive, 3);

    store->Delete("2");  // an online friend
    store->Delete("5");  // a pending request
    store->Delete("77");
    EXPECT_EQ(FriendRequest::IDs, (std::vector<std::string>{"3", "4", "6"}));
    // Of the three counted friends only Bao left. Otto was a request, and 77 is not in the store.
    EXPECT_EQ(FriendRequest::CountFriendActive, 2);
    EXPECT_EQ(panel.countrequest, 0);
    EXPECT_FALSE(panel.CountRequestBadge->ActiveSelf());

    // The argument is a change, not a new total. 0 + 120 is cut to 99 and kept as 99, so the
    // following -1 gives 98.
    panel.SetCountRequest(120);
    EXPECT_EQ(panel.CountRequest->text, "99");
    panel.SetCountRequest(-1);
    EXPECT_EQ(panel.CountRequest->text, "98");
}

TEST_F(FriendStoreTest, RequestsWhileBusyWaitAndSameNicknamesDoNotCollide) {
    // Not in the main menu: both wait, though they share a nickname.
    store->Request("Max", "10", 0, 0);
    store->Request("Max", "11", 0, 0);
    ASSERT_EQ(FriendRequest::ListRequest.size(), 2u);
    world.Frames(3);
    EXPECT_FALSE(MsgBox::isShowing);

    world.LoadScene(FriendRequest::kMenuScene);
    world.FlushSceneLoads();
    world.Frames(2);
    std::string format = Texts::MsgBox::RequestFriends();
    EXPECT_EQ(BoxText(), Languages::Format(format, "Max"));
    EXPECT_EQ(FriendRequest::ListRequest.size(), 1u);  // the second waits for the first box
    // The nickname cannot tell the two apart, so the ID proves that the older request was taken
    // first.
    EXPECT_EQ(FriendRequest::ListRequest.front().ID, "11");
}

TEST_F(FriendStoreTest, MalformedPushedCallsAreDroppedAndCounted) {
    world.Frames(1);  // registered for the current scene
    const RpcHandler::Arguments bad[] = {
        {"Name"},
        {"Name", "1", "x", 0},
        {1, 2, 3, 4},
    };
    for (const auto& args : bad)
        store->InvokeRpc("Request", args);
    store->InvokeRpc("ChangedFriendStatus", {"2", "Sleeping"});
    store->InvokeRpc("Delete", {2});
    // Three bad Request calls (too few arguments, text in place of Exp, numbers in place of text),
    // one unknown status name and one numeric ID make five.
    EXPECT_EQ(FriendRequest::droppedCalls, 5);
    EXPECT_EQ(FriendRequest::IDs.size(), 3u);
}

TEST_F(FriendStoreTest, PanelListsTabsAndFiltersTheSearchText) {
    Friends& panel = Friends::Create(world);
    panel.OnShow();
    world.Frames(1);
    auto names = [&] {
        std::vector<std::string> out;
        for (InfoFriend* row : panel.Rows())
            out.push_back(row->Name);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Bao", "Kira"}));
    EXPECT_EQ(panel.CountFriendActive->text, Texts::UI::Online() + ": 1");
    panel.ChangeTable(3);
    world.Frames(1);
    EXPECT_EQ(names(), std::vector<std::string>{"Zed"});

    panel.ChangeTable(2);
    // "a-b c!" loses two signs and keeps four characters, enough to search. "  ab" loses its
    // leading spaces and is left with two, one short of the minimum.
    struct Typed {
        const char* text;
        const char* kept;
        bool searchable;
    };
    for (Typed t : {Typed{"a-b c!", "ab c", true}, {"  ab", "ab", false}, {"abc", "abc", true}}) {
        panel.InputText->SetText(t.text);
        // The search button follows the text in Friends::Update, so a frame has to pass before it
        // is checked.
        world.Frames(1);
        EXPECT_EQ(panel.InputText->GetText(), t.kept) << t.text;
        EXPECT_EQ(panel.Search->IsInteractable(), t.searchable) << t.text;
    }
    // Searching oneself is answered here, without asking the server.
    for (const char* self : {"5150", "aNN"}) {
        // 5150 equals the ID as it stands, while aNN equals Ann only once case is ignored.
        panel.InputText->SetText(self);
        panel.OnSearchFriends();
        EXPECT_EQ(BoxText(), Texts::MsgBox::CantFindYourself()) << self;
        // Hidden here so that the second pass cannot succeed on the box left by the first.
        MsgBox::HideUI();
    }
}

TEST_F(FriendStoreTest, AnEmptyListSaysSoUntilItHasRowsAgain) {
    Friends& panel = Friends::Create(world);
    panel.OnShow();
    // The label may keep its text while hidden, so only a visible hint counts.
    auto hint = [&]() -> std::string {
        return panel.EmptyHint->object().ActiveInHierarchy() ? panel.EmptyHint->text : "";
    };
    EXPECT_EQ(hint(), "") << "two friends listed";
    // No frame runs after these calls: the store calls the panel back, and the hint must be right
    // at once.
    store->Delete("2");
    store->Delete("3");
    EXPECT_EQ(hint(), Texts::UI::NoFriendsYet());
    panel.ChangeTable(2);
    EXPECT_EQ(hint(), "") << "the search tab has no list";
    panel.ChangeTable(3);
    EXPECT_EQ(hint(), "") << "one request listed";
    store->Delete("4");
    EXPECT_EQ(hint(), Texts::UI::NoFriendRequests());
    store->Request("Otto", "5", 0, 0);
    EXPECT_EQ(hint(), "");
    panel.ChangeTable(1);
    store->Accepted("Otto", "5", 0, 0);
    EXPECT_EQ(hint(), "") << "a friend again";
}

}  // namespace
}  // namespace game
