/*
 * Keeps the server's lasting state in one SQLite database: accounts, items, friendships,
 * conversations, presence and files. The constructor brings the schema up to date before any other
 * method can run, and all methods then work through the single connection db_. Changes that depend
 * on a condition put it in the UPDATE itself and look at Changes() to learn whether it held. Money
 * and inventory changes mostly open their transaction with SyncMode::Full, while social data uses
 * the default. Times come from the caller as fixed-width text and are compared as text.
 */
#include "tools/gameserver/store.hpp"

#include <algorithm>
#include <array>

namespace gameserver {
namespace {

// Each entry moves the schema one version up; entries are never edited once
// released, only appended.
constexpr std::array<const char*, Store::kSchemaVersion> kMigrations = {
    R"sql(
CREATE TABLE accounts (
    user_id     INTEGER PRIMARY KEY,
    outside_id  TEXT NOT NULL UNIQUE,
    nickname    TEXT NOT NULL UNIQUE COLLATE NOCASE,
    coins       INTEGER NOT NULL DEFAULT 0 CHECK (coins >= 0),
    diamond     INTEGER NOT NULL DEFAULT 0 CHECK (diamond >= 0),
    exp         INTEGER NOT NULL DEFAULT 0 CHECK (exp >= 0),
    rank_points INTEGER NOT NULL DEFAULT 0 CHECK (rank_points >= 0),
    wins        INTEGER NOT NULL DEFAULT 0 CHECK (wins >= 0),
    losses      INTEGER NOT NULL DEFAULT 0 CHECK (losses >= 0),
    locked      INTEGER NOT NULL DEFAULT 0,
    more_ads    INTEGER NOT NULL DEFAULT 1,
    more_share  INTEGER NOT NULL DEFAULT 0,
    alert       TEXT,
    created_at  TEXT NOT NULL
);
CREATE TABLE items (
    id      INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,
    item_id TEXT NOT NULL,
    name    TEXT NOT NULL,
    type    TEXT NOT NULL CHECK (type IN ('Character', 'Stone')),
    number  INTEGER NOT NULL DEFAULT 1 CHECK (number >= 0),
    level   INTEGER NOT NULL DEFAULT 0,
    active  INTEGER NOT NULL DEFAULT 0,
    UNIQUE (user_id, item_id)
);
CREATE TABLE friendships (
    id         INTEGER PRIMARY KEY,
    requester  INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,
    addressee  INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,
    accepted   INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    CHECK (requester <> addressee),
    UNIQUE (requester, addressee)
);
CREATE INDEX friendships_addressee ON friendships(addressee);
CREATE TABLE conversations (
    id             INTEGER PRIMARY KEY,
    user_low       INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,
    user_high      INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,
    low_read_upto  INTEGER NOT NULL DEFAULT 0,
    low_read_at    TEXT,
    high_read_upto INTEGER NOT NULL DEFAULT 0,
    high_read_at   TEXT,
    CHECK (user_low < user_high),
    UNIQUE (user_low, user_high)
);
CREATE INDEX conversations_high ON conversations(user_high);
CREATE TABLE messages (
    id              INTEGER PRIMARY KEY,
    conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
    sender          INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,
    text            TEXT NOT NULL,
    sent_at         TEXT NOT NULL
);
CREATE INDEX messages_conversation ON messages(conversation_id, id);
CREATE TABLE presence (
    user_id    INTEGER PRIMARY KEY REFERENCES accounts(user_id) ON DELETE CASCADE,
    status     INTEGER NOT NULL CHECK (status BETWEEN 0 AND 4),
    changed_at TEXT NOT NULL
);
CREATE TABLE files (
    user_id     INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,
    path        TEXT NOT NULL,
    bytes       BLOB NOT NULL,
    uploaded_at TEXT NOT NULL,
    PRIMARY KEY (user_id, path)
);
)sql",
    R"sql(
CREATE TABLE give_ups (
    id      INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,
    at      TEXT NOT NULL
);
CREATE INDEX give_ups_by_user ON give_ups (user_id, at);
CREATE TABLE punishments (
    user_id INTEGER PRIMARY KEY REFERENCES accounts(user_id) ON DELETE CASCADE,
    until   TEXT NOT NULL,
    reason  TEXT NOT NULL
);
)sql",
    R"sql(
CREATE INDEX accounts_top ON accounts (rank_points DESC, exp DESC, user_id);
)sql",
    R"sql(
