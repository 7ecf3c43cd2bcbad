// The leaderboard and the profile of another player. Both show only what every
// player may see: nickname, experience, rank points, wins and losses, and how
// many characters the player owns.
#include "tools/gameserver/request_fields.hpp"
#include "tools/gameserver/request_handlers.hpp"

namespace gameserver {
using nlohmann::ordered_json;
using namespace handlers;

namespace {
// The one leaderboard there is: by rank points.
constexpr int64_t kRankPointsBoard = 0;
}  // namespace

std::optional<std::string> RequestHandlers::GetTop(Request& r) {
    if (Integer(r.fields, "Type") != kRankPointsBoard)
        RefuseBadRequest("GetTop of a leaderboard that does not exist");
    auto place = store_.PlaceOf(*r.session.userId);
    if (!place) Reject(kServerError, "the signed-in account is gone");

    // Parallel arrays, one entry per place, best first.
    ordered_json names = ordered_json::array(), ids = ordered_json::array(),
                 exps = ordered_json::array(), ranks = ordered_json::array(),
                 wins = ordered_json::array();
    for (const TopEntry& entry : store_.Top(kTopSize)) {
        names.push_back(entry.nickname);
        ids.push_back(std::to_string(entry.userId));
        exps.push_back(entry.exp);
        ranks.push_back(entry.rank);
        wins.push_back(entry.wins);
    }
    return Dump(ordered_json{{"UserName", names},
                             {"UserID", ids},
                             {"Exp", exps},
                             {"Rank", ranks},
                             {"Wins", wins},
                             {"YourRank", *place}});
}

std::optional<std::string> RequestHandlers::GetInformation(Request& r) {
    Account account = ExistingAccount(r.fields, "UserID");
    return Dump(ordered_json{{"UserID", std::to_string(account.userId)},
                             {"UserName", account.nickname},
                             {"Exp", account.exp},
                             {"Rank", account.rank},
                             {"Wins", account.wins},
                             {"Losses", account.losses},
                             {"Characters", store_.CharacterCount(account.userId)}});
}

}  // namespace gameserver
