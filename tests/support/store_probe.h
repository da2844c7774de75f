#pragma once

#include "database/connection.h"

#include <QList>
#include <QString>
#include <QVariant>

// One value read straight from the store, to check what an operation left there.
namespace probe {

template <typename... Args> qint64 integer(const char* sql, const Args&... args)
{
    return get_db_session([&](Session& s) { return s.scalar_int(sql, args...).value_or(-1); });
}

template <typename... Args> double real(const char* sql, const Args&... args)
{
    return get_db_session([&](Session& s) {
        auto row = s.query(sql, args...);
        return row.executeStep() ? column::real(row.getColumn(0)) : -1e300;
    });
}

template <typename... Args> QString text(const char* sql, const Args&... args)
{
    return get_db_session([&](Session& s) {
        auto row = s.query(sql, args...);
        return row.executeStep() ? column::text(row.getColumn(0)) : QStringLiteral("<no row>");
    });
}

// Every row of a query, each as its columns' values (reals as doubles).
inline QList<QList<QVariant>> rows_of(const char* sql)
{
    return get_db_session([&](Session& s) {
        auto row = s.query(sql);
        QList<QList<QVariant>> all;
        while (row.executeStep()) {
            QList<QVariant> values;
            for (int c = 0; c < row.getColumnCount(); ++c)
                values << QVariant(column::real(row.getColumn(c)));
            all << values;
        }
        return all;
    });
}

inline qint64 rows(const char* table)
{
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    return integer(sql.c_str());
}

} // namespace probe
