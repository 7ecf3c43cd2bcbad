// "Friends Demo": the friends panel over an empty scene for a sample player with
// five friends in every presence and two requests received; "Friends Demo
// Search" shows the add-friends tab with two search results, one already asked.
#include "engine/core/world.hpp"
#include "engine/ui/input_field.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/friends.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {
using nlohmann::json;

// Fills the friend store for one signed-in player. Reset() runs before the list is assigned, so
// the sample data isn't wiped by it.
void SampleStore() {
    UserInfomation::UserID = "1001";
    UserInfomation::UserName = "Ann";
    FriendRequest::Reset();
    // The columns are parallel: entry i of each array describes the same person, so all six must
    // keep the same length. Entry 5, for example, is Zed, id 1006, not accepted, online, exp 300,
    // rank 50.
    Library::JsonFriendList = {
        {"Name", {"Bao", "Kira", "Mountain King", "Lena", "Otto", "Zed", "Yuki"}},
        {"UserID", {"1002", "1003", "1004", "1005", "1006", "1007", "1008"}},
        {"Accept", {true, true, true, true, true, false, false}},
        {"Status", {"Online", "InGame", "Busy", "Offline", "Custom", "Online", "Online"}},
        {"Exp", {640, 1480, 90, 5200, 2950, 300, 12000}},
        {"Rank", {120, 640, 0, 1300, 880, 50, 1750}},
    };
}

// The store must be filled before Create and OnShow, since the panel takes its rows from it.
Friends& OpenDemo(engine::World& world) {
    world.KeepWallClockPace();
    Languages::GetLanguage loader;
    SampleStore();
    Friends& friends = Friends::Create(world);
    friends.OnShow();
    return friends;
}

void BuildSearchDemo(engine::World& world) {
    Friends& friends = OpenDemo(world);
    friends.ChangeTable(2);
    friends.InputText->SetTextWithoutNotify("ka");
    // Goes in before the results arrive, so that Kara's row is filled with her id already in Sent.
    friends.Sent.push_back("1012");
    // The callback takes text, hence dump(). json::array keeps the outer list an array, while the
    // inner lists of name and value pairs become objects.
    friends.CallbackSearchFriends(json::array({
                                                  {{"UserID", "1011"},
                                                   {"UserName", "Kai"},
                                                   {"Exp", 800},
                                                   {"Rank", 300},
                                                   {"Status", "Online"}},
                                                  {{"UserID", "1012"},
                                                   {"UserName", "Kara"},
                                                   {"Exp", 40},
                                                   {"Rank", 10},
                                                   {"Status", "Busy"}},
                                              })
                                      .dump());
}

DUEL_REGISTER_SCENE("Friends Demo", [](engine::World& world) { OpenDemo(world); });
DUEL_REGISTER_SCENE("Friends Demo Search", BuildSearchDemo);

}  // namespace
}  // namespace game
