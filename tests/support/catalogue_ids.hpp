#pragma once
// The item ids of the catalogue duel-gameserver sells (tools/gameserver/tuning.json),
// for tests that name an item the way the server and the game do.

namespace duel::test::items {

inline constexpr const char* kSwordMaster = "Rk4SwM9aTq";
inline constexpr const char* kShadow = "Hs7dWq2ZxP";
inline constexpr const char* kLv1 = "Es1bN0kLmA";
inline constexpr const char* kLv2 = "Es2cP4rTuB";
inline constexpr const char* kLv3 = "Es3dQ8sVwC";
inline constexpr const char* kLv4 = "Es4eR2tXyD";
inline constexpr const char* kLv5 = "Es5fS6uZaE";  // listed, not on sale
inline constexpr const char* kAmulet = "uI5vugCQQb";

}  // namespace duel::test::items
