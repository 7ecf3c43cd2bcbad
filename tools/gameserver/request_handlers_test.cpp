/*
 * Sends decoded messages straight to RequestHandlers and checks three results of each call: the
 * Outcome it returns, the account it binds to the Session, and what it leaves in the store. The
 * fixture gives a test its own in-memory database, the default tuning and a fixed clock; the
 * punishment test builds its own handlers so that it can move the time. Players sign in through a
 * real CreateUser message, while friendships, messages, alerts and coins are mostly written
 * directly to the store to set the scene. Tests of refused messages compare a digest of the
 * database from before and after, and CommitModes watches SQLite itself to learn how each message
 * was committed.
 */
#include "tools/gameserver/request_handlers.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <variant>

#include "tools/gameserver/test_helpers.hpp"

namespace gameserver {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Load gives either a problem text or a Tuning. ADD_FAILURE records the text but does not stop, so
// after a failed load the std::get below throws and the test ends with the reason already in its
// log.
Tuning LoadTuning() {
    auto tuning = Tuning::Load(Tuning::DefaultPath());
    if (auto* problem = std::get_if<std::string>(&tuning)) ADD_FAILURE() << *problem;
    return std::get<Tuning>(tuning);
}

// Equal digests are how the tests show that a refused message stored nothing. Take the first one
// after the players are set up, since CreateUser writes to the store too.
std::string Digest(Store& store) {
    return test::Digest(store.database());
}

// GoogleTest builds a new fixture for each test, so accounts, presence and the handlers' own
// memory of rooms never carry over from one test to another.
class HandlersTest : public testing::Test {
protected:
    // The clock always answers 10:00:00 on one day. Tests that need time to pass must build their
    // own RequestHandlers, as the punishment test does.
    HandlersTest()
        : store_(":memory:"),
          tuning_(LoadTuning()),
          handlers_(store_, tuning_, Languages, [] { return std::string("2024-05-01 10:00:00"); }) {
    }

    // Knows two languages and answers nullopt for others, which is what lets the server check test
    // ask for French and look for the English texts instead.
    static std::optional<json> Languages(const std::string& name) {
        if (name == "English") return json{{"English", {{"Buttons", {{"Ok", "OK"}}}}}};
        if (name == "Vietnamese") return json{{"Vietnamese", {{"Buttons", {{"Ok", "Đồng ý"}}}}}};
        return std::nullopt;
    }

    // Builds a request the way a client sends it: the fields travel as JSON text inside "content",
    // not as a nested object. With `reply` false the message has no "Callback", so a success is
    // not answered with "data".
    static json Request(const std::string& method, const json& fields = nullptr,
                        bool reply = true) {
        json message{{"return", 1}, {"method", method}};
        // Null fields leave "content" out altogether. Request("GetReport") is therefore {"return":
        // 1, "method": "GetReport", "Callback": 1}.
        if (!fields.is_null()) message["content"] = fields.dump();
        if (reply) message["Callback"] = 1;
        return message;
    }

    // The "data" of the single reply in `outcome`, or "<none>".
    static std::string ReplyData(const Outcome& outcome) {
        // Pushed calls and file replies in the same outcome are passed over because they carry no
        // "data". A null "data", as GetReport answers, makes get<std::string> throw, so use this
        // only for methods that answer text.
        for (const auto& out : outcome.toSender)
            if (auto* message = std::get_if<ordered_json>(&out);
                message && message->contains("data"))
                return message->at("data").get<std::string>();
        return "<none>";
    }
    // Finds a refusal with or without "Callback", since both forms have "error". An empty result
    // means that the message was not refused; a problem may still have been logged.
    static std::string ErrorCode(const Outcome& outcome) {
        for (const auto& out : outcome.toSender)
            if (auto* message = std::get_if<ordered_json>(&out);
                message && message->contains("error"))
                return message->at("error").get<std::string>();
        return "";
    }
    static json ReplyJson(const Outcome& outcome) { return json::parse(ReplyData(outcome)); }

    // The session is passed by reference because GetUser and CreateUser bind it to an account as a
    // side effect.
    std::string Call(Session& session, const std::string& method, const json& fields = nullptr) {
        return ReplyData(handlers_.OnMessage(session, Request(method, fields)));
    }

    // A new signed-in player.
    Session NewPlayer(const std::string& name) {
        // The outside id is "fb-" plus the name, and tests rely on that to sign in again, for
        // example with "fb-Ann". The name must be unused and follow the nickname rules, or the
        // session stays unbound. The check is an EXPECT because a fatal assertion cannot be used
        // in a function that returns a value.
        Session session;
        session.connectionId = ++connections_;
        Call(session, "CreateUser", {{"EmailOrID", "fb-" + name}, {"UserName", name}});
        EXPECT_TRUE(session.userId) << name;
        return session;
    }
    // Writes the friendship directly to the store, so no handler runs and no push is produced. The
    // arguments swap in the second call: `b` accepts the request that `a` made. A failed ASSERT
    // leaves only this helper, not the calling test.
    void MakeFriends(const Session& a, const Session& b) {
        ASSERT_TRUE(store_.AddFriendRequest(*a.userId, *b.userId, "2024-05-01 09:00:00"));
        ASSERT_TRUE(store_.AcceptFriendRequest(*b.userId, *a.userId));
    }

