/*
 * Static stock operations: listing and saving suppliers, receiving purchase orders into stock,
 * listing saved orders and their lines, and manual stock adjustments, with ledger reads passed on
 * to ledger_search. Every write checks the operator's stock right before opening a session, then
 * does its work inside run_operation, whose second callback logs a thrown error and turns it into
 * an empty list or a failed result. Writes that move stock read the current level with stock_of,
 * store the new level through stored_stock and add a ledger row with add_ledger_row in the same
 * session. Cost and stock changes are also audited.
 */
#include "controllers/stock_controller.h"

#include "clock.h"
#include "controllers/audit.h"
#include "controllers/ledger_search.h"
#include "controllers/operation.h"
#include "controllers/rights.h"
#include "database/connection.h"
#include "database/row_reader.h"
#include "database/stock_ledger.h"
#include "number_format.h"
#include "timestamps.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// What an operator without the right is told; nothing is written.
OpResult refused(qint64 acting_user_id, Right right)
{
    logger::warning(QStringLiteral("Operator %1 was refused: %2")
                        .arg(QString::number(acting_user_id), rights::refusal(right)));
    return {false, rights::refusal(right)};
}

// An empty name, not an error, when the product row does not exist.
QString product_name(Session& s, qint64 product_id)
{
    auto row = s.query("SELECT name FROM products WHERE id = ?", product_id);
    return row.executeStep() ? column::text(row.getColumn(0)) : QString();
}

// The label audit entries name a product by, such as "Product 12 (Sugar)"; the brackets are empty
// when the product is gone.
QString product_record(Session& s, qint64 product_id)
{
    return QStringLiteral("Product %1 (%2)")
        .arg(QString::number(product_id), product_name(s, product_id));
}

// An amount as the audit log keeps it (see the product controller's).
QString amount_text(double value)
{
    // When number_format::cents gives back the value itself, it is written with two fixed
    // decimals; any other value is written in its shortest form.
    return number_format::cents(value) == value ? number_format::fixed(value, 2)
                                                : number_format::shortest(value);
}

// "PO-YYYYMMDD-NNNN", drawn until it is one no order of the store has yet, so
// that recording an order never fails on a number already taken.
QString free_purchase_order_number(Session& s)
{
    // The date part is the local day, so the four-digit numbers start over each local day.
    const QString prefix =
        QStringLiteral("PO-%1-").arg(Clock::now_local().toString(QStringLiteral("yyyyMMdd")));
    auto taken = [&](int n) {
        return s
            .scalar_int("SELECT id FROM purchases WHERE purchase_order_number = ?",
                        prefix + QString::number(n))
            .has_value();
    };
    // bounded excludes its upper end, so draws fall in 1000 to 9999; up to 21 random draws are
    // tried before walking.
    int n = QRandomGenerator::global()->bounded(1000, 10000);
    for (int attempt = 0; attempt < 20 && taken(n); ++attempt)
        n = QRandomGenerator::global()->bounded(1000, 10000);
    // A very busy day: walk on from the last draw to the next free number.
    for (int step = 0; step < 9000 && taken(n); ++step)
        n = 1000 + (n - 1000 + 1) % 9000;
    // Every number of the day is taken; the throw leaves the session and reaches the caller's
    // error handling.
    if (taken(n))
        throw std::runtime_error("no purchase order number is left for today");
    return prefix + QString::number(n);
}

} // namespace

