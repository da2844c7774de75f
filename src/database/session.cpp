#include "database/session.h"

#include <sqlite3.h>

#include <stdexcept>

Session::Session(SQLite::Database& db, Kind kind) : m_db(db), m_kind(kind)
{
    begin();
}

namespace {

// A statement that has stepped and was neither reset nor destroyed keeps a
// read snapshot open, even after COMMIT.
bool statement_in_progress(sqlite3* db)
{
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) {
        if (sqlite3_stmt_busy(st))
            return true;
    }
    return false;
}

} // namespace

void Session::begin()
{
    sqlite3* db = m_db.getHandle();
    // Scopes do not nest: an inner one would commit or undo the outer one's work.
    if (sqlite3_get_autocommit(db) == 0)
        throw std::logic_error("a store session cannot begin inside another transaction");
    // A writing scope takes the write lock before it reads anything: a
    // deferred transaction that has read cannot wait for another writer, and
    // fails at once with "database is locked" when it tries to write. A
    // statement still stepping would make BEGIN IMMEDIATE that same upgrade
    // from reading to writing, which SQLite refuses at once instead of waiting.
    if (m_kind == Kind::Write && statement_in_progress(db))
        throw std::logic_error("a writing store session cannot begin while a statement is "
                               "still stepping; reset it or let it go out of scope");
    m_db.exec(m_kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    m_open = true;
}

Session::~Session()
{
    if (m_open) {
        try {
            finish_rollback();
        } catch (...) {
            // A destructor must not throw; the connection ends the transaction.
        }
    }
}

void Session::commit()
{
    // Refused before anything is committed: once COMMIT has succeeded, the
    // scope's work is kept, and a failure to go on would be reported as the
    // failure of work that was in fact saved.
    if (m_kind == Kind::Write && statement_in_progress(m_db.getHandle()))
        throw std::logic_error("a store session cannot commit and go on while a statement is "
                               "still stepping; reset it or let it go out of scope");
    finish_commit();
    begin();
}

void Session::rollback()
{
    finish_rollback();
    begin();
}

void Session::finish_commit()
{
    if (m_open) {
        m_db.exec("COMMIT");
        m_open = false;
    }
}

void Session::finish_rollback()
{
    if (m_open) {
        m_open = false;
        // Some errors end the transaction inside SQLite already.
        if (sqlite3_get_autocommit(m_db.getHandle()) == 0)
            m_db.exec("ROLLBACK");
    }
}

void Session::bind_one(SQLite::Statement& s, int i, const QString& v)
{
    s.bind(i, v.toStdString());
}

namespace column {

QString text(const SQLite::Column& c)
{
    return c.isNull() ? QString() : QString::fromUtf8(c.getText());
}

std::optional<QString> opt_text(const SQLite::Column& c)
{
    if (c.isNull())
        return std::nullopt;
    return QString::fromUtf8(c.getText());
}

double real(const SQLite::Column& c)
{
    return c.isNull() ? 0.0 : c.getDouble();
}

std::optional<double> opt_real(const SQLite::Column& c)
{
    if (c.isNull())
        return std::nullopt;
    return c.getDouble();
}

qint64 integer(const SQLite::Column& c)
{
    return c.isNull() ? 0 : c.getInt64();
}

std::optional<qint64> opt_integer(const SQLite::Column& c)
{
    if (c.isNull())
        return std::nullopt;
    return c.getInt64();
}

} // namespace column
