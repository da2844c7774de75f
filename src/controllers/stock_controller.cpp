#include "controllers/stock_controller.h"

#include "clock.h"
#include "controllers/operation.h"
#include "database/catalogue_index.h"
#include "database/connection.h"
#include "database/raw_statement.h"
#include "database/stock_ledger.h"
#include "number_format.h"
#include "timestamps.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// "PO-YYYYMMDD-NNNN", drawn until it is one no order of the store has yet, so
// that recording an order never fails on a number already taken.
QString free_purchase_order_number(Session& s)
{
    const QString prefix =
        QStringLiteral("PO-%1-").arg(Clock::now_local().toString(QStringLiteral("yyyyMMdd")));
    auto taken = [&](int n) {
        return s
            .scalar_int("SELECT id FROM purchases WHERE purchase_order_number = ?",
                        prefix + QString::number(n))
            .has_value();
    };
    int n = QRandomGenerator::global()->bounded(1000, 10000);
    for (int attempt = 0; attempt < 20 && taken(n); ++attempt)
        n = QRandomGenerator::global()->bounded(1000, 10000);
    // A very busy day: walk on from the last draw to the next free number.
    for (int step = 0; step < 9000 && taken(n); ++step)
        n = 1000 + (n - 1000 + 1) % 9000;
    if (taken(n))
        throw std::runtime_error("no purchase order number is left for today");
    return prefix + QString::number(n);
}

// Adds the ids the query returns.
template <typename... Args>
void collect_ids(Session& s, std::set<qint64>& ids, const char* sql, const Args&... args)
{
    auto row = s.query(sql, args...);
    while (row.executeStep())
        ids.insert(column::integer(row.getColumn(0)));
}

template <typename Ids> QString json_array(const Ids& ids)
{
    QStringList items;
    for (const qint64 id : ids)
        items << QString::number(id);
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

constexpr std::size_t kLedgerRows = 100;

// Adds the ids of the 100 newest ledger rows of `products` (ascending ids).
// Walking the ledger from its newest row takes about 100 / share rows, where
// share is the products' part of the catalogue; reading every row of the
// products through their index takes share x ledger rows and a sort. The
// cheaper way goes first; a walk that runs far past its estimate (the
// products sell less than their share) hands over to the other way.
void add_newest_rows_of(Session& s, const std::vector<qint64>& products, std::set<qint64>& ids)
{
    sqlite3* db = s.db().getHandle();
    const double share = static_cast<double>(products.size()) /
                         static_cast<double>(std::max<std::size_t>(1, catalogue_index::size()));
    // Ledger ids only grow: the largest is the number of rows, near enough.
    const auto ledger =
        static_cast<double>(s.scalar_int("SELECT MAX(id) FROM stock_history").value_or(0));
    const double walk = static_cast<double>(kLedgerRows) / std::max(share, 1e-9);
    if (walk < share * ledger) {
        const auto cap = static_cast<sqlite3_int64>(walk * 4 + 500);
        RawStatement newest(
            db,
            "SELECT id, product_id FROM stock_history ORDER BY created_at DESC, id DESC LIMIT ?");
        sqlite3_bind_int64(newest.get(), 1, cap);
        std::vector<qint64> found;
        sqlite3_int64 walked = 0;
        while (found.size() < kLedgerRows && newest.step(db)) {
            ++walked;
            if (std::binary_search(products.begin(), products.end(),
                                   sqlite3_column_int64(newest.get(), 1)))
                found.push_back(sqlite3_column_int64(newest.get(), 0));
        }
        if (found.size() == kLedgerRows || walked < cap) {
            ids.insert(found.begin(), found.end());
            return;
        }
    }
    collect_ids(s, ids,
                "SELECT id FROM stock_history WHERE product_id IN "
                "(SELECT value FROM json_each(?)) ORDER BY created_at DESC, id DESC LIMIT 100",
                json_array(products));
}

// The ids of the 100 newest ledger rows whose product name or change type
// matches the search, as a JSON array. Each part takes at most its own 100
// newest rows, so a search never reads the whole ledger; the newest 100 of
// their union are the newest 100 overall.
QString matching_ledger_ids(Session& s, const QString& search)
{
    const QString pattern = QStringLiteral("%") + search + QStringLiteral("%");
    std::set<qint64> ids;

    // The few change types the ledger holds, found by skipping through their index.
    QStringList types;
    auto type_rows = s.query(
        "WITH RECURSIVE t(v) AS (SELECT MIN(change_type) FROM stock_history UNION ALL "
        "SELECT (SELECT MIN(change_type) FROM stock_history WHERE change_type > t.v) FROM t "
        "WHERE t.v IS NOT NULL) SELECT v FROM t WHERE v IS NOT NULL AND v LIKE ?",
        pattern);
    while (type_rows.executeStep())
        types << column::text(type_rows.getColumn(0));
    for (const QString& type : types) {
        collect_ids(s, ids,
                    "SELECT id FROM stock_history WHERE change_type = ? "
                    "ORDER BY created_at DESC, id DESC LIMIT 100",
                    type);
    }

    // The products whose name matches, from the catalogue's in-memory index.
    catalogue_index::Filter names_only;
    names_only.name_only = true;
    const auto products = catalogue_index::find(s, search, catalogue_index::kFromStart,
                                                catalogue_index::kNoLimit, names_only)
                              .ids;
    if (!products.empty())
        add_newest_rows_of(s, products, ids);
    return json_array(ids);
}

} // namespace