std::vector<SupplierRecord> StockController::get_suppliers()
{
    // On an error the list comes back empty once the error is logged.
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
                // A missing id and an id of 0 both create a new supplier.
                const qint64 own_id = r.id.value_or(0);
                if (own_id != 0) {
                    // An update naming an unknown id is refused instead of becoming an insert.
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
    // A first page with only the search set, so the query's default limit of 100 applies.
    StockHistoryQuery query;
    query.search = search_query;
    return get_stock_history_page(query);
}

std::vector<StockHistoryRecord> StockController::get_stock_history_page(const StockHistoryQuery& q)
{
    // Only the rows are passed back; whatever else read_page returns is dropped here.
    return ledger_search::read_page(q).rows;
}

OpResult StockController::process_purchase_order(qint64 acting_user_id,
                                                 const PurchaseOrderRequest& request)
{
    if (!rights::allowed(acting_user_id, Right::StockAndPurchases))
        return refused(acting_user_id, Right::StockAndPurchases);
    return run_operation(
        [&] {
            // Declared outside the session so the success log, written after the session ends, can
            // name the order.
            QString po_number;
            OpResult result = get_db_session([&](Session& s) -> OpResult {
                // Picked in the same session as the insert below, so the check for a free number
                // and the insert see the same data.
                po_number = free_purchase_order_number(s);
                const QString now = timestamps::now_stored();
                // The total starts at 0.0 and is set once all lines are summed, because each line
                // row needs this purchase id first.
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
                    // For example, 10 units at a cost of 45.5 give a line total of 455.
                    const double line_total = quantity * cost;
                    total += line_total;
                    if (!s.scalar_int("SELECT id FROM products WHERE id = ?", line.product_id)) {
                        // Nothing of the order is kept.
                        s.rollback();
                        return {false,
                                QStringLiteral("Product ID %1 not found.").arg(line.product_id)};
                    }
                    // Read before the update below overwrites it, so the audit entry can show the
                    // cost the order replaces.
                    std::optional<double> old_cost;
                    {
                        auto row = s.query("SELECT purchase_price FROM products WHERE id = ?",
                                           line.product_id);
                        if (row.executeStep())
                            old_cost = column::real(row.getColumn(0));
                    }
                    // The stock rises by the quantity received, and the product's purchase price
                    // becomes this order's cost, so the latest receipt sets it.
                    s.exec("UPDATE products SET stock_qty = ?, purchase_price = ? WHERE id = ?",
                           stored_stock(stock_of(s, line.product_id) + quantity), cost,
                           line.product_id);
                    // Audited only when the cost differs: a change from 40 to 42 records "40.00"
                    // as before and "42.00 (PO-…)" as after.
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
                    // The ledger row takes "Purchase" as its type, the order number as its
                    // reference, and the same timestamp as the purchase row.
                    add_ledger_row(s, line.product_id, quantity, "Purchase", po_number, notes, now);
                }
                // Sum of every line's quantity times cost.
                s.exec("UPDATE purchases SET total_amount = ? WHERE id = ?", total, purchase_id);
                return {true,
                        QStringLiteral("Purchase order %1 recorded successfully.").arg(po_number)};
            });
            // Logged only on success; a missing product returns a failed result without this log.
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
                // The line count comes from a subquery; the id breaks ties between orders with the
                // same created_at so the order of the list is stable.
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
                    // created_at is stored in UTC and shown as local time to the minute.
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
                // The LEFT JOIN keeps the lines of deleted products; a null p.id marks them.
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
    // Built once; adjust_stock refuses any reason not listed here.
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
    // An unknown reason is refused after the rights check and before any session is opened.
    if (reason && !adjustment_reasons().contains(*reason)) {
        logger::warning(QStringLiteral("Stock adjustment refused: unknown reason."));
        return {false, QStringLiteral("Unknown adjustment reason.")};
    }
    return run_operation(
        [&] {
            OpResult result = get_db_session([&](Session& s) -> OpResult {
                // A negative quantity removes stock: with 10 in stock, -3 leaves 7, passed through
                // stored_stock before it is written.
                require_number(quantity, "quantity");
                if (!s.scalar_int("SELECT id FROM products WHERE id = ?", product_id))
                    return {false, QStringLiteral("Product not found.")};
                const double before = stock_of(s, product_id);
                const double after = stored_stock(before + quantity);
                s.exec("UPDATE products SET stock_qty = ? WHERE id = ?", after, product_id);
                // The ledger row keeps the change itself, with the reason so the history can show
                // it, while the audit entry below keeps the levels before and after.
                add_ledger_row(s, product_id, quantity, "Manual Adjustment", std::nullopt, notes,
                               timestamps::now_stored(), reason);
                // The reason as chosen, and the note as typed after it.
                QStringList why;
                if (reason)
                    why << *reason;
                if (!notes.trimmed().isEmpty())
                    why << notes.trimmed();
                // With reason "Damaged" and note "broken seal", an after level of 7 reads "7
                // (Damaged: broken seal)"; with neither it is just "7".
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
            // Logged only when the adjustment was written; a missing product returns a failure
            // without this log.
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
