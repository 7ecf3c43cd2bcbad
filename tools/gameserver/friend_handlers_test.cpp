/*
 * Exercises the friend calls from request to stored state: the tests send requests for three
 * signed-in players, then compare the reply, the pushes meant for others and the friend lists the
 * store holds afterwards. Handlers are called directly, so pushes are read from the Outcome
 * instead of arriving over a connection. The tests cover the life cycle of a request, refusals,
 * crossed requests, the search and presence changes.
 */
#include <gtest/gtest.h>

#include <variant>

#include "tools/gameserver/players_fixture.hpp"

namespace gameserver {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Three players on an in-memory store, talking to the handlers directly.
class FriendHandlersTest : public test::PlayersFixture {
protected:
    FriendHandlersTest() {
        // This permutation changes most digits, so displayed ids can differ from account ids and a
        // search that skipped the mapping would be noticed.
        EXPECT_TRUE(handlers_.UseDisplayIdPermutation("0514829736"));
        ann_ = NewPlayer("Ann");
        bob_ = NewPlayer("Bobby");
        cat_ = NewPlayer("Cat");
    }

    // Marks a request still waiting for an answer with a trailing question mark, so "Ann?" is an
    // open request and "Ann" a friend.
    std::vector<std::string> Names(const Session& s) {
        std::vector<std::string> out;
        for (const auto& e : store_.FriendList(*s.userId))
            out.push_back(e.nickname + (e.accepted ? "" : "?"));
        return out;
    }

