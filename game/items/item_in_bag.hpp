#pragma once
// One item slot of a list: the bag's character and stone lists, and the stone
// lists of the upgrade tabs, where a stone is tapped into a slot or dragged
// onto one.
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/pointer_handlers.hpp"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace game {

enum class ItemTypes : int32_t;

class ItemInBag : public engine::Component,
                  public engine::PointerClickHandler,
                  public engine::DragHandler {
public:
    std::string Name, ItemID;
    int Number = 0;
    int Level = 0;  // energy stones only
    ItemTypes type{};
    engine::Ref<engine::Image> Icon;
    engine::Ref<engine::Text> TNumber;  // may be absent
    bool isMoving = false;

    // A tap; a drag's moves and its release (canvas position).
    std::function<void(ItemInBag&)> onTap;
    std::function<void(ItemInBag&, engine::PointerEventData&)> onDragStart, onDragMove, onDragEnd;

    void OnSetup(const std::string& Name, const std::string& ItemID, int Number, ItemTypes type);
    // The picture of an item kind: "Gems/<name>" or "Characters/Avatar/Icon/<name>".
    static std::string PictureOf(const std::string& Name, ItemTypes type);

    void OnPointerClick(engine::PointerEventData& event) override;
    void OnBeginDrag(engine::PointerEventData& event) override;
    void OnDrag(engine::PointerEventData& event) override;
    void OnEndDrag(engine::PointerEventData& event) override;
};

}  // namespace game
