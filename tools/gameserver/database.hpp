#pragma once
// A thin RAII layer over one SQLite connection: prepared statements that are kept
// and reused, parameters always bound (never spliced into the text), and
// transactions that roll back unless committed. Every failure throws
// DatabaseError, so a handler that fails half-way leaves nothing behind.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace gameserver {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, as in SQLite.
    void Bind(int index, int64_t value);
    void Bind(int index, int value) { Bind(index, static_cast<int64_t>(value)); }
    void Bind(int index, bool value) { Bind(index, static_cast<int64_t>(value ? 1 : 0)); }
    void Bind(int index, std::string_view value);
    void Bind(int index, const std::string& value) { Bind(index, std::string_view(value)); }
    void Bind(int index, const char* value) { Bind(index, std::string_view(value)); }
    void Bind(int index, std::span<const uint8_t> value);
    void Bind(int index, std::nullptr_t);
    template <typename T>
    void Bind(int index, const std::optional<T>& value) {
        if (value)
            Bind(index, *value);
        else
            Bind(index, nullptr);
    }

    // Runs to the next row: true when there is one, false when the statement is done.
    bool Step();
    void Reset();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<uint8_t> Blob(int column) const;
    bool IsNull(int column) const;
    int ColumnCount() const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// When a commit reaches the disk. Full syncs the write-ahead log at every commit, so
// an acknowledged purchase or match result survives a power cut; Normal syncs only
// at checkpoints (a crash of the process loses nothing, a power cut may lose the
// last commits). Connections run Normal; transactions that move money, items or
// match results ask for Full (see Transaction).
enum class SyncMode { Normal, Full };

class Database {
public:
    // Opens (creating when missing) the database file in WAL mode with foreign keys
    // enforced. ":memory:" gives a private in-memory database.
    explicit Database(const std::string& path, SyncMode sync = SyncMode::Normal);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A statement prepared once per SQL text, reset and bound to `args`; step it
    // for its rows. The reference stays valid until the next Run of the same text.
    template <typename... Args>
    Statement& Run(std::string_view sql, const Args&... args) {
        Statement& statement = Prepared(sql);
        int index = 0;
        (statement.Bind(++index, args), ...);
        return statement;
    }
    // Runs a statement that returns no rows.
    template <typename... Args>
    void Execute(std::string_view sql, const Args&... args) {
        Statement& statement = Run(sql, args...);
        while (statement.Step()) {
        }
        statement.Reset();
    }
    // `read` applied to the first row, or nullopt when there is none. The statement
    // is reset at once: a statement left inside its rows would hold a read
    // transaction open and keep the write-ahead log from being checkpointed.
    template <typename Fn, typename... Args>
    auto QueryRow(std::string_view sql, Fn&& read, const Args&... args)
        -> std::optional<decltype(read(std::declval<Statement&>()))> {
        Statement& statement = Run(sql, args...);
        std::optional<decltype(read(statement))> result;
        if (statement.Step()) result = read(statement);
        statement.Reset();
        return result;
    }
    // The first column of the first row, or nullopt when there is no row or it is NULL.
    template <typename... Args>
    std::optional<int64_t> QueryInt(std::string_view sql, const Args&... args) {
        auto value = QueryRow(
            sql,
            [](Statement& row) { return row.IsNull(0) ? std::nullopt : std::optional(row.Int(0)); },
            args...);
        return value ? *value : std::nullopt;
    }

    // Runs a script of statements without parameters (schema changes).
    void ExecScript(const char* sql);
    int64_t LastInsertId() const;
    int Changes() const;
    sqlite3* Handle() const { return db_; }
    // The mode the connection opened with, and the one in force now.
    SyncMode DefaultSync() const { return sync_; }
    SyncMode CurrentSync();
    // SQLite only changes the mode outside a transaction.
    void SetSync(SyncMode sync);
    bool InTransaction() const;

private:
    Statement& Prepared(std::string_view sql);

    sqlite3* db_ = nullptr;
    SyncMode sync_;
    std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
};

// A savepoint: released by Commit, rolled back when left without it (an exception).
// Savepoints nest, so a store operation keeps its own transaction when it runs
// inside a handler's. A transaction asking for SyncMode::Full commits with the log
// synced; SQLite fixes the mode for a whole transaction, so only the outermost one
// can ask for it, and a Full one opened inside one that is not throws (its changes
// would otherwise be committed without the sync).
class Transaction {
public:
    explicit Transaction(Database& db, SyncMode sync = SyncMode::Normal);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    void RestoreSync();

    Database& db_;
    bool done_ = false;
    bool raisedSync_ = false;  // this transaction switched the connection to Full
};

// Checkpoints a WAL database file from a thread and connection of its own, so the
// file syncs of checkpoints never stall the thread that answers requests (whose
// connection then turns automatic checkpoints off). Checkpoints are passive: they
// copy what they can without waiting for, or blocking, the writer.
class BackgroundCheckpointer {
public:
    BackgroundCheckpointer(std::string path, std::chrono::milliseconds period);
    ~BackgroundCheckpointer();
    BackgroundCheckpointer(const BackgroundCheckpointer&) = delete;
    BackgroundCheckpointer& operator=(const BackgroundCheckpointer&) = delete;

private:
    void Loop(std::string path, std::chrono::milliseconds period);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace gameserver
