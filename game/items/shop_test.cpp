// The shop as a player meets it, without a server: the entries the prices
// reach, which of them can be bought, and the quantity chooser's total, colour
// and Buy button.
#include "game/items/shop.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/test_device.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_script.hpp"
#include "game/items/bag.hpp"
#include "game/items/item_info.hpp"
#include "game/items/rate.hpp"
#include "game/items/select_number.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/catalogue_ids.hpp"
#include "tests/support/screen_fixture.hpp"

namespace game {
namespace {
using nlohmann::json;
using Texts = Languages::Current;

using namespace duel::test::items;

// Prices as the server lists them, with one index that cannot be read and one
// name the shop has no entry for.
constexpr const char* kPrices = R"({
    "Name": ["SwordMaster", "Shadow", "Energy Stone lv.1", "Energy Stone lv.5", "Divine Amulet", "Ghost"],
    "ItemID": ["Rk4SwM9aTq", "Hs7dWq2ZxP", "Es1bN0kLmA", "Es5fS6uZaE", "uI5vugCQQb", "Gh0st"],
    "Coins": [20000, 20000, 40, 3600, "many", 10],
    "Diamond": [200, 200, 1, 30, 25, 1],
    "Type": ["Character", "Character", "Stone", "Stone", "Stone", "Stone"],
    "Sale": [0, 20, 0, 0, 0, 0],
    "Active": [true, true, true, false, true, true]})";

// Each test starts with the shop open on the characters tab, the prices in place, SwordMaster
// owned and no request sent.
class ShopTest : public duel::test::ScreenFixture {
protected:
    ShopTest() {
        // The session lives in static fields that outlast a test, so each one sets them afresh.
        Library::CurrentCharacter = Characters::SwordMaster;
        Library::JsonBackpack = json::array({{{"ItemID", "Rk4SwM9aTq"},
                                              {"Name", "SwordMaster"},
                                              {"Type", "Character"},
                                              {"Number", 1},
                                              {"Active", true},
                                              {"Level", 1}}});
        // 100 coins pay for two stones at 40 but not for three, which the chooser test relies on;
        // 0 gems pay for nothing.
        UserInfomation::Coins = 100;
        UserInfomation::Diamond = 0;
        MsgBox::isShowing = false;  // a box an earlier world left up went with it
        shop = &Shop::Create(world);
        // The prices must go in before OnShow. They set isLoaded, so OnShow returns early; in the
        // other order it would hide the entries and, with no connection, raise the lost connection
        // box.
        shop->CallbackGetAllItemsInStore(kPrices);
        shop->OnShow();
        world.Frames(1);
    }
    // Looks under both names because a character's Name changes at set-up while ItemName still
    // matches the server's. On a miss it records a failure and returns the first entry, only to
    // have a valid reference; the test runs on.
    ItemInfo& Entry(const std::string& name) {
        for (auto& entry : shop->items)
            if (entry && (entry->ItemName == name || entry->Name == name)) return *entry;
        ADD_FAILURE() << name << " has no entry";
        return *shop->items.front();
    }
    // A missing part counts as not shown, and so does an active part under an inactive parent,
    // such as a page whose tab is closed.
    bool Shown(const engine::Ref<engine::Object>& part) {
        return part && part->ActiveInHierarchy();
    }
    // Runs the steps as a player's hands would; false with the failing step.
    testing::AssertionResult Play(const std::string& steps) {
        auto& script = engine::UiScript::Of(world);
        if (auto refused = script.AddLines(steps))
            return testing::AssertionFailure() << refused->Describe();
        // At most 600 frames of 1/60 s, ten seconds of game time, so a script that never finishes
        // cannot hang the test.
        for (int i = 0; i < 600 && script.Running(); ++i)
            world.Frame(1.f / 60);
        if (!script.Passed()) return testing::AssertionFailure() << script.Failure()->Describe();
        return testing::AssertionSuccess();
    }

    Shop* shop = nullptr;
};

TEST_F(ShopTest, EntriesShowWhatCanBeBoughtNow) {
    ItemInfo& sword = Entry("SwordMaster");
    ItemInfo& shadow = Entry("Shadow");
    EXPECT_EQ(sword.Name, "Sword Master") << "a character shows its shown name";
    EXPECT_EQ(sword.ID, "Rk4SwM9aTq");
    EXPECT_FALSE(Shown(sword.BtCoins)) << "the bag holds it: no prices";
    EXPECT_FALSE(Shown(sword.BtGems));
    EXPECT_TRUE(Shown(shadow.BtCoins));
    // The price text keeps the full 20000 although the entry is on sale; the 20% stands in a text
    // of its own.
    EXPECT_EQ(shadow.TextCostCoins->text, "20000 Coins");
    EXPECT_EQ(shadow.TextCostGems->text, "200 Gems");
    EXPECT_EQ(shadow.TextSale->text, "Sale 20%");

    // The stones' page has to be open for the checks below: while it is closed Shown is false for
    // all its parts, so the lv.5 check would pass without proving anything.
    shop->OnChangedTable(1);
    ItemInfo& lv5 = Entry("Energy Stone lv.5");
    // ActiveSelf is asked of the entry itself, since being listed makes it active whether or not
    // its price buttons show.
    EXPECT_TRUE(lv5.object().ActiveSelf()) << "listed, though not on sale";
    EXPECT_FALSE(Shown(lv5.BtCoins));
    EXPECT_FALSE(Entry("Divine Amulet").object().ActiveSelf()) << "its index could not be read";
    EXPECT_TRUE(Shown(Entry("Energy Stone lv.1").BtCoins));
}

