#pragma once
// What the game server does with each message a client sends, as plain functions
// from (session, decoded message) to an outcome: the messages for the sender, the
// pushed calls for other players and a problem line for the log. No sockets here:
// the TCP server delivers outcomes, and tests call these functions directly.
//
// Every message that asks for a reply ("Callback") gets exactly one answer, in the
// order received: {"Callback": 1, "Seq": n, "data": ...} ("Seq" echoed when the
// request carried one; "data" null when its method answers nothing), or a refusal
// {"Callback": 1, "Seq": n, "error": CODE}. A message that is malformed, of the
// wrong kind, for an unknown request or that needs a signed-in player before
// sign-in changes nothing, reports one problem and is refused; without "Callback"
// the refusal is just {"error": CODE}.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/server/display_id.hpp"
#include "tools/gameserver/store.hpp"
#include "tools/gameserver/tuning.hpp"

namespace gameserver {

// One client connection as the handlers see it.
struct Session {
    uint64_t connectionId = 0;
    std::optional<int64_t> userId;  // set by GetUser or CreateUser
};

// A file sent back to the requester; no bytes means there is no such file.
struct FileReply {
    std::string ownerId;  // empty: the requester's own file
    std::string filePath;
    std::optional<std::vector<uint8_t>> bytes;
};

// A message for the sender: a JSON text message or a file message.
using Outgoing = std::variant<nlohmann::ordered_json, FileReply>;

// A pushed call for another player, delivered when that player is connected.
struct Push {
    int64_t userId = 0;
    nlohmann::ordered_json message;
};

struct Outcome {
    std::vector<Outgoing> toSender;
    std::vector<Push> pushes;
    std::optional<int64_t> signedInAs;  // this message bound the session to that account
    std::string problem;                // not empty: one line for the log
};

class RequestHandlers {
public:
    // "yyyy-MM-dd HH:mm:ss" in UTC.
    using Clock = std::function<std::string()>;
    // The texts of one language in the shape of a language file, or nullopt.
    using LanguageSource = std::function<std::optional<nlohmann::json>(const std::string& name)>;

    // A roll of 0 to 99 deciding an upgrade or a synthesis: it succeeds when the
    // roll is below the success rate.
    using Roll = std::function<int()>;

    RequestHandlers(Store& store, const Tuning& tuning, LanguageSource languages,
                    Clock clock = UtcNow);
    // Replaces the random rolls (tests that need a given outcome).
    void SetRoll(Roll roll) { roll_ = std::move(roll); }

    Outcome OnMessage(Session& session, const nlohmann::json& message);
    Outcome OnUpload(Session& session, std::string_view filePath, std::span<const uint8_t> bytes);
    // An upload whose end could not be found or that was too large.
    Outcome OnUploadFailed(Session& session, std::string_view filePath, std::string_view why);
    Outcome OnDisconnected(Session& session);

    static std::string UtcNow();
    // A "yyyy-MM-dd HH:mm:ss" time moved by `seconds`; unreadable text comes back as it was.
    static std::string ShiftTime(const std::string& time, int64_t seconds);
    // Language files below the assets folder ("Languages/English.json").
    static std::optional<nlohmann::json> LanguageFromAssets(const std::string& name);
    // Upload and download paths: a plain file name, 1 to 64 of [A-Za-z0-9._-], not
    // starting with a dot.
    static bool IsValidFilePath(std::string_view path);
    static constexpr size_t kMaxUsersPerFileRequest = 64;
    static constexpr size_t kMaxSearchLength = 32;
    static constexpr int kMaxSearchResults = 20;
    static constexpr int kTopSize = 50;
    static constexpr int64_t kMaxRoomSlot = 4;  // a custom room's slots are 1 to 4

    // The digit permutation that turns account ids into the ids players see
    // (the shared setting "DisplayIdPermutation"); false when it is not one.
    bool UseDisplayIdPermutation(std::string_view permutation);

private:
    using Fields = nlohmann::json;
    struct Request {
        Session& session;
        const Fields& fields;
        Outcome& outcome;
    };
    // The reply's "data", or nullopt for requests that are not answered.
    using Handler = std::optional<std::string> (RequestHandlers::*)(Request&);
    // Requests that move money, items or results commit with the log synced.
    static constexpr bool kMovesValue = true;
    struct Route {
        std::string_view method;
        Handler handler;
        bool needsAccount;
        bool movesValue = false;
    };
    static const std::vector<Route>& Routes();
    static const Route* FindRoute(const nlohmann::json& method);
    static SyncMode CommitMode(const nlohmann::json& message);

