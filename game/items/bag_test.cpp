// The bag and its upgrade tabs as a player meets them, without a server: the
// item list's rules, the shown names, the success rate as stones go into the
// slots, the confirm question, and what a failed request gives back.
#include "game/items/bag.hpp"

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/render/screen.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "game/items/info_character.hpp"
#include "game/items/info_stone.hpp"
#include "game/items/item_in_bag.hpp"
#include "game/items/item_info.hpp"
#include "game/items/stone_slot.hpp"
#include "game/items/upgrage.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"
#include "tests/support/catalogue_ids.hpp"
#include "tests/support/screen_fixture.hpp"

namespace game {
namespace {
using nlohmann::json;
using Texts = Languages::Current;

using namespace duel::test::items;

// The level goes only into the name, as in "Energy Stone lv.3"; unlike a character's entry, a
// stone's has no Level field.
json Stone(const char* id, int level, int number) {
    return {{"ItemID", id},
            {"Name", "Energy Stone lv." + std::to_string(level)},
            {"Type", "Stone"},
            {"Number", number},
            {"Active", false}};
}

// A level-4 Sword Master with three stones of each level 1 to 5 and the amulet.
class BagTest : public duel::test::ScreenFixture {
protected:
    // The library's fields are shared statics, so each test sets them afresh here, before the bag
    // is created from them.
    BagTest() {
        Library::CurrentCharacter = Characters::SwordMaster;
        Library::LevelCharacter = 4;
        // Nine elements go in. The last has a number for its Name and no Type, Number or Active,
        // so eight entries are expected in the bag.
        Library::JsonBackpack = json::array({{{"ItemID", "Rk4SwM9aTq"},
                                              {"Name", "SwordMaster"},
                                              {"Type", "Character"},
                                              {"Number", 1},
                                              {"Active", true},
                                              {"Level", 4}},
                                             {{"ItemID", "Hs7dWq2ZxP"},
                                              {"Name", "Shadow"},
                                              {"Type", "Character"},
                                              {"Number", 1},
                                              {"Active", false},
                                              {"Level", 2}},
                                             Stone("Es1bN0kLmA", 1, 3),
                                             Stone(kLv2, 2, 3),
                                             Stone(kLv3, 3, 3),
                                             Stone("Es4eR2tXyD", 4, 3),
                                             Stone("Es5fS6uZaE", 5, 3),
                                             {{"ItemID", kAmulet},
                                              {"Name", "Divine Amulet"},
                                              {"Type", "Stone"},
                                              {"Number", 1},
                                              {"Active", false}},
                                             {{"ItemID", "broken"}, {"Name", 7}}});
        bag = &Bag::Create(world);
        bag->OnShow();
        world.Frames(1);
    }

    // Index 1 gives the upgrade tab and 2 the synthesis tab. Index 0 must not be passed: it would
    // open the item list and still return the synthesis tab.
    Upgrage& Tab(int index) {
        bag->OnSwitchTable(index);
        return index == 1 ? *bag->upgrage : *bag->Metallurgy;
    }
    // Taps the listed stone of that kind into the tab.
    void Tap(Upgrage& tab, const std::string& id) {
        // Cells of the list are reused and hidden, not removed, so the active check keeps a hidden
        // cell from being tapped. The first match ends the loop: one call places one stone.
        for (auto& item : tab.Content)
            if (item && item->ItemID == id && item->object().ActiveSelf())
                return tab.OnPressStone(*item);
        // This failure does not stop the test, but names the missing stone, which explains any
        // wrong rate or count reported after it.
        ADD_FAILURE() << id << " is not listed";
    }
    // Reads the number in the tab's own list, which is kept apart from the bag's entry; tests
    // compare both. A stone that is not listed counts as 0.
    int Listed(Upgrage& tab, const std::string& id) {
        for (auto& item : tab.Content)
            if (item && item->ItemID == id && item->object().ActiveSelf()) return item->Number;
        return 0;
    }
    std::string Rate(Upgrage& tab) { return tab.SuccessRate->text; }
    // Pointer positions are in screen space while the layout is in canvas space, so the centre is
    // converted through the root canvas. The part must have a RectTransform.
    engine::Vec2 ScreenCentre(engine::Component& part) {
        auto& rect = *part.object().GetComponent<engine::RectTransform>();
        return rect.RootCanvas()->CanvasToScreen(rect.CanvasRect().Center());
    }

