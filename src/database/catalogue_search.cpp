#include "catalogue_search.h"

#include "session.h"

namespace catalogue_search {

bool can_narrow(const QString& text)
{
    return text.size() >= 3 && !text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('_'));
}

QString phrase(const QString& text, const char* column)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    if (column)
        quoted = QLatin1String(column) + QStringLiteral(" : ") + quoted;
    return quoted;
}

} // namespace catalogue_search

namespace catalogue_search {

std::vector<qint64> ids_in_id_order(Session& s, const QString& text, qint64 after_id, int limit)
{
    std::vector<qint64> ids;
    if (limit <= 0)
        return ids;
    const QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
    // With the index its matches come in id order and drive the query, so the
    // walk stops at the limit; LIKE still decides what matches.
    auto row = can_narrow(text)
                   ? s.query("SELECT p.id FROM products_search f CROSS JOIN products p ON p.id = f.rowid "
                             "WHERE f.products_search MATCH ?1 AND f.rowid > ?2 "
                             "AND (p.name LIKE ?3 OR p.sku LIKE ?3 OR p.barcode LIKE ?3) "
                             "ORDER BY f.rowid LIMIT ?4",
                             phrase(text), after_id, pattern, limit)
                   : s.query("SELECT id FROM products WHERE id > ?1 "
                             "AND (?2 = '' OR name LIKE ?3 OR sku LIKE ?3 OR barcode LIKE ?3) "
                             "ORDER BY id LIMIT ?4",
                             after_id, text, pattern, limit);
    while (row.executeStep())
        ids.push_back(row.getColumn(0).getInt64());
    return ids;
}

} // namespace catalogue_search
