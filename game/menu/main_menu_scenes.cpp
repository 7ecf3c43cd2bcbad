// The scenes of the main menu: "New UI", reached from sign-in and after every
// match, and "Menu Demo", the same menu for a sample player, for looking at it
// without servers.
#include <cmath>

#include "engine/core/world.hpp"
#include "game/menu/main_menu.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

void BuildMenu(engine::World& world) {
    world.KeepWallClockPace();  // scripted runs wait for other players in real time
    // The friend store hears the server from here on, in every scene.
    FriendRequest::Ensure(world);
    MainMenu::Create(world);
}

// A round face on a warm ground, drawn here so the demo needs no picture file.
std::shared_ptr<const Picture> SampleAvatar() {
    constexpr int kSide = 64;
    auto picture = std::make_shared<Picture>(kSide, kSide, Rgba{236, 150, 82, 255});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float dx = (x - 31.5f) / kSide, dy = (y - 27.f) / kSide;
            float shoulders = std::hypot((x - 31.5f) / kSide, (y - 70.f) / kSide);
            if (std::hypot(dx, dy) < 0.2f || shoulders < 0.36f)
                picture->At(x, y) = {250, 232, 208, 255};
        }
    return picture;
}

// Level 5 (1500 experience, a little past its middle), a level-5 Shadow, and
// totals that show both number formats.
void FillSampleSession() {
    UserInfomation::UserID = "1000042";
    UserInfomation::UserName = "Kestrel";
    UserInfomation::Exp = 1500;
    UserInfomation::Rank = 650;
    UserInfomation::Coins = 1500;
    UserInfomation::Diamond = 3;
    Library::CurrentCharacter = Characters::Shadow;
    Library::LevelCharacter = 5;
    Library::Avatar = SampleAvatar();
}

void BuildDemo(engine::World& world) {
    Languages::GetLanguage loader;
    FillSampleSession();
    MainMenu& menu = MainMenu::Create(world);
    menu.pingSource = [] { return 140; };
}

DUEL_REGISTER_SCENE(MainMenu::kSceneName, BuildMenu);
DUEL_REGISTER_SCENE("Menu Demo", BuildDemo);

}  // namespace
}  // namespace game
