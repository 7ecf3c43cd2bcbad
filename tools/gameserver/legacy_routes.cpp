/*
 * Answers form posts with short plain-text bodies by running a handler, found by name, against the
 * shared Store. Answer is the way in: it finds the handler, checks the access key, runs the
 * handler inside the guard and maps the outcome to a status. A handler returns nullopt for a 400,
 * while a refusal such as an unknown nickname is an "Error" body with status 200. Invitations live
 * in memory in invitations_, not in the Store.
 */
#include "tools/gameserver/legacy_routes.hpp"

#include <algorithm>
#include <cctype>

#include "engine/core/log.hpp"
#include "game/server/chat_text.hpp"
#include "game/server/nickname.hpp"

namespace gameserver {
namespace {
constexpr const char* kError = "Error";

// A field the form must carry; nullptr when it is missing or too long.
const std::string* Field(const LegacyRoutes::Form& form, const char* name) {
    // Exactly 500 bytes still pass, and 501 count as missing. The pointer goes into the form, so
    // it is valid only while the form is; an empty value is returned as found and left to the
    // caller.
    auto it = form.find(name);
    if (it == form.end() || it->second.size() > LegacyRoutes::kMaxFieldLength) return nullptr;
    return &it->second;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::optional<Account> ByNickname(Store& store, std::string_view nickname) {
    if (nickname.empty()) return std::nullopt;
    // Whatever the search returns counts only when the whole nickname matches apart from letter
    // case, so "ann" finds "Ann" but a longer name that merely contains it is passed over.
    for (const FriendEntry& entry : store.FindPlayersByName(nickname, 0, 1))
        if (Lower(entry.nickname) == Lower(nickname)) return store.FindAccount(entry.userId);
    return std::nullopt;
}

std::string OutsideId(const std::string& email) {
    return std::string(LegacyRoutes::kOutsideIdPrefix) + email;
}

// The form's "Name" and "NameFriend" as two different accounts.
struct Pair {
    Account self, other;
};
std::optional<Pair> Players(Store& store, const LegacyRoutes::Form& form) {
    const std::string* name = Field(form, "Name");
    const std::string* friendName = Field(form, "NameFriend");
    if (!name || !friendName) return std::nullopt;
    auto self = ByNickname(store, *name);
    auto other = ByNickname(store, *friendName);
    // The ids are compared, not the texts, so "Ann" and "ann" are one player. A missing field ends
    // as nullopt too, and the callers answer it with "Error" and status 200.
    if (!self || !other || self->userId == other->userId) return std::nullopt;
    return Pair{*self, *other};
}

// A value inside a tag reads up to the first "]", so none may carry one.
std::string TagSafe(std::string text) {
    std::replace(text.begin(), text.end(), ']', ')');
    // "|" divides inviter from room in the invite tag, so a room "a|b" goes out as "a/b".
    std::replace(text.begin(), text.end(), '|', '/');
    return text;
}
}  // namespace

LegacyRoutes::LegacyRoutes(StoreGuard guard, Options options, Clock clock)
    : guard_(std::move(guard)), options_(std::move(options)), clock_(std::move(clock)) {}

const std::unordered_map<std::string_view, LegacyRoutes::Handler>& LegacyRoutes::Handlers() {
    // Names and Answer both read this table, so an entry added here is listed and served at once.
    // The keys are views of string literals, which last as long as the program.
    static const std::unordered_map<std::string_view, Handler> handlers = {
        {"GetUser", &LegacyRoutes::GetUser},
        {"CreateUser", &LegacyRoutes::CreateUser},
        {"AddFriend", &LegacyRoutes::AddFriend},
        {"AcceptFriend", &LegacyRoutes::AcceptFriend},
        {"InviteFriend", &LegacyRoutes::InviteFriend},
        {"SendMessage", &LegacyRoutes::SendMessage},
        {"GetMessages", &LegacyRoutes::GetMessages},
        {"RealtimeData", &LegacyRoutes::RealtimeData},
    };
    return handlers;
}

const std::vector<std::string>& LegacyRoutes::Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& [name, handler] : Handlers())
            all.emplace_back(name);
        return all;
    }();
    return names;
}

LegacyRoutes::Reply LegacyRoutes::Answer(std::string_view name, const Form& form) {
    auto handler = Handlers().find(name);
    if (handler == Handlers().end()) return {404, kError};
    const std::string* key = Field(form, "Key");
    // An empty configured key refuses everything; without that test a form with an empty "Key"
    // would match it.
    if (options_.key.empty() || !key || *key != options_.key) {
        engine::Log::Warn("legacy: {} with a wrong access key", name);
        return {403, kError};
    }
    // The guard returns nothing, so the handler's result comes out through this captured variable.
    // It is read right after the call, so the guard must run the work before it returns.
    std::optional<std::string> body;
    try {
        guard_([&](Store& store) { body = (this->*handler->second)(store, form); });
    } catch (const DatabaseError& e) {
        engine::Log::Error("legacy: {}: {}", name, e.what());
        return {500, kError};
    }
    if (!body) return {400, kError};
    return {200, *body};
}

std::optional<std::string> LegacyRoutes::GetUser(Store& store, const Form& form) {
    const std::string* email = Field(form, "Email");
    if (!email || email->empty()) return std::nullopt;
    auto account = store.FindByOutsideId(OutsideId(*email));
    if (!account) return "NewUser";
    if (account->locked) return kError;
    // Lines 0 and 1 are not read by the client; they say what follows and whose it is.
    return "User\n" + std::to_string(account->userId) + "\n" + account->nickname + "\n" +
           std::to_string(account->coins) + "\n" + std::to_string(account->diamond) + "\n" +
           std::to_string(account->exp) + "\n" + std::to_string(account->rank);
}

