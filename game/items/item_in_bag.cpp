/*
 * Shows one item in a slot and turns pointer events into the list's callbacks. isMoving ties a
 * drag together: set only when a start handler exists, it lets the moves and the release through
 * and holds back clicks meanwhile.
 */
#include "game/items/item_in_bag.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/items/bag.hpp"
#include "game/server/success_rate.hpp"

namespace game {

std::string ItemInBag::PictureOf(const std::string& Name, ItemTypes type) {
    // The parentheses let Name follow either folder; without them + would bind to the second alone
    // and a stone's picture would be just "Gems/".
    return (type == ItemTypes::Stone ? "Gems/" : "Characters/Avatar/Icon/") + Name;
}

void ItemInBag::OnSetup(const std::string& name, const std::string& itemId, int number,
                        ItemTypes itemType) {
    Name = name;
    ItemID = itemId;
    Number = number;
    type = itemType;
    Level = items::EnergyStoneLevel(name).value_or(0);
    if (Icon) Icon->sprite = PictureOf(name, itemType);
    // A character is owned once: only stones show a count.
    if (TNumber) TNumber->text = itemType == ItemTypes::Stone ? std::to_string(number) : "";
    object().SetActive(true);
}

void ItemInBag::OnPointerClick(engine::PointerEventData&) {
    if (!isMoving && onTap) onTap(*this);
}

void ItemInBag::OnBeginDrag(engine::PointerEventData& event) {
    if (!onDragStart) return;
    isMoving = true;
    onDragStart(*this, event);
}

void ItemInBag::OnDrag(engine::PointerEventData& event) {
    if (isMoving && onDragMove) onDragMove(*this, event);
}

void ItemInBag::OnEndDrag(engine::PointerEventData& event) {
    if (!isMoving) return;
    // Cleared first, so onDragEnd sees the slot at rest.
    isMoving = false;
    if (onDragEnd) onDragEnd(*this, event);
}

}  // namespace game
