/*
 * Drives GetTop and GetInformation through whole requests: a test creates accounts, gives them
 * points, sends a method by name with JSON fields and compares the decoded reply. NewPlayer and
 * Answer carry that path, writing points straight into the store and turning an Outcome back into
 * plain JSON. Order of creation matters where scores tie, because the place then depends on which
 * account is older. One test leaves the handlers aside and asks SQLite how it would run queries of
 * the same shape.
 */
#include <gtest/gtest.h>

#include <variant>

#include "tools/gameserver/players_fixture.hpp"

namespace gameserver {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Players on an in-memory store with the points a test gives them.
class TopHandlersTest : public test::PlayersFixture {
protected:
    // Hides the fixture's method of the same name and adds the points as one match result. The
    // tests compare totals with these arguments, which relies on a new account starting at zero.
    Session NewPlayer(const std::string& name, int64_t rank, int64_t exp, int wins = 0,
                      int losses = 0) {
        Session session = PlayersFixture::NewPlayer(name);
        if (session.userId) store_.ApplyMatchResult(*session.userId, {rank, exp, 0, wins, losses});
        return session;
    }
    // The reply's data, or the refusal's code as {"error": code}.
    static json Answer(const Outcome& outcome) {
        // Entries that are not JSON messages are skipped. The reply's data is JSON text inside a
        // JSON message, hence the second parse. With no usable entry the result is null, which
        // fails the comparisons here instead of passing by accident.
        for (const auto& out : outcome.toSender)
            if (auto* message = std::get_if<ordered_json>(&out)) {
                if (message->contains("error")) return {{"error", message->at("error")}};
                if (message->contains("data") && message->at("data").is_string())
                    return json::parse(message->at("data").get<std::string>());
            }
        return json();
    }
};

TEST_F(TopHandlersTest, OrderIsPointsThenExperienceThenTheOlderAccount) {
    // Low has the most experience but the fewest points, so sorting by experience first would put
    // it at the top.
    Session low = NewPlayer("Low", 10, 900);
    NewPlayer("TieOld", 500, 40);
    Session top = NewPlayer("Top", 900, 0, 7);
    NewPlayer("MoreExp", 500, 41);
    Session tieNew = NewPlayer("TieNew", 500, 40);

    json board = Answer(Send(low, "GetTop", {{"Type", 0}}));
    EXPECT_EQ(board["UserName"], json({"Top", "MoreExp", "TieOld", "TieNew", "Low"}));
    EXPECT_EQ(board["UserID"][0], std::to_string(*top.userId));
    EXPECT_EQ(board["Rank"], json({900, 500, 500, 500, 10}));
    EXPECT_EQ(board["Exp"], json({0, 41, 40, 40, 900}));
    EXPECT_EQ(board["Wins"][0], 7);
    EXPECT_EQ(board["YourRank"], 5);
    // Three accounts are ahead of TieNew: Top with more points, MoreExp with equal points and 41
    // experience, and TieOld with a full tie but created earlier. 3 + 1 gives 4.
    EXPECT_EQ(Answer(Send(tieNew, "GetTop", {{"Type", 0}}))["YourRank"], 4);
    EXPECT_EQ(Answer(Send(top, "GetTop", {{"Type", 0}}))["YourRank"], 1);
}

TEST_F(TopHandlersTest, TheBoardStopsAtFiftyAndStillGivesALowerPlace) {
    // Points run from 1000 down to 941, so the fiftieth line is Player49 with 951. Last has 0
    // points and 60 accounts ahead, which makes its place 61 although the board does not list it.
    for (int i = 0; i < 60; ++i)
        NewPlayer("Player" + std::to_string(i), 1000 - i, 0);
    Session last = NewPlayer("Last", 0, 0);
    json board = Answer(Send(last, "GetTop", {{"Type", 0}}));
    for (const char* array : {"UserName", "UserID", "Exp", "Rank", "Wins"})
        EXPECT_EQ(board[array].size(), size_t(RequestHandlers::kTopSize)) << array;
    EXPECT_EQ(board["UserName"].back(), "Player49");
    EXPECT_EQ(board["YourRank"], 61);
}

TEST_F(TopHandlersTest, TheBoardAndThePlaceFollowTheIndex) {
    // These are separate, shortened copies of the store's SQL. A change to the ordering or the
    // ranges in Store::Top or Store::PlaceOf must be repeated here, or the test goes on checking
    // the old shape.
    for (const char* sql :
         {"SELECT user_id FROM accounts ORDER BY rank_points DESC, exp DESC, user_id LIMIT 50",
          "SELECT COUNT(*) FROM accounts WHERE rank_points = 1 AND exp > 2"}) {
        std::string plan;
        auto& row = store_.database().Run(std::string("EXPLAIN QUERY PLAN ") + sql);
        // Column 3 of EXPLAIN QUERY PLAN holds the readable step. SQLite mentions a TEMP B-TREE
        // there when it has to sort rows itself.
        while (row.Step())
            plan += row.Text(3) + "\n";
        EXPECT_NE(plan.find("accounts_top"), std::string::npos) << sql << "\n" << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << "\n" << plan;
    }
}

TEST_F(TopHandlersTest, ProfilesOfOtherPlayersShowWhatEveryPlayerMaySee) {
    Session ann = NewPlayer("Ann", 650, 1200, 2, 1);
    Session bob = NewPlayer("Bob", 0, 0);
    // One character and one kind of stone: the expected count of 1 shows that stones are left out,
    // whatever their number.
    store_.AddItem(*ann.userId, {"Hs7dWq2ZxP", "Shadow", "Character", 1, 0, true});
    store_.AddItem(*ann.userId, {"Es1bN0kLmA", "Energy Stone lv.1", "Stone", 3, 0, false});
    json profile = Answer(Send(bob, "GetInformation", {{"UserID", std::to_string(*ann.userId)}}));
    EXPECT_EQ(profile, json({{"UserID", std::to_string(*ann.userId)},
                             {"UserName", "Ann"},
                             {"Exp", 1200},
                             {"Rank", 650},
                             {"Wins", 2},
                             {"Losses", 1},
                             {"Characters", 1}}));
}

TEST_F(TopHandlersTest, MalformedOrUnknownAsksAreRefused) {
    Session ann = NewPlayer("Ann", 0, 0);
    // A default Session has no userId, so it plays the client that has not signed in.
    Session nobody;
    struct Case {
        Session* session;
        const char* method;
        json fields;
        const char* code;
    } cases[] = {
        {&ann, "GetTop", {{"Type", 1}}, "BAD REQUEST"},
        {&ann, "GetTop", {{"Type", "0"}}, "BAD REQUEST"},
        {&ann, "GetTop", json::object(), "BAD REQUEST"},
        {&nobody, "GetTop", {{"Type", 0}}, "NOT SIGNED IN"},
        {&ann, "GetInformation", {{"UserID", "999999"}}, "BAD REQUEST"},
        {&ann, "GetInformation", {{"UserID", "1 OR 1=1"}}, "BAD REQUEST"},
        {&nobody, "GetInformation", {{"UserID", std::to_string(*ann.userId)}}, "NOT SIGNED IN"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Answer(Send(*c.session, c.method, c.fields)), json({{"error", c.code}}))
            << c.method << " " << c.fields;
}

}  // namespace
}  // namespace gameserver
