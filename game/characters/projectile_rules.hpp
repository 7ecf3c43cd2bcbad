#pragma once
// What the projectiles and area attacks agree on: a copy armed with a fighter's
// network id belongs to the player of that fighter and looks for "Enemy"; the id
// -1 marks the bot's projectiles (or a copy nobody armed), which look for the
// human, "Player". Damage comes from an armed copy, or from any copy in a bot
// match, where this client is the only one.
#include <string_view>

#include "engine/core/object.hpp"
#include "game/fighter/fight_director.hpp"
#include "game/fighter/fighter_types.hpp"

namespace game::projectile {

inline constexpr std::string_view kBulletTag = "Bullet";
inline constexpr int kUnarmed = -1;

inline std::string_view OpponentTag(int viewId) {
    return viewId == kUnarmed ? tags::kPlayer : tags::kEnemy;
}

inline bool DealsDamage(int viewId) {
    return viewId != kUnarmed || (FightDirector::instance && FightDirector::instance->IsBotMatch());
}

// ±1 by the sign of the object's own x scale.
inline float Facing(const engine::Transform& t) {
    return t.LocalScale().x < 0 ? -1.f : 1.f;
}

}  // namespace game::projectile
