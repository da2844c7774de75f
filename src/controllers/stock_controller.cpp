#include "controllers/stock_controller.h"

#include "clock.h"
#include "controllers/audit.h"
#include "controllers/operation.h"
#include "controllers/rights.h"
#include "database/catalogue_index.h"
#include "database/connection.h"
#include "database/row_reader.h"
#include "database/stock_ledger.h"
#include "local_days.h"
#include "number_format.h"
#include "timestamps.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// What an operator without the right is told; nothing is written.
OpResult refused(qint64 acting_user_id, Right right)
{
    logger::warning(QStringLiteral("Operator %1 was refused: %2")
                        .arg(QString::number(acting_user_id), rights::refusal(right)));
    return {false, rights::refusal(right)};
}

QString product_name(Session& s, qint64 product_id)
{
    auto row = s.query("SELECT name FROM products WHERE id = ?", product_id);
    return row.executeStep() ? column::text(row.getColumn(0)) : QString();
}

QString product_record(Session& s, qint64 product_id)
{
    return QStringLiteral("Product %1 (%2)")
        .arg(QString::number(product_id), product_name(s, product_id));
}

// An amount as the audit log keeps it (see the product controller's).
QString amount_text(double value)
{
    return number_format::cents(value) == value ? number_format::fixed(value, 2)
                                                : number_format::shortest(value);
}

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