    // The order of these members matters: handlers_ keeps references to store_ and tuning_, so
    // both must be built before it and destroyed after it.
    Store store_;
    Tuning tuning_;
    RequestHandlers handlers_;
    uint64_t connections_ = 0;
};

TEST_F(HandlersTest, NewPlayerIsNotFoundThenCreatedThenSignsIn) {
    Session first;
    // "NOT FOUND" comes as ordinary "data", not as an "error": an unknown outside id is an
    // expected answer that leads the client on to CreateUser.
    EXPECT_EQ(Call(first, "GetUser", {{"EmailOrID", "fb-42"}}), "NOT FOUND");
    EXPECT_FALSE(first.userId);

    // The blanks around the name are there on purpose. The profile read further down must show
    // "Bob Ross" without them.
    Outcome created = handlers_.OnMessage(
        first, Request("CreateUser", {{"EmailOrID", "fb-42"}, {"UserName", "  Bob Ross "}}));
    json reply = ReplyJson(created);
    ASSERT_TRUE(first.userId);
    EXPECT_EQ(reply["ID"], std::to_string(*first.userId));
    EXPECT_EQ(reply["More"], (json{{"ADS", true}, {"Share", false}}));
    EXPECT_EQ(created.signedInAs, first.userId);

    // A second session with the same outside id must reach the same account, which shows that the
    // binding comes from the store and not from the first connection.
    Session later;
    json profile = json::parse(Call(later, "GetUser", {{"EmailOrID", "fb-42"}}));
    EXPECT_EQ(later.userId, first.userId);
    EXPECT_EQ(profile["UserID"], reply["ID"]);
    EXPECT_EQ(profile["UserName"], "Bob Ross");
    // These must be JSON numbers, whereas account ids are sent as text.
    for (const char* number : {"Coins", "Diamond", "Exp", "Rank", "Wins", "Losses"})
        EXPECT_TRUE(profile[number].is_number_integer()) << number;
    // A new account holds the starter stones and no character yet.
    json starter = json::parse(profile["Backpack"].get<std::string>());
    // "Backpack" is JSON text inside the profile's JSON, so it is parsed a second time before its
    // items can be counted.
    EXPECT_EQ(starter.size(), tuning_.newAccountStones.size());
    for (const auto& item : starter)
        EXPECT_EQ(item["Type"], "Stone") << item;
    EXPECT_EQ(profile["FriendList"]["UserID"], json::array());
    EXPECT_EQ(profile["InboxList"]["Messages"], json::array());
    // These two members appear only when there is something to tell, a locked account or a waiting
    // alert, so their mere presence has a meaning and a new account must have neither.
    EXPECT_FALSE(profile.contains("Active"));
    EXPECT_FALSE(profile.contains("Alert"));
}

TEST_F(HandlersTest, NicknamesAreUniqueInAnyLetterCaseAndFollowTheRules) {
    NewPlayer("Alice");
    Session other;
    // A taken name is answered as data, like "NOT FOUND", while a name that breaks the rules is
    // refused with an error code.
    EXPECT_EQ(Call(other, "CreateUser", {{"EmailOrID", "gp-7"}, {"UserName", "aLICE"}}), "EXIST");
    EXPECT_FALSE(other.userId);

    // Covers length, characters and blanks: "ab" has 2 characters, "sixteen chars xx" has 16,
    // "Zoë" has a letter outside ASCII, and "   " has nothing left once trimmed. The same outside
    // id is used throughout, so a refused attempt must not use it up.
    for (const char* bad : {"ab", "sixteen chars xx", "semi;colon", "Zoë", "   ", "bad_user!"}) {
        std::string before = Digest(store_);
        Outcome outcome = handlers_.OnMessage(
            other, Request("CreateUser", {{"EmailOrID", "gp-7"}, {"UserName", bad}}));
        EXPECT_EQ(ErrorCode(outcome), "BAD REQUEST") << bad;
        EXPECT_FALSE(outcome.problem.empty()) << bad;
        EXPECT_EQ(Digest(store_), before) << bad;
    }
    // 15 characters are accepted where 16 were refused. A refusal would also differ from "EXIST",
    // so it is the check of userId below that proves the account was made.
    EXPECT_NE(Call(other, "CreateUser", {{"EmailOrID", "gp-7"}, {"UserName", "fifteen chars x"}}),
              "EXIST");
    EXPECT_TRUE(other.userId);
}

// The lock is reported as data with an "Active" member, yet the session stays unbound, so later
// messages from it that need an account are still refused.
TEST_F(HandlersTest, LockedAccountIsReportedAndNotSignedIn) {
    Session owner = NewPlayer("Mallory");
    store_.SetLocked(*owner.userId, true);
    Session next;
    json reply = json::parse(Call(next, "GetUser", {{"EmailOrID", "fb-Mallory"}}));
    EXPECT_TRUE(reply.contains("Active"));
    EXPECT_FALSE(next.userId);
}

// The alert is stored as JSON text and comes back as an object inside the profile. Reading it uses
// it up: the second GetUser, on the same session, no longer has it.
TEST_F(HandlersTest, AlertIsDeliveredOnce) {
    Session owner = NewPlayer("Carol");
    store_.SetAlert(*owner.userId, R"({"Json": "left a match"})");
    Session next;
    EXPECT_EQ(json::parse(Call(next, "GetUser", {{"EmailOrID", "fb-Carol"}}))["Alert"]["Json"],
              "left a match");
    EXPECT_FALSE(json::parse(Call(next, "GetUser", {{"EmailOrID", "fb-Carol"}})).contains("Alert"));
}

TEST_F(HandlersTest, MessagesThatNeedAnAccountAreRefusedBeforeSignIn) {
    NewPlayer("Dave");
    std::string before = Digest(store_);
    // One or more messages of each kind: requests, a presence change, a relayed call, both file
    // requests and a match end. Only some ask for a reply, and ErrorCode finds the refusal in
    // either case.
    const json messages[] = {
        Request("ChooseCharacter", {{"Name", "Shadow"}}),
        Request("GetCurrentCharacter"),
        {{"userstatus", "Busy"}},
        {{"target", "100001"}, {"method", "Invite.InviteRequest"}, {"Parameters", {"1", "x"}}},
        {{"file", "avatar.jpg"}},
        {{"getfile", "avatar.jpg"}, {"users", R"({"0": "100001"})"}},
        {{"endmatch", 1}, {"Completed", true}, {"win", 1}, {"index", 3}, {"Callback", 1}},
    };
    for (const auto& message : messages) {
        // A new session for each message, so that none of them could profit from something an
        // earlier one did to the session.
        Session stranger;
        Outcome outcome = handlers_.OnMessage(stranger, message);
        EXPECT_EQ(ErrorCode(outcome), "NOT SIGNED IN") << message;
        EXPECT_FALSE(outcome.problem.empty()) << message;
        EXPECT_TRUE(outcome.pushes.empty()) << message;
    }
    Session stranger;
    // An upload is refused in its own form, {"upload": 0}, and not with an error code. The digest
    // below covers this upload as well as the whole loop above.
    Outcome upload = handlers_.OnUpload(stranger, "avatar.jpg", std::vector<uint8_t>{1, 2});
    EXPECT_EQ(std::get<ordered_json>(upload.toSender.at(0)), (ordered_json{{"upload", 0}}));
    EXPECT_EQ(Digest(store_), before);
}

TEST_F(HandlersTest, BadMessagesChangeNothingAndReportOneProblemEach) {
    Session player = NewPlayer("Erin");
    std::string before = Digest(store_);
    // Each entry breaks one rule: a text where a number or boolean belongs, content that is not a
    // JSON object, a method players may not relay, a path with slashes, a grade of 9. Erin is in
    // no match, and a well-formed match end would then be answered with data, so the last two show
    // that the fields are checked regardless of presence.
    const json messages[] = {
        json::array({1, 2}),
        {{"hello", "world"}},
        Request("DropEverything"),
        {{"return", 1}, {"method", 12}},
        {{"return", 1}, {"method", "ChooseCharacter"}, {"content", 5}},
        {{"return", 1}, {"method", "ChooseCharacter"}, {"content", "[1, 2]"}},
        {{"return", 1}, {"method", "ChooseCharacter"}, {"content", "{not json"}},
        Request("ChooseCharacter", {{"Name", 3}}),
        Request("ChooseCharacter", {{"Name", "Divine Amulet"}}),
        Request("CheckServer", {{"Version", "1"}}),
        Request("GetCurrentCharacter", {{"UserID", "100001"}}),
        Request("GetUser", {{"EmailOrID", std::string(500, 'x')}}),
        {{"userstatus", "Sleeping"}},
        {{"target", "../100001"}, {"method", "Invite.InviteRequest"}},
        {{"target", "100001"}, {"method", "FriendRequest.Accepted"}, {"Parameters", {"x"}}},
        {{"target", "100001"}, {"method", "Invite.InviteRequest"}, {"Parameters", "x"}},
        {{"file", "../../etc/passwd"}},
        {{"getfile", "avatar.jpg"}, {"users", "not an object"}},
        {{"endmatch", 1}, {"Completed", true}, {"win", 1}, {"index", 9}},
        {{"endmatch", 1}, {"Completed", "yes"}},
    };
    for (const auto& message : messages) {
        Outcome outcome = handlers_.OnMessage(player, message);
        EXPECT_FALSE(ErrorCode(outcome).empty()) << message;
        EXPECT_FALSE(outcome.problem.empty()) << message;
        EXPECT_TRUE(outcome.pushes.empty()) << message;
    }
    EXPECT_EQ(Digest(store_), before);
    // One of the refused messages was a GetUser, so this makes sure that a failed sign-in leaves
    // the session bound to the account it already had.
    EXPECT_EQ(player.userId, store_.FindByOutsideId("fb-Erin")->userId);
}

// Whatever a message that asks for a reply asks, exactly one answer comes back,
// tied to it by "Callback" and its echoed "Seq": the data or a refusal.
TEST_F(HandlersTest, EveryMessageThatAsksForAReplyGetsExactlyOneAnswer) {
    // The two sessions are shared by the cases. The stranger's CreateUser has to be refused,
    // because a success would sign the session in and spoil the "NOT SIGNED IN" cases after it.
    Session player = NewPlayer("Hana");
    Session stranger;
    struct Case {
        Session* session;
        json message;
        const char* error;  // nullptr: a reply with "data"
    };
    const Case cases[] = {
        {&player, Request("GetCurrentCharacter"), nullptr},
        {&player, Request("GetReport"), nullptr},  // answers nothing: "data" is null
        {&player, {{"userstatus", "Busy"}, {"Callback", 1}}, nullptr},
        {&player, Request("DropEverything"), "UNKNOWN REQUEST"},
        {&player, Request("ChooseCharacter", {{"Name", 3}}), "BAD REQUEST"},
        {&stranger, Request("CreateUser", {{"EmailOrID", "x-1"}, {"UserName", "ab"}}),
         "BAD REQUEST"},
        {&stranger, Request("GetCurrentCharacter"), "NOT SIGNED IN"},
        {&stranger, {{"endmatch", 1}, {"Completed", true}, {"Callback", 1}}, "NOT SIGNED IN"},
    };
    // The eight cases carry 41 to 48. As each number is used once, an echo kept from an earlier
    // message would be noticed.
    uint64_t seq = 40;
    for (const Case& c : cases) {
        json message = c.message;
        message["Seq"] = ++seq;
        Outcome outcome = handlers_.OnMessage(*c.session, message);
        std::vector<ordered_json> answers;
        // Counts only messages marked "Callback", so anything else sent to the player is not taken
        // for an answer.
        for (const auto& out : outcome.toSender)
            if (auto* m = std::get_if<ordered_json>(&out); m && m->contains("Callback"))
                answers.push_back(*m);
        ASSERT_EQ(answers.size(), 1u) << message;
        EXPECT_EQ(answers[0]["Seq"], seq) << message;
        if (c.error)
            EXPECT_EQ(answers[0]["error"], c.error) << message;
        else
            EXPECT_TRUE(answers[0].contains("data") && !answers[0].contains("error")) << message;
    }
    // Without "Callback" a refusal answers nobody's request.
    Outcome quiet = handlers_.OnMessage(player, Request("DropEverything", nullptr, false));
    ASSERT_EQ(quiet.toSender.size(), 1u);
    EXPECT_EQ(std::get<ordered_json>(quiet.toSender[0]),
              (ordered_json{{"error", "UNKNOWN REQUEST"}}));
}

TEST_F(HandlersTest, FirstCharacterIsChosenOnceAndFightsAtLevelOne) {
    Session player = NewPlayer("Frank");
    // The answer to the first choice describes the purchase. Asking again with another name is not
    // refused as an error but answered with "bought" false, and the first character stays.
    json bought = json::parse(Call(player, "ChooseCharacter", {{"Name", "Shadow"}}));
    EXPECT_EQ(bought["bought"], true);
    EXPECT_EQ(bought["Name"], "Shadow");
    for (const char* member : {"ItemID", "Type", "Buyed", "Money", "NewValue"})
        EXPECT_TRUE(bought.contains(member)) << member;

    json fighter = json::parse(Call(player, "GetCurrentCharacter"));
    EXPECT_EQ(fighter["Name"], "Shadow");
    EXPECT_EQ(fighter["Level"], 1);
    // Level 1 of the health rule that the test of another player's fighter also uses: 500000 +
    // 20000 * 1 = 520000.
    EXPECT_EQ(fighter["Health"], 520000);
    EXPECT_EQ(fighter["Damages"].size(), 14u);

    EXPECT_EQ(json::parse(Call(player, "ChooseCharacter", {{"Name", "SwordMaster"}}))["bought"],
              false);
    json backpack =
        json::parse(json::parse(Call(player, "GetUser", {{"EmailOrID", "fb-Frank"}}))["Backpack"]
                        .get<std::string>());
    // The backpack also holds the starter stones, so the characters are picked out before they are
    // counted.
    json characters = json::array();
    for (const auto& item : backpack)
        if (item["Type"] == "Character") characters.push_back(item);
    ASSERT_EQ(characters.size(), 1u);
    EXPECT_EQ(characters[0]["Name"], "Shadow");
    EXPECT_EQ(characters[0]["Active"], true);
    EXPECT_EQ(characters[0]["Level"], 1);
}

// The commit mode in force at every commit of the store's connection, seen through
// SQLite itself: the connection's mode follows the PRAGMA statements it runs.
class CommitModes {
public:
    // SQLite keeps one trace callback and one commit hook per connection, so this takes the place
    // of earlier ones. Both are given `this`, so the object must stay where it is and end before
    // the database closes.
    explicit CommitModes(Database& db) : db_(db.Handle()) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &CommitModes::OnStatement, this);
        sqlite3_commit_hook(db_, &CommitModes::OnCommit, this);
    }
    // Both callbacks must be removed here, or the connection's next statement would call into an
    // object that is gone.
    ~CommitModes() {
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        sqlite3_commit_hook(db_, nullptr, nullptr);
    }
    // Hands over the modes seen so far and starts an empty list, so that each message is judged by
    // its own commits only.
    std::vector<std::string> Take() { return std::exchange(commits_, {}); }