CREATE TABLE rewards (
    id      INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES accounts(user_id) ON DELETE CASCADE,
    kind    TEXT NOT NULL,
    at      TEXT NOT NULL
);
CREATE INDEX rewards_by_user ON rewards (user_id, kind, at);
)sql",
};

// ReadAccount reads by position, so the column list here, the one in kAccountById and the indexes
// in ReadAccount have to change together.
constexpr const char* kAccountByOutsideId =
    "SELECT user_id, outside_id, nickname, coins, diamond, exp, rank_points, wins, losses, "
    "locked, more_ads, more_share, alert FROM accounts WHERE outside_id = ?";
constexpr const char* kAccountById =
    "SELECT user_id, outside_id, nickname, coins, diamond, exp, rank_points, wins, losses, "
    "locked, more_ads, more_share, alert FROM accounts WHERE user_id = ?";

Account ReadAccount(const Statement& row) {
    Account a;
    a.userId = row.Int(0);
    a.outsideId = row.Text(1);
    a.nickname = row.Text(2);
    a.coins = row.Int(3);
    a.diamond = row.Int(4);
    a.exp = row.Int(5);
    a.rank = row.Int(6);
    a.wins = row.Int(7);
    a.losses = row.Int(8);
    a.locked = row.Int(9) != 0;
    a.ads = row.Int(10) != 0;
    a.share = row.Int(11) != 0;
    // The column is NULL while there is no alert, and the field is then left as Account
    // initialises it.
    if (!row.IsNull(12)) a.alert = row.Text(12);
    return a;
}

// SQLite names the failed constraint in its message, as in "UNIQUE constraint failed". The test is
// on that word alone and does not tell UNIQUE from CHECK or a foreign key.
bool IsConstraintViolation(const DatabaseError& e) {
    return std::string_view(e.what()).find("constraint") != std::string_view::npos;
}
}  // namespace

std::string_view PresenceName(Presence presence) {
    switch (presence) {
        case Presence::Offline:
            return "Offline";
        case Presence::Online:
            return "Online";
        case Presence::InGame:
            return "InGame";
        case Presence::Busy:
            return "Busy";
        case Presence::Custom:
            return "Custom";
    }
    // Reached only for a number that is no enumerator, such as one cast from elsewhere.
    return "Offline";
}

std::optional<Presence> PresenceFromName(std::string_view name) {
    // The range 0 to 4 repeats the CHECK on presence.status, so a new presence value needs a
    // change in both places and in PresenceName. Names must match exactly, including case.
    for (int i = 0; i <= 4; ++i)
        if (PresenceName(static_cast<Presence>(i)) == name) return static_cast<Presence>(i);
    return std::nullopt;
}

Store::Store(const std::string& path, SyncMode sync) : db_(path, sync) {
    // Migration comes first, so the checkpointer starts on a finished schema.
    Migrate();
    if (path != ":memory:") {
        // Commits on this connection no longer run automatic checkpoints; the background
        // checkpointer takes that over, with an interval of 500 ms. An in-memory database is left
        // out because it has no file that could be opened by path.
        db_.ExecScript("PRAGMA wal_autocheckpoint = 0");
        checkpointer_ =
            std::make_unique<BackgroundCheckpointer>(path, std::chrono::milliseconds(500));
    }
}

