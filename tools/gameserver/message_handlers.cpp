// Chat between friends: a message is stored and pushed to the receiver's
// connection ("InboxRequest.NewMessages"); a read mark is stored and pushed to
// the other player with its time ("InboxRequest.Seen"). A player who is not
// connected finds both in the inbox list at the next sign-in.
#include "game/server/chat_text.hpp"
#include "tools/gameserver/request_fields.hpp"
#include "tools/gameserver/request_handlers.hpp"

namespace gameserver {
using nlohmann::ordered_json;
using namespace handlers;

namespace {
// Longer raw texts are refused before they are read: even a message of
// multi-byte characters and controls to be removed fits in four bytes each.
size_t RawLimit(int64_t maxCharacters) {
    return static_cast<size_t>(maxCharacters) * 4 + 64;
}
}  // namespace

std::optional<std::string> RequestHandlers::AddMessage(Request& r) {
    int64_t me = *r.session.userId;
    Account other = ExistingAccount(r.fields, "FriendID");
    auto raw = r.fields.find("Message");
    if (raw == r.fields.end() || !raw->is_string()) RefuseBadRequest("\"Message\" must be a text");
    if (other.userId == me || !store_.AreFriends(me, other.userId))
        Reject(game::chat::kNotFriends, "AddMessage to a player who is no friend");
    const std::string& rawText = raw->get_ref<const std::string&>();
    if (rawText.size() > RawLimit(tuning_.inbox.maxMessageLength))
        Reject(game::chat::kMessageTooLong, "AddMessage over the length cap");
    std::string text = game::chat::Clean(rawText);
    if (text.empty()) Reject(game::chat::kEmptyMessage, "AddMessage without text");
    if (game::chat::CharacterCount(text) > static_cast<size_t>(tuning_.inbox.maxMessageLength))
        Reject(game::chat::kMessageTooLong, "AddMessage over the length cap");
    auto self = store_.FindAccount(me);
    if (!self) RefuseBadRequest("AddMessage by an account that is gone");
    std::string now = clock_();
    if (!TakeMessageTurn(me, now)) Reject(game::chat::kTooManyMessages, "AddMessage flood");

    store_.AddMessage(me, other.userId, text, now);
    r.outcome.pushes.push_back(
        {other.userId, Pushed("InboxRequest.NewMessages",
                              ordered_json::array({self->nickname, std::to_string(me), text}))});
    // The stored text, so the sender shows what the receiver sees.
    return Dump(ordered_json{{"FriendID", std::to_string(other.userId)}, {"Message", text}});
}

std::optional<std::string> RequestHandlers::Seen(Request& r) {
    int64_t me = *r.session.userId;
    Account other = ExistingAccount(r.fields, "FriendID");
    // Read marks reach friends only, so nobody can push them at strangers.
    if (other.userId == me || !store_.AreFriends(me, other.userId))
        Reject(game::chat::kNotFriends, "Seen of a player who is no friend");
    std::string now = clock_();
    store_.MarkRead(me, other.userId, now);
    r.outcome.pushes.push_back(
        {other.userId,
         Pushed("InboxRequest.Seen", ordered_json::array({std::to_string(me), now}))});
    return std::nullopt;
}

bool RequestHandlers::TakeMessageTurn(int64_t userId, const std::string& now) {
    std::deque<std::string>& sent = recentMessages_[userId];
    // The times are "yyyy-MM-dd HH:mm:ss", so text order is time order.
    std::string windowStart = ShiftTime(now, -tuning_.inbox.floodSeconds);
    while (!sent.empty() && sent.front() <= windowStart)
        sent.pop_front();
    if (sent.size() >= static_cast<size_t>(tuning_.inbox.floodMessages)) return false;
    sent.push_back(now);
    return true;
}

}  // namespace gameserver