    // Not owned by the test. After a close it has to be pointed at the newly created bag before
    // further use.
    Bag* bag = nullptr;
};

TEST_F(BagTest, ListKeepsReadableItemsAndFollowsItsRules) {
    EXPECT_EQ(bag->items.size(), 8u) << "the broken element is skipped";
    EXPECT_EQ(bag->GetTotalItemByType(ItemTypes::Character), 2);

    // With true the number is a change to the count, here 1 - 1 = 0. With false, as in the next
    // call, it is the new count itself.
    bag->UpdateItem(kAmulet, -1, true);
    EXPECT_FALSE(bag->CheckItem(kAmulet)) << "a count of 0 removes the entry";
    bag->UpdateItem(kLv2, 0, false);
    EXPECT_FALSE(bag->CheckItem(kLv2));
    // An update never creates an entry for an unknown id; that is left to AddItem.
    bag->UpdateItem("unknown", 5, true);
    EXPECT_FALSE(bag->CheckItem("unknown"));

    // The count is replaced, not summed: 3 becomes 9, not 12.
    bag->AddItem(kLv3, "Energy Stone lv.3", ItemTypes::Stone, 9, false);
    EXPECT_EQ(bag->GetItem(kLv3).Number, 9) << "a stone already there takes the new count";
    bag->AddItem("Hs7dWq2ZxP", "Shadow", ItemTypes::Character, 4, true);
    EXPECT_EQ(bag->GetItem("Hs7dWq2ZxP").Number, 1) << "a character already there stays";
    // Asking for a missing id gives an item with an empty name instead of failing, so CheckItem is
    // the way to tell whether an entry exists.
    EXPECT_EQ(bag->GetItem("missing").Name, "");
}

// Level 7 is not in the backpack, which shows that the text comes from the name alone: the
// translated stone name followed by the level digits. The information text is the same for a stone
// whatever its level.
TEST_F(BagTest, ItemsReadInTheCurrentLanguage) {
    EXPECT_EQ(ItemInfo::GetItemName("Energy Stone lv.7"), Texts::UI::EnergyStonelv() + "7");
    EXPECT_EQ(ItemInfo::GetItemInfo("Energy Stone lv.7"), Texts::ItemInfo::EnergyStoneInfo());
    EXPECT_EQ(ItemInfo::GetItemName("Divine Amulet"), Texts::UI::DivineAmulet());
    EXPECT_EQ(ItemInfo::GetItemInfo("Divine Amulet"), Texts::ItemInfo::DivineAmulet());
}

TEST_F(BagTest, TappingAStoneShowsItsInformationInPlaceOfTheCharacters) {
    bag->OnShowStones();
    // Stones fill the slots in backpack order, so lv.1, lv.2 and lv.3 stand at 0, 1 and 2. The
    // assertion below guards the rest of the test against a changed order.
    ItemInBag& lv3 = *bag->StoneSlots[2];
    ASSERT_EQ(lv3.ItemID, kLv3);
    lv3.onTap(lv3);
    ASSERT_TRUE(bag->infoStone->object().ActiveSelf());
    // This is the panel inside the character's information, not the object that carries the
    // InfoCharacter component.
    EXPECT_FALSE(bag->infoStone->infoCharacter->ActiveSelf());
    EXPECT_EQ(bag->infoStone->TextName->text, Texts::UI::EnergyStonelv() + "3");
    EXPECT_EQ(bag->infoStone->TextTotal->text,
              Languages::Format("{0}: {1}", Texts::UI::Totalnumber(), 3));
    EXPECT_EQ(bag->infoStone->Icon->sprite, "Gems/Energy Stone lv.3");
}

TEST_F(BagTest, UpgradeRateFollowsTheStonesInTheSlots) {
    struct Case {
        std::vector<const char*> stones;
        const char* rate;
    };
    // The character is at level 4. A stone one level below counts 5, so three of lv.3 make 5 + 5 +
    // 5 = 15, while three of the character's own level reach 100.
    const Case cases[] = {
        {{"Es4eR2tXyD", "Es5fS6uZaE", kLv2}, "82% "},
        {{kLv3, kLv3, kLv3}, "15% "},
        {{"Es4eR2tXyD", "Es4eR2tXyD", "Es4eR2tXyD"}, "100% "},
    };
    for (const auto& c : cases) {
        Upgrage& tab = Tab(1);
        for (const char* id : c.stones)
            Tap(tab, id);
        EXPECT_EQ(Rate(tab), c.rate + Texts::UI::SuccessRate());
        // Each case relies on this: without the return, the next one would start with fewer than
        // three stones of a kind.
        bag->OnSwitchTable(0);  // closing gives the stones back
        EXPECT_EQ(bag->GetItem(c.stones[0]).Number, 3);
    }
}

TEST_F(BagTest, SlotsTakeTheirOwnKindAndGiveStonesBack) {
    Upgrage& tab = Tab(1);
    // The bag holds a single amulet, so placing it brings the count to 0 and the entry disappears
    // until the amulet comes back.
    Tap(tab, kAmulet);
    EXPECT_TRUE(tab.hasAmunet);
    EXPECT_FALSE(tab.BtUpgrage->Interactable()) << "the amulet alone makes no attempt";
    EXPECT_FALSE(bag->CheckItem(kAmulet));

    Tap(tab, kLv3);
    Tap(tab, kLv3);
    Tap(tab, kLv3);
    // Three taps used all three lv.3 stones, and the tab's list follows the bag down to 0.
    EXPECT_EQ(Listed(tab, kLv3), 0);
    Tap(tab, kLv2);  // a fourth stone takes slot 2, whose stone goes back
    EXPECT_EQ(tab.Stones[2]->ItemID, kLv2);
    EXPECT_EQ(bag->GetItem(kLv3).Number, 1);
    // Two lv.3 stones count 5 each and the lv.2 stone, two levels below the character, counts 1,
    // making 11. The amulet is still in its slot and adds nothing to the percentage.
    EXPECT_EQ(tab.percent, 5 + 5 + 1);

    // An ordinary stone dropped on the amulet slot: the amulet goes back, the slot stays empty.
    tab.OnRemoveStoneInSlot(Upgrage::kAmuletSlot, kAmulet, true);
    // OnSetSlot places whatever CurrentItem refers to, so the field is set by hand here in place
    // of a real drag.
    tab.CurrentItem = tab.Content[0];
    tab.OnSetSlot(tab.Stones[Upgrage::kAmuletSlot].Get());
    EXPECT_FALSE(tab.Stones[Upgrage::kAmuletSlot]->HasStone());
    EXPECT_FALSE(tab.hasAmunet);
    // Exactly 1: the amulet is neither lost nor given back a second time by the refused drop.
    EXPECT_EQ(bag->GetItem(kAmulet).Number, 1);
}

TEST_F(BagTest, AStoneDraggedOntoASlotGoesIntoThatSlot) {
    Upgrage& tab = Tab(1);
    world.Frames(1);
    ItemInBag* lv3 = nullptr;
    for (auto& item : tab.Content)
        if (item && item->ItemID == kLv3) lv3 = item.Get();
    ASSERT_NE(lv3, nullptr);
    auto& touch = engine::TouchInput::Of(world);
    engine::Vec2 from = ScreenCentre(*lv3), to = ScreenCentre(*tab.Stones[1]);
    touch.PointerDown(engine::kMousePointer, from);
    world.Frames(1);
    // The pointer travels in six equal steps with a frame after each, so the movement is seen as a
    // drag and not as a tap. The float divisor matters: whole-number division would give 0 until
    // the last step.
    for (int step = 1; step <= 6; ++step) {
        touch.PointerMove(engine::kMousePointer, from + (to - from) * (step / 6.f));
        world.Frames(1);
    }
    EXPECT_TRUE(tab.CurrentStoneMoving) << "a copy follows the pointer";
    touch.PointerUp(engine::kMousePointer, to);
    world.Frames(2);
    EXPECT_FALSE(tab.CurrentStoneMoving);
    EXPECT_EQ(tab.Stones[1]->ItemID, kLv3);
    // A tap would have filled the first free slot, 0. A drop has to use the slot under the
    // pointer, so 0 stays empty and 1 is taken.
    EXPECT_FALSE(tab.Stones[0]->HasStone());
    EXPECT_EQ(bag->GetItem(kLv3).Number, 2);
}

TEST_F(BagTest, WhatTheServerConfirmedIsStillThereWhenTheBagOpensAgain) {
    Upgrage& synthesis = Tab(2);
    Tap(synthesis, kLv2);
    Tap(synthesis, kLv2);
    Tap(synthesis, kLv3);
    // The answer is handed straight to the callback. Its Number is the new total of lv.4 stones, 3
    // + 1 = 4, and not an amount to add.
    synthesis.CallbackUpgrageStones(
        R"({"Successful":true,"ItemID":"Es4eR2tXyD","Name":"Energy Stone lv.4","Number":4})");
    Upgrage& upgrade = Tab(1);
    Tap(upgrade, kLv3);
    upgrade.CallbackUpgrageCharacter(R"({"Successful":true,"NewLevel":5,"ItemID":"Rk4SwM9aTq"})");
    EXPECT_EQ(Library::LevelCharacter, 5);
    EXPECT_TRUE(upgrade.Successfully->ActiveSelf());

    bag->OnClose();
    world.Frames(1);
    bag = &Bag::Create(world);
    world.Frames(1);
    // Two of the three lv.2 stones went into the synthesis, leaving 1. Of the lv.3 stones one went
    // there and one into the upgrade, so 3 - 1 - 1 = 1.
    EXPECT_EQ(bag->GetItem(kLv2).Number, 1);
    EXPECT_EQ(bag->GetItem(kLv3).Number, 1);
    EXPECT_EQ(bag->GetItem("Es4eR2tXyD").Number, 4);
    // The new level must also be written into the shared backpack entry, not just into
    // LevelCharacter, since a new bag is built from that JSON.
    for (const json& item : Library::JsonBackpack)
        if (item["Name"] == "SwordMaster") {
            EXPECT_EQ(item["Level"], 5);
        }
}

TEST_F(BagTest, SynthesisRaisesTheHighestStone) {
    Upgrage& tab = Tab(2);
    Tap(tab, kLv2);
    Tap(tab, kLv2);
    Tap(tab, kLv3);
    // The highest stone in the slots sets the level that the others are measured against, and the
    // picture shows the stone one level above it. Here lv.3 counts about 33 and each lv.2 stone 5,
    // giving 43.
    EXPECT_EQ(tab.CurrentStoneLevel, 3);
    EXPECT_EQ(Rate(tab), "43% " + Texts::UI::SuccessRate());
    EXPECT_EQ(tab.Avatar->sprite, "Gems/Energy Stone lv.4");

    // Without the lv.3 stone the level falls to 2. The two lv.2 stones now match it and count
    // about 33 each, giving 66.
    tab.OnRemoveStoneInSlot(2, kLv3, true);
    EXPECT_EQ(tab.CurrentStoneLevel, 2);
    EXPECT_EQ(Rate(tab), "66% " + Texts::UI::SuccessRate());
}

TEST_F(BagTest, SureAttemptAsksPlainlyAndAFailedRequestGivesTheStonesBack) {
    Upgrage& tab = Tab(1);
    for (int i = 0; i < 3; ++i)
        Tap(tab, "Es4eR2tXyD");
    // The click only opens the question; the request is not sent until the answer is yes.
    tab.OnClickUpgrage();
    ASSERT_TRUE(MsgBox::isShowing);
    EXPECT_EQ(MsgBox::textUI->text, Languages::Format(Texts::MsgBox::AskDo(), "upgrade"));
    // No connection: the request fails at once, as a lost one would.
    MsgBox::OnBtYesOrNoClick(true);
    world.Frames(30);
    EXPECT_FALSE(tab.Loading->ActiveSelf());
    // The stones must return in both places, the bag's entry and the tab's list, and the selection
    // must be empty so they cannot be given back twice.
    EXPECT_EQ(bag->GetItem("Es4eR2tXyD").Number, 3);
    EXPECT_EQ(Listed(tab, "Es4eR2tXyD"), 3);
    EXPECT_TRUE(tab.SelectedStones.empty());
    EXPECT_EQ(Library::LevelCharacter, 4);
}

TEST_F(BagTest, MarkerMovesOnlyWhenTheServerConfirmsTheSwitch) {
    bag->OnShowCharacters();
    // The marker is moved by hanging it under the chosen character's slot, so the parent's name
    // tells where it is. Without a parent the result is empty.
    auto markedSlot = [&] {
        return bag->SelectItem->transform().Parent()
                   ? bag->SelectItem->transform().Parent()->object().name
                   : std::string();
    };
    std::string before = markedSlot();
    bag->SwitchCharacter("Hs7dWq2ZxP", {});
    EXPECT_EQ(markedSlot(), before);
    // An empty name is how a refusal arrives; the marker and the current character must then stay
    // as they were.
    bag->CallbackNewCharacter("Hs7dWq2ZxP", "", 0);  // refused
    EXPECT_EQ(markedSlot(), before);
    EXPECT_EQ(Library::CurrentCharacter, Characters::SwordMaster);

    bag->CallbackNewCharacter("Hs7dWq2ZxP", "Shadow", 2);
    EXPECT_EQ(Library::CurrentCharacter, Characters::Shadow);
    EXPECT_EQ(Library::LevelCharacter, 2);
    EXPECT_NE(markedSlot(), before);
    // The health shown is that of the new character at its own level: 500000 + 20000 * 2 = 540000
    // for Shadow at level 2.
    EXPECT_EQ(bag->infoCharacter->HP, 500000 + 20000 * 2);
}

}  // namespace
}  // namespace game
