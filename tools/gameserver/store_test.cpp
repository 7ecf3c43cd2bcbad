/*
 * Runs Store, and the Database and Transaction classes under it, against real SQLite databases.
 * The tests on reopening, sync modes and version refusal use a file in a temporary directory,
 * because an in-memory database cannot be reopened or use WAL; the others use a private in-memory
 * store. Each test builds its own database, so no state passes between tests and their order does
 * not matter. Times are plain strings given by the caller, so markers such as "now" will do, and
 * t1 to t4 rise in text order.
 */
#include "tools/gameserver/store.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_support.hpp"

namespace gameserver {
namespace {

// Both texts must be unused in the store, or CreateAccount returns nullopt and the tests that
// dereference its result at once break. The starting 10 coins matter too: the match result test
// works out its expected loss from them.
NewAccount Fresh(std::string outsideId, std::string nickname) {
    return {std::move(outsideId), std::move(nickname), 10, 2, true, false};
}

TEST(StoreTest, DataSurvivesReopeningInWalMode) {
    duel::test::TempDir dir;
    std::string path = (dir.path() / "game.db").string();
    int64_t id = 0;
    {
        // The inner scope closes this store before the second one opens, so the later checks read
        // what reached the file.
        Store store(path);
        id = *store.CreateAccount(Fresh("fb-1", "Ann"), "2024-05-01 10:00:00");
        store.AddItem(id, {"Es1", "Energy Stone lv.1", "Stone", 3, 0, false});
        // The same item id again raises the count of the existing row, 3 + 2 = 5, and adds no
        // second row.
        store.AddItem(id, {"Es1", "Energy Stone lv.1", "Stone", 2, 0, false});
        store.PutFile(id, "avatar.jpg", std::vector<uint8_t>{}, "2024-05-01 10:00:00");
    }
    Store reopened(path);
    EXPECT_EQ(reopened.database().QueryInt("PRAGMA user_version"), Store::kSchemaVersion);
    auto& mode = reopened.database().Run("PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
    // The statement was stepped by hand and not run to its end, so it is reset by hand; left open,
    // it would keep its read going.
    mode.Reset();
    // Ordinary commits wait for no disk sync (1: NORMAL); see DurableTransactions...
    EXPECT_EQ(reopened.database().QueryInt("PRAGMA synchronous"), 1);
    ASSERT_TRUE(reopened.FindAccount(id));
    EXPECT_EQ(reopened.FindAccount(id)->nickname, "Ann");
    ASSERT_EQ(reopened.Items(id).size(), 1u);
    EXPECT_EQ(reopened.Items(id)[0].number, 5);                             // stones add up
    EXPECT_EQ(reopened.GetFile(id, "avatar.jpg"), std::vector<uint8_t>{});  // empty, not missing
}

// SQLite refuses to change the mode inside a transaction, so the mode a durable
// transaction needs is set around the outermost one and put back however it ends.
TEST(StoreTest, DurableTransactionsSyncTheirCommitAndLeaveTheDefaultAfterwards) {
    duel::test::TempDir dir;
    Database db((dir.path() / "game.db").string());
    db.ExecScript("CREATE TABLE t (v INTEGER)");
    ASSERT_EQ(db.CurrentSync(), SyncMode::Normal);
    {
        Transaction tx(db, SyncMode::Full);
        EXPECT_EQ(db.CurrentSync(), SyncMode::Full);
        Transaction inner(db, SyncMode::Full);  // nesting inside a durable one is fine
        db.Execute("INSERT INTO t VALUES (1)");
        inner.Commit();
        tx.Commit();
    }
    EXPECT_EQ(db.CurrentSync(), SyncMode::Normal);
    try {
        // The throw leaves the block before Commit, so the destructor rolls row 2 back and must
        // also restore the sync mode.
        Transaction tx(db, SyncMode::Full);
        db.Execute("INSERT INTO t VALUES (2)");
        throw DatabaseError("handler failed");
    } catch (const DatabaseError&) {
    }
    EXPECT_EQ(db.CurrentSync(), SyncMode::Normal);  // after a rollback too
    {
        Transaction tx(db);
        EXPECT_EQ(db.CurrentSync(), SyncMode::Normal);
        // Its commit would not be synced: refused rather than silently weakened.
        EXPECT_THROW(Transaction(db, SyncMode::Full), DatabaseError);
        // The refused inner transaction must leave the outer one usable: row 3 is still written
        // and committed.
        db.Execute("INSERT INTO t VALUES (3)");
        tx.Commit();
    }
    auto& values = db.Run("SELECT group_concat(v) FROM t");
    ASSERT_TRUE(values.Step());
    // Row 2 is absent because its transaction was rolled back.
    EXPECT_EQ(values.Text(0), "1,3");
    values.Reset();

    // A connection opened Full stays Full.
    Database full((dir.path() / "full.db").string(), SyncMode::Full);
    { Transaction(full, SyncMode::Full).Commit(); }
    EXPECT_EQ(full.CurrentSync(), SyncMode::Full);
}

TEST(StoreTest, RefusesADatabaseFromANewerServer) {
    duel::test::TempDir dir;
    std::string path = (dir.path() / "game.db").string();
    {
        Store store(path);
        store.CreateAccount(Fresh("fb-1", "Ann"), "2024-05-01 10:00:00");
        // 99 is above kSchemaVersion (4), so the next open takes the file for a newer server's.
        store.database().ExecScript("PRAGMA user_version = 99");
    }
    EXPECT_THROW(Store{path}, DatabaseError);
    // Opened as a plain Database, which does not make Store's version check, so the contents can
    // still be counted.
    Database raw(path);
    EXPECT_EQ(raw.QueryInt("SELECT COUNT(*) FROM accounts"), 1);  // left untouched
}

TEST(StoreTest, TextFromPlayersIsStoredVerbatim) {
    Store store(":memory:");
    // Pasted into an SQL string, the quote would end the literal; the text survives only if it is
    // passed as data.
    std::string hostile = "x'); DROP TABLE accounts; --";
    auto a = store.CreateAccount(Fresh(hostile, "Ann"), "now");
    auto b = store.CreateAccount(Fresh("fb-2", "Ben"), "now");
    ASSERT_TRUE(a && b);
    store.AddMessage(*a, *b, hostile, "now");
    EXPECT_EQ(store.FindByOutsideId(hostile)->userId, *a);
    EXPECT_EQ(store.Conversations(*b).at(0).lines.at(0).text, hostile);
    EXPECT_FALSE(store.CreateAccount(Fresh("fb-3", "ANN"), "now"));   // nickname in another case
    EXPECT_FALSE(store.CreateAccount(Fresh(hostile, "Cid"), "now"));  // outside id taken
}

TEST(StoreTest, MatchResultsNeverDriveTotalsBelowZero) {
    Store store(":memory:");
    int64_t id = *store.CreateAccount(Fresh("fb-1", "Ann"), "now");
    // Rank starts at 0, so -20 changes nothing; coins go from 10 to 0, so the change reported is
    // -10 and not the -50 asked for.
    MatchChange made = store.ApplyMatchResult(id, {-20, 5, -50, 0, 1});
    EXPECT_EQ(made.rank, 0);
    EXPECT_EQ(made.exp, 5);
    EXPECT_EQ(made.coins, -10);
    Account after = *store.FindAccount(id);
    EXPECT_EQ(after.rank, 0);
    EXPECT_EQ(after.coins, 0);
    EXPECT_EQ(after.losses, 1);
}

TEST(StoreTest, ReadMarksFollowTheLatestMessages) {
    Store store(":memory:");
    int64_t ann = *store.CreateAccount(Fresh("fb-1", "Ann"), "now");
    int64_t ben = *store.CreateAccount(Fresh("fb-2", "Ben"), "now");
    EXPECT_TRUE(store.Conversations(ann).empty());

    store.AddMessage(ann, ben, "one", "t1");
    store.MarkRead(ben, ann, "t2");
    Conversation seen = store.Conversations(ann).at(0);
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(seen.otherReadAt, "t2");
    EXPECT_TRUE(seen.youSeen);  // nothing from Ben to read

    store.AddMessage(ann, ben, "two", "t3");
    // Ben answers without calling MarkRead, and sending alone does not count as having read "two".
    store.AddMessage(ben, ann, "three", "t4");
    Conversation later = store.Conversations(ann).at(0);
    EXPECT_FALSE(later.seen);     // "two" is newer than Ben's read mark
    EXPECT_FALSE(later.youSeen);  // Ann has not read "three"
    ASSERT_EQ(later.lines.size(), 3u);
    // Lines run oldest first, so index 2 is "three" in both views; only `mine` differs with the
    // player asking.
    EXPECT_FALSE(later.lines[2].mine);
    EXPECT_TRUE(store.Conversations(ben).at(0).lines[2].mine);
}

TEST(StoreTest, OnlyOneCharacterIsActive) {
    Store store(":memory:");
    int64_t id = *store.CreateAccount(Fresh("fb-1", "Ann"), "now");
    store.AddItem(id, {"Sw", "SwordMaster", "Character", 1, 1, true});
    // Adding a character as active takes the flag from the one before, here "Sw".
    store.AddItem(id, {"Sh", "Shadow", "Character", 1, 2, true});
    // A second copy of an owned character changes nothing: level stays 2, not 9, and "Sh" stays
    // active despite the false.
    store.AddItem(id, {"Sh", "Shadow", "Character", 1, 9, false});  // owned once
    EXPECT_EQ(store.ActiveCharacter(id)->name, "Shadow");
    EXPECT_EQ(store.ActiveCharacter(id)->level, 2);
    EXPECT_EQ(store.Items(id).size(), 2u);
}

}  // namespace
}  // namespace gameserver
