/*
 * Turns stone levels into a whole-number percentage. Each stone is rated on its own against the
 * level being raised, and the plain sum is clamped only at the end, so it may pass 100 on the way.
 */
#include "game/server/success_rate.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>

namespace game::items {

int GetPercent(int CurrentLevel, int StoneLevel, int Number) {
    if (StoneLevel >= CurrentLevel) return Number * 33 + (StoneLevel - CurrentLevel) * 15;
    static constexpr std::array<int, 2> kBelow = {5, 1};  // 0 beyond the table
    // Only reached when the stone is lower, so the difference is at least 0 and the cast cannot
    // wrap: one level below gives index 0.
    size_t below = static_cast<size_t>(CurrentLevel - StoneLevel - 1);
    return below < kBelow.size() ? Number * kBelow[below] : 0;
}

int SummedPercent(int currentLevel, std::span<const int> stoneLevels) {
    return std::accumulate(stoneLevels.begin(), stoneLevels.end(), 0, [&](int sum, int level) {
        return sum + GetPercent(currentLevel, level, 1);
    });
}

int ShownPercent(int summedPercent) {
    if (summedPercent >= 99) return 100;
    return std::max(summedPercent, 0);
}

int HighestLevel(std::span<const int> stoneLevels) {
    int highest = 0;
    for (int level : stoneLevels)
        highest = std::max(highest, level);
    return highest;
}

std::optional<int> EnergyStoneLevel(std::string_view name) {
    if (!name.starts_with(kEnergyStonePrefix)) return std::nullopt;
    std::string_view digits = name.substr(kEnergyStonePrefix.size());
    int level = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), level);
    // The whole rest of the name must be a number: "3b" stops early, an empty or overflowing one
    // sets ec, and "-1" parses but is not positive.
    if (ec != std::errc() || end != digits.data() + digits.size() || level <= 0)
        return std::nullopt;
    return level;
}

}  // namespace game::items
