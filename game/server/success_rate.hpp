#pragma once
// The success rate of an upgrade or a synthesis, from the levels of the stones put
// in. The bag's screens show it and the game server rolls against it, so both
// link this one definition.
#include <optional>
#include <span>
#include <string_view>

namespace game::items {

// What `Number` stones of `StoneLevel` add to an attempt at raising `CurrentLevel`:
// a stone at or above the level is worth 33 and 15 per level above; one, two
// and three or more levels below are worth 5, 1 and 0.
int GetPercent(int CurrentLevel, int StoneLevel, int Number);

// The summed rate of one stone of each level in `stoneLevels`.
int SummedPercent(int currentLevel, std::span<const int> stoneLevels);

// The rate as shown and rolled: 99 or more counts as a sure 100, below 0 as 0.
int ShownPercent(int summedPercent);

// Synthesis raises the highest level among its stones; 0 when there are none.
int HighestLevel(std::span<const int> stoneLevels);

// The level in "Energy Stone lv.N", or nullopt for any other name.
std::optional<int> EnergyStoneLevel(std::string_view name);

inline constexpr std::string_view kEnergyStonePrefix = "Energy Stone lv.";
inline constexpr std::string_view kDivineAmuletId = "uI5vugCQQb";

}  // namespace game::items
