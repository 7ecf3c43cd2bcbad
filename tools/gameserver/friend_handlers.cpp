// Friends and friend requests: asking, accepting, removing or refusing, and the
// player search. Every change is pushed to the other player's connection; a player
// who is not connected finds it in the friend list at the next sign-in.
#include <algorithm>

#include "tools/gameserver/request_handlers.hpp"

namespace gameserver {
using nlohmann::json;
using nlohmann::ordered_json;

namespace {
// The order of the pushed calls' parameters: nickname, user id, exp, rank.
ordered_json AboutPlayer(const Account& account) {
    return ordered_json::array(
        {account.nickname, std::to_string(account.userId), account.exp, account.rank});
}

// The replace handler swaps invalid UTF-8 for a substitute character; the strict default would
// throw on a badly encoded nickname.
std::string Dump(const ordered_json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Eighteen digits at most, so the value fits in int64_t: 999999999999999999 is below the limit of
// about 9.22e18. A longer run of digits is searched only as a name.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// Builds the inverse table, which turns displayed digits back into account digits: in "0514829736"
// entry 1 is 5, so inverse[5] becomes '1', and the whole inverse is "0258319746". Validation comes
// first, since the loop uses the characters as indexes without checking them; a refused
// permutation leaves toAccountId_ as it was.
bool RequestHandlers::UseDisplayIdPermutation(std::string_view permutation) {
    if (!game::DisplayIdMap::FromPermutation(permutation)) return false;
    std::string inverse(10, '0');
    for (int digit = 0; digit < 10; ++digit)
        inverse[permutation[digit] - '0'] = char('0' + digit);
    toAccountId_ = *game::DisplayIdMap::FromPermutation(inverse);
    return true;
}

std::optional<std::string> RequestHandlers::AddFriend(Request& r) {
    // Dereferenced without a check: the handler relies on the sender being signed in, and a
    // session without a user is answered NOT SIGNED IN instead.
    int64_t me = *r.session.userId;
    Account other = ExistingAccount(r.fields, "FriendID");
    if (other.userId == me) RefuseBadRequest("AddFriend to oneself");
    auto self = store_.FindAccount(me);
    if (!self) RefuseBadRequest("AddFriend by an account that is gone");

    // Both asked: that is an agreement, and both sides learn it as an acceptance.
    if (store_.HasOpenRequest(other.userId, me)) {
        store_.AcceptFriendRequest(me, other.userId);
        r.outcome.pushes.push_back(
            {other.userId, Pushed("FriendRequest.Accepted", AboutPlayer(*self))});
        r.outcome.toSender.push_back(Pushed("FriendRequest.Accepted", AboutPlayer(other)));
        return std::nullopt;
    }
    if (!store_.AddFriendRequest(me, other.userId, clock_()))
        RefuseBadRequest("AddFriend to a friend or to a player already asked");
    r.outcome.pushes.push_back({other.userId, Pushed("FriendRequest.Request", AboutPlayer(*self))});
    return std::nullopt;
}

std::optional<std::string> RequestHandlers::AcceptFriend(Request& r) {
    int64_t me = *r.session.userId;
    Account requester = ExistingAccount(r.fields, "Person");
    // The reply starts as a refusal and is completed only after the store has accepted, so the
    // early return sends just Accepted and ID.
    ordered_json data{{"Accepted", false}, {"ID", std::to_string(requester.userId)}};
    // Only the addressee of an open request can accept it.
    if (!store_.AcceptFriendRequest(me, requester.userId)) {
        r.outcome.problem = "AcceptFriend without an open request from that player";
        return Dump(data);
    }
    auto self = store_.FindAccount(me);
    // The acceptance is already stored at this point, so a missing own account costs only the
    // push.
    if (self)
        r.outcome.pushes.push_back(
            {requester.userId, Pushed("FriendRequest.Accepted", AboutPlayer(*self))});
    data["Accepted"] = true;
    data["UserName"] = requester.nickname;
    data["Exp"] = requester.exp;
    data["Rank"] = requester.rank;
    data["Status"] = PresenceName(store_.GetPresence(requester.userId));
    return Dump(data);
}

std::optional<std::string> RequestHandlers::DeleteFriend(Request& r) {
    int64_t me = *r.session.userId;
    Account other = ExistingAccount(r.fields, "FriendID");
    // The short circuit keeps the caller's own id from reaching the store; such a request is
    // answered with Deleted false.
    bool deleted = other.userId != me && store_.DeleteFriendship(me, other.userId);
    if (deleted)
        r.outcome.pushes.push_back(
            {other.userId,
             Pushed("FriendRequest.Delete", ordered_json::array({std::to_string(me)}))});
    else
        r.outcome.problem = "DeleteFriend of a player who is neither friend nor request";
    return Dump(ordered_json{{"Deleted", deleted}, {"ID", std::to_string(other.userId)}});
}

std::optional<std::string> RequestHandlers::SearchFriends(Request& r) {
    int64_t me = *r.session.userId;
    auto it = r.fields.find("IDOrName");
    if (it == r.fields.end() || !it->is_string()) RefuseBadRequest("\"IDOrName\" must be a text");
    const std::string& text = it->get_ref<const std::string&>();
    if (text.empty() || text.size() > kMaxSearchLength)
        RefuseBadRequest("\"IDOrName\" is empty or too long");

    std::vector<FriendEntry> found;
    // A text of digits is tried as a displayed id first and then also as a nickname, so an id
    // match leads the list.
    if (AllDigits(text)) {
        int64_t userId = std::stoll(toAccountId_.Map(text));
        if (auto entry = userId != me ? store_.PlayerEntry(userId) : std::nullopt)
            found.push_back(*entry);
    }
    // The limit is given to the store and checked again here, because an id match already takes a
    // place: if the store returns a full set of other players, the last one is dropped. The
    // none_of test skips a player whose id and nickname both match the text.
    for (auto& entry : store_.FindPlayersByName(text, me, kMaxSearchResults))
        if (found.size() < size_t(kMaxSearchResults) &&
            std::none_of(found.begin(), found.end(),
                         [&](const FriendEntry& e) { return e.userId == entry.userId; }))
            found.push_back(std::move(entry));

    ordered_json results = ordered_json::array();
    for (const auto& entry : found)
        results.push_back({{"UserID", std::to_string(entry.userId)},
                           {"UserName", entry.nickname},
                           {"Exp", entry.exp},
                           {"Rank", entry.rank},
                           {"Status", PresenceName(entry.presence)}});
    return Dump(results);
}

}  // namespace gameserver
