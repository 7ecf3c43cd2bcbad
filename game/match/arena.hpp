#pragma once
// The markers every match scene has, whatever its stage: the floor "Ground"
// (tag and layer "Ground"), "Limit Map" with the walls "Left" and "Right"
// (layer "Limit", they stop fighters) and the plain markers "Top", "Bottom",
// "Max Left X" and "Max Right X" (the camera's view edge and the fighters'
// walking limits), and the spawn points "P1".."P4" (P1, P2 on the left for
// Green, P3, P4 on the right for Red). Their default places come from
// assets/Stages/arena.json; a stage template moves some of them (Stage).
//
// A wall's object sits at its inner face, the collider reaching outwards from
// there, so a fighter stops exactly at the wall's x: a stage keeps "Left" at
// "Max Left X" + 0.5 and "Right" at "Max Right X" - 0.5.
#include <optional>

#include <nlohmann/json.hpp>

namespace engine {
class World;
}

namespace game {

namespace arena {
inline constexpr const char* kGround = "Ground";
inline constexpr const char* kLimitMap = "Limit Map";
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kRight = "Right";
inline constexpr const char* kTop = "Top";
inline constexpr const char* kBottom = "Bottom";
inline constexpr const char* kMaxLeftX = "Max Left X";
inline constexpr const char* kMaxRightX = "Max Right X";
inline constexpr const char* kSpawnPoints[] = {"P1", "P2", "P3", "P4"};
// The walls' inner faces lie this far inside the Max markers.
inline constexpr float kWallInset = 0.5f;
}  // namespace arena

// Creates the markers from assets/Stages/arena.json (built-in places for what it
// lacks or gets wrong, each logged).
void BuildArena(engine::World& world);
// The same from a layout document, for scenes and tests with their own.
void BuildArena(engine::World& world, const nlohmann::json& layout);

// The lines fighters live between, as the scene's markers stand now.
struct ArenaLines {
    float groundY = 0;    // top of the floor: Ground's y + half its box height + its box offset
    float wallLeft = 0;   // "Max Left X" + 0.5
    float wallRight = 0;  // "Max Right X" - 0.5
};
// Nullopt (logged) when "Ground" with its box or a Max marker is missing.
std::optional<ArenaLines> MeasureArena(const engine::World& world);

}  // namespace game