template <typename Ids> QString json_array(const Ids& ids)
{
    QStringList items;
    for (const qint64 id : ids)
        items << QString::number(id);
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The part of the ledger a page reads: a date range, the rows older than
// where the previous page ended, and a bound below which no row is wanted.
// Only these fixed fragments enter the SQL; every value is bound.
struct LedgerWindow
{
    std::optional<QString> first; // stored UTC bounds of the date range
    std::optional<QString> past;
    std::optional<StockHistoryCursor> after;
    std::optional<QString> not_before;

    // " AND ..." conditions on the ledger as `h`.
    std::string sql() const
    {
        std::string conditions;
        if (first)
            conditions += " AND h.created_at >= :first";
        if (past)
            conditions += " AND h.created_at < :past";
        if (after)
            conditions += " AND h.created_at <= :after_at AND (h.created_at < :after_at OR "
                          "h.id < :after_id)";
        if (not_before)
            conditions += " AND h.created_at >= :not_before";
        return conditions;
    }

    void bind(RowReader& row) const
    {
        if (first)
            row.bind(row.parameter(":first"), *first);
        if (past)
            row.bind(row.parameter(":past"), *past);
        if (after) {
            row.bind(row.parameter(":after_at"), after->stored_at);
            row.bind(row.parameter(":after_id"), after->id);
        }
        if (not_before)
            row.bind(row.parameter(":not_before"), *not_before);
    }
};

const char* const kNewestFirst = " ORDER BY h.created_at DESC, h.id DESC";

// Adds the ids the statement returns in its first column.
void collect_ids(RowReader& row, std::set<qint64>& ids)
{
    while (row.next())
        ids.insert(row.integer(0));
}

// Adds the ids of the `limit` newest ledger rows of `products` (ascending
// ids) inside the window. Walking the ledger from its newest row takes about
// limit / share rows, where share is the products' part of the catalogue;
// reading every row of the products through their index takes share x ledger
// rows and a sort. The cheaper way goes first; a walk that runs far past its
// estimate (the products sell less than their share) hands over to the other.
void add_newest_rows_of(Session& s, const std::vector<qint64>& products, const LedgerWindow& window,
                        int limit, std::set<qint64>& ids)
{
    const double share = static_cast<double>(products.size()) /
                         static_cast<double>(std::max<std::size_t>(1, catalogue_index::size()));
    // Ledger ids only grow: the largest is the number of rows, near enough.
    const auto ledger =
        static_cast<double>(s.scalar_int("SELECT MAX(id) FROM stock_history").value_or(0));
    const double walk = static_cast<double>(limit) / std::max(share, 1e-9);
    if (walk < share * ledger) {
        const auto cap = static_cast<qint64>(walk * 4 + 500);
        RowReader newest(s, ("SELECT h.id, h.product_id FROM stock_history h WHERE 1" +
                             window.sql() + kNewestFirst + " LIMIT :cap")
                                .c_str());
        window.bind(newest);
        newest.bind(newest.parameter(":cap"), cap);
        std::vector<qint64> found;
        qint64 walked = 0;
        while (static_cast<int>(found.size()) < limit && newest.next()) {
            ++walked;
            if (std::binary_search(products.begin(), products.end(), newest.integer(1)))
                found.push_back(newest.integer(0));
        }
        if (static_cast<int>(found.size()) == limit || walked < cap) {
            ids.insert(found.begin(), found.end());
            return;
        }
    }
    RowReader row(s, ("SELECT h.id FROM stock_history h WHERE h.product_id IN "
                      "(SELECT value FROM json_each(:products))" +
                      window.sql() + kNewestFirst + " LIMIT :limit")
                         .c_str());
    window.bind(row);
    row.bind(row.parameter(":products"), json_array(products));
    row.bind(row.parameter(":limit"), static_cast<qint64>(limit));
    collect_ids(row, ids);
}

// The stored time of the n-th newest of `ids` (1-based), when there are that many.
std::optional<QString> nth_newest_time(Session& s, const std::set<qint64>& ids, int n)
{
    if (static_cast<int>(ids.size()) < n)
        return std::nullopt;
    RowReader row(s, (std::string("SELECT h.created_at FROM json_each(:ids) j CROSS JOIN "
                                  "stock_history h ON h.id = j.value") +
                      kNewestFirst + " LIMIT 1 OFFSET :skip")
                         .c_str());
    row.bind(row.parameter(":ids"), json_array(ids));
    row.bind(row.parameter(":skip"), static_cast<qint64>(n - 1));
    if (!row.next() || row.is_null(0))
        return std::nullopt;
    return row.text(0);
}

// The ids of the `limit` newest ledger rows inside the window that the search
// matches, as a JSON array. Each part takes at most its own `limit` newest
// rows, so the newest of their union are the newest overall.
QString matching_ledger_ids(Session& s, const QString& search, LedgerWindow window, int limit)
{
    const QString pattern = QStringLiteral("%") + search + QStringLiteral("%");
    std::set<qint64> ids;

    // The few change types the ledger holds, found by skipping through their index.
    QStringList types;
    {
        RowReader type_rows(
            s, "WITH RECURSIVE t(v) AS (SELECT MIN(change_type) FROM stock_history UNION ALL "
               "SELECT (SELECT MIN(change_type) FROM stock_history WHERE change_type > t.v) "
               "FROM t WHERE t.v IS NOT NULL) SELECT v FROM t WHERE v IS NOT NULL AND v LIKE ?");
        type_rows.bind(1, pattern);
        while (type_rows.next())
            types << type_rows.text(0);
    }
    if (!types.isEmpty()) {
        RowReader row(s, ("SELECT h.id FROM stock_history h WHERE h.change_type = :type" +
                          window.sql() + kNewestFirst + " LIMIT :limit")
                             .c_str());
        for (const QString& type : types) {
            row.reset();
            window.bind(row);
            row.bind(row.parameter(":type"), type);
            row.bind(row.parameter(":limit"), static_cast<qint64>(limit));
            collect_ids(row, ids);
        }
    }

    // The products whose name matches, from the catalogue's in-memory index.
    catalogue_index::Filter names_only;
    names_only.name_only = true;
    const auto products = catalogue_index::find(s, search, catalogue_index::kFromStart,
                                                catalogue_index::kNoLimit, names_only)
                              .ids;
    if (!products.empty())
        add_newest_rows_of(s, products, window, limit, ids);

    // References, notes and reasons. When the parts above already hold a
    // page, only rows as new as its oldest can still belong to it: a short
    // walk down the time index from the newest row. Otherwise every row is
    // read in the table's own order (several times cheaper than the index
    // walk, whose table reads jump about) keeping the newest matches.
    window.not_before = nth_newest_time(s, ids, limit);
    const char* const text_match = "(h.reference_id LIKE :pattern OR h.notes LIKE :pattern OR "
                                   "h.reason LIKE :pattern)";
    if (window.not_before) {
        RowReader row(s, (std::string("SELECT h.id FROM stock_history h WHERE ") + text_match +
                          window.sql() + kNewestFirst + " LIMIT :limit")
                             .c_str());
        window.bind(row);
        row.bind(row.parameter(":pattern"), pattern);
        row.bind(row.parameter(":limit"), static_cast<qint64>(limit));
        collect_ids(row, ids);
    } else {
        RowReader row(s, (std::string("SELECT h.created_at, h.id FROM stock_history h NOT INDEXED "
                                      "WHERE ") +
                          text_match + window.sql())
                             .c_str());
        window.bind(row);
        row.bind(row.parameter(":pattern"), pattern);
        // The newest `limit` matches, newest first (a row without a time last).
        std::vector<std::pair<std::string, qint64>> newest;
        auto newer = [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second > b.second;
        };
        auto trim = [&] {
            std::nth_element(newest.begin(), newest.begin() + (limit - 1), newest.end(), newer);
            newest.resize(static_cast<std::size_t>(limit));
        };
        while (row.next()) {
            newest.emplace_back(row.raw_text(0), row.integer(1));
            if (newest.size() >= static_cast<std::size_t>(limit) * 4)
                trim();
        }
        if (newest.size() > static_cast<std::size_t>(limit))
            trim();
        for (const auto& found : newest)
            ids.insert(found.second);
    }
    return json_array(ids);
}

StockHistoryRecord ledger_record(const RowReader& row)
{
    StockHistoryRecord r;
    r.id = row.integer(0);
    r.product_name = row.text(1);
    r.quantity_changed = row.real(2);
    r.change_type = row.text(3);
    r.reference = row.is_null(4) ? QStringLiteral("-") : row.text(4);
    r.notes = row.text(5);
    r.stored_at = row.text(6);
    r.date = timestamps::to_local_text(r.stored_at, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    r.reason = row.text(7);
    r.sold_by_weight = row.integer(8) != 0;
    return r;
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

OpResult StockController::save_supplier(qint64 acting_user_id, const SupplierSaveRequest& r)
{
    if (!rights::allowed(acting_user_id, Right::StockAndPurchases))
        return refused(acting_user_id, Right::StockAndPurchases);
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
    StockHistoryQuery query;
    query.search = search_query;
    return get_stock_history_page(query);
}

std::vector<StockHistoryRecord> StockController::get_stock_history_page(const StockHistoryQuery& q)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                std::vector<StockHistoryRecord> list;
                const int limit = std::max(1, q.limit);
                LedgerWindow window;
                if (q.from)
                    window.first = local_days::stored_start_of(*q.from);
                if (q.to)
                    window.past = local_days::stored_start_of(q.to->addDays(1));
                window.after = q.after;
                const char* const columns =
                    "SELECT h.id, p.name, h.quantity_changed, h.change_type, h.reference_id, "
                    "h.notes, h.created_at, h.reason, IFNULL(p.sold_by_weight, 0) FROM ";
                std::string sql;
                QString ids;
                if (q.search.isEmpty()) {
                    sql = std::string(columns) +
                          "stock_history h JOIN products p ON p.id = h.product_id WHERE 1" +
                          window.sql();
                } else {
                    ids = matching_ledger_ids(s, q.search, window, limit);
                    if (ids == QLatin1String("[]"))
                        return list;
                    // The few matching rows drive the query, never a walk of the ledger.
                    sql = std::string(columns) +
                          "json_each(:ids) j CROSS JOIN stock_history h ON h.id = j.value "
                          "JOIN products p ON p.id = h.product_id";
                }
                sql += std::string(kNewestFirst) + " LIMIT :limit";
                RowReader row(s, sql.c_str());
                if (q.search.isEmpty())
                    window.bind(row);
                else
                    row.bind(row.parameter(":ids"), ids);
                row.bind(row.parameter(":limit"), static_cast<qint64>(limit));
                while (row.next())
                    list.push_back(ledger_record(row));
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching stock logs: ") + e);
            return std::vector<StockHistoryRecord>{};
        });
}

