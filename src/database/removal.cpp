/*
 * Removes one row of a store table after first dealing with every row that refers to it, using the
 * reference list models gives for that table. All statements run on the caller's session, so if
 * one is refused part way through, the caller's scope rolls back the earlier ones.
 */
#include "database/removal.h"

#include "database/models.h"

#include <stdexcept>

namespace {

bool is_store_table(const QString& table)
{
    for (const auto& definition : models::tables()) {
        if (table == QLatin1String(definition.name))
            return true;
    }
    return false;
}

} // namespace

void remove_row(Session& session, const QString& table, qint64 id)
{
    // Table and column names cannot be bound; they only ever come from the
    // schema's own list, never from input.
    if (!is_store_table(table) || table == QLatin1String("settings"))
        throw std::invalid_argument("remove_row: not a table with ids");

    // Referring rows are emptied or removed before the row itself, so nothing still points at it
    // when its own DELETE runs.
    for (const auto& reference : models::references_to(table)) {
        const QString sql = reference.removed_with_parent
                                ? QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                : QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?");
        const std::string text =
            sql.arg(QLatin1String(reference.table), QLatin1String(reference.column)).toStdString();
        session.exec(text.c_str(), id);
    }
    const std::string text = QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table).toStdString();
    session.exec(text.c_str(), id);
}