std::optional<std::string> LegacyRoutes::CreateUser(Store& store, const Form& form) {
    const std::string* email = Field(form, "Email");
    const std::string* name = Field(form, "Name");
    if (!email || email->empty() || !name || !Field(form, "URLImage")) return std::nullopt;
    std::string nickname = game::nickname::Trim(*name);
    if (auto problem = game::nickname::Check(nickname)) {
        engine::Log::Info("legacy: a nickname outside the rules: {}",
                          game::nickname::ProblemKey(*problem));
        return kError;
    }
    NewAccount fresh{OutsideId(*email), nickname, options_.newAccountCoins,
                     options_.newAccountDiamond};
    // The e-mail is looked up first, so a known one creates nothing. CreateAccount then fails on a
    // taken nickname, and both cases read "Exist".
    if (store.FindByOutsideId(fresh.outsideId) || !store.CreateAccount(fresh, clock_()))
        return "Exist";
    return "Successful";
}

std::optional<std::string> LegacyRoutes::AddFriend(Store& store, const Form& form) {
    auto players = Players(store, form);
    if (!players) return kError;
    const auto& [self, other] = *players;
    // Both asked: that is an agreement, as on the TCP side.
    if (store.HasOpenRequest(other.userId, self.userId)) {
        // The accepting player comes first here and the asking one second, the reverse of
        // HasOpenRequest. If Bob asked Ann and Ann now adds Bob, self is Ann and other is Bob.
        store.AcceptFriendRequest(self.userId, other.userId);
        return "Accepted";
    }
    return store.AddFriendRequest(self.userId, other.userId, clock_()) ? "Sent" : kError;
}

std::optional<std::string> LegacyRoutes::AcceptFriend(Store& store, const Form& form) {
    auto players = Players(store, form);
    const std::string* accept = Field(form, "Accept");
    if (!players || !accept || (*accept != "1" && *accept != "0")) return kError;
    const auto& [self, requester] = *players;
    // This must stay ahead of the deletion below: an accepted friendship is no longer an open
    // request, so a late "0" gets "Error" and cannot remove it.
    if (!store.HasOpenRequest(requester.userId, self.userId)) return kError;
    if (*accept == "1")
        return store.AcceptFriendRequest(self.userId, requester.userId) ? "Accepted" : kError;
    store.DeleteFriendship(self.userId, requester.userId);
    return "Refused";
}

std::optional<std::string> LegacyRoutes::InviteFriend(Store& store, const Form& form) {
    auto players = Players(store, form);
    const std::string* room = Field(form, "RoomName");
    if (!players || !room || room->empty()) return kError;
    invitations_[players->other.userId] = {players->self.nickname, *room};
    return "Sent";
}

std::optional<std::string> LegacyRoutes::SendMessage(Store& store, const Form& form) {
    auto players = Players(store, form);
    const std::string* content = Field(form, "Content");
    if (!players || !content) return kError;
    if (!store.AreFriends(players->self.userId, players->other.userId)) return kError;
    // Cleaning comes first, so the emptiness and length tests judge the text that is stored. The
    // length is counted in characters, while Field has already capped the raw value at 500 bytes.
    std::string text = game::chat::Clean(*content);
    if (text.empty() || game::chat::CharacterCount(text) > game::chat::kDefaultMaxLength)
        return kError;
    store.AddMessage(players->self.userId, players->other.userId, text, clock_());
    return "Sent";
}

std::optional<std::string> LegacyRoutes::GetMessages(Store& store, const Form& form) {
    const std::string* name = Field(form, "Name");
    auto self = name ? ByNickname(store, *name) : std::nullopt;
    if (!self) return kError;
    std::string lines;
    // Lines come conversation by conversation, not merged by time across friends. Without messages
    // the result is an empty body with status 200.
    for (const Conversation& conversation : store.Conversations(self->userId))
        for (const ChatLine& line : conversation.lines)
            lines +=
                (line.mine ? self->nickname : conversation.otherName) + ": " + line.text + "\n";
    return lines;
}

std::optional<std::string> LegacyRoutes::RealtimeData(Store& store, const Form& form) {
    const std::string* name = Field(form, "Name");
    auto self = name ? ByNickname(store, *name) : std::nullopt;
    if (!self) return kError;
    std::string reply = "[Message:" + std::to_string(store.UnreadMessageCount(self->userId)) + "]";
    std::optional<std::string> latestRequest;
    // Each open entry overwrites the one before, so the last in the list wins; "latest" rests on
    // the order FriendList returns.
    for (const FriendEntry& entry : store.FriendList(self->userId))
        if (!entry.accepted) latestRequest = entry.nickname;
    if (latestRequest) reply += "[FriendRequest:" + TagSafe(*latestRequest) + "]";
    if (auto invitation = invitations_.find(self->userId); invitation != invitations_.end()) {
        reply += "[Invite:" + TagSafe(invitation->second.inviter) + "|" +
                 TagSafe(invitation->second.room) + "]";
        // Erased only after the reply has copied its texts, as the iterator is invalid from here
        // on.
        invitations_.erase(invitation);
    }
    return reply;
}

}  // namespace gameserver