OpResult StockController::process_purchase_order(qint64 acting_user_id,
                                                 const PurchaseOrderRequest& request)
{
    if (!rights::allowed(acting_user_id, Right::StockAndPurchases))
        return refused(acting_user_id, Right::StockAndPurchases);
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
                    std::optional<double> old_cost;
                    {
                        auto row = s.query("SELECT purchase_price FROM products WHERE id = ?",
                                           line.product_id);
                        if (row.executeStep())
                            old_cost = column::real(row.getColumn(0));
                    }
                    s.exec("UPDATE products SET stock_qty = ?, purchase_price = ? WHERE id = ?",
                           stored_stock(stock_of(s, line.product_id) + quantity), cost,
                           line.product_id);
                    if (old_cost.value_or(0.0) != cost) {
                        audit::record(s, acting_user_id,
                                      {audit::action::kProductCost,
                                       product_record(s, line.product_id),
                                       amount_text(old_cost.value_or(0.0)),
                                       QStringLiteral("%1 (%2)").arg(amount_text(cost), po_number),
                                       std::nullopt});
                    }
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

std::vector<PurchaseOrderSummary> StockController::get_purchase_orders(qint64 supplier_id)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                RowReader row(s, "SELECT p.id, p.purchase_order_number, p.created_at, "
                                 "(SELECT COUNT(*) FROM purchase_items i WHERE i.purchase_id = "
                                 "p.id), p.total_amount, p.status FROM purchases p "
                                 "WHERE p.supplier_id = ? ORDER BY p.created_at DESC, p.id DESC");
                row.bind(1, supplier_id);
                std::vector<PurchaseOrderSummary> list;
                while (row.next()) {
                    PurchaseOrderSummary order;
                    order.id = row.integer(0);
                    order.purchase_order_number = row.text(1);
                    order.date =
                        timestamps::to_local_text(row.text(2), QStringLiteral("yyyy-MM-dd HH:mm"));
                    order.line_count = row.integer(3);
                    order.total_amount = row.real(4);
                    order.status = row.text(5);
                    list.push_back(std::move(order));
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching purchase orders: ") + e);
            return std::vector<PurchaseOrderSummary>{};
        });
}

