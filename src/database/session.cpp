#include "database/session.h"

#include <sqlite3.h>

Session::Session(SQLite::Database& db, Kind kind) : m_db(db), m_kind(kind)
{
    begin();
}

void Session::begin()
{
    // A writing scope takes the write lock before it reads anything: a
    // deferred transaction that has read cannot wait for another writer, and
    // fails at once with "database is locked" when it tries to write.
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
