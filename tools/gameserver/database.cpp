/*
 * Wraps SQLite's C calls so that failures surface as exceptions. Queries go through Prepared,
 * which hands out a cached Statement that is reset before its parameters are bound and its rows
 * stepped. A Transaction turns a scope into a savepoint on the same connection and may raise the
 * connection's sync mode before it begins, because the mode cannot change later. Checkpointing
 * runs on a second thread with a connection of its own, sharing only the database file with the
 * other users.
 */
#include "tools/gameserver/database.hpp"

#include <sqlite3.h>

#include "engine/core/log.hpp"

namespace gameserver {
namespace {
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK)
        Fail(db, "prepare");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail(db_, "bind");
}

void Statement::Bind(int index, std::string_view value) {
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        Fail(db_, "bind");
}

void Statement::Bind(int index, std::span<const uint8_t> value) {
    // A zero-length blob still binds as a blob, not as NULL.
    static const uint8_t kEmpty = 0;
    const void* data = value.empty() ? &kEmpty : value.data();
    if (sqlite3_bind_blob(stmt_, index, data, static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        Fail(db_, "bind");
}

void Statement::Bind(int index, std::nullptr_t) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) Fail(db_, "bind");
}

bool Statement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Copied before the reset, because the message belongs to the connection and a later call may
    // overwrite it.
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    throw DatabaseError("step: " + message);
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
    // A reset alone keeps the old values, so a parameter left unbound in the next run would
    // silently reuse the last one.
    sqlite3_clear_bindings(stmt_);
}

int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::Text(int column) const {
    // The text is fetched before its length: fetching may convert the value, and the byte count
    // then describes the converted form, embedded zero bytes included.
    const auto* text = sqlite3_column_text(stmt_, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::vector<uint8_t> Statement::Blob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    size_t size = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
    if (!data) return {};
    return std::vector<uint8_t>(data, data + size);
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

Database::Database(const std::string& path, SyncMode sync) : sync_(sync) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    // WAL keeps readers off the writer's back.
    ExecScript("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
    SetSync(sync);
}

Database::~Database() {
    // Statements must be finalized first, as sqlite3_close refuses to close a connection that
    // still has some.
    statements_.clear();
    sqlite3_close(db_);
}

// Entries stay until the connection closes, so callers need a fixed set of texts with the values
// passed as parameters.
Statement& Database::Prepared(std::string_view sql) {
    auto it = statements_.find(std::string(sql));
    if (it == statements_.end())
        it = statements_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
    it->second->Reset();
    return *it->second;
}

void Database::ExecScript(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError("exec: " + message);
    }
}

int64_t Database::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int Database::Changes() const {
    return sqlite3_changes(db_);
}

SyncMode Database::CurrentSync() {
    // 0 OFF, 1 NORMAL, 2 FULL, 3 EXTRA
    return QueryInt("PRAGMA synchronous").value_or(0) >= 2 ? SyncMode::Full : SyncMode::Normal;
}

void Database::SetSync(SyncMode sync) {
    ExecScript(sync == SyncMode::Full ? "PRAGMA synchronous = FULL"
                                      : "PRAGMA synchronous = NORMAL");
}

bool Database::InTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

// Prepared once and reused: every message the server handles opens one.
Transaction::Transaction(Database& db, SyncMode sync) : db_(db) {
    // On a Normal connection, a Full request outside a transaction raises the mode. Inside a Full
    // transaction it goes ahead with raisedSync_ still false, so the inner end does not try to
    // lower the mode under the outer one.
    if (sync == SyncMode::Full && db_.DefaultSync() != SyncMode::Full) {
        if (db_.InTransaction()) {
            if (db_.CurrentSync() != SyncMode::Full)
                throw DatabaseError("a durable transaction inside one that is not");
        } else {
            db_.SetSync(SyncMode::Full);
            raisedSync_ = true;
        }
    }
    try {
        db_.Execute("SAVEPOINT tx");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the mode is put back here.
        RestoreSync();
        throw;
    }
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            // Every level uses the name tx and SQLite picks the innermost, so transactions must
            // end in the reverse order of their opening. ROLLBACK TO undoes the changes but keeps
            // the savepoint; RELEASE then removes it.
            db_.Execute("ROLLBACK TO tx");
            db_.Execute("RELEASE tx");
        } catch (const DatabaseError&) {
            // Nothing more to undo: SQLite already rolled the whole transaction back.
        }
    }
    RestoreSync();
}

void Transaction::Commit() {
    // For the outermost savepoint this is the real commit; an inner one only merges into its
    // parent, which can still roll it back. If it throws, done_ stays false and the destructor
    // rolls back.
    db_.Execute("RELEASE tx");
    done_ = true;
    RestoreSync();
}

void Transaction::RestoreSync() {
    if (!raisedSync_) return;
    try {
        db_.SetSync(db_.DefaultSync());
        raisedSync_ = false;
    } catch (const DatabaseError& e) {
        // Left at Full: slower commits, never weaker ones.
        engine::Log::Error("gameserver: cannot restore the commit mode: {}", e.what());
    }
}

BackgroundCheckpointer::BackgroundCheckpointer(std::string path, std::chrono::milliseconds period) {
    thread_ = std::thread([this, path = std::move(path), period] { Loop(path, period); });
}

BackgroundCheckpointer::~BackgroundCheckpointer() {
    {
        // Setting the flag under the lock keeps it from landing between the thread's check and its
        // sleep, which would lose the wake-up for a whole period.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void BackgroundCheckpointer::Loop(std::string path, std::chrono::milliseconds period) {
    try {
        Database db(path);
        std::unique_lock lock(mutex_);
        // False means the period ran out with no stop, so a checkpoint is due. The flag is tested
        // before each sleep, so a stop set during a checkpoint ends the loop right after it.
        while (!wake_.wait_for(lock, period, [this] { return stop_; })) {
            lock.unlock();
            db.QueryInt("PRAGMA wal_checkpoint(PASSIVE)");
            lock.lock();
        }
    } catch (const DatabaseError& e) {
        // The writer's log then grows until the next start; the data stays safe.
        engine::Log::Error("gameserver: background checkpoints stopped: {}", e.what());
    }
}

}  // namespace gameserver
