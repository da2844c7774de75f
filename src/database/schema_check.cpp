#include "database/schema_check.h"

#include "database/models.h"

#include <SQLiteCpp/Statement.h>

#include <map>
#include <vector>

namespace schema_check {
namespace {

struct Column
{
    QString name;
    bool not_null = false;
    bool has_default = false;
};

// Rows come back in the table's column order. A name with no table behind it gives no rows, so the
// list is empty.
std::vector<Column> columns_of(SQLite::Database& db, const char* table)
{
    SQLite::Statement info(db, "SELECT name, \"notnull\", dflt_value IS NOT NULL "
                               "FROM pragma_table_info(?)");
    info.bind(1, table);
    std::vector<Column> columns;
    while (info.executeStep()) {
        columns.push_back({QString::fromUtf8(info.getColumn(0).getText()),
                           info.getColumn(1).getInt() != 0, info.getColumn(2).getInt() != 0});
    }
    return columns;
}

// The columns each table has as this version creates it, read back from
// SQLite itself so that the definitions in models are the only source.
const std::map<QString, std::vector<Column>>& defined_columns()
{
    // Built once, on first use, and kept for the rest of the program's run.
    static const std::map<QString, std::vector<Column>> defined = [] {
        SQLite::Database reference(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        std::map<QString, std::vector<Column>> all;
        for (const auto& table : models::tables()) {
            reference.exec(table.create_sql);
            all[QString::fromLatin1(table.name)] = columns_of(reference, table.name);
        }
        return all;
    }();
    return defined;
}

bool has_column(const std::vector<Column>& columns, const QString& name)
{
    for (const Column& c : columns) {
        // Names are compared without regard to case, the way SQLite matches column names.
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString type_of(SQLite::Database& db, const char* name)
{
    // Any kind of schema object is matched, ignoring case, so a view or index with the table's
    // name is reported by its type rather than as missing. The result is empty when no object has
    // the name.
    SQLite::Statement type(db, "SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE");
    type.bind(1, name);
    return type.executeStep() ? QString::fromUtf8(type.getColumn(0).getText()) : QString();
}

} // namespace

QStringList problems(SQLite::Database& db)
{
    QStringList found;
    for (const auto& table : models::tables()) {
        const QString name = QString::fromLatin1(table.name);
        const QString type = type_of(db, table.name);
        if (type.isEmpty()) {
            found << QStringLiteral("it has no %1 table").arg(name);
            continue;
        }
        if (type != QLatin1String("table")) {
            found << QStringLiteral("its %1 is a %2, not a table").arg(name, type);
            continue;
        }
        const std::vector<Column> present = columns_of(db, table.name);
        const std::vector<Column>& defined = defined_columns().at(name);
        QStringList missing;
        for (const Column& column : defined) {
            if (!has_column(present, column.name))
                missing << column.name;
        }
        // A few names say enough; a table of another program lacks them all.
        constexpr int kNamed = 3;
        // For example, missing a, b, c, d, e gives "no a, b, c or 2 other columns". Missing a and
        // b goes to the branch below and gives "no a or b column", and a lone a gives "no a
        // column".
        if (missing.size() > kNamed) {
            found << QStringLiteral("its %1 table has no %2 or %3 other columns")
                         .arg(name, missing.mid(0, kNamed).join(QStringLiteral(", ")))
                         .arg(missing.size() - kNamed);
        } else if (!missing.isEmpty()) {
            const QString last = missing.takeLast();
            found << QStringLiteral("its %1 table has no %2 column")
                         .arg(name, missing.isEmpty() ? last
                                                      : missing.join(QStringLiteral(", ")) +
                                                            QStringLiteral(" or ") + last);
        }
        // Our inserts name only the defined columns; another one that must
        // have a value would refuse every new row.
        for (const Column& column : present) {
            // Extra columns that allow NULL or have a default are accepted, because inserts that
            // leave them out still succeed.
            if (!has_column(defined, column.name) && column.not_null && !column.has_default)
                found << QStringLiteral("its %1 table has a column %2 that this version "
                                        "cannot fill")
                             .arg(name, column.name);
        }
    }
    return found;
}

} // namespace schema_check
