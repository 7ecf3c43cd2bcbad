// The leaderboard's reads. Both follow the index accounts_top, so the top lines
// and a player's place cost a walk of the index, not a sort of every account.
#include "tools/gameserver/store.hpp"

namespace gameserver {

std::vector<TopEntry> Store::Top(int limit) {
    std::vector<TopEntry> top;
    auto& row = db_.Run(
        "SELECT user_id, nickname, exp, rank_points, wins FROM accounts "
        "ORDER BY rank_points DESC, exp DESC, user_id LIMIT ?",
        limit);
    while (row.Step())
        top.push_back({row.Int(0), row.Text(1), row.Int(2), row.Int(3), row.Int(4)});
    return top;
}

std::optional<int64_t> Store::PlaceOf(int64_t userId) {
    auto account = FindAccount(userId);
    if (!account) return std::nullopt;
    // Three ranges of the index: more points; as many points and more
    // experience; a full tie with an older account.
    int64_t ahead = db_.QueryInt(
                           "SELECT (SELECT COUNT(*) FROM accounts WHERE rank_points > ?1) + "
                           "(SELECT COUNT(*) FROM accounts WHERE rank_points = ?1 AND exp > ?2) + "
                           "(SELECT COUNT(*) FROM accounts WHERE rank_points = ?1 AND exp = ?2 AND "
                           "user_id < ?3)",
                           account->rank, account->exp, userId)
                        .value_or(0);
    return ahead + 1;
}

int64_t Store::CharacterCount(int64_t userId) {
    return db_
        .QueryInt("SELECT COUNT(*) FROM items WHERE user_id = ? AND type = 'Character'", userId)
        .value_or(0);
}

}  // namespace gameserver
