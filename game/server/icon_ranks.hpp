#pragma once
// Shows the icon and the name of a rank: the player's own, or that of the player
// record it is attached to.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"

namespace game {

class IconRanks : public engine::Component {
public:
    // Icons of Bronze, Silver, Gold, Platinum, Diamond and Master, in this order.
    std::vector<std::string> Ranks;
    // The rank points of the attached player record; without one, the player's own.
    std::optional<int> info;

    std::string NameOfRank;  // "Gold 4"
    int iconIndex = 0;       // into `Ranks`
    std::string image;       // the icon shown; also put on the object's Image, if any

    // The six icons of the rank sheet, in the order of `Ranks`.
    static std::vector<std::string> SheetIcons();

    // Without a record the icon is set when first active; whoever fills the record
    // calls SetRank.
    void Start() override;
    void SetRank();
};

}  // namespace game
