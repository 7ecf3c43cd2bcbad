// "Leaderboard Demo": the leaderboard over an empty scene with twelve sample
// players, the sample player (Ann, fifth) in green and two friends in orange.
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/top_ui.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {
using nlohmann::json;

// Builds a reply in the shape CallbackListTop reads: parallel arrays, one entry per player in
// each, and the player's own place.
json SampleBoard() {
    struct Sample {
        const char* name;
        int exp, points, wins;
    };
    // Listed best first, since the pop-up shows entries in the order given and does not sort.
    // Ann's position has to agree with the YourRank of 5 below.
    const Sample samples[] = {
        {"Mountain King", 40000, 2150, 212},
        {"Kira", 19000, 1880, 160},
        {"Vo Thanh", 9900, 1510, 121},
        {"Bao", 6400, 1320, 98},
        {"Ann", 5200, 1090, 80},
        {"Otto", 2950, 880, 61},
        {"Lena", 826, 650, 42},
        {"Zed", 700, 420, 30},
        {"Yuki", 300, 310, 22},
        {"Pim", 150, 120, 9},
        {"Rosa", 80, 40, 3},
        {"Newcomer", 0, 0, 0},
    };
    json board = {{"UserName", json::array()}, {"UserID", json::array()}, {"Exp", json::array()},
                  {"Rank", json::array()},     {"Wins", json::array()},   {"YourRank", 5}};
    int id = 1001;
    for (const Sample& s : samples) {
        board["UserName"].push_back(s.name);
        // Ann takes the signed-in id without advancing the counter; the others count up from 1002.
        // The second player thus gets 1003 and the fourth 1005, the two ids in the demo's friend
        // list.
        board["UserID"].push_back(std::string(s.name) == "Ann" ? "1001" : std::to_string(++id));
        board["Exp"].push_back(s.exp);
        board["Rank"].push_back(s.points);
        board["Wins"].push_back(s.wins);
    }
    return board;
}

void BuildDemo(engine::World& world) {
    world.KeepWallClockPace();
    // Constructing the loader loads the texts, so it has to come before LabelColumns.
    Languages::GetLanguage loader;
    UserInfomation::UserID = "1001";
    UserInfomation::UserName = "Ann";
    FriendRequest::Reset();
    Library::JsonFriendList = {
        {"Name", {"Kira", "Bao"}},         {"UserID", {"1003", "1005"}}, {"Accept", {true, false}},
        {"Status", {"Online", "Offline"}}, {"Exp", {19000, 6400}},       {"Rank", {1880, 1320}},
    };
    // The friend list and the user id must be in place before rows are added, because AddRow picks
    // the outline colour from them.
    FriendRequest::ParseSignIn();
    TopUI& top = TopUI::Create(world);
    // OnShow would ask the server, so its visible steps are done by hand and the sample goes to
    // the callback as text, like a real reply.
    top.LabelColumns();
    top.Popup->SetActive(true);
    top.CallbackListTop(SampleBoard().dump());
}

DUEL_REGISTER_SCENE("Leaderboard Demo", BuildDemo);

}  // namespace
}  // namespace game
