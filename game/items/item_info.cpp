/*
 * Turns the server's item names into shown text and runs a shop entry from set-up to purchase.
 * Settup stores the server's values and RefreshTexts redraws from them, ending in SetActive, which
 * asks IsBuyable whether the buy buttons may show. Buy asks again, then hands over to the shop or
 * its number chooser.
 */
#include "game/items/item_info.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/items/bag.hpp"
#include "game/items/select_number.hpp"
#include "game/items/shop.hpp"
#include "game/server/library.hpp"
#include "game/ui/languages.hpp"

namespace game {
using Texts = Languages::Current;

std::string ItemInfo::GetItemName(const std::string& Name) {
    const std::string replacements[] = {Texts::UI::EnergyStonelv(), Texts::UI::DivineAmulet()};
    std::string shown = Name;
    // The two lists run in step, so a name added to listTextNeedReplace needs its translation at
    // the same place in replacements. "Energy Stone lv.3" has its first 16 characters translated
    // and keeps the 3.
    for (size_t i = 0; i < listTextNeedReplace.size(); ++i)
        if (size_t at = shown.find(listTextNeedReplace[i]); at != std::string::npos)
            shown.replace(at, listTextNeedReplace[i].size(), replacements[i]);
    return shown;
}

std::string ItemInfo::GetItemInfo(const std::string& Name) {
    // Energy stones share one description whatever their level, so "Energy Stone lv.3" is looked
    // up as "ES".
    bool energyStone = Name.find(listTextNeedReplace[0]) != std::string::npos;
    auto it = listInfo.find(energyStone ? "ES" : Name);
    return it == listInfo.end() ? std::string() : Texts::Text("ItemInfo", it->second);
}

// --- the shop entry

namespace {
// "SwordMaster" reads "Sword Master"; other names are shown as they are.
std::string ShownCharacterName(const std::string& name) {
    Characters character;
    if (!CharacterFromName(name, character)) return name;
    return character == Characters::SwordMaster ? "Sword Master" : "Shadow";
}
}  // namespace

void ItemInfo::Settup(const std::string& id, ItemTypes itemType, int64_t coins, int64_t gems,
                      int sale, bool active) {
    ID = id;
    type = itemType;
    CostCoins = coins;
    CostGems = gems;
    Sale = sale;
    Active = active;
    // Kept on the first call only: the next line can turn Name into "Sword Master", and a second
    // Settup would then store that as the server's name, which IsBuyable compares.
    if (ItemName.empty()) ItemName = Name;
    if (type == ItemTypes::Character) Name = ShownCharacterName(ItemName);
    isSetUp = true;
    RefreshTexts();
}

void ItemInfo::RefreshTexts() {
    // OnEnable may run before Settup; the labels are then left as they are.
    if (!isSetUp) return;
    if (TextCostCoins)
        TextCostCoins->text = Languages::Format("{0} {1}", CostCoins, Texts::UI::Coins());
    if (TextCostGems)
        TextCostGems->text = Languages::Format("{0} {1}", CostGems, Texts::UI::Gems());
    if (TextName) {
        TextName->text = GetItemName(Name);
        TextName->color = NameColor;
    }
    if (TextSale)
        TextSale->text = Sale > 0 ? Languages::Format("{1} {0}%", Sale, Texts::UI::Sale()) : "";
    Info = GetItemInfo(Name);
    // Comes last because it blanks the sale text written above when the entry cannot be bought.
    SetActive();
}

bool ItemInfo::IsBuyable() const {
    // The server's name is compared: the shown one of a character differs.
    return Active && (type == ItemTypes::Stone || !Bag::Owns(ID)) &&
           ItemName != CharacterName(Library::CurrentCharacter);
}

void ItemInfo::SetActive() {
    bool buyable = IsBuyable();
    // A price of 0 means the item is not sold for that currency.
    if (BtCoins) BtCoins->SetActive(buyable && CostCoins > 0);
    if (BtGems) BtGems->SetActive(buyable && CostGems > 0);
    if (!buyable && TextSale) TextSale->text = "";
}

void ItemInfo::Buy(bool isGems) {
    if (!IsBuyable() || !Shop::instance) return;
    int64_t cost = isGems ? CostGems : CostCoins;
    // A character is bought at once, in a quantity of one; a stone goes to the chooser, which is
    // given the cost and currency.
    if (type == ItemTypes::Character) return Shop::instance->OnBuy(ID, 1, cost, isGems, type);
    if (SelectNumber* chooser = Shop::instance->selectNumber.Get())
        chooser->OnShow(GetItemName(Name), ID, type, NameColor, cost, isGems);
}

void ItemInfo::ShowInfo(engine::Vec2 at) {
    Shop* shop = Shop::instance;
    if (!shop || !shop->Tips) return;
    if (shop->TipsName) {
        shop->TipsName->text = TextName ? TextName->text : GetItemName(Name);
        shop->TipsName->color = NameColor;
    }
    if (shop->TipsInfo) shop->TipsInfo->text = Info.empty() ? GetItemInfo(Name) : Info;
    if (auto* rect = shop->Tips->GetComponent<engine::RectTransform>())
        rect->SetAnchoredPosition(at);
    shop->Tips->SetActive(true);
}

void ItemInfo::OnEnable() {
    RefreshTexts();
}

}  // namespace game
