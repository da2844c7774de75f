#pragma once

#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>
#include <type_traits>

// One unit of work on the store connection. Values are always bound, never
// pasted into SQL text.
class Session final
{
public:
    // A writing unit begins with BEGIN IMMEDIATE, a reading one is deferred.
    enum class Kind { Write, Read };

    Session(SQLite::Database& db, Kind kind);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Commits what the scope has done so far; the scope goes on in a new transaction.
    void commit();
    // Undoes what the scope has done since its last commit.
    void rollback();
    // End of the scope: commit, or undo, and leave no transaction open.
    void finish_commit();
    void finish_rollback();

    // A prepared statement with its values bound, ready for executeStep().
    template <typename... Args> SQLite::Statement query(const char* sql, const Args&... args)
    {
        SQLite::Statement statement(m_db, sql);
        bind_all(statement, args...);
        return statement;
    }

    // Runs a statement that returns no rows; returns the number of rows changed.
    template <typename... Args> int exec(const char* sql, const Args&... args)
    {
        SQLite::Statement statement = query(sql, args...);
        return statement.exec();
    }

    // Runs an INSERT and returns the new row's id.
    template <typename... Args> qint64 insert(const char* sql, const Args&... args)
    {
        exec(sql, args...);
        return m_db.getLastInsertRowid();
    }

    // The first column of the first row, or nullopt when there is no row or it is NULL.
    template <typename... Args>
    std::optional<qint64> scalar_int(const char* sql, const Args&... args)
    {
        SQLite::Statement statement = query(sql, args...);
        if (!statement.executeStep() || statement.getColumn(0).isNull())
            return std::nullopt;
        return statement.getColumn(0).getInt64();
    }

    // Runs a statement prepared once (by query()) again, with new values.
    template <typename... Args>
    static void rebind(SQLite::Statement& statement, const Args&... args)
    {
        // A failed step's error was thrown then; it is not raised again here.
        statement.tryReset();
        statement.clearBindings();
        bind_all(statement, args...);
    }

    SQLite::Database& db() { return m_db; }

private:
    template <typename... Args>
    static void bind_all(SQLite::Statement& statement, const Args&... args)
    {
        int index = 1;
        (bind_one(statement, index++, args), ...);
    }

    static void bind_one(SQLite::Statement& s, int i, const QString& v);
    static void bind_one(SQLite::Statement& s, int i, const char* v) { s.bind(i, std::string(v)); }
    static void bind_one(SQLite::Statement& s, int i, std::nullopt_t) { s.bind(i); }
    static void bind_one(SQLite::Statement& s, int i, double v) { s.bind(i, v); }
    static void bind_one(SQLite::Statement& s, int i, bool v) { s.bind(i, v ? 1 : 0); }
    static void bind_one(SQLite::Statement& s, int i, int v) { s.bind(i, v); }
    static void bind_one(SQLite::Statement& s, int i, qint64 v)
    {
        s.bind(i, static_cast<int64_t>(v));
    }
    template <typename T>
    static void bind_one(SQLite::Statement& s, int i, const std::optional<T>& v)
    {
        if (v)
            bind_one(s, i, *v);
        else
            s.bind(i);
    }

    void begin();

    SQLite::Database& m_db;
    Kind m_kind;
    bool m_open = false;
};

// Reading columns into plain values.
namespace column {
QString text(const SQLite::Column& c); // NULL reads as ""
std::optional<QString> opt_text(const SQLite::Column& c);
double real(const SQLite::Column& c); // NULL reads as 0.0
std::optional<double> opt_real(const SQLite::Column& c);
qint64 integer(const SQLite::Column& c); // NULL reads as 0
std::optional<qint64> opt_integer(const SQLite::Column& c);
} // namespace column
