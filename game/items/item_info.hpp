#pragma once
// One entry of the shop, and the shown names and descriptions of items: the
// server's item names are English ("Energy Stone lv.3"), the player reads them
// in the current language.
//
// The entries are fixed in the shop's look (assets/ui/shop.json); their ids,
// prices, sale and availability come from the game server (Settup).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace engine {
class Object;
class Text;
}  // namespace engine

namespace game {

enum class ItemTypes : int32_t;

class ItemInfo : public engine::Component {
public:
    static inline const std::vector<std::string> listTextNeedReplace = {"Energy Stone lv.",
                                                                        "Divine Amulet"};
    static inline const std::map<std::string, std::string> listInfo = {
        {"ES", "EnergyStoneInfo"},
        {"Divine Amulet", "DivineAmulet"},
        {"Shadow", "Shadow"},
        {"Sword Master", "SwordMaster"},
    };

    // "Energy Stone lv." and "Divine Amulet" in the current language.
    static std::string GetItemName(const std::string& Name);
    // The description in section "ItemInfo"; empty for an item without one.
    static std::string GetItemInfo(const std::string& Name);

    // --- the shop entry
    std::string Name;      // the look's name; a character's becomes its shown name
    std::string ItemName;  // the server's name of the item kind, kept apart from the shown one
    std::string ID;        // the server's item id
    ItemTypes type{};
    int64_t CostCoins = 0, CostGems = 0;  // 0: not sold for that currency
    int Sale = 0;                         // percentage shown
    bool Active = false;                  // on sale
    std::string Info;
    int IndexOfImageTips = -1;
    engine::Color NameColor = engine::Color::White();
    // The price labels sit on the two buy buttons (`BtCoins`, `BtGems`).
    engine::Ref<engine::Text> TextCostCoins, TextCostGems, TextSale, TextName;
    engine::Ref<engine::Object> BtCoins, BtGems;
    bool isSetUp = false;

    void Settup(const std::string& ID, ItemTypes type, int64_t Coins, int64_t Gems, int Sale,
                bool Active);
    // Shows the prices when the entry can be bought now.
    void SetActive();
    bool IsBuyable() const;
    void Buy(bool isGems);
    // The tips pop-up at a canvas point.
    void ShowInfo(engine::Vec2 at);
    // The texts again (an entry shown again, a language switch).
    void RefreshTexts();

    void OnEnable() override;
};

}  // namespace game
