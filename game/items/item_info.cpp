#include "game/items/item_info.hpp"

#include "game/ui/languages.hpp"

namespace game {
using Texts = Languages::Current;

std::string ItemInfo::GetItemName(const std::string& Name) {
    const std::string replacements[] = {Texts::UI::EnergyStonelv(), Texts::UI::DivineAmulet()};
    std::string shown = Name;
    for (size_t i = 0; i < listTextNeedReplace.size(); ++i)
        if (size_t at = shown.find(listTextNeedReplace[i]); at != std::string::npos)
            shown.replace(at, listTextNeedReplace[i].size(), replacements[i]);
    return shown;
}

std::string ItemInfo::GetItemInfo(const std::string& Name) {
    bool energyStone = Name.find(listTextNeedReplace[0]) != std::string::npos;
    auto it = listInfo.find(energyStone ? "ES" : Name);
    return it == listInfo.end() ? std::string() : Texts::Text("ItemInfo", it->second);
}

}  // namespace game
