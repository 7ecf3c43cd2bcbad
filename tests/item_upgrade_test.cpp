// Upgrades and synthesis against the real duel-gameserver (a child process on a
// loopback port chosen at run time, its rolls seeded): the stored level and stone
// counts follow each attempt, the next match's fighter has the upgraded health,
// and a request for stones the account lacks changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/text.hpp"
#include "game/items/bag.hpp"
#include "game/items/item_in_bag.hpp"
#include "game/items/upgrage.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/catalogue_ids.hpp"
#include "tests/support/server_world.hpp"
#include "tools/gameserver/store.hpp"

namespace {
using namespace std::chrono_literals;
using game::RequestFailure;
using game::SocketServer;
using nlohmann::json;

constexpr uint64_t kSeed = 20240501;
using namespace duel::test::items;

// The server's rolls for kSeed, in the order it makes them.
std::vector<int> ServerRolls(size_t count) {
    std::mt19937_64 random(kSeed);
    std::vector<int> rolls;
    for (size_t i = 0; i < count; ++i)
        rolls.push_back(std::uniform_int_distribution<int>(0, 99)(random));
    return rolls;
}

std::filesystem::path SeededTuning(const std::filesystem::path& dir) {
    std::ifstream in(DUEL_GAMESERVER_TUNING);
    json tuning = json::parse(in, nullptr, true, true);
    tuning["Upgrade"]["RollSeed"] = kSeed;
    std::filesystem::path path = dir / "tuning.json";
    std::ofstream(path) << tuning.dump(2);
    return path;
}

class ItemUpgradeTest : public testing::Test {
protected:
    bool Until(const std::function<bool()>& done) { return env_.Until(done); }
    void SignUp() { ASSERT_TRUE(env_.SignUp("fb-up", "Upgrader")); }
    // The reply's data, or nothing after a failure (kept in `failure`).
    std::optional<json> Ask(const char* method, const game::wire::RequestFields& fields) {
        auto reply = env_.AskJson(method, fields);
        failure = env_.lastFailure;
        return reply;
    }
    // The stored items by id, as the next sign-in reads them.
    std::map<std::string, json> Backpack() {
        auto user = Ask("GetUser", {{"EmailOrID", "fb-up"}});
        std::map<std::string, json> items;
        if (!user) return items;
        for (const auto& item : json::parse(user->at("Backpack").get<std::string>()))
            items[item.at("ItemID")] = item;
        return items;
    }
    int64_t Count(const std::map<std::string, json>& items, const char* id) {
        auto it = items.find(id);
        return it == items.end() ? 0 : it->second.at("Number").get<int64_t>();
    }

    std::optional<RequestFailure> failure;
    duel::test::ServerWorld env_{[](const std::filesystem::path& dir) {
        return std::vector<std::string>{"--tuning", SeededTuning(dir).string()};
    }};
    engine::World* world_ = &env_.world();
};

TEST_F(ItemUpgradeTest, AttemptsAreStoredAndTheNextFighterHasTheUpgradedHealth) {
    SignUp();
    // Three stones at the character's level are sure: the first roll does not matter.
    auto sure = Ask("UpgrageCharacter", {{kLv1, 3}, {"HasAmulet", 0}});
    ASSERT_TRUE(sure);
    EXPECT_EQ(*sure, json({{"Successful", true}, {"NewLevel", 2}, {"ItemID", "Rk4SwM9aTq"}}));
    auto fighter = Ask("GetCurrentCharacter", nullptr);
    ASSERT_TRUE(fighter);
    EXPECT_EQ((*fighter)["Level"], 2);
    EXPECT_EQ((*fighter)["Health"], 500000 + 20000 * 2);

    // One stone a level below is worth 5; the seed's second roll is above that,
    // so the attempt fails and costs the level without the amulet.
    ASSERT_GE(ServerRolls(2)[1], 5);
    auto failed = Ask("UpgrageCharacter", {{kLv1, 1}, {"HasAmulet", 0}});
    ASSERT_TRUE(failed);
    EXPECT_EQ((*failed)["Successful"], false);
    EXPECT_EQ((*failed)["NewLevel"], 1);
    auto items = Backpack();
    EXPECT_EQ(Count(items, kLv1), 0) << "four given, four spent";
    EXPECT_EQ(items["Rk4SwM9aTq"]["Level"], 1);
    fighter = Ask("GetCurrentCharacter", nullptr);
    ASSERT_TRUE(fighter);
    EXPECT_EQ((*fighter)["Health"], 500000 + 20000 * 1);
}

TEST_F(ItemUpgradeTest, ForgedRequestsForStonesNotOwnedChangeNothing) {
    SignUp();
    auto before = Backpack();
    for (const json& fields : {json{{kLv4, 3}, {"HasAmulet", 0}}, json{{kLv2, 9}, {"HasAmulet", 0}},
                               json{{kLv1, -1}, {"HasAmulet", 1}}}) {
        EXPECT_FALSE(Ask("UpgrageCharacter", fields)) << fields;
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->reason, RequestFailure::Reason::Refused);
    }
    EXPECT_FALSE(Ask("UpgrageStones", {{kLv4, 2}, {kLv1, 1}}));
    EXPECT_EQ(Backpack(), before);
}

