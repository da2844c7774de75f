#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

// A statement on the raw connection, for the in-memory indexes that read
// many rows without the wrapper's per-row costs.
class RawStatement
{
public:
    RawStatement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_finalize(m_st);
            throw std::runtime_error(message);
        }
    }
    ~RawStatement() { sqlite3_finalize(m_st); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;
    sqlite3_stmt* get() const { return m_st; }
    bool step(sqlite3* db)
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        return false;
    }

private:
    sqlite3_stmt* m_st = nullptr;
};
