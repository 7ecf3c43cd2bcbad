#pragma once
// One slot of an upgrade tab: the stone put into it, or nothing. Pressing a
// full slot gives its stone back.
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/pointer_handlers.hpp"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace game {

class Upgrage;

class StoneSlot : public engine::Component, public engine::PointerClickHandler {
public:
    int Index = 0;
    int Level = 0;  // of the stone in it; 0 when none
    std::optional<std::string> ItemID;
    engine::Ref<engine::Image> Icon;
    engine::Ref<engine::Text> Label;
    engine::Ref<Upgrage> owner;

    bool HasStone() const { return ItemID.has_value(); }
    void Fill(const std::string& itemId, int level, const std::string& sprite);
    void Clear();

    void OnPointerClick(engine::PointerEventData& event) override;
};

}  // namespace game