std::vector<PurchaseOrderItem> StockController::get_purchase_order_items(qint64 purchase_id)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                RowReader row(s, "SELECT i.product_id, p.id, p.name, i.quantity, i.cost_price, "
                                 "i.total_amount FROM purchase_items i LEFT JOIN products p "
                                 "ON p.id = i.product_id WHERE i.purchase_id = ? ORDER BY i.id");
                row.bind(1, purchase_id);
                std::vector<PurchaseOrderItem> list;
                while (row.next()) {
                    PurchaseOrderItem item;
                    item.product_id = row.integer(0);
                    item.product_name =
                        row.is_null(1) ? QStringLiteral("(deleted product)") : row.text(2);
                    item.quantity = row.real(3);
                    item.cost_price = row.real(4);
                    item.total_amount = row.real(5);
                    list.push_back(std::move(item));
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching purchase order lines: ") + e);
            return std::vector<PurchaseOrderItem>{};
        });
}

const QStringList& StockController::adjustment_reasons()
{
    static const QStringList reasons = {
        QStringLiteral("Damaged"), QStringLiteral("Expired"), QStringLiteral("Theft/Loss"),
        QStringLiteral("Count correction"), QStringLiteral("Other")};
    return reasons;
}

OpResult StockController::adjust_stock(qint64 acting_user_id, qint64 product_id, double quantity,
                                       const QString& notes, const std::optional<QString>& reason)
{
    if (!rights::allowed(acting_user_id, Right::StockAndPurchases))
        return refused(acting_user_id, Right::StockAndPurchases);
    if (reason && !adjustment_reasons().contains(*reason)) {
        logger::warning(QStringLiteral("Stock adjustment refused: unknown reason."));
        return {false, QStringLiteral("Unknown adjustment reason.")};
    }
    return run_operation(
        [&] {
            OpResult result = get_db_session([&](Session& s) -> OpResult {
                require_number(quantity, "quantity");
                if (!s.scalar_int("SELECT id FROM products WHERE id = ?", product_id))
                    return {false, QStringLiteral("Product not found.")};
                const double before = stock_of(s, product_id);
                const double after = stored_stock(before + quantity);
                s.exec("UPDATE products SET stock_qty = ? WHERE id = ?", after, product_id);
                add_ledger_row(s, product_id, quantity, "Manual Adjustment", std::nullopt, notes,
                               timestamps::now_stored(), reason);
                // The reason as chosen, and the note as typed after it.
                QStringList why;
                if (reason)
                    why << *reason;
                if (!notes.trimmed().isEmpty())
                    why << notes.trimmed();
                audit::record(s, acting_user_id,
                              {audit::action::kStockAdjustment, product_record(s, product_id),
                               number_format::shortest(before),
                               why.isEmpty()
                                   ? number_format::shortest(after)
                                   : QStringLiteral("%1 (%2)").arg(number_format::shortest(after),
                                                                   why.join(QStringLiteral(": "))),
                               std::nullopt});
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