private:
    static int OnStatement(unsigned, void* self, void* statement, void*) {
        std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        auto* modes = static_cast<CommitModes*>(self);
        if (sql.starts_with("PRAGMA synchronous = "))
            modes->mode_ = sql.substr(sizeof "PRAGMA synchronous = " - 1);
        return 0;
    }
    // Runs just before a commit takes effect and notes the mode in force at that moment. Any
    // result other than 0 would turn the commit into a rollback.
    static int OnCommit(void* self) {
        auto* modes = static_cast<CommitModes*>(self);
        modes->commits_.push_back(modes->mode_);
        return 0;  // go on with the commit
    }

    sqlite3* db_;
    // Statements run before the constructor were not seen, so this assumes that the connection is
    // in normal mode when the watch begins.
    std::string mode_ = "NORMAL";
    std::vector<std::string> commits_;
};

TEST_F(HandlersTest, MessagesThatMoveValueCommitSyncedAndOthersDoNot) {
    Session player = NewPlayer("Gus");
    // Enough coins for the purchase below, which would otherwise depend on what a new account
    // owns.
    store_.SetCoins(*player.userId, 100000);
    // Looks for a stone that is on sale for coins, so the test does not depend on particular shop
    // entries; the last match is taken. The pointer leads into tuning_, which must not change
    // while it is used.
    const ShopEntry* stone = nullptr;
    for (const ShopEntry& entry : tuning_.shop.entries)
        if (entry.active && entry.coins > 0 && tuning_.FindItemById(entry.itemId)->type == "Stone")
            stone = &entry;
    ASSERT_TRUE(stone);
    // Created only after the setup, so the commits of NewPlayer and SetCoins are not counted.
    CommitModes commits(store_.database());
    struct Case {
        const char* what;
        json message;
        const char* mode;
    };
    // The order matters, because the cases share one player: the character must be owned before it
    // can be switched to, and the match must have started before its result counts.
    const Case cases[] = {
        {"new account", Request("CreateUser", {{"EmailOrID", "fb-Hal"}, {"UserName", "Hal"}}),
         "FULL"},
        {"first character", Request("ChooseCharacter", {{"Name", "Shadow"}}), "FULL"},
        {"purchase",
         Request("BuyItem", {{"ItemID", stone->itemId}, {"Type", "Coins"}, {"Number", 2}}), "FULL"},
        {"video reward", Request("HandleRewardBasedVideo", {{"amount", 1}}), "FULL"},
        {"first share", Request("ShareToFriends"), "FULL"},
        {"switch character",
         Request("SwitchCharacter", {{"ItemID", tuning_.FindItemByName("Shadow")->itemId}}),
         "NORMAL"},
        {"match start", {{"userstatus", "InGame"}}, "NORMAL"},
        {"match result", {{"endmatch", 1}, {"Completed", true}, {"win", 1}, {"index", 2}}, "FULL"},
    };
    // CreateUser is sent from a session of its own, so the player's session stays bound to Gus for
    // the other cases.
    Session newcomer;
    for (const Case& c : cases) {
        Session& sender = std::string_view(c.what) == "new account" ? newcomer : player;
        Outcome outcome = handlers_.OnMessage(sender, c.message);
        EXPECT_EQ(ErrorCode(outcome), "") << c.what << ": " << outcome.problem;
        std::vector<std::string> modes = commits.Take();
        // Without this check, a message that stored nothing would pass the loop below without a
        // single comparison.
        EXPECT_FALSE(modes.empty()) << c.what << " stored nothing";
        for (const std::string& mode : modes)
            EXPECT_EQ(mode, c.mode) << c.what;
        // The synced mode must end with the message that needed it. If it stayed on, later
        // messages that move no value would also commit synced.
        EXPECT_EQ(store_.database().CurrentSync(), SyncMode::Normal) << "after " << c.what;
    }
}

