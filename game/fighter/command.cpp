/*
 * Turns a typed word into a block or unblock of the received attack animation on the object tagged
 * as the enemy. Run matches the lower-cased text and calls a method, which looks the enemy's
 * mirror up afresh and only logs when there is none.
 */
#include "game/fighter/command.hpp"

#include <algorithm>
#include <cctype>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "game/fighter/animation_mirror.hpp"
#include "game/fighter/fighter_types.hpp"

namespace game {
namespace {

AnimationMirror* EnemyMirror() {
    engine::Object* enemy = engine::World::Current().FindWithTag(tags::kEnemy);
    return enemy ? enemy->GetComponent<AnimationMirror>() : nullptr;
}

}  // namespace

bool Command::Run() {
    std::string name = text;
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "block") {
        block();
    } else if (name == "unblock") {
        unblock();
    } else {
        engine::Log::Warn("command: no command '{}'", text);
        return false;
    }
    return true;
}

void Command::block() {
    engine::Log::Info("block");
    if (AnimationMirror* mirror = EnemyMirror()) mirror->BlockAnimation("Attacks");
}

void Command::unblock() {
    engine::Log::Info("Unblock");
    if (AnimationMirror* mirror = EnemyMirror()) mirror->UnblockAnimation();
}

}  // namespace game
