#include "product_controller.h"

#include "database/catalogue_search.h"
#include "database/connection.h"
#include "operation.h"

#include <QStringList>

std::vector<BarcodeProduct> ProductController::find_products(const QString& search_query, int limit,
                                                              qint64 after_id)
{
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) {
                std::vector<BarcodeProduct> list;
                const std::vector<qint64> ids = catalogue_search::ids_in_id_order(s, search_query, after_id, limit);
                if (ids.empty())
                    return list;
                QStringList items;
                for (const qint64 id : ids)
                    items << QString::number(id);
                auto row = s.query("SELECT p.id, p.name, p.sku, p.barcode, p.category_id, p.brand_id, "
                                   "p.purchase_price, p.selling_price, p.tax_rate, p.discount, p.stock_qty, "
                                   "p.min_stock_alert FROM json_each(?) j CROSS JOIN products p ON p.id = j.value "
                                   "ORDER BY p.id",
                                   QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']'));
                list.reserve(ids.size());
                while (row.executeStep()) {
                    BarcodeProduct p;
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
                    list.push_back(std::move(p));
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching products: ") + e);
            return std::vector<BarcodeProduct>{};
        });
}
