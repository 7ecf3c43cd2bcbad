/*
 * Fills the bag's stone panel from a name, a count and a picture, and keeps all three so that
 * OnReload can draw the same stone again.
 */
#include "game/items/info_stone.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/items/item_info.hpp"
#include "game/items/shop.hpp"
#include "game/ui/languages.hpp"

namespace game {
using Texts = Languages::Current;

void InfoStone::Awake() {
    instance = this;
}

void InfoStone::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void InfoStone::OnSetup(const std::string& name, int totalNumber, const std::string& sprite) {
    Name = name;
    TotalNumber = totalNumber;
    sprite_ = sprite;
    if (TextName) TextName->text = ItemInfo::GetItemName(name);
    if (TextTotal)
        TextTotal->text = Languages::Format("{0}: {1}", Texts::UI::Totalnumber(), totalNumber);
    if (textTitle) textTitle->text = Texts::UI::Information();
    if (Icon) Icon->sprite = sprite;
    // The shop's entry of that name lends its colour; without one the name
    // keeps the panel's and the description comes from the item texts.
    auto shopLook = Shop::OnGetColorOfItemAndInfo(name);
    // Read once, before the first recolouring: after a stone with a shop colour the label no
    // longer holds the panel's own, and a later stone without a shop entry would inherit the wrong
    // one.
    if (!nameColor_) nameColor_ = TextName ? TextName->color : engine::Color::White();
    if (TextName) TextName->color = shopLook ? shopLook->color : *nameColor_;
    if (TextInfo) TextInfo->text = shopLook ? shopLook->info : ItemInfo::GetItemInfo(name);
    object().SetActive(true);
    if (infoCharacter) infoCharacter->SetActive(false);
}

void InfoStone::OnReload() {
    // An empty Name means no stone has been set up yet.
    if (!Name.empty()) OnSetup(Name, TotalNumber, sprite_);
}

}  // namespace game
