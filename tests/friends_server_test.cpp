// Friends between real accounts: headless clients on their own threads, each
// with its friend store, signed up on a duel-gameserver child process. What one
// player does reaches the other's store through the server's pushed calls.
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/text.hpp"
#include "game/match/end_match.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/friends.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/server_clients.hpp"

namespace {
using game::FriendRequest;
using game::SocketServer;
using game::UserStatus;
using nlohmann::json;

// FriendRequest keeps its data in static members, so the helpers go through On or Run, which
// execute the lambda for one client and so reach that client's store.
class FriendsServerTest : public duel::test::ServerClientsTest {
protected:
    void ResetStores() override { FriendRequest::Reset(); }
    // The profile fills the friend store.
    void LoadStores(engine::World& world, const json& profile) override {
        FriendRequest::Reset();
        // Neither branch below is handed the list as an argument, so it has to be in
        // JsonFriendList before either runs.
        game::Library::JsonFriendList = profile["FriendList"];
        if (FriendRequest::instance) {
            FriendRequest::ParseSignIn();
        } else {
            FriendRequest::Ensure(world);
        }
    }
    // The store as "name" for friends and "name?" for requests.
    std::vector<std::string> Store(int client) {
        // IDs, Names and Accept are parallel arrays sharing one index. Names Ann and Bob with
        // Accept true and false give "Ann", "Bob?", in store order.
        return On(client, [] {
            std::vector<std::string> out;
            for (size_t i = 0; i < FriendRequest::IDs.size(); ++i)
                out.push_back(FriendRequest::Names[i] + (FriendRequest::Accept[i] ? "" : "?"));
            return out;
        });
    }
    // Changes arrive later through the server, so this polls instead of reading once. The whole
    // list is compared, order and "?" marks included, and an empty list waits for an empty store.
    bool StoreBecomes(int client, const std::vector<std::string>& expected) {
        return Until([&] { return Store(client) == expected; });
    }
    void Presence(int client, UserStatus status) {
        net_->Run(client, [&](engine::World&) { SocketServer::ChangeUserStatus(status); });
    }
    // The reply is JSON text holding an array of users; an empty array gives an empty result,
    // which the tests use for "not found".
    std::vector<std::string> Search(int client, const std::string& text) {
        std::vector<std::string> names;
        for (const json& r : json::parse(Ask(client, "SearchFriends", {{"IDOrName", text}})))
            names.push_back(r["UserName"]);
        return names;
    }
};

TEST_F(FriendsServerTest, RequestAcceptPresenceAndRemovalReachBothStores) {
    Start(2);
    SignUp(0, "Ann");
    SignUp(1, "Bob");
    std::string bob = Id(1), ann = Id(0);

    // Asked from the result screen's "Add", which the store wires up.
    net_->Run(0, [&](engine::World&) {
        // A failed ASSERT inside a lambda leaves only the lambda, not the test. It prevents a call
        // through an unset hook, and the wait for "Ann?" below then fails the test.
        ASSERT_TRUE(game::EndMatch::onAddFriend);
        game::EndMatch::onAddFriend(bob);
    });
    ASSERT_TRUE(StoreBecomes(1, {"Ann?"}));
    // Read after Bob's store has changed, so the request has already been through the server: the
    // asker holds no entry until it is accepted.
    EXPECT_TRUE(Store(0).empty());

    net_->Run(1, [&](engine::World&) { FriendRequest::instance->AcceptFriend(ann); });
    ASSERT_TRUE(StoreBecomes(0, {"Bob"}));
    ASSERT_TRUE(StoreBecomes(1, {"Ann"}));
    EXPECT_EQ(On(1, [] { return FriendRequest::CountFriendActive; }), 1);

    struct Step {
        UserStatus status;
        int count;
    };
    // InGame and Busy still count as active, and only Offline takes the count to 0. Ending on
    // Online brings it back to 1, so the 0 checked after the removal comes from the removal
    // itself.
    for (Step s : {Step{UserStatus::InGame, 1},
                   {UserStatus::Busy, 1},
                   {UserStatus::Offline, 0},
                   {UserStatus::Online, 1}}) {
        Presence(1, s.status);
        EXPECT_TRUE(Until([&] {
            // Bob is Ann's only entry, so index 0 is his. The count is read only once this status
            // has arrived.
            return On(0, [&] { return FriendRequest::Statuses.at(0) == s.status; });
        })) << game::UserStatusName(s.status);
        EXPECT_EQ(On(0, [] { return FriendRequest::CountFriendActive; }), s.count)
            << game::UserStatusName(s.status);
    }

    // One side's removal is enough: Bob deletes Ann, and his entry leaves her store too.
    net_->Run(1, [&](engine::World&) { FriendRequest::instance->DeleteFriend(ann); });
    EXPECT_TRUE(StoreBecomes(1, {}));
    EXPECT_TRUE(StoreBecomes(0, {}));
    EXPECT_EQ(On(0, [] { return FriendRequest::CountFriendActive; }), 0);
}

TEST_F(FriendsServerTest, SearchCrossedRequestsAndARequestKeptUntilSignIn) {
    Start(3);
    SignUp(0, "Ann");
    SignUp(1, "Bobby");
    SignUp(2, "Cat");
    std::string shownBob = On(1, [] { return game::UserInfomation::UserIDFake; });
    // The ID shown to players differs from the account's real one, so the search below proves that
    // the shown one is accepted.
    ASSERT_NE(shownBob, Id(1));

    EXPECT_EQ(Search(2, shownBob), std::vector<std::string>{"Bobby"});
    // Part of a name matches in either case: "bOBb" covers four letters of "Bobby".
    EXPECT_EQ(Search(2, "bOBb"), std::vector<std::string>{"Bobby"});
    // Searchers do not find themselves, by shown ID or by name, though "CAT" would match Cat if
    // case were the only difference.
    EXPECT_TRUE(Search(2, On(2, [] { return game::UserInfomation::UserIDFake; })).empty());
    EXPECT_TRUE(Search(2, "CAT").empty());

    // Ann and Cat ask each other: both become friends, counted once.
    net_->Run(0, [&, cat = Id(2)](engine::World&) { FriendRequest::instance->AddFriend(cat); });
    // Ann's request must be in Cat's store before Cat asks back, so that the second AddFriend
    // meets a pending request and settles it as an acceptance.
    ASSERT_TRUE(StoreBecomes(2, {"Ann?"}));
    net_->Run(2, [&, ann = Id(0)](engine::World&) { FriendRequest::instance->AddFriend(ann); });
    EXPECT_TRUE(StoreBecomes(2, {"Ann"}));
    EXPECT_TRUE(StoreBecomes(0, {"Cat"}));
    EXPECT_EQ(On(2, [] { return FriendRequest::CountFriendActive; }), 1);
    EXPECT_EQ(On(2, [] { return FriendRequest::PendingCount(); }), 0);

    // A request to a player who is away is in the friend list at the next sign-in.
    net_->Run(1, [](engine::World&) { FriendRequest::Reset(); });
    net_->Run(0, [&, bob = Id(1)](engine::World&) { FriendRequest::instance->AddFriend(bob); });
    // Gives the request time to reach the server before Bob's sign-in fetches his friend list.
    net_->Step(30);
    SignIn(1, "Bobby");
    // Read once without polling, because the list comes with the sign-in and not from a later
    // push.
    EXPECT_EQ(Store(1), std::vector<std::string>{"Ann?"});
    EXPECT_EQ(On(1, [] { return FriendRequest::FisrtCountRequest; }), 1);
}

TEST_F(FriendsServerTest, ARefusedAnswerTellsThePlayerAndLeavesThePanelUsable) {
    Start(1);
    SignUp(0, "Ann");
    net_->Run(0, [](engine::World& world) {
        game::Friends::Create(world).OnShow();
        // A request row naming nobody the server knows.
        game::Friends::instance->OnRefureFriend("12x");
    });
    // Checked before the wait for the answer: the loading sign is up while the request is out, and
    // must be gone again once the refusal is shown.
    EXPECT_TRUE(On(0, [] { return game::Friends::instance->Loading->ActiveSelf(); }));
    ASSERT_TRUE(Until([&] { return On(0, [] { return game::MsgBox::isShowing; }); }));
    EXPECT_EQ(On(0, [] { return game::MsgBox::textUI->text; }),
              On(0, [] { return game::Languages::Current::MsgBox::RequestRefused(); }));
    EXPECT_FALSE(On(0, [] { return game::Friends::instance->Loading->ActiveSelf(); }));
}

}  // namespace
