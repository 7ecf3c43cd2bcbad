/*
 * Finds the character whose CharacterName equals the given text; out stays untouched when none
 * matches.
 */
#include "game/fighter/fighter_types.hpp"

namespace game {

bool CharacterFromName(std::string_view name, Characters& out) {
    for (Characters c : {Characters::SwordMaster, Characters::Shadow}) {
        if (CharacterName(c) == name) {
            out = c;
            return true;
        }
    }
    return false;
}

}  // namespace game
