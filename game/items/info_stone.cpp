#include "game/items/info_stone.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/items/item_info.hpp"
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
    // Without a shop entry of that name the description comes from the item texts.
    if (TextInfo) TextInfo->text = ItemInfo::GetItemInfo(name);
    object().SetActive(true);
    if (infoCharacter) infoCharacter->SetActive(false);
}

void InfoStone::OnReload() {
    if (!Name.empty()) OnSetup(Name, TotalNumber, sprite_);
}

}  // namespace game
