#include "game/fighter/bar.hpp"

#include "game/fighter/controller.hpp"

namespace game {

void Bar::SetupBar(Controller& ctl, const std::string& name) {
    player = &ctl;
    characterName = name;
}

}  // namespace game