TEST_F(ShopTest, QuantityChooserPricesWhatTheCoinsCover) {
    // Read from the chooser, so the test holds whatever colours the look gives it.
    const engine::Color green = shop->selectNumber->Green, red = shop->selectNumber->Red;
    shop->OnChangedTable(1);
    // Opens the chooser through the real button. A failure stops the test here, as the rest
    // depends on an open chooser.
    ASSERT_TRUE(Play(R"(click "Shop/Panel/Page Stones/Entry Energy Stone lv.1/Bt Coins")"));
    SelectNumber& chooser = *shop->selectNumber;
    ASSERT_TRUE(chooser.object().ActiveSelf());
    EXPECT_EQ(chooser.number->GetText(), "1");
    EXPECT_EQ(chooser.Title->text, "Energy Stone lv.1");

    struct Case {
        const char* typed;
        const char* total;
        bool affordable;
        const char* shown;  // the field afterwards
    };
    // At 40 coins each with 100 in hand, 3 cost 120 (red) and 2 cost 80 (green). "x", "0" and "-2"
    // count as 0, which is never affordable, and the field keeps what was typed. The twenty digits
    // exceed 64 bits but are capped at 99, giving 99 * 40 = 3960, and only then is the field
    // rewritten.
    for (const Case& c :
         {Case{"3", "Total: 120 Coins", false, "3"}, Case{"2", "Total: 80 Coins", true, "2"},
          Case{"x", "Total: 0 Coins", false, "x"}, Case{"0", "Total: 0 Coins", false, "0"},
          Case{"-2", "Total: 0 Coins", false, "-2"},
          Case{"99999999999999999999", "Total: 3960 Coins", false, "99"}}) {
        chooser.number->SetText(c.typed);
        EXPECT_EQ(chooser.Price->text, c.total) << c.typed;
        EXPECT_EQ(chooser.Price->color, c.affordable ? green : red) << c.typed;
        EXPECT_EQ(chooser.Buy->IsInteractable(), c.affordable) << c.typed;
        EXPECT_EQ(chooser.number->GetText(), c.shown) << c.typed;
    }

    // A disabled Buy does nothing; an enabled one asks before buying.
    chooser.number->SetText("3");
    // The click itself succeeds as a step; what is tested is that the chooser stays open and no
    // box appears.
    ASSERT_TRUE(Play(R"(click "Shop/Select Number/Panel/Bt Buy")"));
    EXPECT_TRUE(chooser.object().ActiveSelf());
    EXPECT_FALSE(MsgBox::isShowing);
    chooser.number->SetText("2");
    ASSERT_TRUE(Play(R"(click "Shop/Select Number/Panel/Bt Buy")"));
    EXPECT_FALSE(chooser.object().ActiveSelf());
    EXPECT_TRUE(MsgBox::isShowing);
    EXPECT_EQ(MsgBox::textUI->text, "Do you want to buy this item?");
    // Answers No, so the shop's callback runs without reaching SendBuy.
    MsgBox::OnBtYesOrNoClick(false);
}

TEST_F(ShopTest, TooFewGemsAreToldBeforeAnythingIsSent) {
    // Goes straight to the entry with gems as the currency; the balance of 0 makes Shop::OnBuy
    // refuse before it asks for a Yes or No.
    Entry("Shadow").Buy(true);
    EXPECT_TRUE(MsgBox::isShowing);
    EXPECT_EQ(MsgBox::textUI->text, "You don't have enough gems to buy this character.");
    // SendBuy shows the loading picture just before its query, so an inactive one means no
    // purchase was sent.
    EXPECT_FALSE(shop->Loading->ActiveSelf());
}

// Five stars opens the store page; the thanks and the record wait for the
// player to come back. Closing records nothing.
TEST_F(ShopTest, RatingPromptRecordsOnlyAnAnswer) {
    // Installed before the prompt is used, so that the opened address is recorded in openedUrls
    // for the check below.
    auto& device = engine::TestDevice::Install(world);
    // Held by Ref because the prompt removes itself later in the test; the Ref then tests false,
    // where a plain reference would dangle.
    engine::Ref<Rate> rate(&Rate::Create(world));
    rate->object().SetActive(true);
    world.Frames(1);
    EXPECT_EQ(rate->Title->text, Texts::UI::TitleRate());
    rate->On5Stars();
    ASSERT_EQ(device.openedUrls, std::vector<std::string>{"http://127.0.0.1:7580/store"});
    EXPECT_FALSE(Library::isRated()) << "not before the player is back";
    // Leaving and returning are both played out, as when the store page covers the game and the
    // player comes back.
    world.NotifyApplicationFocus(false);
    world.NotifyApplicationFocus(true);
    EXPECT_TRUE(Library::isRated());
    EXPECT_EQ(MsgBox::textUI->text, Texts::MsgBox::Rating());
    // The removal is checked a frame after the thanks, not in the same call.
    world.Frames(1);
    EXPECT_FALSE(rate) << "removed";

    // The draw only matters for a player who has played and not rated, so both flags are set
    // before counting.
    Library::isRated(false);
    Library::isPlayed(true);
    int due = 0;
    for (int i = 0; i < 200; ++i)
        due += Rate::ShouldShow();
    // 200 draws at one in five average 40 with a standard deviation of about 5.7. Both limits lie
    // more than five deviations away, so a chance failure is very unlikely.
    EXPECT_GT(due, 10);
    EXPECT_LT(due, 80) << "about one visit in five";
    Library::isRated(true);
    EXPECT_FALSE(Rate::ShouldShow());

    // The lines above left the flag true; without this reset the last check would fail whatever
    // OnClose does.
    Library::isRated(false);
    Rate& closed = Rate::Create(world);
    closed.object().SetActive(true);
    world.Frames(1);
    closed.OnClose();
    EXPECT_FALSE(Library::isRated());
}

}  // namespace
}  // namespace game
