#pragma once

#include "config.h"
#include "database/interruption.h"
#include "database/session.h"

#include <SQLiteCpp/Database.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The store connection: opened on DB_PATH when first used, kept for the life
// of the thread that uses it.
namespace Database {

// The calling thread's connection, opened (and the file created) on first use.
SQLite::Database& connection();

// Closes the calling thread's connection; the next use opens DB_PATH again.
// Used after the data folder changes (tests) and around a restore.
void close();

// Makes every thread's connection reopen DB_PATH on its next use: after a
// restore has replaced the store's content, nobody goes on with a
// connection (and its cached schema) from before.
void reopen_all();

// How many connections this process has opened. Whoever keeps what it read
// from the store in memory (rights, for one) reads it again when this has
// changed: a new connection may be on another store (tests) or on a
// restored one.
unsigned connections_opened();

// While it lives, statements of this thread wait at most `ms` for another
// writer instead of the usual timeout: for writes that may as well be skipped.
class BusyWait final
{
public:
    explicit BusyWait(int ms);
    ~BusyWait();
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;
};

// True when SQLite could open the store for reading only (a read-only file,
// folder or disk): no sale could be saved.
bool is_read_only();

} // namespace Database

namespace detail {

template <typename Body>
auto run_session(Session::Kind kind, Body&& body) -> std::invoke_result_t<Body, Session&>
{
    using Result = std::invoke_result_t<Body, Session&>;
    Session session(Database::connection(), kind);
    // Everything that may fail happens before COMMIT; once it has succeeded,
    // the work is saved and the operation's result stands.
    auto fail = [&session](const std::exception& e) {
        try {
            session.finish_rollback();
        } catch (...) {
        }
        if (!is_interruption(e))
            logger::error(QStringLiteral("Database session transaction failed: %1")
                              .arg(QString::fromUtf8(e.what())));
    };
    if constexpr (std::is_void_v<Result>) {
        try {
            std::forward<Body>(body)(session);
            session.finish_commit();
        } catch (const std::exception& e) {
            fail(e);
            throw;
        }
    } else {
        std::optional<Result> result;
        try {
            result.emplace(std::forward<Body>(body)(session));
            session.finish_commit();
        } catch (const std::exception& e) {
            fail(e);
            throw;
        }
        return std::move(*result);
    }
}

} // namespace detail

// Runs body(Session&) as one unit of work: commits when it returns (also
// early), and when it throws rolls back, logs the failure and rethrows.
// It takes the store's write lock before its first statement (waiting up to
// the busy timeout for another writer), so a scope that reads and then
// writes never finds its reads overtaken by another process's commit.
template <typename Body> auto get_db_session(Body&& body) -> std::invoke_result_t<Body, Session&>
{
    return detail::run_session(Session::Kind::Write, std::forward<Body>(body));
}

// The same for a scope that only reads: it takes no write lock, so it never
// waits for a writer and works on a store that cannot be written.
template <typename Body>
auto get_db_read_session(Body&& body) -> std::invoke_result_t<Body, Session&>
{
    return detail::run_session(Session::Kind::Read, std::forward<Body>(body));
}

// Creates the tables that are missing, adds the indexes and migrates older
// files, in one transaction. Throws (after logging) when the store cannot be
// brought up to date.
void init_db();

// Creates the late indexes (models::late_indexes) that are missing, on this
// thread's connection. Start-up runs it behind the splash; init_db includes
// it. Logs its failure and rethrows.
void create_late_indexes();

// The parts of init_db, for store preparation that adds rows in the same
// transaction as the schema: opens the connection, and creates and migrates
// the schema inside the caller's scope. Both log their failure and rethrow.
void open_store();
void create_schema(Session& session);

// Everything init_db does to a store's schema (create_schema and the late
// indexes), inside the caller's scope on whatever connection it holds, and
// without start-up's log lines: a restore runs it on its copy of a backup to
// learn whether start-up can use that file. Throws SQLite's error.
void bring_schema_up_to_date(Session& session);
