/*
 * These tests send player messages through the request handlers on an in-memory store and check
 * three things: the sender's reply, the calls pushed to the other player, and the inbox each side
 * would load at sign-in. The fixture signs in three players and makes two of them friends, so a
 * test can begin with a message. Time stands still until a test assigns a new text to the clock's
 * string, which makes read marks and the flood limit exact.
 */
#include <gtest/gtest.h>

#include <variant>

#include "tools/gameserver/players_fixture.hpp"

namespace gameserver {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Ann and Bob are friends, Cat knows nobody; the clock is the test's.
class MessageHandlersTest : public test::PlayersFixture {
protected:
    // The base class is built before now_ exists, so the clock captures this and reads now_ when
    // called; the base merely stores it. The first call comes from the constructor body, when now_
    // is already set.
    MessageHandlersTest() : PlayersFixture([this] { return now_; }) {
        ann_ = NewPlayer("Ann");
        bob_ = NewPlayer("Bob");
        cat_ = NewPlayer("Cat");
        // Friendship takes both steps: Ann asks, then Bob accepts with Ann's id in "Person".
        Send(ann_, "AddFriend", {{"FriendID", Id(bob_)}});
        Send(bob_, "AcceptFriend", {{"Person", Id(ann_)}});
    }

    Outcome Say(Session& from, const Session& to, const json& text) {
        return Send(from, "AddMessage", {{"FriendID", Id(to)}, {"Message", text}});
    }
    // The sign-in's inbox list of a player.
    json Inbox(Session& s) {
        // A signed-in session may repeat GetUser for its own account, so this reads the inbox
        // without a second connection.
        Outcome out =
            Send(s, "GetUser", {{"EmailOrID", "fb-" + store_.FindAccount(*s.userId)->nickname}});
        // The reply's "data" is itself a JSON text and needs a parse of its own; a refusal carries
        // none and yields null.
        for (const auto& o : out.toSender)
            if (auto* m = std::get_if<ordered_json>(&o); m && m->contains("data"))
                return json::parse(m->at("data").get<std::string>())["InboxList"];
        return json();
    }

    std::string now_ = "2024-05-01 10:00:00";
    Session ann_, bob_, cat_;
};

TEST_F(MessageHandlersTest, MessagesAndReadMarksAreStoredAndPushedToTheOtherPlayer) {
    Outcome sent = Say(ann_, bob_, "Chào Bob!");
    EXPECT_EQ(Error(sent), "");
    EXPECT_EQ(Pushes(sent),
              std::vector<std::string>{Id(bob_) + " InboxRequest.NewMessages [\"Ann\",\"" +
                                       Id(ann_) + "\",\"Chào Bob!\"]"});
    json bobSees = Inbox(bob_);
    EXPECT_EQ(bobSees["UserID"], json::array({Id(ann_)}));
    EXPECT_EQ(bobSees["Messages"][0], json::parse(R"([{"u":"Chào Bob!"}])"));
    EXPECT_EQ(bobSees["YouSeen"], json::array({false}));

    // Two minutes pass, so the time of reading differs from the time of writing.
    now_ = "2024-05-01 10:02:00";
    Outcome seen = Send(bob_, "Seen", {{"FriendID", Id(ann_)}});
    EXPECT_EQ(Pushes(seen), std::vector<std::string>{Id(ann_) + " InboxRequest.Seen [\"" +
                                                     Id(bob_) + "\",\"2024-05-01 10:02:00\"]"});
    json annSees = Inbox(ann_);
    // The same line has key "i" for its writer and "u" for its reader.
    EXPECT_EQ(annSees["Messages"][0], json::parse(R"([{"i":"Chào Bob!"}])"));
    EXPECT_EQ(annSees["Seen"], json::array({true}));
    EXPECT_EQ(annSees["Time"], json::array({"2024-05-01 10:02:00"}));
    EXPECT_EQ(Inbox(bob_)["YouSeen"], json::array({true}));

    // Writing again takes the mark back until the friend reads again.
    Say(ann_, bob_, "Còn đó không?");
    EXPECT_EQ(Inbox(ann_)["Seen"], json::array({false}));
}

TEST_F(MessageHandlersTest, MessagesThatBreakARuleAreRefusedWithTheirReason) {
    // The handlers already exist here, so the test relies on them seeing later changes to the
    // tuning.
    tuning_.inbox.maxMessageLength = 8;
    struct Case {
        const char* what;
        Session* from;
        const Session* to;
        json text;
        const char* error;
    };
    const Case cases[] = {
        {"to a player who is no friend", &ann_, &cat_, "hi", "NOT FRIENDS"},
        {"to oneself", &ann_, &ann_, "hi", "NOT FRIENDS"},
        {"empty", &ann_, &bob_, "", "EMPTY MESSAGE"},
        {"only controls and spaces", &ann_, &bob_, " \x01\t\n ", "EMPTY MESSAGE"},
        {"over the cap", &ann_, &bob_, "123456789", "MESSAGE TOO LONG"},
        {"far over the cap", &ann_, &bob_, std::string(100000, 'a'), "MESSAGE TOO LONG"},
        {"no text", &ann_, &bob_, 42, "BAD REQUEST"},
    };
    for (const auto& c : cases) {
        Outcome outcome = Say(*c.from, *c.to, c.text);
        EXPECT_EQ(Error(outcome), c.error) << c.what;
        // A refusal must leave the would-be receiver unaware of the attempt.
        EXPECT_TRUE(outcome.pushes.empty()) << c.what;
    }
    EXPECT_EQ(Error(Send(cat_, "Seen", {{"FriendID", Id(ann_)}})), "NOT FRIENDS");
    // No refused message may have opened a conversation.
    EXPECT_EQ(Inbox(ann_)["UserID"], json::array());

    // The cap counts characters: eight Vietnamese letters are 16 bytes and pass.
    EXPECT_EQ(Error(Say(ann_, bob_, "ĐƯỜNGđườ")), "");
}

TEST_F(MessageHandlersTest, TextIsStoredAsPlainTextWithoutControls) {
    // JSON cannot carry bytes that are not UTF-8, so controls are what reaches here.
    Outcome sent = Say(ann_, bob_, "  <b>x</b>\x1b[2J\u0085 ok\n");
    EXPECT_EQ(Error(sent), "");
    // Escape, U+0085 and the outer blanks go, while the markup and the harmless rest "[2J" stay as
    // typed.
    std::string clean = "<b>x</b>[2J ok";
    EXPECT_EQ(Inbox(bob_)["Messages"][0][0]["u"], clean);
    EXPECT_EQ(sent.pushes.at(0).message["Parameters"][2], clean);
}

TEST_F(MessageHandlersTest, AFloodFromOneSenderIsHeldBackForAWhile) {
    tuning_.inbox.floodMessages = 3;
    tuning_.inbox.floodSeconds = 10;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Error(Say(ann_, bob_, "m" + std::to_string(i))), "") << i;
    EXPECT_EQ(Error(Say(ann_, bob_, "one too many")), "TOO MANY MESSAGES");
    EXPECT_EQ(Error(Say(bob_, ann_, "the other sender may")), "");
    // Exactly floodSeconds after the first three messages, they no longer count.
    now_ = "2024-05-01 10:00:10";
    EXPECT_EQ(Error(Say(ann_, bob_, "later")), "");
    // Three first messages, Bob's answer and "later" make five; the refused one was not stored.
    EXPECT_EQ(Inbox(bob_)["Messages"][0].size(), 5u);
}

}  // namespace
}  // namespace gameserver
