#pragma once
// Shown names and descriptions of items: the server's item names are English
// ("Energy Stone lv.3"), the player reads them in the current language.
#include <map>
#include <string>
#include <vector>

namespace game {

class ItemInfo {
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
};

}  // namespace game
