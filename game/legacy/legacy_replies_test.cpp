/*
 * Checks both reply parsers on literal replies, with no server or scene. The tag cases form a
 * table run through one loop, so a new case is one more row; the profile cases are written out one
 * by one.
 */
#include "game/legacy/legacy_replies.hpp"

#include <gtest/gtest.h>

namespace game::legacy {
namespace {

// One reply with the four values expected from it. nullopt means the tag must be absent from the
// result, which is not the same as a count of 0.
struct RealtimeCase {
    const char* reply;
    std::optional<int32_t> unread;
    std::optional<std::string> friendRequest, inviter, room;
};

TEST(LegacyRepliesTest, RealtimeDataTagsReadUpToTheirOwnClosingBracket) {
    // In "[FriendRequest:An]n][Message:2]" the name ends at the first bracket, and the stray "n]"
    // does no harm because the next tag is searched for on its own.
    const RealtimeCase cases[] = {
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"[Message:3]", 3, std::nullopt, std::nullopt, std::nullopt},
        // A tag after the count does not spoil it, nor the other way round.
        {"[Message:3][FriendRequest:Ann]", 3, "Ann", std::nullopt, std::nullopt},
        {"[FriendRequest:Ann][Message:12]", 12, "Ann", std::nullopt, std::nullopt},
        {"[Message:0][FriendRequest:Ann][Invite:Bob|room42]", 0, "Ann", "Bob", "room42"},
        {"[Invite:Bob|room|x][Message:1]", 1, std::nullopt, "Bob", "room|x"},
        {"[Invite:Bob]", std::nullopt, std::nullopt, "Bob", std::nullopt},
        // A "]" inside a value ends it there.
        {"[FriendRequest:An]n][Message:2]", 2, "An", std::nullopt, std::nullopt},
        {"[Message:4]2]", 4, std::nullopt, std::nullopt, std::nullopt},
        // Counts that are not 32-bit integers read as 0.
        {"[Message:many]", 0, std::nullopt, std::nullopt, std::nullopt},
        {"[Message:]", 0, std::nullopt, std::nullopt, std::nullopt},
        {"[Message:-1]", -1, std::nullopt, std::nullopt, std::nullopt},
        {"[Message:99999999999]", 0, std::nullopt, std::nullopt, std::nullopt},
        // A tag never closed is no tag.
        {"[Message:5", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"[FriendRequest:Ann", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"Error", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        RealtimeData data = ParseRealtimeData(c.reply);
        // The reply is printed on failure, since the line number is the same for every row.
        EXPECT_EQ(data.unreadMessages, c.unread) << c.reply;
        EXPECT_EQ(data.friendRequest, c.friendRequest) << c.reply;
        EXPECT_EQ(data.inviter, c.inviter) << c.reply;
        EXPECT_EQ(data.inviteRoom, c.room) << c.reply;
    }
}

TEST(LegacyRepliesTest, ProfileComesFromLinesTwoToSix) {
    auto profile = ParseProfile("User\n100001\nAnn\n150\n7\n1234\n3");
    // ASSERT, not EXPECT: the lines below dereference the optional.
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->nickName, "Ann");
    EXPECT_EQ(profile->coins, "150");
    EXPECT_EQ(profile->diamon, "7");
    EXPECT_EQ(profile->exp, "1234");
    EXPECT_EQ(profile->rank, "3");

    // Eight lines once cut, the last one empty and ignored. If the carriage returns were kept, the
    // rank would read "4\r".
    auto windows = ParseProfile("a\r\nb\r\nAnn\r\n1\r\n2\r\n3\r\n4\r\n");
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->nickName, "Ann");
    EXPECT_EQ(windows->rank, "4");

    // Six lines, one short of the rank, must give no profile at all rather than a partial one.
    EXPECT_FALSE(ParseProfile("User\n1\nAnn\n150\n7\n1234"));
    EXPECT_FALSE(ParseProfile("NewUser"));
}

}  // namespace
}  // namespace game::legacy
