#pragma once
// Experience levels and ranks computed from the profile's numbers. A level
// computation leaves its thresholds behind (for friends' levels too), so the
// readers of the player's own progress compute the player's level first.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

// Each rank spans 100 rank points; Master is 2000 and more.
enum class Ranks : int32_t {
    Bronze_3,
    Bronze_2,
    Bronze_1,
    Silver_3,
    Silver_2,
    Silver_1,
    Gold_4,
    Gold_3,
    Gold_2,
    Gold_1,
    Platinum_5,
    Platinum_4,
    Platinum_3,
    Platinum_2,
    Platinum_1,
    Diamond_5,
    Diamond_4,
    Diamond_3,
    Diamond_2,
    Diamond_1,
    Master
};
inline constexpr int kRankCount = 21;
std::string_view RankName(Ranks rank);  // "Gold_4"

struct RankAndPoint {
    Ranks rank = Ranks::Bronze_3;
    int point = 0;  // points within the rank: 0..99, any number from 0 at Master
    constexpr bool operator==(const RankAndPoint&) const = default;
};

class Level {
public:
    static constexpr int64_t NextExp = 75;  // the constant step of the thresholds

    // Results of the last level computation.
    static inline thread_local int64_t TotalExp = 0;
    static inline thread_local int64_t CurrentExp = 0;
    static inline thread_local int64_t CurrentLevelExp = 0;  // lower threshold
    static inline thread_local int64_t NextLevelExp = 0;     // upper threshold

    // The level for an amount of experience; an amount equal to a threshold still
    // belongs to the lower level.
    static int GetCurrentLevel(int Exp);
    static int GetCurrentLevel();  // of UserInfomation::Exp
    // [size of the current level, progress in it] from the last computation.
    static std::array<int64_t, 2> GetCurrentExpInTotal();
    // The player's progress in the current level, 0..1.
    static double GetCurrentPercent();

    static RankAndPoint GetCurrentRankAndPoint(int Point);
    static Ranks GetCurrentRank(int Point);
    static std::string GetRankAsString(int Point);  // "Gold 4"

    static void Reset();
};

}  // namespace game
