#pragma once
// Types every fighter component shares: teams, attack ids, the physics layers and
// tags fighters use, and the text form of a character.
#include <cstdint>
#include <string_view>

#include "game/server/game_types.hpp"

namespace game {

enum class Teams : uint8_t { Green = 0, Red = 1, None = 2 };

// The player property "Team": 0 is Green, any other value Red.
constexpr Teams TeamFromProperty(int32_t value) {
    return value == 0 ? Teams::Green : Teams::Red;
}

constexpr std::string_view CharacterName(Characters character) {
    return character == Characters::Shadow ? "Shadow" : "SwordMaster";
}
// False for a name that is neither character.
bool CharacterFromName(std::string_view name, Characters& out);

// Attack ids. Id n reads entry n - 1 of every per-attack table of `Config`.
namespace attack {
inline constexpr int kNone = 0;
inline constexpr int kComboA1 = 1;  // J combo of step 0: 1, 2, 3
inline constexpr int kComboA3 = 3;
inline constexpr int kHeld = 4;            // K held
inline constexpr int kDashStrike = 5;      // a ground dash into an enemy
inline constexpr int kDashCombo1 = 6;      // J after a dash strike: 6, 7, 8
inline constexpr int kComboB1 = 9;         // J combo of step 8: 9, 10, 11
inline constexpr int kAirDashStrike = 12;  // never placed in CurrentAttack
inline constexpr int kSpecialO = 13;
inline constexpr int kSpecialL = 14;
inline constexpr int kCount = 14;  // entries of every per-attack table

// Combo steps added to the J press count.
inline constexpr int kStepA = 0;
inline constexpr int kStepDash = 5;
inline constexpr int kStepB = 8;

// The table entry of an attack id.
constexpr int Entry(int id) {
    return id - 1;
}
}  // namespace attack

namespace layers {
inline constexpr std::string_view kPlayer = "Player";  // the owned fighter
inline constexpr std::string_view kEnemy = "Enemy";    // every other fighter
inline constexpr std::string_view kBone = "Bone";      // a fighter that cannot be hit now
inline constexpr std::string_view kNone = "None";      // bouncing after a throw
inline constexpr std::string_view kGround = "Ground";
inline constexpr std::string_view kLimit = "Limit";  // the stage walls
}  // namespace layers

namespace tags {
inline constexpr std::string_view kPlayer = "Player";
inline constexpr std::string_view kEnemy = "Enemy";
inline constexpr std::string_view kUntagged = "Untagged";
inline constexpr std::string_view kGround = "Ground";
inline constexpr std::string_view kLimit = "Limit";
}  // namespace tags

}  // namespace game
