// The shop and the free coins against the real duel-gameserver (a child
// process on a loopback port chosen at run time): the server prices and pays
// every purchase in one go, refuses what it does not sell or cannot be paid,
// pays a share once and a watched video its own amount, so many an hour; the
// screens show what the server reports.
#include <gtest/gtest.h>

#include <optional>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/ads.hpp"
#include "engine/platform/dev_ads.hpp"
#include "engine/platform/test_device.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_script.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/items/ads.hpp"
#include "game/items/bag.hpp"
#include "game/items/get_free_coins.hpp"
#include "game/items/item_info.hpp"
#include "game/items/shop.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/catalogue_ids.hpp"
#include "tests/support/server_world.hpp"
#include "tools/gameserver/store.hpp"

namespace {
using game::Library;
using game::MsgBox;
using game::RequestFailure;
using game::UserInfomation;
using nlohmann::json;

// The outside key that SignUp registers and SignIn asks for, so both reach the same account.
constexpr const char* kKey = "fb-shop";
using namespace duel::test::items;

// Shared set-up for the shop and free-coins tests. Requests go to the server through env, while
// Store() opens the server's database file directly, so a test can compare what the client was
// told with what was really saved. SignUp has to come first: it fills userId, which SetMoney and
// Stored use to find the account.
class ShopServerTest : public testing::Test {
protected:
    // The ad state is reached without a world, so it outlives a single test and is reset at both
    // ends. English is loaded because the tests compare message texts word for word.
    ShopServerTest() {
        game::ads::Reset();
        engine::Screen::Of(world).SetSize(1280, 720);
        game::Languages::GetLanguage::LoadJson("English");
    }
    // The members are destroyed after this body, so the world can still run a last frame before
    // the ad state is reset.
    ~ShopServerTest() override {
        world.Frames(1);
        game::ads::Reset();
    }

    // An ASSERT in a helper leaves only the helper, not the test, so a failed sign-up shows up as
    // a failure here and userId stays 0. The server sends UserID as text, hence the conversion.
    void SignUp(const std::string& character = "SwordMaster") {
        auto profile = env.SignUp(kKey, "Shopper", character);
        ASSERT_TRUE(profile);
        userId = std::stoll(profile->at("UserID").get<std::string>());
    }
    // The player's session as the sign-in leaves it.
    void SignIn() {
        // Copies the server's view of the account into the static client state that the screens
        // read. Call it after SetMoney, or the client starts with the old balance.
        auto user = env.AskJson("GetUser", {{"EmailOrID", kKey}});
        ASSERT_TRUE(user);
        ASSERT_TRUE(UserInfomation::Set(*user));
        // Backpack arrives as a string holding JSON, so it is parsed a second time; More is taken
        // as it comes.
        Library::JsonBackpack = json::parse(user->at("Backpack").get<std::string>());
        Library::MoreInfo = user->at("More");
        for (const json& item : Library::JsonBackpack)
            if (item["Active"] == true)
                game::CharacterFromName(item["Name"].get<std::string>(), Library::CurrentCharacter);
    }
    // Each call opens the file anew, and the handle closes when the returned object goes out of
    // scope.
    gameserver::Store Store() { return gameserver::Store((env.serverDir() / "game.db").string()); }
    void SetMoney(int64_t coins, int64_t diamond) {
        auto store = Store();
        store.SetCoins(userId, coins);
        store.database().Execute("UPDATE accounts SET diamond = ? WHERE user_id = ?", diamond,
                                 userId);
    }
    // The account's money and items as stored.
    json Stored() {
        // The account is dereferenced unchecked, so this needs a successful SignUp. Items are
        // keyed by id with their number as value; an item the account does not own is simply
        // absent.
        auto store = Store();
        auto account = store.FindAccount(userId);
        json items = json::object();
        for (const auto& item : store.Items(userId))
            items[item.itemId] = item.number;
        return {{"coins", account->coins},
                {"diamond", account->diamond},
                {"share", account->share},
                {"items", items}};
    }
    // Empty when the request fails, with the reason left in env.lastFailure; a purchase that is
    // merely declined still gives a reply, with "bought" false.
    std::optional<json> Buy(const json& fields) { return env.AskJson("BuyItem", fields); }
    bool Until(const std::function<bool()>& done) { return env.Until(done); }
    // Runs script lines against the world until the script stops. Lines the script will not accept
    // and a step that fails are both returned as a described failure, so ASSERT_TRUE prints the
    // cause.
    testing::AssertionResult Play(const std::string& steps) {
        auto& script = engine::UiScript::Of(world);
        if (auto refused = script.AddLines(steps))
            return testing::AssertionFailure() << refused->Describe();
        Until([&] { return !script.Running(); });
        if (!script.Passed()) return testing::AssertionFailure() << script.Failure()->Describe();
        return testing::AssertionSuccess();
    }

