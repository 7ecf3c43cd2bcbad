// "Profile Demo": the player's own profile over an empty scene for a sample
// player half-way through level 4, at Gold IV with two characters; "Profile
// Demo Other" shows another player's profile (Master, no match played) as the
// server would answer it.
#include "engine/core/world.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/information.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {
using nlohmann::json;

Information& OpenDemo(engine::World& world) {
    world.KeepWallClockPace();
    Languages::GetLanguage loader;
    UserInfomation::UserID = "1001";
    UserInfomation::UserIDFake = UserInfomation::GetIDFake("1001");
    UserInfomation::UserName = "Ann";
    UserInfomation::Exp = 825;  // level 4: 300 of 600
    UserInfomation::Rank = 650;
    UserInfomation::Wins = 2;
    UserInfomation::Losses = 1;
    Library::JsonBackpack = json::array({
        {{"ItemID", "Rk4SwM9aTq"}, {"Name", "SwordMaster"}, {"Type", "Character"}, {"Number", 1}},
        {{"ItemID", "Hs7dWq2ZxP"}, {"Name", "Shadow"}, {"Type", "Character"}, {"Number", 1}},
        {{"ItemID", "Es1bN0kLmA"}, {"Name", "Energy Stone lv.1"}, {"Type", "Stone"}, {"Number", 4}},
    });
    return Information::Create(world);
}

void BuildOtherDemo(engine::World& world) {
    Information& information = OpenDemo(world);
    information.Show({"1007", "Mountain King", 40000, 2150, 0, 0, 2});
}

DUEL_REGISTER_SCENE("Profile Demo", [](engine::World& world) { OpenDemo(world).OnShow(); });
DUEL_REGISTER_SCENE("Profile Demo Other", BuildOtherDemo);

}  // namespace
}  // namespace game