TEST_F(HandlersTest, OtherPlayersFighterGrowsWithItsLevelAndEchoesTheView) {
    Session me = NewPlayer("Gina");
    Session rival = NewPlayer("Hank");
    Call(me, "ChooseCharacter", {{"Name", "SwordMaster"}});
    const auto* sword = tuning_.FindItemByName("SwordMaster");
    // Puts the rival's active character straight into the store at level 4, since a character
    // chosen through the handlers starts at level 1.
    store_.AddItem(*rival.userId, {sword->itemId, "SwordMaster", "Character", 1, 4, true});

    json mine = json::parse(Call(me, "GetCurrentCharacter"));
    // "View" is a number chosen by the client and sent back unchanged with the fighter. A request
    // with "UserID" but no "View" is among the refused messages tested above.
    json theirs = json::parse(Call(me, "GetCurrentCharacter",
                                   {{"UserID", std::to_string(*rival.userId)}, {"View", 2001}}));
    EXPECT_EQ(theirs["View"], 2001);
    EXPECT_EQ(theirs["Level"], 4);
    // 500000 + 20000 * 4 = 580000, against 520000 at level 1.
    EXPECT_EQ(theirs["Health"], 500000 + 20000 * 4);
    // Both fighters are the same character, so any difference in the 14 damage values comes from
    // the level alone.
    for (size_t i = 0; i < 14; ++i)
        EXPECT_GT(theirs["Damages"][i], mine["Damages"][i]) << i;

    // An unknown player still gets a fighter, so the match can start.
    json unknown =
        json::parse(Call(me, "GetCurrentCharacter", {{"UserID", "999999"}, {"View", 7}}));
    EXPECT_EQ(unknown["Level"], 1);
    EXPECT_EQ(unknown["View"], 7);
}

