// A purchase as a player makes it: a `duel` process plays a script against the
// whole local stack, opens the shop from the main menu, picks three stones with
// the chooser's arrows, confirms, and the menu shows the total the server
// reports; the database holds the stones and the coins that are left.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/catalogue_ids.hpp"
#include "tests/support/duel_cluster.hpp"
#include "tools/gameserver/store.hpp"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using namespace duel::test::items;

TEST(ShopUiScript, ThreeStonesBoughtThroughTheMenu) {
    int64_t userId = 0;
    duel::test::DuelCluster cluster({.seed = [&](const fs::path& db) {
        gameserver::Store store(db.string());
        userId = *store.CreateAccount({"shop-key", "Shopper", 150, 40}, "2024-01-01 00:00:00");
        store.AddItem(userId, {"Rk4SwM9aTq", "SwordMaster", "Character", 1, 2, true});
        store.AddItem(userId, {kLv1, "Energy Stone lv.1", "Stone", 2, 0, false});
    }});
    ASSERT_TRUE(cluster.Started());

    const char* steps = R"(wait-for "Start/Login UI/Bt Facebook" within 30
click "Start/Login UI/Bt Facebook"
wait-for "New UI Canvas/Bt Shop" within 30
click "New UI Canvas/Bt Shop"
wait-for "Shop/Panel/Page Characters/Entry Shadow/Bt Coins" within 10
click "Shop/Panel/Tab Stones"
click "Shop/Panel/Page Stones/Entry Energy Stone lv.1/Bt Coins"
expect "Total: 40 Coins" at "Shop/Select Number/Panel/Price"
click "Shop/Select Number/Panel/Bt More"
click "Shop/Select Number/Panel/Bt More"
expect "Total: 120 Coins" at "Shop/Select Number/Panel/Price"
click "Shop/Select Number/Panel/Bt Buy"
click "MsgBox Canvas/MsgBox/Bt Yes"
expect "Purchased 3 items: Energy Stone lv.1" at "MsgBox Canvas/MsgBox/Text" within 10
expect 30 at "New UI Canvas/Coins/Amount"
)";
    cluster.LaunchScript("player", "shop-key", steps);
    cluster.WaitAll(120s);
    ASSERT_TRUE(cluster.EveryClientPassed());

    gameserver::Store store(cluster.Database().string());
    EXPECT_EQ(store.FindAccount(userId)->coins, 150 - 3 * 40);
    EXPECT_EQ(store.FindItem(userId, kLv1)->number, 2 + 3);
}

}  // namespace