std::vector<SupplierRecord> StockController::get_suppliers()
{
    return run_operation(
        [] {
            return get_db_read_session([](Session& s) {
                auto row = s.query("SELECT id, name, contact_person, phone, email, address "
                                   "FROM suppliers ORDER BY name");
                std::vector<SupplierRecord> list;
                while (row.executeStep()) {
                    list.push_back({column::integer(row.getColumn(0)),
                                    column::text(row.getColumn(1)), column::text(row.getColumn(2)),
                                    column::text(row.getColumn(3)), column::text(row.getColumn(4)),
                                    column::text(row.getColumn(5))});
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching suppliers: ") + e);
            return std::vector<SupplierRecord>{};
        });
}

OpResult StockController::save_supplier(const SupplierSaveRequest& r)
{
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> OpResult {
                const qint64 own_id = r.id.value_or(0);
                if (own_id != 0) {
                    if (!s.scalar_int("SELECT id FROM suppliers WHERE id = ?", own_id))
                        return {false, QStringLiteral("Supplier not found.")};
                    s.exec(
                        "UPDATE suppliers SET name = ?, contact_person = ?, phone = ?, email = ?, "
                        "address = ? WHERE id = ?",
                        r.name, r.contact_person, r.phone, r.email, r.address, own_id);
                } else {
                    s.insert("INSERT INTO suppliers (name, contact_person, phone, email, address, "
                             "created_at) VALUES (?, ?, ?, ?, ?, ?)",
                             r.name, r.contact_person, r.phone, r.email, r.address,
                             timestamps::now_stored());
                }
                return {true, QStringLiteral("Supplier details saved successfully.")};
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error saving supplier: ") + e);
            return OpResult{false, QStringLiteral("Database error occurred.")};
        });
}

std::vector<StockHistoryRecord> StockController::get_stock_history(const QString& search_query)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                std::vector<StockHistoryRecord> list;
                const char* const columns =
                    "SELECT h.id, p.name, h.quantity_changed, h.change_type, h.reference_id, "
                    "h.notes, h.created_at FROM ";
                std::string sql;
                QString ids;
                if (search_query.isEmpty()) {
                    sql = std::string(columns) +
                          "stock_history h JOIN products p ON p.id = h.product_id "
                          "WHERE ?1 IS NULL ";
                } else {
                    ids = matching_ledger_ids(s, search_query);
                    if (ids == QLatin1String("[]"))
                        return list;
                    // The few matching rows drive the query, never a walk of the ledger.
                    sql = std::string(columns) +
                          "json_each(?1) j CROSS JOIN stock_history h ON h.id = j.value "
                          "JOIN products p ON p.id = h.product_id ";
                }
                sql += "ORDER BY h.created_at DESC, h.id DESC LIMIT 100";
                auto row =
                    s.query(sql.c_str(),
                            search_query.isEmpty() ? std::nullopt : std::optional<QString>(ids));
                while (row.executeStep()) {
                    StockHistoryRecord r;
                    r.id = column::integer(row.getColumn(0));
                    r.product_name = column::text(row.getColumn(1));
                    r.quantity_changed = column::real(row.getColumn(2));
                    r.change_type = column::text(row.getColumn(3));
                    r.reference = column::opt_text(row.getColumn(4)).value_or(QStringLiteral("-"));
                    r.notes = column::text(row.getColumn(5));
                    r.date = timestamps::to_local_text(column::text(row.getColumn(6)),
                                                       QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    list.push_back(std::move(r));
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching stock logs: ") + e);
            return std::vector<StockHistoryRecord>{};
        });
}

OpResult StockController::process_purchase_order(const PurchaseOrderRequest& request)
{
    return run_operation(
        [&] {
            QString po_number;
            OpResult result = get_db_session([&](Session& s) -> OpResult {
                po_number = free_purchase_order_number(s);
                const QString now = timestamps::now_stored();
                const qint64 purchase_id = s.insert(
                    "INSERT INTO purchases (purchase_order_number, supplier_id, total_amount, "
                    "status, created_at) VALUES (?, ?, 0.0, 'Received', ?)",
                    po_number, request.supplier_id, now);
                const QString notes =
                    QStringLiteral("Stock Inward via Purchase Order %1").arg(po_number);
                double total = 0.0;
                for (const auto& line : request.items) {
                    const double quantity = require_number(line.quantity, "quantity");
                    const double cost = require_number(line.cost_price, "cost_price");
                    const double line_total = quantity * cost;
                    total += line_total;
                    if (!s.scalar_int("SELECT id FROM products WHERE id = ?", line.product_id)) {
                        // Nothing of the order is kept.
                        s.rollback();
                        return {false,
                                QStringLiteral("Product ID %1 not found.").arg(line.product_id)};
                    }
                    s.exec("UPDATE products SET stock_qty = ?, purchase_price = ? WHERE id = ?",
                           stored_stock(stock_of(s, line.product_id) + quantity), cost,
                           line.product_id);
                    s.exec("INSERT INTO purchase_items (purchase_id, product_id, quantity, "
                           "cost_price, "
                           "total_amount) VALUES (?, ?, ?, ?, ?)",
                           purchase_id, line.product_id, quantity, cost, line_total);
                    add_ledger_row(s, line.product_id, quantity, "Purchase", po_number, notes, now);
                }
                s.exec("UPDATE purchases SET total_amount = ? WHERE id = ?", total, purchase_id);
                return {true,
                        QStringLiteral("Purchase order %1 recorded successfully.").arg(po_number)};
            });
            if (result.ok)
                logger::info(
                    QStringLiteral("Purchase order processed successfully: %1").arg(po_number));
            return result;
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error processing purchase order: ") + e);
            return OpResult{false, QStringLiteral("Database error: ") + e};
        });
}

OpResult StockController::adjust_stock(qint64 product_id, double quantity, const QString& notes)
{
    return run_operation(
        [&] {
            OpResult result = get_db_session([&](Session& s) -> OpResult {
                require_number(quantity, "quantity");
                if (!s.scalar_int("SELECT id FROM products WHERE id = ?", product_id))
                    return {false, QStringLiteral("Product not found.")};
                s.exec("UPDATE products SET stock_qty = ? WHERE id = ?",
                       stored_stock(stock_of(s, product_id) + quantity), product_id);
                add_ledger_row(s, product_id, quantity, "Manual Adjustment", std::nullopt, notes,
                               timestamps::now_stored());
                return {true, QStringLiteral("Stock adjusted successfully.")};
            });
            if (result.ok) {
                logger::info(
                    QStringLiteral("Manual stock adjustment of %1 for product ID %2.")
                        .arg(number_format::shortest(quantity), QString::number(product_id)));
            }
            return result;
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error adjusting stock: ") + e);
            return OpResult{false, QStringLiteral("Database error: ") + e};
        });
}
