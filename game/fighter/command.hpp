#pragma once
// A testers' console: the typed text names a method of this component, which
// Run calls (block / unblock the opponent's received attack animation).
#include <string>

#include "engine/core/component.hpp"

namespace game {

class Command : public engine::Component {
public:
    std::string text;

    // False when the lower-cased text names no command.
    bool Run();
    void block();
    void unblock();
};

}  // namespace game
