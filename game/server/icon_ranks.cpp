/*
 * Turns rank points into a rank name, an icon index and a sprite name, with Level supplying the
 * name. SetRank does all the work and can be repeated whenever the points change.
 */
#include "game/server/icon_ranks.hpp"

#include <array>
#include <string_view>

#include "engine/core/object.hpp"
#include "engine/ui/image.hpp"
#include "game/server/level.hpp"
#include "game/server/user_infomation.hpp"

namespace game {

void IconRanks::Start() {
    if (!info) SetRank();
}

void IconRanks::SetRank() {
    static constexpr std::array<std::string_view, 5> kFamilies = {"Silver", "Gold", "Platinum",
                                                                  "Diamond", "Master"};
    NameOfRank = Level::GetRankAsString(info.value_or(UserInfomation::Rank));
    // Zero stays for Bronze, which kFamilies lacks; "Gold 4" matches entry 1 and gives icon 2,
    // Ranks/Gold in the sheet's order.
    iconIndex = 0;
    for (size_t i = 0; i < kFamilies.size(); ++i)
        if (NameOfRank.find(kFamilies[i]) != std::string::npos) iconIndex = int(i) + 1;
    image = iconIndex < int(Ranks.size()) ? Ranks[iconIndex] : std::string();
    if (auto* picture = object().GetComponent<engine::Image>()) picture->sprite = image;
}

std::vector<std::string> IconRanks::SheetIcons() {
    return {"Ranks/Bronze",   "Ranks/Silver",  "Ranks/Gold",
            "Ranks/Platinum", "Ranks/Diamond", "Ranks/Master"};
}

}  // namespace game