TEST_F(HandlersTest, ServerCheckAnswersVersionTextsAndAdvertising) {
    // Never signed in: this check is answered before a player has an account.
    Session anyone;
    json fine =
        json::parse(Call(anyone, "CheckServer",
                         {{"Country", "Vietnam"}, {"Version", 1}, {"Language", "Vietnamese"}}));
    EXPECT_EQ(fine["Version"], true);
    EXPECT_FALSE(fine.contains("Info"));
    EXPECT_EQ(fine["Language"]["Vietnamese"]["Buttons"]["Ok"], "Đồng ý");
    EXPECT_EQ(fine["GoogleConfig"]["ADS"]["rewarded"], tuning_.rewardedVideoCoins);

    // An old version is still answered as data, with "Version" false. There are no French texts,
    // so the reply carries the English ones.
    json old = json::parse(Call(anyone, "CheckServer", {{"Version", 0}, {"Language", "French"}}));
    EXPECT_EQ(old["Version"], false);
    EXPECT_TRUE(old["Language"].contains("English"));

    // With no language source the reply leaves "Language" out; calling an empty std::function
    // would throw.
    RequestHandlers silent(store_, tuning_, nullptr);
    // The handlers keep a reference to the tuning, so this changed copy must outlive `notice`.
    Tuning closing = tuning_;
    closing.notice = "Maintenance until noon";
    RequestHandlers notice(store_, closing, nullptr);
    EXPECT_FALSE(
        json::parse(ReplyData(silent.OnMessage(anyone, Request("CheckServer", {{"Version", 1}}))))
            .contains("Language"));
    EXPECT_EQ(json::parse(ReplyData(
                  notice.OnMessage(anyone, Request("CheckServer", {{"Version", 1}}))))["Info"],
              "Maintenance until noon");
}

TEST_F(HandlersTest, EndOfMatchCountsOncePerMatchByResultAndGrade) {
    Session player = NewPlayer("Ivy");
    Session pal = NewPlayer("Jack");
    MakeFriends(player, pal);
    // Takes the fields by value and adds the two members that every match end in this test needs.
    auto endMatch = [&](json fields) {
        fields["endmatch"] = 1;
        fields["Callback"] = 1;
        return handlers_.OnMessage(player, fields);
    };

    // A result counts only while the player's presence says they are in a match. The counted
    // result sets the presence back to Online, which is why a second end message finds no match.
    handlers_.OnMessage(player, {{"userstatus", "InGame"}});
    Outcome won = endMatch({{"Completed", true}, {"win", 1}, {"index", 7}});
    json reply = ReplyJson(won);
    Account after = *store_.FindAccount(*player.userId);
    EXPECT_EQ(reply["valueRank"], tuning_.win.rank.For(7));
    EXPECT_EQ(reply["valueExp"], tuning_.win.exp.For(7));
    EXPECT_EQ(reply["valueCoins"], tuning_.win.coins.For(7));
    EXPECT_EQ(reply["Rank"], after.rank);
    EXPECT_EQ(reply["Exp"], after.exp);
    EXPECT_EQ(reply["Coins"], after.coins);
    EXPECT_EQ(reply["Status"], "Online");
    EXPECT_EQ(after.wins, 1);
    // The account starts at rank 0, so after one win its rank equals the reward for grade 7.
    EXPECT_EQ(after.rank, tuning_.win.rank.For(7));
    // Jack is the winner's only friend and so the only other player told.
    ASSERT_EQ(won.pushes.size(), 1u);
    EXPECT_EQ(won.pushes[0].userId, *pal.userId);

    // Outside a match nothing is counted, but the client still gets its answer.
    Outcome again = endMatch({{"Completed", true}, {"win", 1}, {"index", 8}});
    EXPECT_EQ(ReplyJson(again)["valueRank"], 0);
    EXPECT_FALSE(again.problem.empty());
    EXPECT_EQ(store_.FindAccount(*player.userId)->wins, 1);

    // Giving up from a custom room: rank points lost (never below 0), a loss, back to Busy.
    handlers_.OnMessage(player, {{"userstatus", "Custom"}});
    json gaveUp = ReplyJson(endMatch({{"Completed", false}}));
    EXPECT_EQ(gaveUp["Status"], "Busy");
    // The loss stops at the points the player has. If giveUpRank were -30 and the player had 12
    // points, the change would be max(-30, -12) = -12 and the rank 0.
    EXPECT_EQ(gaveUp["valueRank"], std::max<int64_t>(tuning_.giveUpRank, -after.rank));
    EXPECT_EQ(store_.FindAccount(*player.userId)->losses, 1);
    EXPECT_GE(store_.FindAccount(*player.userId)->rank, 0);
    // Giving up costs rank but leaves the experience as it was.
    EXPECT_EQ(store_.FindAccount(*player.userId)->exp, after.exp);
}

