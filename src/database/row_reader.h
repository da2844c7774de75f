#pragma once

#include "database/session.h"

#include <QString>
#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <stdexcept>
#include <string_view>
#include <utility>

// A statement read row by row through SQLite's own calls, for reports that
// walk millions of rows: a SQLiteCpp Column per value costs more than the
// value itself there. Values are bound, never pasted into the SQL.
class RowReader final
{
public:
    RowReader(Session& session, const char* sql) : m_db(session.db().getHandle())
    {
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            fail();
    }
    ~RowReader() { sqlite3_finalize(m_st); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    RowReader& bind(int index, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        check(sqlite3_bind_text(m_st, index, utf8.constData(), static_cast<int>(utf8.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    RowReader& bind(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_st, index, value));
        return *this;
    }

    // The index of a named parameter (":name"), 0 when the SQL has none of that name.
    int parameter(const char* name) const { return sqlite3_bind_parameter_index(m_st, name); }

    // Starts over with the same statement (bindings are kept until rebound).
    void reset() { sqlite3_reset(m_st); }

    // The next row; false after the last one.
    bool next()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }

    double real(int column) const { return sqlite3_column_double(m_st, column); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_st, column); }
    bool is_null(int column) const { return sqlite3_column_type(m_st, column) == SQLITE_NULL; }
    // The text's UTF-8 bytes, valid until the next step; "" for NULL.
    const char* raw_text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
        return bytes ? bytes : "";
    }
    // The text's UTF-8 bytes with their length, valid until the next step;
    // empty for NULL.
    std::string_view utf8(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
        return bytes ? std::string_view(bytes,
                                        static_cast<size_t>(sqlite3_column_bytes(m_st, column)))
                     : std::string_view();
    }
    // The blob's bytes and size, valid until the next step; (nullptr, 0) for NULL.
    std::pair<const char*, size_t> blob(int column) const
    {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_st, column));
        return {bytes, bytes ? static_cast<size_t>(sqlite3_column_bytes(m_st, column)) : 0};
    }
    QString text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_st, column)) : QString();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail();
    }
    // SQLite's own error type, as the rest of the store code throws: it
    // carries the code (an interruption is asked for, not a fault).
    [[noreturn]] void fail() { throw SQLite::Exception(m_db); }

    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};
