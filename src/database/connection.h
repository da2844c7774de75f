#pragma once

#include "config.h"
#include "session.h"

#include <SQLiteCpp/Database.h>

#include <exception>
#include <memory>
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

} // namespace Database

// Runs body(Session&) as one unit of work: commits when it returns (also
// early), and when it throws rolls back, logs the failure and rethrows.
template <typename Body>
auto get_db_session(Body&& body) -> std::invoke_result_t<Body, Session&>
{
    Session session(Database::connection());
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body, Session&>>) {
            std::forward<Body>(body)(session);
            session.finish_commit();
        } else {
            auto result = std::forward<Body>(body)(session);
            session.finish_commit();
            return result;
        }
    } catch (const std::exception& e) {
        try {
            session.finish_rollback();
        } catch (...) {
        }
        logger::error(QStringLiteral("Database session transaction failed: %1")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
}

// Creates the tables that are missing, adds the indexes and migrates older
// files. Throws (after logging) when the store cannot be brought up to date.
void init_db();