TEST_F(HandlersTest, PresenceReachesEveryoneWhoListsThePlayer) {
    Session ann = NewPlayer("Ann");
    Session ben = NewPlayer("Ben");
    Session cid = NewPlayer("Cid");
    Session dot = NewPlayer("Dot");
    MakeFriends(ann, ben);
    ASSERT_TRUE(store_.AddFriendRequest(*ann.userId, *cid.userId, "2024-05-01 09:00:00"));
    ASSERT_TRUE(store_.AddFriendRequest(*dot.userId, *ann.userId, "2024-05-01 09:00:00"));

    Outcome busy = handlers_.OnMessage(ann, {{"userstatus", "Busy"}});
    // Collected in the order of the pushes, and compared below in that order.
    std::vector<int64_t> told;
    for (const auto& push : busy.pushes) {
        told.push_back(push.userId);
        EXPECT_EQ(push.message["method"], "FriendRequest.ChangedFriendStatus");
        EXPECT_EQ(push.message["Parameters"], (ordered_json{std::to_string(*ann.userId), "Busy"}));
    }
    // Ben is a friend, Cid holds Ann's open request; Dot's request to Ann is not answered.
    EXPECT_EQ(told, (std::vector<int64_t>{*ben.userId, *cid.userId}));
    EXPECT_EQ(store_.GetPresence(*ann.userId), Presence::Busy);
    // Repeating the current presence is no change, so nobody is told again.
    EXPECT_TRUE(handlers_.OnMessage(ann, {{"userstatus", "Busy"}}).pushes.empty());

    Outcome gone = handlers_.OnDisconnected(ann);
    EXPECT_EQ(gone.pushes.size(), 2u);
    EXPECT_EQ(gone.pushes[0].message["Parameters"][1], "Offline");
    EXPECT_EQ(store_.GetPresence(*ann.userId), Presence::Offline);
    EXPECT_FALSE(ann.userId);
}

TEST_F(HandlersTest, FriendAndInboxListsAreParallelArraysSeenFromEachSide) {
    Session ann = NewPlayer("Ann");
    Session ben = NewPlayer("Ben");
    Session cid = NewPlayer("Cid");
    MakeFriends(ann, ben);
    ASSERT_TRUE(store_.AddFriendRequest(*cid.userId, *ann.userId, "2024-05-01 09:00:00"));
    store_.AddMessage(*ann.userId, *ben.userId, "hi Ben", "2024-05-01 09:01:00");
    store_.AddMessage(*ben.userId, *ann.userId, "hi Ann", "2024-05-01 09:02:00");
    // Ben reads at 09:03, after Ann's message of 09:01. Ann never marks Ben's message of 09:02 as
    // read, so the two "seen" flags must differ.
    store_.MarkRead(*ben.userId, *ann.userId, "2024-05-01 09:03:00");

    Session annAgain;
    json profile = json::parse(Call(annAgain, "GetUser", {{"EmailOrID", "fb-Ann"}}));
    const json& friends = profile["FriendList"];
    // The same index means the same friend in each of these arrays: Cid is second in all of them,
    // with "Accept" false because the request to Ann is still open.
    EXPECT_EQ(friends["Name"], (json{"Ben", "Cid"}));
    EXPECT_EQ(friends["Accept"], (json{true, false}));
    EXPECT_EQ(friends["Status"], (json{"Online", "Online"}));
    EXPECT_EQ(friends["UserID"], (json{std::to_string(*ben.userId), std::to_string(*cid.userId)}));

    const json& inbox = profile["InboxList"];
    EXPECT_EQ(inbox["Name"], json{"Ben"});
    // Each message is an object with one member, whose key tells the side: "i" for the player who
    // asks for the profile, "u" for the friend. Oldest comes first.
    EXPECT_EQ(inbox["Messages"][0], (json{{{"i", "hi Ben"}}, {{"u", "hi Ann"}}}));
    // The time at which Ben read, 09:03, and not that of the last message, 09:02.
    EXPECT_EQ(inbox["Time"], json{"2024-05-01 09:03:00"});
    EXPECT_EQ(inbox["Seen"], json{true});  // Ben read after Ann's message
    EXPECT_EQ(inbox["YouSeen"], json{false});
}

TEST_F(HandlersTest, RelayedCallsGoOnlyToTheTargetAndOnlyForPlayerCalls) {
    Session ann = NewPlayer("Ann");
    Session ben = NewPlayer("Ben");
    MakeFriends(ann, ben);
    Outcome invite =
        handlers_.OnMessage(ann, {{"target", std::to_string(*ben.userId)},
                                  {"method", "Invite.InviteRequest"},
                                  {"Parameters", {std::to_string(*ann.userId), "Ann"}}});
    ASSERT_EQ(invite.pushes.size(), 1u);
    EXPECT_EQ(invite.pushes[0].userId, *ben.userId);
    EXPECT_EQ(invite.pushes[0].message,
              (ordered_json{{"method", "Invite.InviteRequest"},
                            {"Parameters", {std::to_string(*ann.userId), "Ann"}}}));
    // A relayed call sent without "Callback" gives its sender nothing back when it succeeds; only
    // the target hears of it.
    EXPECT_TRUE(invite.toSender.empty());

    // A call sent without "Parameters" is passed on without that member, rather than with an empty
    // array.
    Outcome start = handlers_.OnMessage(
        ann, {{"target", std::to_string(*ben.userId)}, {"method", "Custom.CallbackStartMatch"}});
    ASSERT_EQ(start.pushes.size(), 1u);
    EXPECT_FALSE(start.pushes[0].message.contains("Parameters"));
}

// A relayed call names its sender as the server knows it, whatever the sender wrote.
TEST_F(HandlersTest, RelayedCallsCarryTheSenderTheServerKnows) {
    Session ann = NewPlayer("Ann");
    Session ben = NewPlayer("Ben");
    Session cat = NewPlayer("Cat");
    MakeFriends(ann, ben);
    std::string annId = std::to_string(*ann.userId), catId = std::to_string(*cat.userId);
    struct Case {
        const char* method;
        json written, relayed;
    };
    // Ann writes Cat's id in the first four, and the server puts Ann's in its place, so {catId,
    // "Shadow", 3} arrives as {annId, "Shadow", 3}. The last two methods do not name their sender,
    // so their first parameter must pass unchanged.
    const Case cases[] = {
        {"Invite.InviteRequest", {catId, "Cat"}, {annId, "Ann"}},
        {"Invite.CallbackAccepted", {catId}, {annId}},
        {"Custom.CallbackReady", {catId, true}, {annId, true}},
        {"Custom.OnPlayerChangedCharacter", {catId, "Shadow", 3}, {annId, "Shadow", 3}},
        {"Custom.CallbackNewStage", {2}, {2}},
        {"Invite.CallbackCanJoinCustomRoom", {"room", 2}, {"room", 2}},
    };
    for (const Case& c : cases) {
        Outcome out = handlers_.OnMessage(ann, {{"target", std::to_string(*ben.userId)},
                                                {"method", c.method},
                                                {"Parameters", c.written}});
        ASSERT_EQ(out.pushes.size(), 1u) << c.method;
        // The push holds an ordered_json, so it is converted before it is compared with a plain
        // json.
        EXPECT_EQ(json(out.pushes[0].message["Parameters"]), c.relayed) << c.method;
    }
    // A call that names its sender must leave room for it.
    Outcome bare = handlers_.OnMessage(
        ann, {{"target", std::to_string(*ben.userId)}, {"method", "Custom.CallbackReady"}});
    EXPECT_EQ(ErrorCode(bare), "BAD REQUEST");
    EXPECT_TRUE(bare.pushes.empty());
}