    Session ann_, bob_, cat_;
};

TEST_F(FriendHandlersTest, RequestAcceptAndDeletePushToTheOtherPlayer) {
    Outcome asked = Send(ann_, "AddFriend", {{"FriendID", Id(bob_)}});
    EXPECT_EQ(Error(asked), "");
    // Comparing the whole list also proves that no further push went out.
    EXPECT_EQ(Pushes(asked),
              std::vector<std::string>{Id(bob_) + " FriendRequest.Request [\"Ann\",\"" + Id(ann_) +
                                       "\",0,0]"});
    EXPECT_EQ(Names(bob_), std::vector<std::string>{"Ann?"});
    EXPECT_TRUE(Names(ann_).empty());  // the sender lists nobody until accepted

    Outcome accepted = Send(bob_, "AcceptFriend", {{"Person", Id(ann_)}});
    json reply = Data(accepted);
    EXPECT_EQ(reply["Accepted"], true);
    EXPECT_EQ(reply["ID"], Id(ann_));
    EXPECT_EQ(reply["UserName"], "Ann");
    EXPECT_EQ(Pushes(accepted),
              std::vector<std::string>{Id(ann_) + " FriendRequest.Accepted [\"Bobby\",\"" +
                                       Id(bob_) + "\",0,0]"});
    EXPECT_EQ(Names(ann_), std::vector<std::string>{"Bobby"});
    EXPECT_EQ(Names(bob_), std::vector<std::string>{"Ann"});

    Outcome removed = Send(ann_, "DeleteFriend", {{"FriendID", Id(bob_)}});
    EXPECT_EQ(Data(removed), (json{{"Deleted", true}, {"ID", Id(bob_)}}));
    EXPECT_EQ(Pushes(removed),
              std::vector<std::string>{Id(bob_) + " FriendRequest.Delete [\"" + Id(ann_) + "\"]"});
    EXPECT_TRUE(Names(ann_).empty());
    EXPECT_TRUE(Names(bob_).empty());
    // A second deletion finds nothing left and still gets a normal reply, with Deleted false.
    EXPECT_EQ(Data(Send(ann_, "DeleteFriend", {{"FriendID", Id(bob_)}}))["Deleted"], false);
}

TEST_F(FriendHandlersTest, RequestsThatMakeNoSenseAreRefusedAndChangeNothing) {
    // This open request is what makes the "twice" case a repeat, and its survival is checked near
    // the end.
    Send(ann_, "AddFriend", {{"FriendID", Id(bob_)}});
    struct Case {
        const char* what;
        Session* who;
        const char* method;
        json fields;
    };
    // An unknown, malformed or non-text id must look the same to the sender as a repeated request:
    // the same error and no push.
    const Case cases[] = {
        {"to oneself", &ann_, "AddFriend", {{"FriendID", Id(ann_)}}},
        {"twice", &ann_, "AddFriend", {{"FriendID", Id(bob_)}}},
        {"to nobody", &ann_, "AddFriend", {{"FriendID", "999999"}}},
        {"a malformed id", &ann_, "AddFriend", {{"FriendID", "12; DROP"}}},
        {"an id that is no text", &ann_, "AddFriend", {{"FriendID", 100002}}},
        {"a search too long", &ann_, "SearchFriends", {{"IDOrName", std::string(200, 'a')}}},
        {"an empty search", &ann_, "SearchFriends", {{"IDOrName", ""}}},
    };
    for (const auto& c : cases) {
        Outcome outcome = Send(*c.who, c.method, c.fields);
        EXPECT_EQ(Error(outcome), "BAD REQUEST") << c.what;
        EXPECT_TRUE(outcome.pushes.empty()) << c.what;
    }
    // Only the addressee can accept: the requester accepting its own request gets nothing.
    Outcome self = Send(ann_, "AcceptFriend", {{"Person", Id(bob_)}});
    // Unlike the cases above, a failed accept gets a normal reply with Accepted false, not BAD
    // REQUEST.
    EXPECT_EQ(Data(self)["Accepted"], false);
    EXPECT_TRUE(self.pushes.empty());
    Outcome stranger = Send(cat_, "AcceptFriend", {{"Person", Id(ann_)}});
    EXPECT_EQ(Data(stranger)["Accepted"], false);
    EXPECT_EQ(Names(bob_), std::vector<std::string>{"Ann?"});
    EXPECT_TRUE(Names(cat_).empty());

    // Nobody signed in on this session, so it has no user id; AddFriend reads that id unchecked,
    // so the refusal has to come before it.
    Session stranger2;
    EXPECT_EQ(Error(Send(stranger2, "AddFriend", {{"FriendID", Id(bob_)}})), "NOT SIGNED IN");
}

TEST_F(FriendHandlersTest, TwoRequestsTheOtherWayMakeFriendsOnBothSides) {
    Send(ann_, "AddFriend", {{"FriendID", Id(bob_)}});
    Outcome back = Send(bob_, "AddFriend", {{"FriendID", Id(ann_)}});
    EXPECT_EQ(Error(back), "");
    EXPECT_EQ(Pushes(back),
              std::vector<std::string>{Id(ann_) + " FriendRequest.Accepted [\"Bobby\",\"" +
                                       Id(bob_) + "\",0,0]"});
    // The sender hears it as an acceptance too, on its own connection.
    bool toSender = false;
    // toSender can hold file replies as well as JSON messages, and get_if passes over the files.
    // Parameters[1] is the user id, which must be that of the other player, not the sender's own.
    for (const auto& out : back.toSender)
        if (auto* m = std::get_if<ordered_json>(&out);
            m && m->value("method", "") == "FriendRequest.Accepted")
            toSender = m->at("Parameters")[1] == Id(ann_);
    EXPECT_TRUE(toSender);
    EXPECT_EQ(Names(ann_), std::vector<std::string>{"Bobby"});
    EXPECT_EQ(Names(bob_), std::vector<std::string>{"Ann"});
}

TEST_F(FriendHandlersTest, SearchByDisplayedIdOrNicknameNeverFindsTheCaller) {
    auto search = [&](Session& who, const std::string& text) {
        std::vector<std::string> names;
        for (const auto& r : Data(Send(who, "SearchFriends", {{"IDOrName", text}})))
            names.push_back(r["UserName"]);
        return names;
    };
    // Builds the id as players see it, with the permutation given to the handlers. The assertion
    // below makes sure that it differs from the account id; otherwise the search would prove
    // nothing about the mapping.
    auto shown = game::DisplayIdMap::FromPermutation("0514829736")->Map(Id(bob_));
    ASSERT_NE(shown, Id(bob_));
    EXPECT_EQ(search(ann_, shown), std::vector<std::string>{"Bobby"});
    EXPECT_EQ(search(ann_, "bOBBY"), std::vector<std::string>{"Bobby"});
    // A name matches on a part of it and in either case: "a" is found in Cat but not in Bobby.
    EXPECT_EQ(search(ann_, "a"), std::vector<std::string>{"Cat"});  // "Ann" is the caller
    EXPECT_TRUE(search(ann_, "ANN").empty());
    EXPECT_TRUE(
        search(ann_, game::DisplayIdMap::FromPermutation("0514829736")->Map(Id(ann_))).empty());
    EXPECT_TRUE(search(ann_, "%").empty());  // no wildcards

    json first = Data(Send(ann_, "SearchFriends", {{"IDOrName", "Cat"}}))[0];
    EXPECT_EQ(first["UserID"], Id(cat_));
    EXPECT_EQ(first["Status"], "Online");
    EXPECT_TRUE(first.contains("Exp") && first.contains("Rank"));

    // Twenty-five matching names are enough to reach the limit, so the count shows where the list
    // is cut.
    for (int i = 0; i < 25; ++i)
        NewPlayer("Zed" + std::to_string(i));
    EXPECT_EQ(search(ann_, "zed").size(), size_t(RequestHandlers::kMaxSearchResults));
}

TEST_F(FriendHandlersTest, PresenceIsPushedToThePlayersWhoListThePlayer) {
    Send(ann_, "AddFriend", {{"FriendID", Id(bob_)}});
    Send(bob_, "AcceptFriend", {{"Person", Id(ann_)}});
    Outcome busy = handlers_.OnMessage(bob_, json{{"userstatus", "Busy"}});
    EXPECT_EQ(Pushes(busy),
              std::vector<std::string>{Id(ann_) + " FriendRequest.ChangedFriendStatus [\"" +
                                       Id(bob_) + "\",\"Busy\"]"});
    // Nobody lists Cat, so the same change produces no push.
    EXPECT_TRUE(handlers_.OnMessage(cat_, json{{"userstatus", "Busy"}}).pushes.empty());
}

}  // namespace
}  // namespace gameserver
