#pragma once
// A fight HUD bar ("Left Bar" for the player's fighter, "Right Bar" for the
// opponent): it is told which fighter it shows.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace game {

class Controller;

class Bar : public engine::Component {
public:
    engine::Ref<Controller> player;
    std::string characterName;

    void SetupBar(Controller& ctl, const std::string& name);
};

}  // namespace game