    // Must stay above world, which is bound to env.world(): members are initialised in the order
    // they are declared.
    duel::test::ServerWorld env;
    engine::World& world = env.world();
    int64_t userId = 0;
};

TEST_F(ShopServerTest, TheServerPricesAndPaysEachPurchase) {
    SignUp();
    json before = Stored();
    auto poor = Buy({{"ItemID", kLv1}, {"Type", "Coins"}, {"Number", 1}});
    ASSERT_TRUE(poor);
    EXPECT_EQ(*poor, json({{"bought", false}})) << "a new account has no coins";
    EXPECT_EQ(Stored(), before);

    // Enough coins for five stones at 40 each, and a small diamond balance for the unaffordable
    // case further down.
    SetMoney(1000, 3);
    // The price the client sends is not the price paid.
    auto bought =
        Buy({{"ItemID", kLv1}, {"Type", "Coins"}, {"Number", 5}, {"Cost", 1}, {"Coins", 1}});
    ASSERT_TRUE(bought);
    // Number is the new total, while Buyed is what this purchase added: the account starts with 4
    // stones, so 4 + 5 = 9. The coins go from 1000 to 800; had the forged cost of 1 counted, far
    // more would be left.
    EXPECT_EQ(*bought, json({{"bought", true},
                             {"Name", "Energy Stone lv.1"},
                             {"Type", "Stone"},
                             {"ItemID", kLv1},
                             {"Number", 4 + 5},
                             {"NewValue", 1000 - 5 * 40},
                             {"Money", "Coins"},
                             {"Buyed", 5}}));
    json after = Stored();
    EXPECT_EQ(after["coins"], 800);
    EXPECT_EQ(after["diamond"], 3);
    EXPECT_EQ(after["items"][kLv1], 9);

    // Refused outright, or answered "not bought": either way nothing changes.
    struct Case {
        json fields;
        bool refused;
    };
    // The first seven requests are malformed or ask for something not on sale, such as zero,
    // negative or too many pieces, a number sent as text, an unknown currency or item, or two of
    // one character. The last three are well formed but cannot go through, for example four stones
    // with 3 diamonds in hand, or the Sword Master the account already owns from sign-up.
    for (const Case& c : {
             Case{{{"ItemID", kLv1}, {"Type", "Coins"}, {"Number", 0}}, true},
             Case{{{"ItemID", kLv1}, {"Type", "Coins"}, {"Number", -3}}, true},
             Case{{{"ItemID", kLv1}, {"Type", "Coins"}, {"Number", 100}}, true},
             Case{{{"ItemID", kLv1}, {"Type", "Coins"}, {"Number", "5"}}, true},
             Case{{{"ItemID", kLv1}, {"Type", "Gold"}, {"Number", 1}}, true},
             Case{{{"ItemID", "Nope"}, {"Type", "Coins"}, {"Number", 1}}, true},
             Case{{{"ItemID", kShadow}, {"Type", "Diamond"}, {"Number", 2}}, true},
             Case{{{"ItemID", kLv1}, {"Type", "Diamond"}, {"Number", 4}}, false},
             Case{{{"ItemID", kLv5}, {"Type", "Coins"}, {"Number", 1}}, false},
             Case{{{"ItemID", kSwordMaster}, {"Type", "Coins"}, {"Number", 1}}, false},
         }) {
        auto reply = Buy(c.fields);
        if (c.refused) {
            EXPECT_FALSE(reply) << c.fields;
            ASSERT_TRUE(env.lastFailure) << c.fields;
            // Checking the reason keeps a timeout or a lost connection from passing as a refusal.
            EXPECT_EQ(env.lastFailure->reason, RequestFailure::Reason::Refused);
        } else {
            ASSERT_TRUE(reply) << c.fields;
            EXPECT_EQ(*reply, json({{"bought", false}})) << c.fields;
        }
        // Compared after every case, so a stray charge is pinned to the request that caused it:
        // 800 coins, 3 diamonds and 9 stones must remain.
        EXPECT_EQ(Stored(), after) << c.fields;
    }
}

// The shop lists its entries by the server's names, but the Sword Master's
// entry shows "Sword Master": the purchase is matched by id, not by that name.
TEST_F(ShopServerTest, BuyingACharacterThroughTheShopUpdatesTheBag) {
    // Starting as Shadow leaves the Sword Master unowned and therefore for sale. The money is set
    // before SignIn so that the client knows of the 500 diamonds.
    SignUp("Shadow");
    SetMoney(0, 500);
    SignIn();
    game::Shop& shop = game::Shop::Create(world);
    shop.OnShow();
    // OnShow only sends the request; the entries can be looked up once isLoaded turns true, which
    // needs frames to run.
    EXPECT_TRUE(shop.Loading->ActiveSelf());
    ASSERT_TRUE(Until([&] { return shop.isLoaded; }));
    EXPECT_FALSE(shop.Loading->ActiveSelf());
    game::ItemInfo* sword = shop.FindEntry(kSwordMaster);
    ASSERT_TRUE(sword);
    EXPECT_EQ(sword->Name, "Sword Master");
    EXPECT_EQ(sword->TextCostGems->text, "200 Gems");
    EXPECT_FALSE(shop.FindEntry(kShadow)->BtGems->ActiveSelf()) << "the character in use";

    ASSERT_TRUE(Play(R"(click "Shop/Panel/Page Characters/Entry SwordMaster/Bt Gems")"));
    // The click only opens the question. The purchase is sent when the box is answered with yes.
    ASSERT_TRUE(MsgBox::isShowing);
    EXPECT_EQ(MsgBox::textUI->text, "Do you want to buy this character?");
    MsgBox::OnBtYesOrNoClick(true);
    EXPECT_TRUE(shop.Loading->ActiveSelf());
    // Loading going away marks the reply as handled, so the client state is read only after this.
    ASSERT_TRUE(Until([&] { return !shop.Loading->ActiveSelf(); }));

    EXPECT_TRUE(game::Bag::Owns(kSwordMaster));
    EXPECT_FALSE(sword->BtGems->ActiveSelf()) << "an owned character has no prices";
    // 500 less the price of 200. The same figure is checked in the database below, so client and
    // server must agree.
    EXPECT_EQ(UserInfomation::Diamond, 300);
    EXPECT_EQ(MsgBox::textUI->text, "Purchased character: Sword Master");
    json stored = Stored();
    EXPECT_EQ(stored["diamond"], 300);
    EXPECT_EQ(stored["items"][kSwordMaster], 1);

    // The bag opened afterwards lists the new character under the server's name.
    game::Bag& bag = game::Bag::Create(world);
    world.Frames(1);
    EXPECT_EQ(bag.GetItem(kSwordMaster).Name, "SwordMaster");
}

TEST_F(ShopServerTest, SharingPaysOnceAndThenTheEntryGoesToTheVideo) {
    SignUp();
    SignIn();
    // Installed before the click so that the share is recorded in device.shares, where the test
    // can read its title and text.
    auto& device = engine::TestDevice::Install(world);
    game::GetFreeCoins& screen = game::GetFreeCoins::Create(world);
    screen.OnShow();
    ASSERT_TRUE(Play(R"(click "Free Coins/Panel/Bt Share")"));
    ASSERT_EQ(device.shares.size(), 1u);
    EXPECT_EQ(device.shares[0].first, "Duel");
    EXPECT_NE(device.shares[0].second.find("http://127.0.0.1:7580/store"), std::string::npos);
    // Losing and regaining focus imitates the player coming back from the share dialog; Loading is
    // then up while the server is asked for the payment.
    world.NotifyApplicationFocus(false);
    world.NotifyApplicationFocus(true);
    EXPECT_TRUE(screen.Loading->ActiveSelf());
    ASSERT_TRUE(Until([&] { return !screen.Loading->ActiveSelf(); }));
    EXPECT_EQ(UserInfomation::Coins, 100);
    EXPECT_EQ(MsgBox::textUI->text, "You received 100 Coins!");
    EXPECT_TRUE(game::GetFreeCoins::HasShared());
    EXPECT_EQ(Stored()["coins"], 100);

    // Asked of the server directly, past the screen, to show that the once-only rule is kept there
    // and not just in the client.
    EXPECT_EQ(env.Ask("ShareToFriends"), "null") << "a second share pays nothing";
    EXPECT_EQ(Stored()["coins"], 100);

    screen.OnClose();
    world.Frames(1);
    game::GetFreeCoins& again = game::GetFreeCoins::Create(world);
    again.OnShow();
    EXPECT_TRUE(game::ads::IsShowingRewarded()) << "shared already: straight to the video";
    EXPECT_FALSE(again.Panel->ActiveSelf());
}

TEST_F(ShopServerTest, AVideoPaysTheServersAmountAFewTimesAnHour) {
    SignUp();
    // The amount the message carries is the client's to forge; the server pays its own.
    for (int i = 0; i < 5; ++i) {
        // Five videos at 50 each make the 250 coins checked at the end, whatever amount the
        // message names.
        auto reward = env.AskJson("HandleRewardBasedVideo", {{"amount", 1000000}});
        ASSERT_TRUE(reward);
        EXPECT_EQ(*reward, json({{"amount", 50}}));
    }
    // The sixth request is turned down even though it names the right amount.
    EXPECT_EQ(env.Ask("HandleRewardBasedVideo", {{"amount", 50}}), "null") << "the hour's limit";
    EXPECT_EQ(Stored()["coins"], 250);
}

// Watched to its end through the development provider, the video earns the
// server's amount; a second cannot start while one shows; a skipped one pays nothing.
TEST_F(ShopServerTest, TheVideoOnScreenEarnsWhatTheServerGrants) {
    SignUp();
    SignIn();
    // The client's own setting says 999, so seeing 50 below proves that the figure came from the
    // server's reply.
    Library::GoogleConfig = {{"ADS", {{"rewarded", 999}}}};
    // Casting to a reference throws if the world uses another ad provider, which fails the test at
    // once.
    auto& provider = dynamic_cast<engine::DevAds&>(engine::Ads::Of(world));
    ASSERT_TRUE(Until([&] { return provider.IsReady(game::ads::kRewarded); }));
    game::GetFreeCoins& screen = game::GetFreeCoins::Create(world);
    screen.OnShow();
    ASSERT_TRUE(Play(R"(click "Free Coins/Panel/Bt Watch")"));
    EXPECT_TRUE(game::ads::IsShowingRewarded());
    // The callback fails the test if it ever runs: a refused start must not report a reward later.
    EXPECT_FALSE(game::ads::OnShowRewardBasedVideo(world, [](int) { ADD_FAILURE(); }));
    // Two stages have to finish, the video itself and then the server's answer; the coins are not
    // settled until both flags are clear.
    ASSERT_TRUE(
        Until([] { return !game::ads::IsShowingRewarded() && !game::ads::IsWaitingForReward(); }));
    EXPECT_EQ(UserInfomation::Coins, 50);
    EXPECT_EQ(MsgBox::textUI->text, "You received 50 Coins!");
    EXPECT_EQ(Stored()["coins"], 50);

    // Clears the first reward's message, then waits for the provider to have another video ready
    // before starting again.
    MsgBox::Close();
    ASSERT_TRUE(Until([&] { return provider.IsReady(game::ads::kRewarded); }));
    screen.OnWatchAD();
    ASSERT_TRUE(game::ads::IsShowingRewarded());
    // Skipping ends the video without asking for a reward, so nothing is left waiting and the
    // balance stays at the first 50.
    EXPECT_TRUE(provider.Skip());
    world.Frames(2);
    EXPECT_FALSE(game::ads::IsShowingRewarded());
    EXPECT_FALSE(game::ads::IsWaitingForReward());
    EXPECT_FALSE(screen.Loading->ActiveSelf());
    EXPECT_EQ(Stored()["coins"], 50);
}

}  // namespace
