#include "controllers/purchase_history.h"

#include "controllers/operation.h"
#include "database/connection.h"

namespace purchase_history {

std::optional<PurchaseHistoryPage> page(qint64 customer_id, int limit,
                                        const std::optional<PurchaseHistoryCursor>& cursor)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) -> std::optional<PurchaseHistoryPage> {
                PurchaseHistoryPage page;
                auto sale = cursor
                                ? s.query("SELECT id, created_at, invoice_number, "
                                          "payment_method, net_amount FROM sales "
                                          "WHERE customer_id = ?1 AND (created_at, id) < (?3, ?4) "
                                          "ORDER BY created_at DESC, id DESC LIMIT ?2",
                                          customer_id, limit, cursor->stored_at, cursor->id)
                                : s.query("SELECT id, created_at, invoice_number, "
                                          "payment_method, net_amount FROM sales "
                                          "WHERE customer_id = ?1 "
                                          "ORDER BY created_at DESC, id DESC LIMIT ?2",
                                          customer_id, limit);
                // A sale's returns by the sale: the return keeps the sale's
                // customer, and so the sale's place in the list.
                SQLite::Statement returns(
                    s.db(), "SELECT id, created_at, credit_note_number, kind, net_amount "
                            "FROM sale_returns WHERE sale_id = ? ORDER BY created_at, id");
                while (sale.executeStep()) {
                    PurchaseHistoryEntry e;
                    e.id = column::integer(sale.getColumn(0));
                    e.stored_at = column::text(sale.getColumn(1));
                    e.number = column::text(sale.getColumn(2));
                    e.kind = column::text(sale.getColumn(3));
                    e.amount = column::real(sale.getColumn(4));
                    page.entries.push_back(e);
                    ++page.sales;
                    returns.reset();
                    returns.bind(1, static_cast<int64_t>(e.id));
                    while (returns.executeStep()) {
                        PurchaseHistoryEntry r;
                        r.is_return = true;
                        r.id = column::integer(returns.getColumn(0));
                        r.stored_at = column::text(returns.getColumn(1));
                        r.number = column::text(returns.getColumn(2));
                        r.kind = column::text(returns.getColumn(3));
                        r.amount = column::real(returns.getColumn(4));
                        page.entries.push_back(r);
                    }
                }
                return page;
            });
        },
        [](const QString& e) -> std::optional<PurchaseHistoryPage> {
            logger::error(QStringLiteral("Error loading purchase history: ") + e);
            return std::nullopt;
        });
}

} // namespace purchase_history
