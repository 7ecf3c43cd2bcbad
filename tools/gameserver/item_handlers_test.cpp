/*
 * Drives the stone and character requests end to end: JSON such as a client sends goes through
 * RequestHandlers, and the tests check the reply and what is left in an in-memory Store. The
 * fixture's constructor creates a player and picks a character, so a test starts with a signed-in
 * session. Chance is taken out by a roll set before sending, while SetLevel and AddItem arrange a
 * state directly in the store.
 */
#include <gtest/gtest.h>

#include <variant>

#include "tests/support/catalogue_ids.hpp"
#include "tools/gameserver/request_handlers.hpp"
#include "tools/gameserver/test_helpers.hpp"

namespace gameserver {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

using namespace duel::test::items;

// ADD_FAILURE records the load problem without stopping, so its text is in the output before
// std::get throws on a variant that holds the string.
Tuning LoadTuning() {
    auto tuning = Tuning::Load(Tuning::DefaultPath());
    if (auto* problem = std::get_if<std::string>(&tuning)) ADD_FAILURE() << *problem;
    return std::get<Tuning>(tuning);
}

// A signed-in player with the starter stones (4 × lv.1, 3 × lv.2, 1 × lv.3, the
// amulet) and a Sword Master, and rolls the test sets.
class ItemHandlersTest : public testing::Test {
protected:
    // handlers_ is built from store_ and tuning_, so those two must stay declared before it:
    // members are initialised in declaration order.
    ItemHandlersTest() : store_(":memory:"), tuning_(LoadTuning()), handlers_(store_, tuning_, {}) {
        handlers_.SetRoll([this] { return roll_; });
        Send("CreateUser", {{"EmailOrID", "fb-ana"}, {"UserName", "Ana"}});
        Send("ChooseCharacter", {{"Name", "SwordMaster"}});
    }

    Outcome Send(const std::string& method, const json& fields) {
        json message{
            {"return", 1}, {"method", method}, {"content", fields.dump()}, {"Callback", 1}};
        return handlers_.OnMessage(session_, message);
    }
    // The reply's data, or the refusal's code.
    json Answer(const std::string& method, const json& fields) {
        // The reply is read from the back of toSender, while the switch test reads its pushed call
        // from the front. "data" is JSON text inside JSON and is parsed again; a refusal comes
        // back as the bare error value, not an object.
        Outcome outcome = Send(method, fields);
        const auto& reply = std::get<ordered_json>(outcome.toSender.back());
        if (reply.contains("error")) return reply.at("error");
        return json::parse(reply.at("data").get<std::string>());
    }
    int64_t Count(const char* itemId) {
        auto item = store_.FindItem(*session_.userId, itemId);
        return item ? item->number : 0;
    }
    int64_t CharacterLevel() { return store_.ActiveCharacter(*session_.userId)->level; }
    // This writes the Sword Master's level while CharacterLevel reads the active character's, so
    // the two agree only as long as the Sword Master is active.
    void SetLevel(int64_t level) { store_.SetItemLevel(*session_.userId, kSwordMaster, level); }

