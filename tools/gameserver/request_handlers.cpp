/*
 * Turns each JSON message of a client into store changes, an answer to the sender and calls pushed
 * to other players. OnMessage opens one transaction, tells the kind of message by its members and
 * hands it to a handler, which either fills the shared Outcome or throws a Rejection. Named
 * requests go through a route table that also says whether sign-in is needed and how firmly to
 * commit. The session learns of a sign-in after the commit, so a failed message cannot leave it
 * signed in. Custom rooms live in memory beside the stored presence, and presence changes must go
 * through ChangePresence to keep the two in step.
 */
#include "tools/gameserver/request_handlers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>

#include "engine/core/resources.hpp"
#include "game/server/nickname.hpp"
#include "game/server/wire.hpp"
#include "tools/gameserver/request_fields.hpp"

namespace gameserver {
using nlohmann::json;
using nlohmann::ordered_json;
using namespace handlers;

namespace {
// Counted in bytes. GetUser and CreateUser share this limit, so an id that was accepted for a new
// account can also be looked up.
constexpr size_t kMaxOutsideIdLength = 128;

// The calls one player may relay to another; everything else a client could name
// (friend notices, new characters...) only the server itself may push. Where a
// call names its sender (user id, nickname), the server writes the sender as it
// knows it into that place, so nobody can speak for another player.
//
// Invitations go between friends only. What the members of a custom room tell
// each other also goes between room mates who are not friends: the players this
// server saw let into one room (see AdmitToRoom).
enum class Reach { Friends, FriendsOrRoomMates };
// The two places are zero-based indexes into the call's "Parameters", and -1 means the call has no
// such place. HandleRelay overwrites those places with what the server knows.
struct RelayedCall {
    std::string_view method;
    int senderIdAt = -1;    // the parameter holding the sender's user id
    int senderNameAt = -1;  // the parameter holding the sender's nickname
    Reach reach = Reach::Friends;
    bool letsTargetIn = false;  // the sender gives the target its room's name
};
constexpr Reach kRoom = Reach::FriendsOrRoomMates;
// The size must equal the number of rows. A spare row would hold an empty method name, and
// FindRelayedCall would then accept a call named "".
constexpr std::array<RelayedCall, 11> kRelayedCalls = {{
    {"Invite.InviteRequest", 0, 1},
    {"Invite.CallbackAccepted", 0},
    {"Invite.CallbackDeclined", 0},
    {"Invite.CallbackCanJoinCustomRoom", -1, -1, Reach::Friends, true},
    {"Invite.CallbackCantJoinCustomRoom"},
    {"Custom.RequestCallbackOtherClientsReady", 0, -1, kRoom},
    {"Custom.CallbackReadyToMine", 0, -1, kRoom},
    {"Custom.CallbackReady", 0, -1, kRoom},
    {"Custom.CallbackNewStage", -1, -1, kRoom},
    {"Custom.CallbackStartMatch", -1, -1, kRoom},
    {"Custom.OnPlayerChangedCharacter", 0, -1, kRoom},
}};

// Compares the whole name, case included. The result points into the constant table, so it stays
// valid; null means that players may not relay the call.
const RelayedCall* FindRelayedCall(const json& method) {
    if (!method.is_string()) return nullptr;
    const std::string& name = method.get_ref<const std::string&>();
    for (const RelayedCall& call : kRelayedCalls)
        if (call.method == name) return &call;
    return nullptr;
}

// Account ids travel as decimal texts.
std::optional<int64_t> ParseUserId(std::string_view text) {
    int64_t id = 0;
    // Eighteen digits fit in an int64_t, whose largest value has nineteen, so no accepted length
    // can overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // from_chars stops at the first character that is no digit, so "12a" is caught by the end
    // check. "-5" parses in full and is caught by the sign check, while "007" passes as 7.
    if (ec != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
    return id;
}

// The value of "Callback" does not matter as long as it is not null: 0 or false also ask for a
// reply. Refusal calls this for messages that are no objects, hence the check before the search.
bool WantsReply(const json& message) {
    auto it = message.is_object() ? message.find("Callback") : message.end();
    return it != message.end() && !it->is_null();
}

// The start of an answer to `message`: "Callback" and the request's sequence
// number when it sent one, so the client can match it even after a time-out.
ordered_json AnswerTo(const json& message) {
    ordered_json answer{{"Callback", 1}};
    // nlohmann parses a whole number without a minus sign as unsigned. A negative or textual
    // sequence number is left out of the answer and does not fail the request.
    auto seq = message.find(game::wire::kSequenceMember);
    if (seq != message.end() && seq->is_number_unsigned())
        answer[game::wire::kSequenceMember] = seq->get<uint64_t>();
    return answer;
}

// A request that asked for a reply gets one, even when its method answers
// nothing (then "data" is null), so that its caller never waits in vain.
ordered_json Reply(const json& message, const std::optional<std::string>& data) {
    ordered_json reply = AnswerTo(message);
    // "data" holds a text, and where a handler returned dumped JSON the client has to parse that
    // text again.
    reply["data"] = data ? ordered_json(*data) : ordered_json(nullptr);
    return reply;
}

// A refusal is tied to its request like a reply when the request asked for one.
ordered_json Refusal(const json& message, const char* code) {
    // Without "Callback" the refusal is a bare {"error": code}, which the client cannot match to
    // one request.
    ordered_json refusal = WantsReply(message) ? AnswerTo(message) : ordered_json::object();
    refusal["error"] = code;
    return refusal;
}
}  // namespace

// A configured seed makes the sequence of rolls repeatable; otherwise the seed comes from the
// random device. A roll is one of the 100 equally likely numbers 0 to 99. The lambda uses this
// object's generator through this, so it is tied to this very object.
RequestHandlers::RequestHandlers(Store& store, const Tuning& tuning, LanguageSource languages,
                                 Clock clock)
    : store_(store),
      tuning_(tuning),
      languages_(std::move(languages)),
      clock_(std::move(clock)),
      random_(tuning.upgrade.rollSeed.value_or(std::random_device{}())),
      roll_([this] { return std::uniform_int_distribution<int>(0, 99)(random_); }) {}

// The fixed width, from year down to second, makes such texts sort in order of time. ShiftTime
// reads the same format, so the two have to change together.
std::string RequestHandlers::UtcNow() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// Reads the text as UTC with timegm, so the machine's time zone plays no part, and carries across
// days: "2024-05-01 00:00:30" shifted by -60 gives "2024-04-30 23:59:30". A text that does not
// parse comes back unchanged.
std::string RequestHandlers::ShiftTime(const std::string& time, int64_t seconds) {
    std::tm utc{};
    if (!strptime(time.c_str(), "%Y-%m-%d %H:%M:%S", &utc)) return time;
    std::time_t shifted = timegm(&utc) + seconds;
    gmtime_r(&shifted, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

std::optional<json> RequestHandlers::LanguageFromAssets(const std::string& name) {
    for (const std::string& path : {"Languages/" + name + ".json", "Languages/" + name})
        if (engine::Resources::Exists(path))
            if (auto texts = engine::Resources::ReadJson(path); texts && texts->is_object())
                return texts;
    return std::nullopt;
}

// Accepts a single name without slashes, 1 to 64 bytes long. The ban on a leading dot refuses "."
// and "..", while "a.b" passes. The ranges are spelled out so that the locale cannot widen them.
bool RequestHandlers::IsValidFilePath(std::string_view path) {
    if (path.empty() || path.size() > 64 || path.front() == '.') return false;
    return std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

// The third value of a row is needsAccount; the fourth marks requests whose commit must be of mode
// Full. The names are compared letter for letter with what clients send, so respelling one here
// would cut those clients off. FindRoute hands out pointers into this list, which is built once
// and not changed afterwards.
const std::vector<RequestHandlers::Route>& RequestHandlers::Routes() {
    static const std::vector<Route> kRoutes = {
        {"CheckServer", &RequestHandlers::CheckServer, false},
        {"GetReport", &RequestHandlers::GetReport, false},
        {"GetUser", &RequestHandlers::GetUser, false},
        {"CreateUser", &RequestHandlers::CreateUser, false, kMovesValue},
        {"ChooseCharacter", &RequestHandlers::ChooseCharacter, true, kMovesValue},
        {"GetCurrentCharacter", &RequestHandlers::GetCurrentCharacter, true},
        {"GetAlertCallback", &RequestHandlers::GetAlertCallback, true},
        {"GetOtherUserCharacter", &RequestHandlers::GetOtherUserCharacter, true},
        {"AddFriend", &RequestHandlers::AddFriend, true},
        {"AcceptFriend", &RequestHandlers::AcceptFriend, true},
        {"DeleteFriend", &RequestHandlers::DeleteFriend, true},
        {"SearchFriends", &RequestHandlers::SearchFriends, true},
        {"AddMessage", &RequestHandlers::AddMessage, true},
        {"Seen", &RequestHandlers::Seen, true},
        {"SwitchCharacter", &RequestHandlers::SwitchCharacter, true},
        {"UpgrageCharacter", &RequestHandlers::UpgrageCharacter, true, kMovesValue},
        {"UpgrageStones", &RequestHandlers::UpgrageStones, true, kMovesValue},
        {"GetTop", &RequestHandlers::GetTop, true},
        {"GetInformation", &RequestHandlers::GetInformation, true},
        {"GetAllItemsInStore", &RequestHandlers::GetAllItemsInStore, true},
        {"BuyItem", &RequestHandlers::BuyItem, true, kMovesValue},
        {"ShareToFriends", &RequestHandlers::ShareToFriends, true, kMovesValue},
        {"HandleRewardBasedVideo", &RequestHandlers::HandleRewardBasedVideo, true, kMovesValue},
    };
    return kRoutes;
}

// Does not return: Reject throws, so callers go on as if the condition held.
void RequestHandlers::RefuseBadRequest(std::string problem) {
    Reject(kBadRequest, std::move(problem));
}

// A malformed id and an id without an account get the same refusal. Callers therefore receive a
// real account and need no check of their own.
Account RequestHandlers::ExistingAccount(const Fields& fields, const char* name) {
    auto userId = ParseUserId(Text(fields, name, 32));
    auto account = userId ? store_.FindAccount(*userId) : std::nullopt;
    if (!account) Reject(kBadRequest, std::string("\"") + name + "\" names no account");
    return *account;
}

ordered_json RequestHandlers::Pushed(std::string_view method, ordered_json parameters) {
    return PushedCall(method, std::move(parameters));
}

// --- dispatch

Outcome RequestHandlers::OnMessage(Session& session, const json& message) {
    // Replies, pushes and the sign-in gather here while the handler runs, and they leave this
    // method only when the commit has succeeded.
    Outcome outcome;
    try {
        // One transaction per message: a handler that fails half-way leaves no trace.
        Transaction tx(store_.database(), CommitMode(message));
        if (!message.is_object()) Reject(kBadRequest, "the message is not a JSON object");
        std::optional<std::string> data;
        // The order of these tests matters. A relayed call carries both "target" and "method", so
        // "target" has to be tested first or the call would be looked up as a request. CommitMode
        // repeats the first steps of this order.
        if (message.contains("endmatch"))
            data = HandleEndMatch(session, message, outcome);
        else if (message.contains("target"))
            HandleRelay(session, message, outcome);
        else if (message.contains("method"))
            data = HandleRequest(session, message, outcome);
        else if (message.contains("userstatus"))
            HandlePresence(session, message, outcome);
        else if (message.contains("getfile"))
            HandleUsersFiles(session, message, outcome);
        else if (message.contains("file"))
            HandleOwnFile(session, message, outcome);
        else
            Reject(kUnknownRequest, "a message of no known kind");
        // The commit comes before the session is touched. If it throws, the session keeps its
        // former state, matching the store.
        tx.Commit();
        if (outcome.signedInAs) session.userId = outcome.signedInAs;
        if (WantsReply(message)) outcome.toSender.push_back(Reply(message, data));
    } catch (const Rejection& rejection) {
        // Starting afresh drops the pushes and replies gathered before the refusal, so nobody is
        // told of a change that was rolled back. The transaction object has already been destroyed
        // when this block runs.
        outcome = Outcome{};
        outcome.toSender.push_back(Refusal(message, rejection.code));
        outcome.problem = rejection.problem;
    } catch (const std::exception& e) {
        // The store's transactions have rolled back; the sender learns only that it failed.
        outcome = Outcome{};
        outcome.toSender.push_back(Refusal(message, kServerError));
        outcome.problem = std::string("failed: ") + e.what();
    }
    return outcome;
}

// Null stands for a method that is no text as well as for an unknown name; HandleRequest tells the
// two apart for its refusal.
const RequestHandlers::Route* RequestHandlers::FindRoute(const json& method) {
    if (!method.is_string()) return nullptr;
    for (const auto& route : Routes())
        if (route.method == method.get_ref<const std::string&>()) return &route;
    return nullptr;
}

// Decided before the message is read further: SQLite fixes a transaction's commit
// mode when it begins. Follows the order in which OnMessage tells the kinds apart.
SyncMode RequestHandlers::CommitMode(const json& message) {
    // OnMessage refuses such a message right after the transaction begins, so nothing will be
    // written.
    if (!message.is_object()) return SyncMode::Normal;
    if (message.contains("endmatch")) return SyncMode::Full;
    // Must come before the route lookup: a relayed call whose method is named like a purchase is
    // still only a relay.
    if (message.contains("target")) return SyncMode::Normal;
    auto method = message.find("method");
    if (method == message.end()) return SyncMode::Normal;
    const Route* route = FindRoute(*method);
    // An unknown method gets the normal mode, as HandleRequest will refuse it before any write.
    return route && route->movesValue ? SyncMode::Full : SyncMode::Normal;
}

std::optional<std::string> RequestHandlers::HandleRequest(Session& session, const json& message,
                                                          Outcome& outcome) {
    const json& method = message.at("method");
    if (!method.is_string()) Reject(kBadRequest, "\"method\" must be a text");
    const Route* route = FindRoute(method);
    // The name comes from the client, so at most 64 bytes of it reach the problem note; the client
    // itself gets the fixed code.
    if (!route) Reject(kUnknownRequest, "unknown request " + Dump(method).substr(0, 64));
    // This check is what lets the handlers of such routes dereference session.userId without
    // testing it. A route marked false must test it itself.
    if (route->needsAccount && !session.userId)
        Reject(kNotSignedIn, std::string(route->method) + " before sign-in");

    // Missing "content" counts as an empty object. A handler that needs a field then refuses
    // through the field readers.
    json fields = json::object();
    if (auto content = message.find("content"); content != message.end()) {
        if (!content->is_string()) Reject(kBadRequest, "\"content\" must be a JSON text");
        // With exceptions switched off, broken JSON gives a discarded value. That is no object
        // either, so the next line refuses it as a bad request and not as a server error.
        fields = json::parse(content->get_ref<const std::string&>(), nullptr, false);
        if (!fields.is_object()) Reject(kBadRequest, "\"content\" does not hold a JSON object");
    }
    Request request{session, fields, outcome};
    return (this->*route->handler)(request);
}

// --- start-up and sign-in

std::optional<std::string> RequestHandlers::CheckServer(Request& r) {
    int64_t version = Integer(r.fields, "Version");
    ordered_json data;
    // The minimum itself is still accepted: with a minimum of 5, version 5 gives true and version
    // 4 gives false.
    data["Version"] = version >= tuning_.minimumClientVersion;
    if (!tuning_.notice.empty()) data["Info"] = tuning_.notice;
    std::string language = tuning_.defaultLanguage;
    if (auto it = r.fields.find("Language"); it != r.fields.end() && it->is_string())
        language = it->get<std::string>();
    // The language source may be empty, as in the handler tests. Otherwise the client's language
    // is tried first, then the default one, unless they are the same.
    auto texts = languages_ ? languages_(language) : std::nullopt;
    if (!texts && language != tuning_.defaultLanguage && languages_)
        texts = languages_(tuning_.defaultLanguage);
    // Without texts the member is left out, so the client keeps its own.
    if (texts) data["Language"] = *texts;
    data["GoogleConfig"] = {{"ADS", {{"rewarded", tuning_.rewardedVideoCoins}}}};
    return Dump(data);
}

std::optional<std::string> RequestHandlers::GetReport(Request&) {
    // If the message asked for a reply, OnMessage still sends one whose "data" is null.
    return std::nullopt;  // a keep-alive: nothing to answer
}

std::optional<std::string> RequestHandlers::GetUser(Request& r) {
    std::string outsideId = Text(r.fields, "EmailOrID", kMaxOutsideIdLength);
    auto account = store_.FindByOutsideId(outsideId);
    // A signed-in connection may ask again for its own account but cannot change to another. An
    // unknown id is refused here too, so "NOT FOUND" is an answer for connections without a
    // sign-in.
    if (r.session.userId && (!account || account->userId != *r.session.userId))
        Reject(kBadRequest, "GetUser for another account on a signed-in connection");
    // A plain word, not a JSON text. The connection stays without a sign-in, so a CreateUser can
    // follow on it.
    if (!account) return std::string("NOT FOUND");
    // Leaves before SignIn, so a locked player is not signed in, friends see no change and a
    // waiting alert is kept.
    if (account->locked) return Dump(ordered_json{{"Active", false}});

    ordered_json data = Profile(*account);
    if (account->alert) {
        json alert = json::parse(*account->alert, nullptr, false);
        if (alert.is_object()) data["Alert"] = alert;
        // Clearing the alert belongs to the message's transaction: if a later step fails, the
        // alert is still there for the next sign-in.
        store_.SetAlert(account->userId, std::nullopt);  // shown once
    }
    SignIn(account->userId, r.outcome);
    return Dump(data);
}

std::optional<std::string> RequestHandlers::CreateUser(Request& r) {
    std::string outsideId = Text(r.fields, "EmailOrID", kMaxOutsideIdLength);
    // Trimmed before the check, so the rules apply to exactly the text that is stored.
    std::string nickname = game::nickname::Trim(Text(r.fields, "UserName", 64));
    if (auto problem = game::nickname::Check(nickname))
        Reject(kBadRequest, std::string("a nickname outside the rules: ") +
                                game::nickname::ProblemKey(*problem));
    if (r.session.userId) Reject(kBadRequest, "CreateUser on a signed-in connection");
    if (store_.FindByOutsideId(outsideId))
        Reject(kBadRequest, "CreateUser for an outside id that has an account");

    NewAccount fresh{outsideId,
                     nickname,
                     tuning_.newAccountCoins,
                     tuning_.newAccountDiamond,
                     tuning_.newAccountAds,
                     tuning_.newAccountShare};
    auto userId = store_.CreateAccount(fresh, clock_());
    // The store made no account. This is an ordinary answer and not a refusal, and the connection
    // remains free to send another CreateUser.
    if (!userId) return std::string("EXIST");
    // Needs the new account's id, and shares its transaction: if giving the stones fails, the
    // account is rolled back with them.
    GiveStarterStones(*userId);
    SignIn(*userId, r.outcome);
    ordered_json data{{"ID", std::to_string(*userId)},
                      {"More", {{"ADS", fresh.ads}, {"Share", fresh.share}}}};
    return Dump(data);
}

void RequestHandlers::SignIn(int64_t userId, Outcome& outcome) {
    // Signing in again on the same connection changes nothing anybody sees.
    if (store_.GetPresence(userId) != Presence::Online)
        ChangePresence(userId, Presence::Online, outcome);
    // Only a proposal at this point. OnMessage copies it into the session after the commit, so
    // code running within this message must not expect session.userId to be set.
    outcome.signedInAs = userId;
}

void RequestHandlers::ChangePresence(int64_t userId, Presence presence, Outcome& outcome) {
    // Stores the status, then updates the room, then queues one push for each player the store
    // names as listing this one. Callers compare with the old status first where a repeat should
    // stay silent; this method does not.
    store_.SetPresence(userId, presence, clock_());
    // Online or gone: out of every custom room (leaving one sets Online).
    if (presence == Presence::Online || presence == Presence::Offline) roomOf_.erase(userId);
    ordered_json parameters = {std::to_string(userId), PresenceName(presence)};
    for (int64_t watcher : store_.ListedBy(userId))
        outcome.pushes.push_back(
            {watcher, PushedCall("FriendRequest.ChangedFriendStatus", parameters)});
}

ordered_json RequestHandlers::Profile(const Account& account) {
    // The backpack goes into the profile as a JSON text inside the JSON, while the friend and
    // inbox lists go in as plain objects.
    ordered_json items = ordered_json::array();
    for (const auto& item : store_.Items(account.userId)) {
        ordered_json entry{{"ItemID", item.itemId}, {"Name", item.name},     {"Type", item.type},
                           {"Number", item.number}, {"Active", item.active}, {"Level", item.level}};
        items.push_back(std::move(entry));
    }
    return ordered_json{
        {"UserID", std::to_string(account.userId)},
        {"UserName", account.nickname},
        {"Coins", account.coins},
        {"Diamond", account.diamond},
        {"Exp", account.exp},
        {"Rank", account.rank},
        {"Wins", account.wins},
        {"Losses", account.losses},
        {"Backpack", Dump(items)},
        {"FriendList", FriendListJson(account.userId)},
        {"InboxList", InboxListJson(account.userId)},
        {"More", {{"ADS", account.ads}, {"Share", account.share}}},
    };
}

ordered_json RequestHandlers::FriendListJson(int64_t userId) {
    // The lists are parallel columns: position i in all six describes the same friend. Each entry
    // must therefore add one value to every column. Entries not yet accepted are listed too,
    // marked by "Accept".
    ordered_json names = ordered_json::array(), ids = ordered_json::array(),
                 accepted = ordered_json::array(), statuses = ordered_json::array(),
                 exps = ordered_json::array(), ranks = ordered_json::array();
    for (const auto& entry : store_.FriendList(userId)) {
        names.push_back(entry.nickname);
        ids.push_back(std::to_string(entry.userId));
        accepted.push_back(entry.accepted);
        statuses.push_back(PresenceName(entry.presence));
        exps.push_back(entry.exp);
        ranks.push_back(entry.rank);
    }
    return ordered_json{{"Name", names},      {"UserID", ids}, {"Accept", accepted},
                        {"Status", statuses}, {"Exp", exps},   {"Rank", ranks}};
}

ordered_json RequestHandlers::InboxListJson(int64_t userId) {
    // Parallel columns again, one position for each conversation. A line is an object with one
    // key, "i" for the player's own words and "u" for the other's: when Ann writes "hi" to Bob,
    // she gets {"i":"hi"} and he gets {"u":"hi"}.
    ordered_json ids = ordered_json::array(), names = ordered_json::array(),
                 messages = ordered_json::array(), times = ordered_json::array(),
                 seen = ordered_json::array(), youSeen = ordered_json::array();
    for (const auto& c : store_.Conversations(userId)) {
        ordered_json lines = ordered_json::array();
        for (const auto& line : c.lines)
            lines.push_back({{line.mine ? "i" : "u", line.text}});
        ids.push_back(std::to_string(c.otherId));
        names.push_back(c.otherName);
        messages.push_back(std::move(lines));
        // Null fills the place when there is no reading time; skipping it would shift the later
        // times to the wrong conversations.
        times.push_back(c.otherReadAt ? ordered_json(*c.otherReadAt) : ordered_json(nullptr));
        seen.push_back(c.seen);
        youSeen.push_back(c.youSeen);
    }
    return ordered_json{{"UserID", ids}, {"Name", names}, {"Messages", messages},
                        {"Time", times}, {"Seen", seen},  {"YouSeen", youSeen}};
}

// --- characters

std::optional<std::string> RequestHandlers::ChooseCharacter(Request& r) {
    std::string name = Text(r.fields, "Name", 64);
    const CatalogueItem* character = tuning_.FindItemByName(name);
    // The catalogue holds other things as well, so the type is checked too; otherwise the free
    // gift could be some other item.
    if (!character || character->type != "Character")
        Reject(kBadRequest, "ChooseCharacter of something that is not a character");
    int64_t userId = *r.session.userId;
    auto account = store_.FindAccount(userId);
    // Filled in as a "not bought" answer first; the gift below turns both flags to true. Money
    // stays 0 and NewValue is the present balance, since the character costs nothing.
    ordered_json data{{"ItemID", character->itemId},
                      {"Name", character->name},
                      {"Type", character->type},
                      {"Number", 1},
                      {"bought", false},
                      {"Buyed", false},
                      {"Money", 0},
                      {"NewValue", account ? account->coins : 0}};
    // Only the first character is free; later ones are bought in the shop.
    if (store_.HasCharacter(userId)) {
        // The player gets a regular answer with both flags false; the note is set beside it
        // without refusing the request.
        r.outcome.problem = "ChooseCharacter by a player who owns a character";
        return Dump(data);
    }
    store_.AddItem(userId, {character->itemId, character->name, "Character", 1, 1, true});
    data["bought"] = true;
    data["Buyed"] = true;
    return Dump(data);
}

std::optional<std::string> RequestHandlers::GetCurrentCharacter(Request& r) {
    // Without both fields the player asks about the own fighter. As soon as one of them is present
    // both are required, and the readers below refuse the request if the other is missing.
    if (!r.fields.contains("UserID") && !r.fields.contains("View"))
        return Dump(CharacterJson(*r.session.userId, r.outcome));
    std::string userText = Text(r.fields, "UserID", 32);
    int64_t view = Integer(r.fields, "View");
    auto userId = ParseUserId(userText);
    // A malformed id is noted but still answered: the empty id makes CharacterJson return the
    // stand-by fighter.
    if (!userId) r.outcome.problem = "GetCurrentCharacter for a malformed user id";
    ordered_json data = CharacterJson(userId, r.outcome);
    data["View"] = view;
    return Dump(data);
}

// Another player's fighter for a custom room's slot, answered by a pushed call
// (Slot, user id, character name, level) instead of a reply.
std::optional<std::string> RequestHandlers::GetOtherUserCharacter(Request& r) {
    Account other = ExistingAccount(r.fields, "FriendID");
    int64_t slot = Integer(r.fields, "Slot");
    // Slots run from 0 to kMaxRoomSlot, both included.
    if (slot < 0 || slot > kMaxRoomSlot) RefuseBadRequest("GetOtherUserCharacter of no slot");
    std::optional<Item> active = store_.ActiveCharacter(other.userId);
    std::string name = active ? active->name : "SwordMaster";
    // A stored level below 1 counts as 1.
    int64_t level = active ? std::max<int64_t>(active->level, 1) : 1;
    // The pushed call goes to the player who asked, through toSender, and not to the player it
    // describes.
    r.outcome.toSender.push_back(
        Pushed("Custom.GetOtherUserCharacter",
               ordered_json::array({slot, std::to_string(other.userId), name, level})));
    return std::nullopt;
}

// The player's fighter; a player without one (or unknown) fights as a level-1
// Sword Master, so the match can still start.
ordered_json RequestHandlers::CharacterJson(std::optional<int64_t> userId, Outcome& outcome) {
    std::optional<Item> active = userId ? store_.ActiveCharacter(*userId) : std::nullopt;
    // Keeps a note that is already there, so an earlier problem is not overwritten.
    if (userId && !active && outcome.problem.empty())
        outcome.problem = "GetCurrentCharacter for a player without a character";
    std::string name = active ? active->name : "SwordMaster";
    int64_t level = active ? std::max<int64_t>(active->level, 1) : 1;
    ordered_json data{{"Name", name}, {"Level", level}, {"Health", tuning_.Health(level)}};
    // The member is left out when the tuning has no damages for this name and level.
    if (auto damages = tuning_.Damages(name, level)) data["Damages"] = *damages;
    return data;
}

// --- end of match

std::string RequestHandlers::HandleEndMatch(Session& session, const json& message,
                                            Outcome& outcome) {
    // End of match does not pass through the route table, so it has to check the sign-in itself.
    // Its fields also sit in the message directly and not in "content".
    if (!session.userId) Reject(kNotSignedIn, "end of match before sign-in");
    bool completed = Flag(message, "Completed");
    bool won = false;
    int index = 1;
    // "win" and "index" are read only for a completed match, so a player who gave up need not send
    // them.
    if (completed) {
        won = Flag(message, "win");
        int64_t grade = Integer(message, "index");
        if (grade < 1 || grade > 8) Reject(kBadRequest, "end of match with a grade outside 1..8");
        index = static_cast<int>(grade);
    }
    int64_t userId = *session.userId;
    // Read before anything is changed, because it decides both whether the result counts and which
    // status follows.
    Presence before = store_.GetPresence(userId);
    // A result counts once per match: the client announces every match start.
    bool inMatch = before == Presence::InGame || before == Presence::Custom;
    MatchChange made;
    if (inMatch) {
        MatchChange change;
        if (completed) {
            const MatchRewards& rewards = won ? tuning_.win : tuning_.loss;
            // The grade selects the rank, experience and coins from the winner's or loser's table.
            // The last two numbers add one win or one loss, so a win gives 1 and 0.
            change = {rewards.rank.For(index), rewards.exp.For(index), rewards.coins.For(index),
                      won ? 1 : 0, won ? 0 : 1};
        } else {
            // Giving up sets the rank change and one loss, leaving experience and coins as
            // MatchChange starts them, and it counts towards a ban.
            change.rank = tuning_.giveUpRank;
            change.losses = 1;
            CountGiveUp(userId);
        }
        made = store_.ApplyMatchResult(userId, change);
        // Leaving the match status is what makes a repeated end of match count nothing. After a
        // custom match the player becomes Busy and not Online, since Online would take the player
        // out of the room.
        ChangePresence(userId, before == Presence::Custom ? Presence::Busy : Presence::Online,
                       outcome);
    } else {
        outcome.problem = "end of match outside a match; nothing counted";
    }
    // Read again after the change, so the totals in the answer include this match.
    auto account = store_.FindAccount(userId);
    if (!account) Reject(kServerError, "the signed-in account is gone");
    ordered_json data{{"Status", PresenceName(store_.GetPresence(userId))},
                      {"valueRank", made.rank},
                      {"Rank", account->rank},
                      {"Exp", account->exp},
                      {"Coins", account->coins},
                      {"valueExp", made.exp},
                      {"valueCoins", made.coins}};
    return Dump(data);
}

void RequestHandlers::CountGiveUp(int64_t userId) {
    const PunishRule& rule = tuning_.punish;
    std::string now = clock_();
    // Recorded before counting, so the present give-up is part of the count, and recorded even
    // when the rule is switched off by a limit of 0 or less.
    store_.AddGiveUp(userId, now);
    if (rule.giveUps <= 0) return;
    // The window reaches back from now: with withinMinutes at 60 and the time 10:00:00, counting
    // starts from 09:00:00.
    std::string since = ShiftTime(now, -rule.withinMinutes * 60);
    // With a limit of 3, the third give-up in the window sets the punishment. A ban of 30 minutes
    // from 10:00:00 is stored as ending at 10:30:00.
    if (store_.CountGiveUpsSince(userId, since) >= rule.giveUps)
        store_.SetPunishment(userId, ShiftTime(now, rule.banMinutes * 60), rule.text);
}

// --- alerts

std::optional<std::string> RequestHandlers::GetAlertCallback(Request& r) {
    std::string kind = Text(r.fields, "Alert", 32);
    if (kind != "PUNISH") Reject(kBadRequest, "GetAlertCallback of an unknown alert");
    // One reading of the clock serves both the search and the answer, so "CurrentTime" is the
    // moment at which the punishment was found active.
    std::string now = clock_();
    auto punishment = store_.ActivePunishment(*r.session.userId, now);
    // The text "null" is a value the client can parse as JSON; returning no value would put a bare
    // null into "data".
    if (!punishment) return std::string("null");
    ordered_json data{
        {"CurrentTime", now}, {"Time", punishment->until}, {"Json", punishment->reason}};
    return Dump(data);
}

// --- presence, relayed calls, files

void RequestHandlers::HandlePresence(Session& session, const json& message, Outcome& outcome) {
    if (!session.userId) Reject(kNotSignedIn, "presence before sign-in");
    const json& name = message.at("userstatus");
    auto presence = name.is_string() ? PresenceFromName(name.get<std::string>()) : std::nullopt;
    if (!presence) Reject(kBadRequest, "presence of no known status");
    // Repeating the present status is accepted silently, so the player's friends get no needless
    // notice.
    if (store_.GetPresence(*session.userId) != *presence)
        ChangePresence(*session.userId, *presence, outcome);
}

void RequestHandlers::HandleRelay(Session& session, const json& message, Outcome& outcome) {
    if (!session.userId) Reject(kNotSignedIn, "relayed call before sign-in");
    const json& target = message.at("target");
    // A user id sent as a number is refused too; ids have to be texts.
    auto targetId = target.is_string() ? ParseUserId(target.get<std::string>()) : std::nullopt;
    if (!targetId) Reject(kBadRequest, "relayed call to a malformed user id");
    auto method = message.find("method");
    const RelayedCall* relayed = method != message.end() ? FindRelayedCall(*method) : nullptr;
    if (!relayed) Reject(kBadRequest, "relayed call of a method players may not relay");
    // Friendship is enough for each relayed call. Sharing a room helps only with the calls whose
    // reach says so, so an invitation to a room mate who is no friend is refused.
    bool reaches =
        IsFriendOf(*session.userId, *targetId) ||
        (relayed->reach == Reach::FriendsOrRoomMates && AreRoomMates(*session.userId, *targetId));
    if (!reaches) Reject(kNotFriend, "relayed call to a player who is not a friend");
    ordered_json parameters = ordered_json::array();
    if (auto given = message.find("Parameters"); given != message.end()) {
        if (!given->is_array()) Reject(kBadRequest, "relayed call whose Parameters are not a list");
        parameters = *given;
    }
    // The highest place to fill plus one: places 0 and 1 need two parameters, and a call without
    // places (-1 and -1) needs none. The check keeps the writes below within the list.
    int needed = std::max(relayed->senderIdAt, relayed->senderNameAt) + 1;
    if (static_cast<int>(parameters.size()) < needed)
        Reject(kBadRequest, "relayed call with too few Parameters");
    // Replaces whatever the client wrote in this place with the id of the signed-in sender.
    if (relayed->senderIdAt >= 0) parameters[relayed->senderIdAt] = std::to_string(*session.userId);
    if (relayed->senderNameAt >= 0) {
        auto sender = store_.FindAccount(*session.userId);
        if (!sender) Reject(kBadRequest, "relayed call by an account that is gone");
        parameters[relayed->senderNameAt] = sender->nickname;
    }
    // The call is built anew from the method and the parameters, so other members of the client's
    // message do not reach the target.
    ordered_json call{{"method", *method}};
    if (message.contains("Parameters")) call["Parameters"] = std::move(parameters);
    outcome.pushes.push_back({*targetId, std::move(call)});
    // Reached only when all checks above have passed, so a refused call puts nobody in a room.
    if (relayed->letsTargetIn) AdmitToRoom(*session.userId, *targetId);
}

// A friend who accepted an invitation (and so is Busy) and is given the room's
// name joins the sender's room as this server counts it, a new one when the
// sender had none. A friend who has not accepted is not put in a room.
void RequestHandlers::AdmitToRoom(int64_t sender, int64_t target) {
    if (store_.GetPresence(target) != Presence::Busy) return;
    // Keeps the sender's room if there is one, and uses up a number only when a new room is made.
    // With nextRoom_ at 5 and a sender without a room, both players get 5 and the next new room
    // will be 6.
    auto [room, added] = roomOf_.try_emplace(sender, nextRoom_);
    if (added) ++nextRoom_;
    // Replaces the room the target was in before, so a player counts as being in one room at a
    // time.
    roomOf_[target] = room->second;
}

bool RequestHandlers::AreRoomMates(int64_t userId, int64_t other) const {
    // A player without a room is nobody's room mate, and nobody is their own. Both searches must
    // be checked against the end before the room numbers are compared.
    auto mine = roomOf_.find(userId), theirs = roomOf_.find(other);
    return userId != other && mine != roomOf_.end() && theirs != roomOf_.end() &&
           mine->second == theirs->second;
}

bool RequestHandlers::IsFriendOf(int64_t userId, int64_t other) {
    // Looks in the user's own list, where requests still waiting for an answer also stand; those
    // do not count as friendship.
    for (const FriendEntry& entry : store_.FriendList(userId))
        if (entry.userId == other && entry.accepted) return true;
    return false;
}

void RequestHandlers::HandleOwnFile(Session& session, const json& message, Outcome& outcome) {
    if (!session.userId) Reject(kNotSignedIn, "file request before sign-in");
    const json& path = message.at("file");
    if (!path.is_string() || !IsValidFilePath(path.get<std::string>()))
        Reject(kBadRequest, "file request with a malformed path");
    std::string filePath = path.get<std::string>();
    // The empty first member marks the player's own file; HandleUsersFiles puts the owner's id
    // there instead.
    outcome.toSender.push_back(FileReply{"", filePath, store_.GetFile(*session.userId, filePath)});
}

void RequestHandlers::HandleUsersFiles(Session& session, const json& message, Outcome& outcome) {
    if (!session.userId) Reject(kNotSignedIn, "users' files request before sign-in");
    const json& path = message.at("getfile");
    if (!path.is_string() || !IsValidFilePath(path.get<std::string>()))
        Reject(kBadRequest, "users' files request with a malformed path");
    auto users = message.find("users");
    // "users" is a JSON object sent as a text. When it is missing, is no text or does not parse,
    // the result is no object and the request is refused below.
    json ids = users != message.end() && users->is_string()
                   ? json::parse(users->get_ref<const std::string&>(), nullptr, false)
                   : json();
    if (!ids.is_object()) Reject(kBadRequest, "users' files request without a users object");
    // Checked before the loop, because each valid id costs a read from the store and a reply.
    if (ids.size() > kMaxUsersPerFileRequest)
        Reject(kBadRequest, "users' files request for too many users");
    std::string filePath = path.get<std::string>();
    // Goes through the object's values; its keys are not used.
    for (const auto& id : ids) {
        auto userId = id.is_string() ? ParseUserId(id.get<std::string>()) : std::nullopt;
        // One bad id does not spoil the request: it is noted and skipped, and the others are still
        // answered.
        if (!userId) {
            outcome.problem = "users' files request naming a malformed user id";
            continue;
        }
        // The id is written from the parsed number, so a request for "007" is answered with "7".
        outcome.toSender.push_back(
            FileReply{std::to_string(*userId), filePath, store_.GetFile(*userId, filePath)});
    }
}

Outcome RequestHandlers::OnUpload(Session& session, std::string_view filePath,
                                  std::span<const uint8_t> bytes) {
    Outcome outcome;
    // Uploads do not pass through OnMessage, so sign-in and path are checked here. The client
    // hears 1 for stored and 0 for not stored; the reason stays in the problem note.
    if (!session.userId || !IsValidFilePath(filePath)) {
        outcome.problem = !session.userId ? "upload before sign-in" : "upload to a malformed path";
        outcome.toSender.push_back(ordered_json{{"upload", 0}});
        return outcome;
    }
    try {
        store_.PutFile(*session.userId, filePath, bytes, clock_());
        outcome.toSender.push_back(ordered_json{{"upload", 1}});
    } catch (const std::exception& e) {
        outcome.problem = std::string("upload failed: ") + e.what();
        outcome.toSender.push_back(ordered_json{{"upload", 0}});
    }
    return outcome;
}

// Reports an upload that did not arrive as a whole. The store is not touched, and the path is cut
// to 64 bytes for the note.
Outcome RequestHandlers::OnUploadFailed(Session&, std::string_view filePath, std::string_view why) {
    Outcome outcome;
    outcome.problem =
        "upload of " + std::string(filePath.substr(0, 64)) + " dropped: " + std::string(why);
    outcome.toSender.push_back(ordered_json{{"upload", 0}});
    return outcome;
}

Outcome RequestHandlers::OnDisconnected(Session& session) {
    Outcome outcome;
    // A connection that never signed in has no status to change and no friends to tell.
    if (!session.userId) return outcome;
    try {
        // Going offline also takes the player out of a custom room and queues the notices to those
        // who list them.
        ChangePresence(*session.userId, Presence::Offline, outcome);
    } catch (const std::exception& e) {
        outcome.problem = std::string("presence not stored: ") + e.what();
    }
    // Stands after the try block, so the session is signed out even when the status could not be
    // stored.
    session.userId.reset();
    return outcome;
}

}  // namespace gameserver
