#pragma once
// The markers every match scene has: the ground, the walls and view limits of
// "Limit Map", and the spawn points P1 to P4.
namespace engine {
class World;
}

namespace game {

void BuildArena(engine::World& world);

}  // namespace game
