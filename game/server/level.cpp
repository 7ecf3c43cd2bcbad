/*
 * Computes levels from experience by walking up a growing series of thresholds, and ranks by
 * dividing points by 100. GetCurrentLevel leaves its thresholds in shared thread-local fields,
 * which GetCurrentExpInTotal reads without recomputing them, so the player's own level has to be
 * computed just before it.
 */
#include "game/server/level.hpp"

#include <algorithm>

#include "game/server/user_infomation.hpp"

namespace game {
namespace {
constexpr std::array<std::string_view, kRankCount> kRankNames = {
    "Bronze_3",   "Bronze_2",  "Bronze_1",  "Silver_3",   "Silver_2",   "Silver_1",   "Gold_4",
    "Gold_3",     "Gold_2",    "Gold_1",    "Platinum_5", "Platinum_4", "Platinum_3", "Platinum_2",
    "Platinum_1", "Diamond_5", "Diamond_4", "Diamond_3",  "Diamond_2",  "Diamond_1",  "Master"};
}  // namespace

std::string_view RankName(Ranks rank) {
    int i = static_cast<int>(rank);
    return i >= 0 && i < kRankCount ? kRankNames[i] : "Bronze_3";
}

int Level::GetCurrentLevel(int Exp) {
    TotalExp = CurrentExp = Exp;
    CurrentLevelExp = 0;
    NextLevelExp = NextExp;
    int level = 1;
    // The upper thresholds run 75, 225, 525: an Exp of 300 passes the first two and stops at level
    // 3, between 225 and 525.
    while (NextLevelExp < Exp) {
        CurrentLevelExp = NextLevelExp;
        NextLevelExp = 2 * NextLevelExp + NextExp;
        ++level;
    }
    return level;
}

int Level::GetCurrentLevel() {
    return GetCurrentLevel(UserInfomation::Exp);
}

std::array<int64_t, 2> Level::GetCurrentExpInTotal() {
    return {NextLevelExp - CurrentLevelExp, UserInfomation::Exp - CurrentLevelExp};
}

double Level::GetCurrentPercent() {
    // Recomputed here because the last computation may have been for someone else; an Exp of 300
    // gives 75 / 300 = 0.25.
    GetCurrentLevel();
    int64_t exp = UserInfomation::Exp;
    if (exp == CurrentLevelExp) return 0;
    return double(exp - CurrentLevelExp) / double(NextLevelExp - CurrentLevelExp);
}

RankAndPoint Level::GetCurrentRankAndPoint(int Point) {
    // Negative points (never sent, but not ours to trust) count as the lowest rank.
    int r = std::clamp(Point / 100, 0, kRankCount - 1);
    // 650 points give Gold_4 with 50; 2350 is clamped to Master and keeps 350.
    return {static_cast<Ranks>(r), Point - 100 * r};
}

Ranks Level::GetCurrentRank(int Point) {
    return GetCurrentRankAndPoint(Point).rank;
}

std::string Level::GetRankAsString(int Point) {
    std::string name(RankName(GetCurrentRank(Point)));
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

void Level::Reset() {
    TotalExp = CurrentExp = CurrentLevelExp = NextLevelExp = 0;
}

}  // namespace game
