// Paged catalogue search: the same matches as get_all_products, fetched a page
// at a time so that a short search text on a large catalogue costs only the
// rows a list shows.
#include "product_controller.h"

#include "database/catalogue_search.h"
#include "database/connection.h"
#include "operation.h"

#include <unordered_map>

namespace {

// Builds an id-to-name map from a query whose first two columns are id and name; on a repeated id,
// emplace keeps the first row's name.
std::unordered_map<qint64, QString> names_of(Session& s, const char* sql)
{
    std::unordered_map<qint64, QString> names;
    auto row = s.query(sql);
    while (row.executeStep())
        names.emplace(column::integer(row.getColumn(0)), column::text(row.getColumn(1)));
    return names;
}

QString name_or(const std::unordered_map<qint64, QString>& names, const std::optional<qint64>& id,
                const QString& fallback)
{
    // A product with no category or brand gets the fallback, and so does one whose id is missing
    // from the map.
    if (!id)
        return fallback;
    const auto found = names.find(*id);
    return found == names.end() ? fallback : found->second;
}

} // namespace

std::vector<CatalogueProduct> ProductController::search_products_page(const QString& search_query, qint64 after_id,
                                                                      int limit)
{
    // Any error is logged by the second handler, which returns an empty list, so a caller sees a
    // failed search the same as one with no matches.
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                // The trigram index hands out its matches in rowid order, so a
                // page is the next `limit` of them; without it, the walk along
                // the products' ids stops as soon as the page is full.
                const bool indexed = catalogue_search::can_narrow(search_query);
                // Parameters: ?1 after_id, ?2 raw search text, ?3 LIKE pattern, ?4 index phrase or
                // NULL, ?5 limit. Both texts name ?4, so one argument list binds to either; in the
                // unindexed text ?4 is always NULL and its test always holds.
                const std::string sql =
                    std::string("SELECT p.id, p.name, p.sku, p.barcode, p.category_id, p.brand_id, "
                                "p.purchase_price, p.selling_price, p.tax_rate, p.discount, p.stock_qty, "
                                "p.min_stock_alert, p.image_path FROM ") +
                    (indexed ? "products_search f CROSS JOIN products p ON p.id = f.rowid "
                               "WHERE f.products_search MATCH ?4 AND f.rowid > ?1 "
                             : "products p WHERE ?4 IS NULL AND p.id > ?1 ") +
                    "AND (?2 = '' OR p.name LIKE ?3 OR p.sku LIKE ?3 OR p.barcode LIKE ?3) " +
                    (indexed ? "ORDER BY f.rowid LIMIT ?5" : "ORDER BY p.id LIMIT ?5");
                // Only the indexed query gets a phrase; the NULL otherwise makes "?4 IS NULL"
                // true.
                const std::optional<QString> match =
                    indexed ? std::optional<QString>(catalogue_search::phrase(search_query)) : std::nullopt;
                // Both tables are read whole on every page, so the names can be attached in memory
                // instead of with joins.
                const auto categories = names_of(s, "SELECT id, name FROM categories");
                const auto brands = names_of(s, "SELECT id, name FROM brands");
                // The pattern wraps the text, e.g. "ab" becomes "%ab%"; an empty search matches
                // every row through the ?2 = '' test. With after_id 40 and limit 20, the result is
                // at most 20 rows with ids above 40, and the next page passes the last id
                // returned.
                auto row = s.query(sql.c_str(), after_id, search_query,
                                   QStringLiteral("%") + search_query + QStringLiteral("%"), match, limit);
                std::vector<CatalogueProduct> list;
                while (row.executeStep()) {
                    CatalogueProduct p;
                    // Column numbers follow the SELECT list above, so the two must change
                    // together.
                    p.id = column::integer(row.getColumn(0));
                    p.name = column::text(row.getColumn(1));
                    p.sku = column::text(row.getColumn(2));
                    p.barcode = column::text(row.getColumn(3));
                    p.category_id = column::opt_integer(row.getColumn(4));
                    p.brand_id = column::opt_integer(row.getColumn(5));
                    p.purchase_price = column::real(row.getColumn(6));
                    p.selling_price = column::real(row.getColumn(7));
                    p.tax_rate = column::real(row.getColumn(8));
                    p.discount = column::real(row.getColumn(9));
                    p.stock_qty = column::real(row.getColumn(10));
                    p.min_stock_alert = column::real(row.getColumn(11));
                    p.image_path = column::text(row.getColumn(12));
                    p.category_name = name_or(categories, p.category_id, QStringLiteral("Uncategorized"));
                    p.brand_name = name_or(brands, p.brand_id, QStringLiteral("Generic"));
                    list.push_back(std::move(p));
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching products: ") + e);
            return std::vector<CatalogueProduct>{};
        });
}
