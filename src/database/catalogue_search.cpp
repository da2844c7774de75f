#include "catalogue_search.h"

#include "catalogue_index.h"
#include "session.h"
#include <QList>

namespace catalogue_search {

bool can_narrow(const QString& text)
{
    // The trigram index counts characters, and a QString counts UTF-16 units:
    // an emoji is two units but one character.
    return text.toUcs4().size() >= 3 && !text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('_'));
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

std::vector<qint64> ids_after(Session& s, const QString& search_query, std::optional<qint64> category_id,
                              std::optional<qint64> brand_id, qint64 after_id, int limit)
{
    const bool indexed = can_narrow(search_query);
    // With the index its matches drive the loop, already in rowid order and
    // starting after the page's last id; otherwise the walk over the products
    // starts there.
    const char* const sql =
        indexed ? "SELECT p.id FROM products_search f CROSS JOIN products p ON p.id = f.rowid "
                  "WHERE f.products_search MATCH ?5 AND f.rowid > ?6 "
                  "AND (?1 = 0 OR p.category_id = ?1) AND (?2 = 0 OR p.brand_id = ?2) "
                  "AND (p.name LIKE ?4 OR p.sku LIKE ?4 OR p.barcode LIKE ?4) "
                  "ORDER BY f.rowid LIMIT ?7"
                : "SELECT p.id FROM products p WHERE ?5 IS NULL AND p.id > ?6 "
                  "AND (?1 = 0 OR p.category_id = ?1) AND (?2 = 0 OR p.brand_id = ?2) "
                  "AND (?3 = '' OR p.name LIKE ?4 OR p.sku LIKE ?4 OR p.barcode LIKE ?4) "
                  "ORDER BY p.id LIMIT ?7";
    const std::optional<QString> match = indexed ? std::optional<QString>(phrase(search_query)) : std::nullopt;
    auto row = s.query(sql, category_id.value_or(0), brand_id.value_or(0), search_query,
                       QStringLiteral("%") + search_query + QStringLiteral("%"), match, after_id, limit);
    std::vector<qint64> ids;
    ids.reserve(static_cast<size_t>(limit > 0 ? limit : 0));
    while (row.executeStep())
        ids.push_back(row.getColumn(0).getInt64());
    return ids;
}

std::vector<qint64> ids_in_id_order(Session& s, const QString& text, qint64 after_id, int limit)
{
    if (limit <= 0)
        return {};
    // The in-memory catalogue index answers any text, short or long, in id order.
    return catalogue_index::find(s, text, after_id, static_cast<std::size_t>(limit)).ids;
}

} // namespace catalogue_search
