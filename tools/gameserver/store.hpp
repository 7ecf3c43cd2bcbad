#pragma once
// The game server's stored data in one SQLite file: accounts, items, friends and
// friend requests, conversations with their messages and read marks, presence and
// uploaded files. The schema is created and migrated when the store opens; a
// database written by a newer server is refused rather than touched.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/gameserver/database.hpp"

namespace gameserver {

// Presence, numbered as on the wire's status names (Offline, Online, InGame, Busy, Custom).
enum class Presence : int { Offline = 0, Online = 1, InGame = 2, Busy = 3, Custom = 4 };
std::string_view PresenceName(Presence presence);
std::optional<Presence> PresenceFromName(std::string_view name);

struct Account {
    int64_t userId = 0;
    std::string outsideId;
    std::string nickname;
    int64_t coins = 0, diamond = 0, exp = 0, rank = 0, wins = 0, losses = 0;
    bool locked = false;
    bool ads = true;                   // the "More" switch "ADS"
    bool share = false;                // the "More" switch "Share"
    std::optional<std::string> alert;  // JSON text of a notice shown once at sign-in
};

struct NewAccount {
    std::string outsideId;
    std::string nickname;
    int64_t coins = 0, diamond = 0;
    bool ads = true, share = false;
};

struct Item {
    std::string itemId;
    std::string name;
    std::string type;  // "Character" or "Stone"
    int64_t number = 1;
    int64_t level = 0;  // characters: upgrade level
    bool active = false;
};

// One line of a player's friend list: a friend, or a request received and not answered.
struct FriendEntry {
    int64_t userId = 0;
    std::string nickname;
    bool accepted = false;
    Presence presence = Presence::Offline;
    int64_t exp = 0, rank = 0;
};

struct ChatLine {
    bool mine = false;
    std::string text;
};

// A conversation seen from one of its two players.
struct Conversation {
    int64_t otherId = 0;
    std::string otherName;
    std::vector<ChatLine> lines;             // oldest first
    std::optional<std::string> otherReadAt;  // when the other player last read
    bool seen = false;                       // the other player has read this player's messages
    bool youSeen = false;                    // this player has read the other player's messages
};

// A bar from random matches until `until` ("yyyy-MM-dd HH:mm:ss", UTC).
struct Punishment {
    std::string until;
    std::string reason;  // shown to the player
};

// One line of the leaderboard.
struct TopEntry {
    int64_t userId = 0;
    std::string nickname;
    int64_t exp = 0, rank = 0, wins = 0;
};

// The two currencies of an account.
enum class Currency { Coins, Diamond };

struct MatchChange {
    int64_t rank = 0, exp = 0, coins = 0;  // differences
    int wins = 0, losses = 0;
};

class Store {
public:
    static constexpr int kSchemaVersion = 4;
    // Totals stay within what a client reads as a 32-bit number.
    static constexpr int64_t kMaxTotal = 2147483647;
    static constexpr int64_t kFirstUserId = 100001;

    // ":memory:" gives a private in-memory store (tests). Whatever `sync` says, the
    // operations that move money, items or match results commit with SyncMode::Full,
    // and so must any transaction of the caller's around them.
    explicit Store(const std::string& path, SyncMode sync = SyncMode::Normal);

    // --- accounts
    std::optional<Account> FindByOutsideId(std::string_view outsideId);
    std::optional<Account> FindAccount(int64_t userId);
    // The new account's id, or nullopt when the nickname (in any letter case) or the
    // outside id is taken.
    std::optional<int64_t> CreateAccount(const NewAccount& account, std::string_view now);
    void SetLocked(int64_t userId, bool locked);
    void SetAlert(int64_t userId, const std::optional<std::string>& alertJson);
    void SetCoins(int64_t userId, int64_t coins);
    // Takes `amount` (above 0) of a currency; the new total, or nullopt (and
    // nothing changed) when the account holds less.
    std::optional<int64_t> SpendMoney(int64_t userId, Currency currency, int64_t amount);
    // Adds coins, the total held at kMaxTotal; the new total.
    int64_t AddCoins(int64_t userId, int64_t amount);
    // Records that the account shared the game; false when it already had.
    bool MarkShared(int64_t userId);
    // Free-coin rewards paid, by kind ("video"), for limits per period.
    void AddReward(int64_t userId, std::string_view kind, std::string_view now);
    int64_t CountRewardsSince(int64_t userId, std::string_view kind, std::string_view since);
    // Applies a match result; rank points and the totals never drop below 0.
    // Returns the change actually made.
    MatchChange ApplyMatchResult(int64_t userId, const MatchChange& change);