    Store store_;
    Tuning tuning_;
    RequestHandlers handlers_;
    Session session_;
    int roll_ = 0;
};

TEST_F(ItemHandlersTest, NewAccountsGetTheStarterStones) {
    EXPECT_EQ(Count(kLv1), 4);
    EXPECT_EQ(Count(kLv2), 3);
    EXPECT_EQ(Count(kLv3), 1);
    EXPECT_EQ(Count(kAmulet), 1);
}

TEST_F(ItemHandlersTest, UpgradeRollsAgainstTheRateAndSpendsTheStonesEitherWay) {
    struct Case {
        const char* what;
        int64_t level;
        json fields;
        int roll;
        bool successful;
        int64_t newLevel;
        int64_t lv1Left, lv3Left, amuletLeft;
    };
    // A roll wins when it is below the rate: one stone at the character's level gives 33, so 32
    // wins and 33 fails, and three such stones beat even 99. A failure takes 4 down to 3 but
    // leaves level 1 at 1, and the amulet stops the drop. An amulet put in is spent on success
    // too, as the case at level 3 shows.
    const Case cases[] = {
        {"three at the level are sure", 1, {{kLv1, 3}, {"HasAmulet", 0}}, 99, true, 2, 1, 1, 1},
        {"one at the level: 33", 1, {{kLv1, 1}, {"HasAmulet", 0}}, 32, true, 2, 3, 1, 1},
        {"a roll at the rate fails", 1, {{kLv1, 1}, {"HasAmulet", 0}}, 33, false, 1, 3, 1, 1},
        {"a failure costs a level", 4, {{kLv3, 1}, {"HasAmulet", 0}}, 5, false, 3, 4, 0, 1},
        {"the amulet keeps the level", 4, {{kLv3, 1}, {"HasAmulet", 1}}, 5, false, 4, 4, 0, 0},
        {"two below is worth 1", 3, {{kLv1, 1}, {"HasAmulet", true}}, 0, true, 4, 3, 1, 0},
        {"one and three below at 4: 5",
         4,
         {{kLv1, 1}, {kLv3, 1}, {"HasAmulet", 0}},
         5,
         false,
         3,
         3,
         0,
         1},
    };
    for (const auto& c : cases) {
        SetLevel(c.level);
        roll_ = c.roll;
        json answer = Answer("UpgrageCharacter", c.fields);
        ASSERT_TRUE(answer.is_object()) << c.what << ": " << answer;
        EXPECT_EQ(answer["Successful"], c.successful) << c.what;
        EXPECT_EQ(answer["NewLevel"], c.newLevel) << c.what;
        EXPECT_EQ(CharacterLevel(), c.newLevel) << c.what;
        EXPECT_EQ(Count(kLv1), c.lv1Left) << c.what;
        EXPECT_EQ(Count(kLv3), c.lv3Left) << c.what;
        EXPECT_EQ(Count(kAmulet), c.amuletLeft) << c.what;
        // Put back what the case spent, for the next one.
        store_.AddItem(*session_.userId,
                       {kLv1, "Energy Stone lv.1", "Stone", 4 - Count(kLv1), 0, false});
        // A full entry is passed because a kind spent to 0 has left the bag and has to be created
        // again. Where some remain, the number is added to them, and an unspent kind gets 1 - 1 =
        // 0 more.
        store_.AddItem(*session_.userId,
                       {kLv3, "Energy Stone lv.3", "Stone", 1 - Count(kLv3), 0, false});
        store_.AddItem(*session_.userId,
                       {kAmulet, "Divine Amulet", "Stone", 1 - Count(kAmulet), 0, false});
    }
}

TEST_F(ItemHandlersTest, UpgradedLevelIsWhatTheNextMatchGets) {
    roll_ = 0;
    Answer("UpgrageCharacter", {{kLv1, 3}, {"HasAmulet", 0}});
    json fighter = Answer("GetCurrentCharacter", json::object());
    EXPECT_EQ(fighter["Level"], 2);
    EXPECT_EQ(fighter["Health"], 500000 + 20000 * 2);
}

TEST_F(ItemHandlersTest, SynthesisRaisesTheHighestStone) {
    // 2, 2, 3 against level 3: 5 + 5 + 33 = 43.
    roll_ = 42;
    // 42 is the last winning roll for a rate of 43. The product is one level above the highest
    // stone put in, so lv.3 makes lv.4, and the lv.2 stones are spent along with it.
    json made = Answer("UpgrageStones", {{kLv2, 2}, {kLv3, 1}});
    EXPECT_EQ(made, json({{"Successful", true},
                          {"ItemID", kLv4},
                          {"Name", "Energy Stone lv.4"},
                          {"Number", 1}}));
    EXPECT_EQ(Count(kLv2), 1);
    EXPECT_EQ(Count(kLv3), 0);
    EXPECT_FALSE(store_.FindItem(*session_.userId, kLv3)) << "a spent kind leaves the bag";

    roll_ = 65;  // 2, 2 against level 2: 66, and a second lv.3 comes out
    store_.AddItem(*session_.userId, {kLv2, "Energy Stone lv.2", "Stone", 1, 0, false});
    EXPECT_EQ(Answer("UpgrageStones", {{kLv2, 2}})["Number"], 1);

    // Two stones at the same level give 66, so 66 is the first roll that fails. The lv.1 stones
    // are spent all the same: 4 - 2 = 2.
    roll_ = 66;
    EXPECT_EQ(Answer("UpgrageStones", {{kLv1, 2}}), json({{"Successful", false}}));
    EXPECT_EQ(Count(kLv1), 2);
    EXPECT_EQ(Count(kLv2), 0);
}

TEST_F(ItemHandlersTest, RequestsBeyondTheAccountsItemsChangeNothing) {
    // Three lv.5 stones are owned so that the last case is refused for their level and not for
    // lack of stones.
    store_.AddItem(*session_.userId, {kLv5, "Energy Stone lv.5", "Stone", 3, 0, false});
    struct Case {
        const char* what;
        const char* method;
        json fields;
    };
    const Case cases[] = {
        {"a stone not owned", "UpgrageCharacter", {{kLv4, 1}, {"HasAmulet", 0}}},
        {"an unknown id", "UpgrageCharacter", {{"forged", 1}, {"HasAmulet", 0}}},
        {"more than owned", "UpgrageCharacter", {{kLv3, 2}, {"HasAmulet", 0}}},
        {"a count of 0", "UpgrageCharacter", {{kLv1, 0}, {"HasAmulet", 0}}},
        {"a negative count", "UpgrageStones", {{kLv1, -3}}},
        {"a huge count", "UpgrageStones", {{kLv1, 1000000000000}}},
        {"a count as text", "UpgrageStones", {{kLv1, "2"}}},
        {"four stones", "UpgrageCharacter", {{kLv1, 2}, {kLv2, 2}, {"HasAmulet", 0}}},
        {"the amulet as a stone", "UpgrageCharacter", {{kAmulet, 1}, {"HasAmulet", 0}}},
        {"the amulet in synthesis", "UpgrageStones", {{kLv1, 1}, {kAmulet, 1}}},
        {"a character as a stone", "UpgrageStones", {{kSwordMaster, 1}}},
        {"no stones", "UpgrageCharacter", {{"HasAmulet", 1}}},
        {"no amulet flag", "UpgrageCharacter", {{kLv1, 1}}},
        {"stones at the top level", "UpgrageStones", {{kLv5, 2}, {kLv1, 1}}},
    };
    for (const auto& c : cases) {
        // An upgrade or synthesis that got through would spend its stones whether it won or not,
        // and the digest would show it.
        std::string before = test::Digest(store_.database());
        EXPECT_EQ(Answer(c.method, c.fields), "BAD REQUEST") << c.what;
        EXPECT_EQ(test::Digest(store_.database()), before) << c.what;
    }

    // The stone in the next request is still valid, so the amulet flag alone causes the refusal.
    // The digest is taken after the spending, which changes the database itself.
    store_.SpendItem(*session_.userId, kAmulet, 1);
    std::string before = test::Digest(store_.database());
    EXPECT_EQ(Answer("UpgrageCharacter", {{kLv1, 1}, {"HasAmulet", 1}}), "BAD REQUEST")
        << "the amulet not owned";
    EXPECT_EQ(test::Digest(store_.database()), before);

    SetLevel(tuning_.upgrade.maxLevelOfCharacter);
    before = test::Digest(store_.database());
    EXPECT_EQ(Answer("UpgrageCharacter", {{kLv1, 3}, {"HasAmulet", 0}}), "BAD REQUEST")
        << "a character at the top level";
    EXPECT_EQ(test::Digest(store_.database()), before);
}

TEST_F(ItemHandlersTest, SwitchAnswersWithAPushedCallToTheSender) {
    // Converting the ordered_json to json makes the comparisons below independent of the order of
    // the keys.
    auto pushed = [&](const json& fields) {
        Outcome outcome = Send("SwitchCharacter", fields);
        return json(std::get<ordered_json>(outcome.toSender.front()));
    };
    EXPECT_EQ(pushed({{"ItemID", kShadow}}),
              json({{"method", "Bag.CallbackNewCharacter"}, {"Parameters", {kShadow, "", 0}}}))
        << "a character not owned changes nothing";
    EXPECT_EQ(store_.ActiveCharacter(*session_.userId)->name, "SwordMaster");

    // The 3 is the level the bag entry carries: it returns as the third parameter and gives 500000
    // + 60000 = 560000 health.
    store_.AddItem(*session_.userId, {kShadow, "Shadow", "Character", 1, 3, false});
    EXPECT_EQ(pushed({{"ItemID", kShadow}})["Parameters"], json({kShadow, "Shadow", 3}));
    EXPECT_EQ(Answer("GetCurrentCharacter", json::object())["Health"], 500000 + 20000 * 3);
    EXPECT_EQ(pushed({{"ItemID", kSwordMaster}})["Parameters"],
              json({kSwordMaster, "SwordMaster", 1}));
    EXPECT_EQ(Answer("GetCurrentCharacter", json::object())["Name"], "SwordMaster");
}

}  // namespace
}  // namespace gameserver
