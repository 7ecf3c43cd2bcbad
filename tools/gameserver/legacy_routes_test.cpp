/*
 * Exercises LegacyRoutes by posting forms through Answer and comparing exact statuses and bodies,
 * with an in-memory Store behind it. The fixture adds the access key to posts, and its guard runs
 * the work directly without a lock, which suffices for one thread. Starting coins, diamonds and
 * the clock are fixed so that replies can be written out in full.
 */
#include "tools/gameserver/legacy_routes.hpp"

#include <gtest/gtest.h>

namespace gameserver {
namespace {
constexpr const char* kKey = "ZHVlbC1sZWdhY3ktYWNjZXNzIQ==";

class LegacyRoutesTest : public testing::Test {
protected:
    LegacyRoutes::Reply Post(const char* name, LegacyRoutes::Form form) {
        // emplace keeps a "Key" the form already has, so a wrong one passed in would survive.
        form.emplace("Key", kKey);
        return routes.Answer(name, form);
    }
    std::string Body(const char* name, LegacyRoutes::Form form) {
        return Post(name, std::move(form)).body;
    }
    // ASSERT_EQ needs a void function and leaves only this helper, so the calling test goes on
    // after a failure.
    void Create(const std::string& email, const std::string& name) {
        ASSERT_EQ(Body("CreateUser", {{"Email", email}, {"Name", name}, {"URLImage", "x"}}),
                  "Successful");
    }