// The player's way: the bag switches the character when the server says so,
// and the upgrade tab spends the stones the server spent.
TEST_F(ItemUpgradeTest, TheBagSwitchesAndUpgradesThroughTheServer) {
    using game::Bag;
    using game::Library;
    SignUp();
    engine::Screen::Of(*world_).SetSize(1280, 720);
    game::Languages::GetLanguage::LoadJson("English");
    auto user = Ask("GetUser", {{"EmailOrID", "fb-up"}});
    ASSERT_TRUE(user);
    Library::JsonBackpack = json::parse(user->at("Backpack").get<std::string>());
    Library::LevelCharacter = 1;
    Bag& bag = Bag::Create(*world_);
    bag.OnShow();
    world_->Frames(1);

    // A switch to a character the account lacks is refused: the marker stays.
    bag.AddItem("Hs7dWq2ZxP", "Shadow", game::ItemTypes::Character, 1, false);
    bag.SwitchCharacter("Hs7dWq2ZxP", {});
    for (int i = 0; i < 30; ++i)
        world_->Frame(1.f / 60);
    EXPECT_EQ(Library::CurrentCharacter, game::Characters::SwordMaster);

    // Once the account owns it, the server's answer switches it, and the next
    // match fights with it; then back to the Sword Master for the upgrade.
    {
        gameserver::Store store((env_.serverDir() / "game.db").string());
        auto account = store.FindByOutsideId("fb-up");
        ASSERT_TRUE(account);
        store.AddItem(account->userId, {"Hs7dWq2ZxP", "Shadow", "Character", 1, 3, false});
    }
    bag.SwitchCharacter("Hs7dWq2ZxP", {});
    ASSERT_TRUE(Until([] { return Library::CurrentCharacter == game::Characters::Shadow; }));
    EXPECT_EQ(Library::LevelCharacter, 3);
    auto fighter = Ask("GetCurrentCharacter", nullptr);
    ASSERT_TRUE(fighter);
    EXPECT_EQ((*fighter)["Name"], "Shadow");
    EXPECT_EQ((*fighter)["Health"], 500000 + 20000 * 3);
    bag.SwitchCharacter("Rk4SwM9aTq", {});
    ASSERT_TRUE(Until([] { return Library::CurrentCharacter == game::Characters::SwordMaster; }));

    game::Upgrage& tab = *bag.upgrage;
    bag.OnSwitchTable(1);
    for (int i = 0; i < 3; ++i)
        for (auto& item : tab.Content)
            if (item && item->ItemID == kLv1 && item->object().ActiveSelf()) {
                tab.OnPressStone(*item);
                break;
            }
    EXPECT_EQ(bag.GetItem(kLv1).Number, 1);
    tab.OnClickUpgrage();
    game::MsgBox::OnBtYesOrNoClick(true);
    EXPECT_TRUE(tab.Loading->ActiveSelf());
    ASSERT_TRUE(Until([&] { return !tab.Loading->ActiveSelf(); }));
    EXPECT_EQ(Library::LevelCharacter, 2);
    EXPECT_TRUE(tab.Successfully->ActiveSelf());
    EXPECT_EQ(bag.GetItem(kLv1).Number, 1) << "the spent stones stay spent";
    EXPECT_EQ(Count(Backpack(), kLv1), 1);

    // Stones the server does not know of are refused: they come back, the
    // cover goes, the player is told, and nothing is shown as spent.
    for (int i = 0; i < 30; ++i)
        world_->Frame(1.f / 60);
    game::MsgBox::Close();
    bag.AddItem(kLv4, "Energy Stone lv.4", game::ItemTypes::Stone, 2, false);
    tab.OnShowTab();
    for (int i = 0; i < 2; ++i)
        for (auto& item : tab.Content)
            if (item && item->ItemID == kLv4 && item->object().ActiveSelf()) {
                tab.OnPressStone(*item);
                break;
            }
    EXPECT_FALSE(bag.CheckItem(kLv4));
    tab.OnClickUpgrage();
    game::MsgBox::OnBtYesOrNoClick(true);
    ASSERT_TRUE(Until([&] { return !tab.Loading->ActiveSelf(); }));
    EXPECT_EQ(bag.GetItem(kLv4).Number, 2);
    EXPECT_TRUE(tab.SelectedStones.empty());
    EXPECT_EQ(Library::LevelCharacter, 2);
    EXPECT_TRUE(game::MsgBox::isShowing);
    EXPECT_EQ(game::MsgBox::textUI->text, game::Languages::Current::MsgBox::RequestRefused());
}

}  // namespace