void Store::Migrate() {
    // SQLite reports 0 for a new database, so all migrations run on it.
    int64_t version = db_.QueryInt("PRAGMA user_version").value_or(0);
    // A newer schema may hold things this code does not know, so it is refused before anything is
    // written.
    if (version > kSchemaVersion)
        throw DatabaseError("the database has schema version " + std::to_string(version) +
                            ", newer than this server's " + std::to_string(kSchemaVersion));
    // Entry v leads from version v to v + 1. A database at version 2 starts with entry 2, the
    // accounts_top index, and is then marked as version 3.
    for (int64_t v = version; v < kSchemaVersion; ++v) {
        // The schema change and its version number are committed together, so a failed step leaves
        // the database at the last complete version and the next start resumes there.
        Transaction tx(db_);
        db_.ExecScript(kMigrations[static_cast<size_t>(v)]);
        // PRAGMA takes no bound parameters; the value is our own integer.
        db_.ExecScript(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
        tx.Commit();
    }
}

// --- accounts

std::optional<Account> Store::FindByOutsideId(std::string_view outsideId) {
    return db_.QueryRow(kAccountByOutsideId, ReadAccount, outsideId);
}

std::optional<Account> Store::FindAccount(int64_t userId) {
    return db_.QueryRow(kAccountById, ReadAccount, userId);
}

// Returns the new id, or nullopt when the row breaks a constraint. The usual case is an outside id
// or nickname already taken; nicknames ignore ASCII case, so "Anna" and "anna" collide.
std::optional<int64_t> Store::CreateAccount(const NewAccount& account, std::string_view now) {
    Transaction tx(db_, SyncMode::Full);
    // On an empty table MAX gives NULL, and numbering starts at kFirstUserId. Otherwise the new id
    // is one above the highest in use, read in the same transaction as the insert.
    int64_t userId = db_.QueryInt("SELECT MAX(user_id) + 1 FROM accounts").value_or(kFirstUserId);
    try {
        db_.Execute(
            "INSERT INTO accounts (user_id, outside_id, nickname, coins, diamond, more_ads, "
            "more_share, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            userId, account.outsideId, account.nickname, account.coins, account.diamond,
            account.ads, account.share, now);
    } catch (const DatabaseError& e) {
        // Returns without committing. Other database errors are passed on, so callers can tell a
        // taken name from a failing database.
        if (IsConstraintViolation(e)) return std::nullopt;
        throw;
    }
    tx.Commit();
    return userId;
}

void Store::SetLocked(int64_t userId, bool locked) {
    // An unknown user id changes no row and is not reported.
    db_.Execute("UPDATE accounts SET locked = ? WHERE user_id = ?", locked, userId);
}

void Store::SetAlert(int64_t userId, const std::optional<std::string>& alertJson) {
    db_.Execute("UPDATE accounts SET alert = ? WHERE user_id = ?", alertJson, userId);
}

// --- matches given up

void Store::AddGiveUp(int64_t userId, std::string_view now) {
    db_.Execute("INSERT INTO give_ups (user_id, at) VALUES (?, ?)", userId, now);
}

// Counts from since on, including an entry made exactly at that time. The argument must have the
// same text format as the times given to AddGiveUp.
int64_t Store::CountGiveUpsSince(int64_t userId, std::string_view since) {
    return db_
        .QueryInt("SELECT COUNT(*) FROM give_ups WHERE user_id = ? AND at >= ?", userId, since)
        .value_or(0);
}

// An account has at most one punishment. A new one replaces the old even when the old would have
// lasted longer.
void Store::SetPunishment(int64_t userId, std::string_view until, std::string_view reason) {
    db_.Execute(
        "INSERT INTO punishments (user_id, until, reason) VALUES (?, ?, ?) "
        "ON CONFLICT (user_id) DO UPDATE SET until = excluded.until, reason = excluded.reason",
        userId, until, reason);
}

// The end time itself is no longer punished, since until has to be later than now. Expired rows
// stay in the table and are just not returned.
std::optional<Punishment> Store::ActivePunishment(int64_t userId, std::string_view now) {
    // The times are fixed-width text, so text order is time order.
    return db_.QueryRow(
        "SELECT until, reason FROM punishments WHERE user_id = ? AND until > ?",
        [](const Statement& row) {
            return Punishment{row.Text(0), row.Text(1)};
        },
        userId, now);
}

// Returns the balance left after paying, or nullopt with nothing changed when the amount is not
// positive, the account does not exist or the balance is too low.
std::optional<int64_t> Store::SpendMoney(int64_t userId, Currency currency, int64_t amount) {
    // A negative amount would pass the balance check and add money.
    if (amount <= 0) return std::nullopt;
    // Two fixed statements: the column never comes from a request.
    const char* spend =
        currency == Currency::Coins
            ? "UPDATE accounts SET coins = coins - ? WHERE user_id = ? AND coins >= ?"
            : "UPDATE accounts SET diamond = diamond - ? WHERE user_id = ? AND "
              "diamond >= ?";
    Transaction tx(db_, SyncMode::Full);
    // Check and subtraction are one statement, so the balance cannot change between them. With 100
    // coins, paying 30 leaves 70; paying 120 matches no row.
    db_.Execute(spend, amount, userId, amount);
    if (db_.Changes() != 1) return std::nullopt;
    // The account is there, as the update has just changed it, and reading it before the commit
    // gives the balance this payment produced.
    auto account = FindAccount(userId);
    tx.Commit();
    return currency == Currency::Coins ? account->coins : account->diamond;
}

// Returns the new balance, held at kMaxTotal, or 0 for an unknown account. There is no lower
// clamp: a negative amount larger than the balance fails the table's CHECK.
int64_t Store::AddCoins(int64_t userId, int64_t amount) {
    Transaction tx(db_, SyncMode::Full);
    db_.Execute("UPDATE accounts SET coins = MIN(coins + ?, ?) WHERE user_id = ?", amount,
                kMaxTotal, userId);
    auto account = FindAccount(userId);
    tx.Commit();
    return account ? account->coins : 0;
}

// True only for the call that switches the flag from 0 to 1. ShareToFriends relies on this to pay
// the share reward once; a repeated call or an unknown account gives false.
bool Store::MarkShared(int64_t userId) {
    Transaction tx(db_, SyncMode::Full);
    db_.Execute("UPDATE accounts SET more_share = 1 WHERE user_id = ? AND more_share = 0", userId);
    bool marked = db_.Changes() == 1;
    tx.Commit();
    return marked;
}

// Only records that a reward was given; the coins are added separately through AddCoins. The kind
// must be spelled as in CountRewardsSince, or the hourly limit will not count it.
void Store::AddReward(int64_t userId, std::string_view kind, std::string_view now) {
    Transaction tx(db_, SyncMode::Full);
    db_.Execute("INSERT INTO rewards (user_id, kind, at) VALUES (?, ?, ?)", userId, kind, now);
    tx.Commit();
}

// The three conditions follow the column order of the rewards_by_user index, so the count need not
// scan the table.
int64_t Store::CountRewardsSince(int64_t userId, std::string_view kind, std::string_view since) {
    return db_
        .QueryInt("SELECT COUNT(*) FROM rewards WHERE user_id = ? AND kind = ? AND at >= ?", userId,
                  kind, since)
        .value_or(0);
}

// Replaces the balance without the kMaxTotal limit of AddCoins. A negative value is refused by the
// CHECK on the column.
void Store::SetCoins(int64_t userId, int64_t coins) {
    Transaction tx(db_, SyncMode::Full);
    db_.Execute("UPDATE accounts SET coins = ? WHERE user_id = ?", coins, userId);
    tx.Commit();
}

// Applies the result and returns what really changed, which can be less than asked because rank,
// exp and coins stop at zero. Wins and losses are added as given.
MatchChange Store::ApplyMatchResult(int64_t userId, const MatchChange& change) {
    Transaction tx(db_, SyncMode::Full);
    auto before = FindAccount(userId);
    if (!before) throw DatabaseError("no account " + std::to_string(userId));
    MatchChange made = change;
    // With 10 points and a change of -25 the new value would be -15, is raised to 0, and the
    // change made becomes -10. Without this the CHECK on the column would fail the whole update.
    made.rank = std::max<int64_t>(before->rank + change.rank, 0) - before->rank;
    made.exp = std::max<int64_t>(before->exp + change.exp, 0) - before->exp;
    made.coins = std::max<int64_t>(before->coins + change.coins, 0) - before->coins;
    db_.Execute(
        "UPDATE accounts SET rank_points = rank_points + ?, exp = exp + ?, coins = coins + ?, "
        "wins = wins + ?, losses = losses + ? WHERE user_id = ?",
        made.rank, made.exp, made.coins, made.wins, made.losses, userId);
    tx.Commit();
    return made;
}

// --- items

std::vector<Item> Store::Items(int64_t userId) {
    // Rows come in the order the items were first added; a stone that grows later keeps its place.
    std::vector<Item> items;
    auto& row = db_.Run(
        "SELECT item_id, name, type, number, level, active FROM items WHERE user_id = ? "
        "ORDER BY id",
        userId);
    while (row.Step())
        items.push_back(
            {row.Text(0), row.Text(1), row.Text(2), row.Int(3), row.Int(4), row.Int(5) != 0});
    return items;
}

std::optional<Item> Store::ActiveCharacter(int64_t userId) {
    // Only a character counts, so an active flag on a stone is ignored.
    for (auto& item : Items(userId))
        if (item.type == "Character" && item.active) return item;
    return std::nullopt;
}

bool Store::HasCharacter(int64_t userId) {
    return db_
        .QueryInt("SELECT 1 FROM items WHERE user_id = ? AND type = 'Character' LIMIT 1", userId)
        .has_value();
}

// Inserts the item, or adds to the number of a stone already owned: 5 owned and 3 added give 8,
// while its stored name and level stay as they were.
void Store::AddItem(int64_t userId, const Item& item) {
    Transaction tx(db_, SyncMode::Full);
    bool activeCharacter = item.type == "Character" && item.active;
    if (activeCharacter)
        db_.Execute("UPDATE items SET active = 0 WHERE user_id = ? AND type = 'Character'", userId);
    // A stone already owned grows by the number added; a character is owned once.
    db_.Execute(
        "INSERT INTO items (user_id, item_id, name, type, number, level, active) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, item_id) DO UPDATE SET "
        "number = number + excluded.number WHERE type = 'Stone'",
        userId, item.itemId, item.name, item.type, item.number, item.level, item.active);
    tx.Commit();
}

std::optional<Item> Store::FindItem(int64_t userId, std::string_view itemId) {
    // There is at most one row, because user and item id are unique together. BuyItem calls this
    // before paying, to refuse a second copy of a character, and again afterwards to report the
    // new number.
    return db_.QueryRow(
        "SELECT item_id, name, type, number, level, active FROM items "
        "WHERE user_id = ? AND item_id = ?",
        [](Statement& row) {
            return Item{row.Text(0), row.Text(1), row.Text(2),
                        row.Int(3),  row.Int(4),  row.Int(5) != 0};
        },
        userId, itemId);
}

bool Store::SetActiveCharacter(int64_t userId, std::string_view itemId) {
    auto item = FindItem(userId, itemId);
    // Without this check an id the user does not own would match none of the characters, and the
    // update below would switch all of them off.
    if (!item || item->type != "Character") return false;
    Transaction tx(db_);
    // One statement sets the flag on the chosen character and clears it on the others, so there is
    // no moment with two active ones.
    db_.Execute("UPDATE items SET active = (item_id = ?) WHERE user_id = ? AND type = 'Character'",
                itemId, userId);
    tx.Commit();
    return true;
}

void Store::SetItemLevel(int64_t userId, std::string_view itemId, int64_t level) {
    // The level is stored as given, with no range check, and an item the user does not own is
    // silently passed over.
    Transaction tx(db_, SyncMode::Full);
    db_.Execute("UPDATE items SET level = ? WHERE user_id = ? AND item_id = ?", level, userId,
                itemId);
    tx.Commit();
}

// True when the stones were taken. Nothing changes when the number is not positive, the item is no
// stone or too few are owned.
bool Store::SpendItem(int64_t userId, std::string_view itemId, int64_t number) {
    // A negative number would satisfy the condition below and increase the stock.
    if (number <= 0) return false;
    Transaction tx(db_, SyncMode::Full);
    db_.Execute(
        "UPDATE items SET number = number - ? WHERE user_id = ? AND item_id = ? AND "
        "type = 'Stone' AND number >= ?",
        number, userId, itemId, number);
    if (db_.Changes() != 1) return false;
    // A stack used up completely is removed, so spending 3 of 3 makes FindItem report the stone as
    // not owned rather than as owned zero times.
    db_.Execute("DELETE FROM items WHERE user_id = ? AND item_id = ? AND number = 0", userId,
                itemId);
    tx.Commit();
    return true;
}

// --- friends

std::vector<FriendEntry> Store::FriendList(int64_t userId) {
    // Holds accepted friends and the requests waiting for this user's answer, told apart by the
    // accepted field. The user's own unanswered requests are left out. A player without a presence
    // row counts as status 0, Offline.
    std::vector<FriendEntry> list;
    auto& row = db_.Run(
        "SELECT a.user_id, a.nickname, f.accepted, COALESCE(p.status, 0), a.exp, a.rank_points "
        "FROM friendships f "
        "JOIN accounts a ON a.user_id = CASE WHEN f.requester = ?1 THEN f.addressee "
        "ELSE f.requester END "
        "LEFT JOIN presence p ON p.user_id = a.user_id "
        "WHERE (f.requester = ?1 AND f.accepted = 1) OR f.addressee = ?1 "
        "ORDER BY f.id",
        userId);
    while (row.Step())
        list.push_back({row.Int(0), row.Text(1), row.Int(2) != 0, static_cast<Presence>(row.Int(3)),
                        row.Int(4), row.Int(5)});
    return list;
}

// The reverse of FriendList: the players whose list contains this user. If A asks B and B has not
// answered, FriendList(B) shows A, FriendList(A) does not show B, and ListedBy(A) gives B.
std::vector<int64_t> Store::ListedBy(int64_t userId) {
    std::vector<int64_t> ids;
    auto& row = db_.Run(
        "SELECT CASE WHEN requester = ?1 THEN addressee ELSE requester END FROM friendships "
        "WHERE requester = ?1 OR (addressee = ?1 AND accepted = 1) ORDER BY id",
        userId);
    while (row.Step())
        ids.push_back(row.Int(0));
    return ids;
}

bool Store::AddFriendRequest(int64_t from, int64_t to, std::string_view now) {
    Transaction tx(db_);
    // The UNIQUE constraint covers one direction only, so a request from B to A would be stored
    // beside one from A to B. Both directions are searched, and an existing friendship or open
    // request gives false.
    if (db_.QueryInt("SELECT 1 FROM friendships WHERE (requester = ?1 AND addressee = ?2) OR "
                     "(requester = ?2 AND addressee = ?1)",
                     from, to))
        return false;
    db_.Execute("INSERT INTO friendships (requester, addressee, created_at) VALUES (?, ?, ?)", from,
                to, now);
    tx.Commit();
    return true;
}

// The direction matters: only the addressee can accept, and a request already accepted gives
// false.
bool Store::AcceptFriendRequest(int64_t userId, int64_t requester) {
    db_.Execute(
        "UPDATE friendships SET accepted = 1 WHERE requester = ? AND addressee = ? AND "
        "accepted = 0",
        requester, userId);
    return db_.Changes() > 0;
}

bool Store::HasOpenRequest(int64_t from, int64_t to) {
    // Looks in one direction only, unlike AreFriends, so swapping the arguments asks a different
    // question.
    return db_
        .QueryInt(
            "SELECT 1 FROM friendships WHERE requester = ? AND addressee = ? AND accepted = 0",
            from, to)
        .has_value();
}

bool Store::AreFriends(int64_t a, int64_t b) {
    // A friendship is stored once, with whoever asked as requester, so both orders have to be
    // tried.
    return db_
        .QueryInt(
            "SELECT 1 FROM friendships WHERE accepted = 1 AND ((requester = ?1 AND addressee = ?2) "
            "OR (requester = ?2 AND addressee = ?1))",
            a, b)
        .has_value();
}

// Removes a friendship or an open request alike, whichever of the two sent it. False means there
// was nothing to remove.
bool Store::DeleteFriendship(int64_t a, int64_t b) {
    db_.Execute(
        "DELETE FROM friendships WHERE (requester = ?1 AND addressee = ?2) OR "
        "(requester = ?2 AND addressee = ?1)",
        a, b);
    return db_.Changes() > 0;
}

namespace {
// The constant 0 stands where FriendList has accepted, so these players are reported as not
// accepted. Callers append their WHERE clause directly, which is why the text ends with a space.
constexpr const char* kPlayerLine =
    "SELECT a.user_id, a.nickname, 0, COALESCE(p.status, 0), a.exp, a.rank_points "
    "FROM accounts a LEFT JOIN presence p ON p.user_id = a.user_id ";

FriendEntry ReadPlayerLine(Statement& row) {
    return {row.Int(0), row.Text(1), row.Int(2) != 0, static_cast<Presence>(row.Int(3)),
            row.Int(4), row.Int(5)};
}
}  // namespace

std::optional<FriendEntry> Store::PlayerEntry(int64_t userId) {
    auto& row = db_.Run(std::string(kPlayerLine) + "WHERE a.user_id = ?", userId);
    if (!row.Step()) return std::nullopt;
    FriendEntry entry = ReadPlayerLine(row);
    // Only one row is read, so the statement is reset by hand; the loops elsewhere step until no
    // row is left.
    row.Reset();
    return entry;
}

std::vector<FriendEntry> Store::FindPlayersByName(std::string_view text, int64_t except,
                                                  int limit) {
    // An exact name sorts before names that merely contain the text, then lower ids come first:
    // "ann" finds "Ann" ahead of "Joanna". SQLite's built-in lower() folds ASCII letters only.
    std::vector<FriendEntry> found;
    // instr() rather than LIKE: the text is matched as it stands, no wildcards.
    auto& row = db_.Run(std::string(kPlayerLine) +
                            "WHERE a.user_id <> ?2 AND instr(lower(a.nickname), lower(?1)) > 0 "
                            "ORDER BY lower(a.nickname) = lower(?1) DESC, a.user_id LIMIT ?3",
                        std::string(text), except, limit);
    while (row.Step())
        found.push_back(ReadPlayerLine(row));
    return found;
}

// --- conversations

int64_t Store::ConversationId(int64_t a, int64_t b) {
    // Sorting the ids gives both players the same row: (7, 3) and (3, 7) both become low 3, high
    // 7. The two must differ, as the table demands user_low < user_high.
    int64_t low = std::min(a, b), high = std::max(a, b);
    // Does nothing when the conversation already exists, so the query that follows finds the row
    // in either case.
    db_.Execute("INSERT OR IGNORE INTO conversations (user_low, user_high) VALUES (?, ?)", low,
                high);
    return *db_.QueryInt("SELECT id FROM conversations WHERE user_low = ? AND user_high = ?", low,
                         high);
}

std::vector<Conversation> Store::Conversations(int64_t userId) {
    // Keeps what the second pass needs beside the result: the conversation's id and how far each
    // side has read, as message ids.
    struct Header {
        int64_t id;
        Conversation conversation;
        int64_t otherReadUpto, ownReadUpto;
    };
    std::vector<Header> headers;
    // Each CASE picks the low or high column depending on which side the user is on. Conversations
    // without messages are left out; MarkRead can create such a row through ConversationId.
    auto& row = db_.Run(
        "SELECT c.id, a.user_id, a.nickname, "
        "CASE WHEN c.user_low = ?1 THEN c.high_read_upto ELSE c.low_read_upto END, "
        "CASE WHEN c.user_low = ?1 THEN c.high_read_at ELSE c.low_read_at END, "
        "CASE WHEN c.user_low = ?1 THEN c.low_read_upto ELSE c.high_read_upto END "
        "FROM conversations c JOIN accounts a ON a.user_id = CASE WHEN c.user_low = ?1 "
        "THEN c.user_high ELSE c.user_low END "
        "WHERE (c.user_low = ?1 OR c.user_high = ?1) "
        "AND EXISTS (SELECT 1 FROM messages m WHERE m.conversation_id = c.id) ORDER BY c.id",
        userId);
    while (row.Step()) {
        Header h{row.Int(0), {}, row.Int(3), row.Int(5)};
        h.conversation.otherId = row.Int(1);
        h.conversation.otherName = row.Text(2);
        // NULL means the other player has not marked this conversation as read so far.
        if (!row.IsNull(4)) h.conversation.otherReadAt = row.Text(4);
        headers.push_back(std::move(h));
    }
    std::vector<Conversation> out;
    for (auto& h : headers) {
        // The ids ascend, so after the loop these hold the last message of each side, or 0 if that
        // side wrote none.
        int64_t lastMine = 0, lastTheirs = 0;
        auto& line = db_.Run(
            "SELECT id, sender, text FROM messages WHERE conversation_id = ? ORDER BY id", h.id);
        while (line.Step()) {
            bool mine = line.Int(1) == userId;
            (mine ? lastMine : lastTheirs) = line.Int(0);
            h.conversation.lines.push_back({mine, line.Text(2)});
        }
        // True once the other side has read up to the user's last message: with last message 12, a
        // mark of 12 is enough and 11 is not. It stays false when the user has written nothing.
        h.conversation.seen = lastMine != 0 && h.otherReadUpto >= lastMine;
        // Unlike seen, this is true when the other side has written nothing, since 0 >= 0 holds.
        h.conversation.youSeen = h.ownReadUpto >= lastTheirs;
        out.push_back(std::move(h.conversation));
    }
    return out;
}

void Store::AddMessage(int64_t from, int64_t to, std::string_view text, std::string_view now) {
    // The conversation, if it is new, and its message are committed together.
    Transaction tx(db_);
    int64_t conversation = ConversationId(from, to);
    db_.Execute("INSERT INTO messages (conversation_id, sender, text, sent_at) VALUES (?, ?, ?, ?)",
                conversation, from, text, now);
    tx.Commit();
}

// Counts messages from others with an id above the user's own read mark, over all conversations.
// MarkRead moves that mark and so brings the count down.
int64_t Store::UnreadMessageCount(int64_t userId) {
    return db_
        .QueryInt(
            "SELECT COUNT(*) FROM messages m JOIN conversations c ON c.id = m.conversation_id "
            "WHERE (c.user_low = ?1 OR c.user_high = ?1) AND m.sender <> ?1 "
            "AND m.id > CASE WHEN c.user_low = ?1 THEN c.low_read_upto ELSE c.high_read_upto END",
            userId)
        .value_or(0);
}

void Store::MarkRead(int64_t reader, int64_t other, std::string_view now) {
    Transaction tx(db_);
    int64_t conversation = ConversationId(reader, other);
    // The highest id may belong to the reader's own message. That does no harm, as the unread
    // count ignores own messages and seen only needs the mark to be high enough.
    int64_t upto =
        db_.QueryInt("SELECT MAX(id) FROM messages WHERE conversation_id = ?", conversation)
            .value_or(0);
    // The smaller id is always user_low, so this comparison tells which pair of columns belongs to
    // the reader. For reader 3 and other 7 it is the low pair.
    if (reader < other)
        db_.Execute("UPDATE conversations SET low_read_upto = ?, low_read_at = ? WHERE id = ?",
                    upto, now, conversation);
    else
        db_.Execute("UPDATE conversations SET high_read_upto = ?, high_read_at = ? WHERE id = ?",
                    upto, now, conversation);
    tx.Commit();
}

// --- presence

Presence Store::GetPresence(int64_t userId) {
    // A player who never had a presence set has no row and counts as Offline. The cast relies on
    // the table's CHECK to keep the number between 0 and 4.
    return static_cast<Presence>(
        db_.QueryInt("SELECT status FROM presence WHERE user_id = ?", userId).value_or(0));
}

void Store::SetPresence(int64_t userId, Presence presence, std::string_view now) {
    // One row per player, overwritten on each change, so no history of earlier states is kept.
    db_.Execute(
        "INSERT INTO presence (user_id, status, changed_at) VALUES (?, ?, ?) ON CONFLICT "
        "(user_id) DO UPDATE SET status = excluded.status, changed_at = excluded.changed_at",
        userId, static_cast<int>(presence), now);
}

void Store::ResetPresence() {
    // Called when the server object is built, because rows from an earlier run may still say
    // Online. The changed_at time is left as it was.
    db_.Execute("UPDATE presence SET status = 0 WHERE status <> 0");
}

// --- files

void Store::PutFile(int64_t userId, std::string_view path, std::span<const uint8_t> bytes,
                    std::string_view now) {
    // User and path together are the key, so uploading to the same path again replaces the bytes
    // and the time.
    db_.Execute(
        "INSERT INTO files (user_id, path, bytes, uploaded_at) VALUES (?, ?, ?, ?) ON CONFLICT "
        "(user_id, path) DO UPDATE SET bytes = excluded.bytes, uploaded_at = excluded.uploaded_at",
        userId, path, bytes, now);
}

std::optional<std::vector<uint8_t>> Store::GetFile(int64_t userId, std::string_view path) {
    // The path must match the stored one exactly; nullopt means this user has no such file.
    return db_.QueryRow(
        "SELECT bytes FROM files WHERE user_id = ? AND path = ?",
        [](Statement& row) { return row.Blob(0); }, userId, path);
}

}  // namespace gameserver