TEST_F(HandlersTest, RelayedCallsReachFriendsOnly) {
    Session ann = NewPlayer("Ann");
    Session ben = NewPlayer("Ben");
    Session cat = NewPlayer("Cat");
    MakeFriends(ann, ben);
    ASSERT_TRUE(store_.AddFriendRequest(*ann.userId, *cat.userId, "2024-05-01 09:00:00"));
    auto invite = [&](Session& from, const Session& to) {
        return handlers_.OnMessage(from, {{"target", std::to_string(*to.userId)},
                                          {"method", "Invite.InviteRequest"},
                                          {"Parameters", {"0", "x"}}});
    };
    // Friendship works in both directions, whoever made the request.
    EXPECT_EQ(invite(ann, ben).pushes.size(), 1u);
    EXPECT_EQ(invite(ben, ann).pushes.size(), 1u);
    // Neither a request still open nor oneself makes a friend.
    for (Outcome out : {invite(ann, cat), invite(cat, ann), invite(ann, ann)}) {
        EXPECT_EQ(ErrorCode(out), "NOT FRIEND");
        EXPECT_TRUE(out.pushes.empty());
        EXPECT_FALSE(out.problem.empty());
    }
}

// Two guests of one custom room need not be friends: the room's calls reach
// whoever the server saw let into the room, until they leave it.
TEST_F(HandlersTest, RoomCallsAlsoReachRoomMatesWhoAreNotFriends) {
    Session ann = NewPlayer("Ann");
    Session ben = NewPlayer("Ben");
    Session cat = NewPlayer("Cat");
    Session dan = NewPlayer("Dan");
    // All three are friends of Ann but not of each other, so a call that passes between them can
    // only owe it to the room.
    for (Session* guest : {&ben, &cat, &dan})
        MakeFriends(ann, *guest);
    auto relay = [&](Session& from, const Session& to, const char* method, json parameters) {
        return handlers_.OnMessage(from, {{"target", std::to_string(*to.userId)},
                                          {"method", method},
                                          {"Parameters", std::move(parameters)}});
    };
    auto presence = [&](Session& who, const char* status) {
        handlers_.OnMessage(who, {{"userstatus", status}});
    };
    // True when the call reached its target. The "0" only leaves room for the sender's id, which
    // the server fills in.
    auto ready = [&](Session& from, const Session& to) {
        return relay(from, to, "Custom.CallbackReady", {"0", true}).pushes.size() == 1;
    };
    // Ben and Cat accept (Busy) and are given the room; Dan never accepted.
    presence(ann, "Busy");
    // Must come before the room is offered, as only guests who are Busy by then are let in.
    presence(ben, "Busy");
    presence(cat, "Busy");
    // All three calls are relayed, since Ann is a friend of each guest, but only Ben and Cat also
    // become room mates. Dan is still Online.
    for (Session* guest : {&ben, &cat, &dan})
        relay(ann, *guest, "Invite.CallbackCanJoinCustomRoom", {"room-1", 4});
    EXPECT_TRUE(ready(ben, cat));
    EXPECT_TRUE(ready(cat, ben));
    EXPECT_TRUE(relay(cat, ben, "Custom.CallbackNewStage", {2}).pushes.size() == 1);
    EXPECT_FALSE(ready(ben, dan));
    // Invitations stay between friends.
    EXPECT_EQ(ErrorCode(relay(ben, cat, "Invite.InviteRequest", {"0", "x"})), "NOT FRIEND");

    // The room outlives its creator; a guest who leaves (Online) is out of it.
    presence(ann, "Online");
    EXPECT_TRUE(ready(ben, cat));
    presence(cat, "Online");
    Outcome refused = relay(ben, cat, "Custom.CallbackReady", {"0", true});
    EXPECT_EQ(ErrorCode(refused), "NOT FRIEND");
    EXPECT_TRUE(refused.pushes.empty());
    // Leaving works in both directions: Cat can no longer be reached and can no longer reach Ben.
    EXPECT_FALSE(ready(cat, ben));
}

TEST_F(HandlersTest, OtherUserCharacterComesBackAsAPushedCallForTheSlot) {
    Session ann = NewPlayer("Ann");
    Session ben = NewPlayer("Ben");
    Call(ben, "ChooseCharacter", {{"Name", "Shadow"}});
    // Sent without "Callback": the result comes as a call of its own, addressed to the requester
    // and therefore in toSender, not in pushes. The two players are not friends, and the request
    // works all the same.
    Outcome out = handlers_.OnMessage(
        ann, Request("GetOtherUserCharacter",
                     {{"FriendID", std::to_string(*ben.userId)}, {"Slot", 3}}, false));
    ASSERT_EQ(out.toSender.size(), 1u);
    // The parameters are the slot asked for, the other player's id as text, the character's name
    // and its level.
    EXPECT_EQ(std::get<ordered_json>(out.toSender[0]),
              (ordered_json{{"method", "Custom.GetOtherUserCharacter"},
                            {"Parameters", {3, std::to_string(*ben.userId), "Shadow", 1}}}));
    EXPECT_TRUE(out.pushes.empty());

    // No account, no slot: refused, nothing pushed.
    for (const json& fields : {json{{"FriendID", "999999"}, {"Slot", 1}},
                               json{{"FriendID", std::to_string(*ben.userId)}, {"Slot", 9}},
                               json{{"FriendID", std::to_string(*ben.userId)}}}) {
        Outcome bad = handlers_.OnMessage(ann, Request("GetOtherUserCharacter", fields, false));
        EXPECT_EQ(ErrorCode(bad), "BAD REQUEST") << fields;
        // The refusal must be the only message, so no half-built call for the slot goes out with
        // it.
        EXPECT_EQ(bad.toSender.size(), 1u) << fields;
    }
}