    Store store{":memory:"};
    // 150 and 5 are the coins and diamonds of a new account. Rows written through the routes get
    // the same time, so a test of what is latest cannot lean on different timestamps.
    LegacyRoutes routes{[this](const std::function<void(Store&)>& work) { work(store); },
                        {kKey, 150, 5},
                        [] { return std::string("2026-12-25 10:00:00"); }};
};

TEST_F(LegacyRoutesTest, AccountIsCreatedOnceAndReadBackAsProfileLines) {
    // The e-mail is bound, not spliced: quotes are just characters of it.
    const std::string email = "a'); DROP TABLE accounts; --@x";
    EXPECT_EQ(Body("GetUser", {{"Email", email}}), "NewUser");
    // These must leave no account behind, since Create below uses the same e-mail and expects
    // "Successful".
    for (const char* refused : {"Ann_1", "Al", "Ann!"})
        EXPECT_EQ(Body("CreateUser", {{"Email", email}, {"Name", refused}, {"URLImage", "x"}}),
                  "Error")
            << refused;
    Create(email, "  Ann 1 ");
    // After the id and the trimmed nickname come 150 coins, 5 diamonds, and 0 for both exp and
    // rank.
    EXPECT_EQ(Body("GetUser", {{"Email", email}}), "User\n100001\nAnn 1\n150\n5\n0\n0");
    // The same e-mail, or the nickname in another letter case, is taken.
    EXPECT_EQ(Body("CreateUser", {{"Email", email}, {"Name", "Other"}, {"URLImage", "x"}}),
              "Exist");
    EXPECT_EQ(Body("CreateUser", {{"Email", "b@x"}, {"Name", "ANN 1"}, {"URLImage", "x"}}),
              "Exist");
    // The TCP side sees the same account.
    ASSERT_TRUE(store.FindByOutsideId("legacy:" + email));
}

TEST_F(LegacyRoutesTest, FormsWithoutTheKeyOrAFieldAreRefused) {
    struct Case {
        const char* name;
        LegacyRoutes::Form form;
        bool withKey;
        int status;
    };
    // Rows with withKey false go to Answer unchanged: one has no key, the other a wrong one. The
    // 600-byte e-mail is over the limit of 500 and so counts as missing, and the CreateUser row
    // lacks "URLImage".
    const Case cases[] = {
        {"GetUser", {{"Email", "a@x"}}, false, 403},
        {"GetUser", {{"Email", "a@x"}, {"Key", "wrong"}}, false, 403},
        {"GetUser", {}, true, 400},
        {"GetUser", {{"Email", std::string(600, 'a')}}, true, 400},
        {"CreateUser", {{"Email", "a@x"}, {"Name", "Ann"}}, true, 400},
        {"Unknown", {}, true, 404},
    };
    for (const auto& c : cases) {
        LegacyRoutes::Reply reply =
            c.withKey ? Post(c.name, c.form) : routes.Answer(c.name, c.form);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, "Error") << c.name;
    }
    EXPECT_FALSE(store.FindByOutsideId("legacy:a@x"));
}

TEST_F(LegacyRoutesTest, RealtimeDataReportsRequestsMessagesAndInvitations) {
    Create("ann@x", "Ann");
    Create("bob@x", "Bob");
    Create("cat@x", "Cat");
    EXPECT_EQ(Body("RealtimeData", {{"Name", "Ann"}}), "[Message:0]");
    EXPECT_EQ(Body("SendMessage", {{"Name", "Bob"}, {"NameFriend", "Ann"}, {"Content", "hi"}}),
              "Error");  // not friends yet

    EXPECT_EQ(Body("AddFriend", {{"Name", "Bob"}, {"NameFriend", "Ann"}}), "Sent");
    EXPECT_EQ(Body("AddFriend", {{"Name", "Cat"}, {"NameFriend", "ann"}}), "Sent");
    // The latest request, reported on every poll until answered.
    EXPECT_EQ(Body("RealtimeData", {{"Name", "Ann"}}), "[Message:0][FriendRequest:Cat]");
    // Refusing Cat's request uncovers Bob's older one, which the next poll then reports.
    EXPECT_EQ(Body("AcceptFriend", {{"Name", "Ann"}, {"NameFriend", "Cat"}, {"Accept", "0"}}),
              "Refused");
    EXPECT_EQ(Body("RealtimeData", {{"Name", "Ann"}}), "[Message:0][FriendRequest:Bob]");
    EXPECT_EQ(Body("AcceptFriend", {{"Name", "Ann"}, {"NameFriend", "Bob"}, {"Accept", "1"}}),
              "Accepted");
    EXPECT_EQ(Body("AcceptFriend", {{"Name", "Ann"}, {"NameFriend", "Bob"}, {"Accept", "1"}}),
              "Error");  // nothing left to accept

    EXPECT_EQ(Body("SendMessage", {{"Name", "Bob"}, {"NameFriend", "Ann"}, {"Content", "hi"}}),
              "Sent");
    EXPECT_EQ(Body("SendMessage", {{"Name", "Bob"}, {"NameFriend", "Ann"}, {"Content", "bye"}}),
              "Sent");
    EXPECT_EQ(Body("InviteFriend", {{"Name", "Bob"}, {"NameFriend", "Ann"}, {"RoomName", "r]1"}}),
              "Sent");
    // A "]" in a value would end its tag early, so it never goes out as one.
    EXPECT_EQ(Body("RealtimeData", {{"Name", "Ann"}}), "[Message:2][Invite:Bob|r)1]");
    EXPECT_EQ(Body("RealtimeData", {{"Name", "Ann"}}), "[Message:2]");  // invitations go once
    EXPECT_EQ(Body("GetMessages", {{"Name", "Ann"}}), "Bob: hi\nBob: bye\n");
    // The reader comes first and the sender second: Ann has read Bob's messages, so her count
    // falls from 2 to 0.
    store.MarkRead(store.FindByOutsideId("legacy:ann@x")->userId,
                   store.FindByOutsideId("legacy:bob@x")->userId, "2026-12-25 10:01:00");
    EXPECT_EQ(Body("RealtimeData", {{"Name", "Ann"}}), "[Message:0]");
    // Body shows only the text; the status of this "Error" is 200, not 400.
    EXPECT_EQ(Body("RealtimeData", {{"Name", "Nobody"}}), "Error");
}

}  // namespace
}  // namespace gameserver