    // The reply's "data" of a request, or nullopt when its method answers nothing.
    std::optional<std::string> HandleRequest(Session& session, const nlohmann::json& message,
                                             Outcome& outcome);
    std::string HandleEndMatch(Session& session, const nlohmann::json& message, Outcome& outcome);
    void HandlePresence(Session& session, const nlohmann::json& message, Outcome& outcome);
    void HandleRelay(Session& session, const nlohmann::json& message, Outcome& outcome);
    void HandleOwnFile(Session& session, const nlohmann::json& message, Outcome& outcome);
    void HandleUsersFiles(Session& session, const nlohmann::json& message, Outcome& outcome);

    std::optional<std::string> CheckServer(Request& r);
    std::optional<std::string> GetReport(Request& r);
    std::optional<std::string> GetUser(Request& r);
    std::optional<std::string> CreateUser(Request& r);
    std::optional<std::string> ChooseCharacter(Request& r);
    std::optional<std::string> GetCurrentCharacter(Request& r);
    std::optional<std::string> GetAlertCallback(Request& r);
    std::optional<std::string> GetOtherUserCharacter(Request& r);
    bool IsFriendOf(int64_t userId, int64_t other);
    void AdmitToRoom(int64_t sender, int64_t target);
    bool AreRoomMates(int64_t userId, int64_t other) const;
    // Items: item_handlers.cpp.
    std::optional<std::string> SwitchCharacter(Request& r);
    std::optional<std::string> UpgrageCharacter(Request& r);
    std::optional<std::string> UpgrageStones(Request& r);
    void GiveStarterStones(int64_t userId);
    // The shop and free coins: shop_handlers.cpp.
    std::optional<std::string> GetAllItemsInStore(Request& r);
    std::optional<std::string> BuyItem(Request& r);
    std::optional<std::string> ShareToFriends(Request& r);
    std::optional<std::string> HandleRewardBasedVideo(Request& r);
    // Records a match given up and punishes by the tuning's rule.
    void CountGiveUp(int64_t userId);
    std::optional<std::string> AddFriend(Request& r);
    std::optional<std::string> AcceptFriend(Request& r);
    std::optional<std::string> DeleteFriend(Request& r);
    std::optional<std::string> SearchFriends(Request& r);
    // Chat between friends: message_handlers.cpp.
    std::optional<std::string> AddMessage(Request& r);
    std::optional<std::string> Seen(Request& r);
    // Counts a message of `userId` sent `now`; false when it would flood.
    bool TakeMessageTurn(int64_t userId, const std::string& now);
    // The leaderboard and other players' profiles: top_handlers.cpp.
    std::optional<std::string> GetTop(Request& r);
    std::optional<std::string> GetInformation(Request& r);

    // Shared by the handler files: a refusal of the request as malformed, a
    // required account id field naming an existing account, and a pushed call.
    [[noreturn]] static void RefuseBadRequest(std::string problem);
    Account ExistingAccount(const Fields& fields, const char* name);
    static nlohmann::ordered_json Pushed(std::string_view method,
                                         nlohmann::ordered_json parameters);

    nlohmann::ordered_json Profile(const Account& account);
    nlohmann::ordered_json FriendListJson(int64_t userId);
    nlohmann::ordered_json InboxListJson(int64_t userId);
    nlohmann::ordered_json CharacterJson(std::optional<int64_t> userId, Outcome& outcome);
    void SignIn(int64_t userId, Outcome& outcome);
    void ChangePresence(int64_t userId, Presence presence, Outcome& outcome);

    Store& store_;
    const Tuning& tuning_;
    LanguageSource languages_;
    Clock clock_;
    // Displayed ids back to account ids.
    game::DisplayIdMap toAccountId_ = *game::DisplayIdMap::FromPermutation("0123456789");
    std::mt19937_64 random_;
    Roll roll_;
    // When each sender's recent chat messages were sent, oldest first.
    std::map<int64_t, std::deque<std::string>> recentMessages_;
    // The custom room each player is in, as this server saw them let in (a
    // number of its own); kept until the player is Online again or gone.
    std::map<int64_t, uint64_t> roomOf_;
    uint64_t nextRoom_ = 1;
};

}  // namespace gameserver