    // --- matches given up and the punishments they bring
    void AddGiveUp(int64_t userId, std::string_view now);
    // Matches given up at or after `since`.
    int64_t CountGiveUpsSince(int64_t userId, std::string_view since);
    void SetPunishment(int64_t userId, std::string_view until, std::string_view reason);
    // The punishment still running at `now`, if any.
    std::optional<Punishment> ActivePunishment(int64_t userId, std::string_view now);

    // --- items
    std::vector<Item> Items(int64_t userId);
    std::optional<Item> ActiveCharacter(int64_t userId);
    bool HasCharacter(int64_t userId);
    void AddItem(int64_t userId, const Item& item);
    std::optional<Item> FindItem(int64_t userId, std::string_view itemId);
    // Makes the owned character `itemId` the one in use; false when it is not owned.
    bool SetActiveCharacter(int64_t userId, std::string_view itemId);
    void SetItemLevel(int64_t userId, std::string_view itemId, int64_t level);
    // Takes `number` of a stone away, dropping the row at 0; false (and nothing
    // changed) when fewer are owned.
    bool SpendItem(int64_t userId, std::string_view itemId, int64_t number);

    // --- friends
    std::vector<FriendEntry> FriendList(int64_t userId);
    // Everybody whose friend list shows this player: the friends, and the players
    // this one has sent a request that is still open.
    std::vector<int64_t> ListedBy(int64_t userId);
    // false when a request or friendship between the two already exists.
    bool AddFriendRequest(int64_t from, int64_t to, std::string_view now);
    // Accepts the request that `requester` sent to `userId`; false when there is none.
    bool AcceptFriendRequest(int64_t userId, int64_t requester);
    // Whether `from` has an unanswered request to `to`.
    bool HasOpenRequest(int64_t from, int64_t to);
    // Whether the two are friends (an accepted request either way).
    bool AreFriends(int64_t a, int64_t b);
    // Ends the friendship or the open request between the two, whoever sent it;
    // false when there was none.
    bool DeleteFriendship(int64_t a, int64_t b);
    // One player as a list line (nickname, presence, exp, rank), or nullopt.
    std::optional<FriendEntry> PlayerEntry(int64_t userId);
    // Up to `limit` players whose nickname contains `text` in any letter case,
    // exact names first; never `except`.
    std::vector<FriendEntry> FindPlayersByName(std::string_view text, int64_t except, int limit);

    // --- conversations
    std::vector<Conversation> Conversations(int64_t userId);
    void AddMessage(int64_t from, int64_t to, std::string_view text, std::string_view now);
    // `reader` has read everything `other` sent so far.
    void MarkRead(int64_t reader, int64_t other, std::string_view now);
    // Messages sent to the player after its read mark, over all its conversations.
    int64_t UnreadMessageCount(int64_t userId);

    // --- the leaderboard: rank points, then experience, highest first; the older
    // account first on a tie (store_top.cpp)
    std::vector<TopEntry> Top(int limit);
    // The account's place in that order, from 1; nullopt for no such account.
    std::optional<int64_t> PlaceOf(int64_t userId);
    int64_t CharacterCount(int64_t userId);

    // --- presence
    Presence GetPresence(int64_t userId);
    void SetPresence(int64_t userId, Presence presence, std::string_view now);
    // Nobody is connected when the server starts.
    void ResetPresence();

    // --- files
    void PutFile(int64_t userId, std::string_view path, std::span<const uint8_t> bytes,
                 std::string_view now);
    std::optional<std::vector<uint8_t>> GetFile(int64_t userId, std::string_view path);

    Database& database() { return db_; }

private:
    void Migrate();
    int64_t ConversationId(int64_t a, int64_t b);

    Database db_;
    std::unique_ptr<BackgroundCheckpointer> checkpointer_;
};

}  // namespace gameserver
