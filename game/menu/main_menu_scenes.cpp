// The main menu scene "New UI", reached from sign-in and after every match.
#include "engine/core/world.hpp"
#include "game/lobby/invite.hpp"
#include "game/match/dev_launch.hpp"
#include "game/menu/main_menu.hpp"
#include "game/social/friend_request.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

void BuildMenu(engine::World& world) {
    world.KeepWallClockPace();
    // A direct run with --user signs in first, as the start-up screens would.
    if (SignInFirst(world, BuildMenu)) return;
    // The friend store hears the server from here on, in every scene.
    FriendRequest::Ensure(world);
    // The start-up loads the texts; a direct run reaches the menu without it.
    if (!Languages::GetLanguage::current) Languages::GetLanguage{};
    MainMenu::Create(world);
    // Invitations reach the player on every screen of the menu.
    Invite::Create(world);
}

DUEL_REGISTER_SCENE(MainMenu::kSceneName, BuildMenu);

}  // namespace
}  // namespace game
