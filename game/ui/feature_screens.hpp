#pragma once
// The screens the main menu opens: each feature screen registers an opener
// under its entry's name from its own file, like scenes and templates do, and
// the menu enables the entries that have one. The registry sits at the bottom
// of the game so the screens below the menu can reach it.
//
//   // game/social/friends.cpp
//   engine::Object* OpenFriends(engine::World& world) {
//       return &Friends::Create(world).object();  // a pop-up over the menu
//   }
//   DUEL_REGISTER_FEATURE_SCREEN("Friends", OpenFriends);
//
// The opener builds the pop-up (its own canvas above the menu's) and returns
// its root object; destroying that object closes the screen and the menu takes
// over again. The entry names are the ones of assets/ui/menu.json: "Play",
// "CustomRoom", "Friends", "Inbox", "Profile", "Top", "Bag", "Upgrade", "Shop",
// "FreeCoins", "Settings", "Controller".
#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.hpp"

namespace game {

using FeatureOpener = std::function<engine::Object*(engine::World& world)>;

class FeatureScreens {
public:
    static bool Register(const std::string& name, FeatureOpener opener);
    // nullptr until a screen registers under `name`.
    static const FeatureOpener* Find(const std::string& name);
    static std::vector<std::string> Names();
    // Takes a registration back (tests that stand in a screen of their own).
    static void Unregister(const std::string& name);
};

}  // namespace game

#define DUEL_REGISTER_FEATURE_SCREEN(name, fn)                    \
    static const bool DUEL_CONCAT(duelFeatureScreen_, __LINE__) = \
        ::game::FeatureScreens::Register(name, fn)
