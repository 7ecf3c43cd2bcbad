/*
 * Keeps a slot's stored stone and its icon in step, and passes a press on a full slot to the
 * owning tab, whose removal code calls Clear in turn.
 */
#include "game/items/stone_slot.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/image.hpp"
#include "game/items/upgrage.hpp"

namespace game {

void StoneSlot::Fill(const std::string& itemId, int level, const std::string& sprite) {
    ItemID = itemId;
    Level = level;
    if (Icon) {
        Icon->sprite = sprite;
        Icon->object().SetActive(true);
    }
}

void StoneSlot::Clear() {
    ItemID.reset();
    Level = 0;
    if (Icon) Icon->object().SetActive(false);
}

void StoneSlot::OnPointerClick(engine::PointerEventData&) {
    if (owner && ItemID) owner->OnRemoveStoneInSlot(Index, *ItemID, true);
}

}  // namespace game