TEST_F(HandlersTest, UploadedFilesComeBackToTheirOwnerAndToOthers) {
    Session ann = NewPlayer("Ann");
    Session ben = NewPlayer("Ben");
    // The bytes include a zero in the middle, so storage that treated them as text would cut the
    // file short.
    std::vector<uint8_t> avatar = {0xFF, 0xD8, 0x00, 0x5D, 0xFF, 0xD9};
    Outcome up = handlers_.OnUpload(ann, "avatar.jpg", avatar);
    EXPECT_EQ(std::get<ordered_json>(up.toSender.at(0)), (ordered_json{{"upload", 1}}));

    Outcome own = handlers_.OnMessage(ann, {{"file", "avatar.jpg"}});
    auto ownFile = std::get<FileReply>(own.toSender.at(0));
    // An empty owner marks the requester's own file, while files asked for through "getfile" name
    // their owner.
    EXPECT_EQ(ownFile.ownerId, "");
    EXPECT_EQ(ownFile.bytes, avatar);

    // The ids are values under numbered keys, and the whole object travels as text inside the
    // message.
    json users{{"0", std::to_string(*ann.userId)}, {"1", std::to_string(*ben.userId)}};
    Outcome theirs = handlers_.OnMessage(ben, {{"getfile", "avatar.jpg"}, {"users", users.dump()}});
    // One reply per user asked about, in the order of the keys, even for a user who has no such
    // file; that reply simply has no bytes.
    ASSERT_EQ(theirs.toSender.size(), 2u);
    auto annFile = std::get<FileReply>(theirs.toSender[0]);
    EXPECT_EQ(annFile.ownerId, std::to_string(*ann.userId));
    EXPECT_EQ(annFile.filePath, "avatar.jpg");
    EXPECT_EQ(annFile.bytes, avatar);
    EXPECT_FALSE(std::get<FileReply>(theirs.toSender[1]).bytes);  // Ben has none

    EXPECT_FALSE(
        std::get<FileReply>(handlers_.OnMessage(ben, {{"file", "avatar.jpg"}}).toSender.at(0))
            .bytes);
}

// Giving up matches: the tuning's rule bars random matches for a while, and
// GetAlertCallback tells the player until when.
TEST(PunishmentTest, GivingUpTooOftenBarsRandomMatchesUntilTheBanEnds) {
    Store store(":memory:");
    Tuning tuning = LoadTuning();
    // Two matches given up within 60 minutes bar the player for 15 minutes, with this text as the
    // explanation.
    tuning.punish = {2, 60, 15, "You gave up twice within an hour."};
    std::string now = "2024-05-01 10:00:00";
    // The clock reads `now` through a reference, so a test step moves the time by assigning to it
    // before it sends a message.
    RequestHandlers handlers(store, tuning, nullptr, [&] { return now; });
    auto call = [&](Session& s, json message) {
        message["Callback"] = 1;
        return handlers.OnMessage(s, message);
    };
    // Returns the answer as text, with "null" when there is no punishment, so a refusal needs a
    // mark of its own.
    auto alert = [&](Session& s) {
        Outcome o = call(
            s, {{"method", "GetAlertCallback"}, {"content", json{{"Alert", "PUNISH"}}.dump()}});
        for (const auto& out : o.toSender)
            if (auto* m = std::get_if<ordered_json>(&out); m && m->contains("data"))
                return m->at("data").get<std::string>();
        return std::string("<refused>");
    };
    // The match has to be started first, because an end message outside a match counts nothing.
    auto giveUp = [&](Session& s, const std::string& at) {
        now = at;
        handlers.OnMessage(s, {{"userstatus", "InGame"}});
        call(s, {{"endmatch", 1}, {"Completed", false}});
    };
    Session player;
    call(player, {{"method", "CreateUser"},
                  {"content", json{{"EmailOrID", "fb-Quit"}, {"UserName", "Quitter"}}.dump()}});
    ASSERT_TRUE(player.userId);

    EXPECT_EQ(alert(player), "null");
    giveUp(player, "2024-05-01 09:00:00");
    // At 10:05 the hour reaches back to 09:05, which leaves out 09:00, so one give-up counts. At
    // 10:30 it reaches back to 09:30 and takes in 10:05 and 10:30: two, so the ban runs until
    // 10:45.
    giveUp(player, "2024-05-01 10:05:00");  // the first is more than an hour old
    EXPECT_EQ(alert(player), "null");
    giveUp(player, "2024-05-01 10:30:00");
    now = "2024-05-01 10:31:00";
    json punished = json::parse(alert(player));
    EXPECT_EQ(punished["CurrentTime"], "2024-05-01 10:31:00");
    EXPECT_EQ(punished["Time"], "2024-05-01 10:45:00");
    EXPECT_EQ(punished["Json"], "You gave up twice within an hour.");
    // The end of the ban is not part of it: at exactly 10:45 the player is free again.
    now = "2024-05-01 10:45:00";
    EXPECT_EQ(alert(player), "null");

    Session stranger;
    EXPECT_EQ(alert(stranger), "<refused>");
    // A kind of alert the server does not know is logged as a problem.
    EXPECT_EQ(
        call(player, {{"method", "GetAlertCallback"}, {"content", json{{"Alert", "OTHER"}}.dump()}})
            .problem.empty(),
        false);
}

TEST(PunishmentTest, ServerTimesShiftAcrossDaysAndMonths) {
    // 2024 is a leap year, so both shifts must meet February 29: 15 minutes after 23:50 on the
    // 28th, and one hour back from 00:10 on March 1.
    EXPECT_EQ(RequestHandlers::ShiftTime("2024-02-28 23:50:00", 15 * 60), "2024-02-29 00:05:00");
    EXPECT_EQ(RequestHandlers::ShiftTime("2024-03-01 00:10:00", -3600), "2024-02-29 23:10:00");
    EXPECT_EQ(RequestHandlers::ShiftTime("not a time", 60), "not a time");
}

}  // namespace
}  // namespace gameserver
