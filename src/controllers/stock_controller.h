#pragma once

#include "controllers/stock_records.h"
#include "op_result.h"

#include <QStringList>

#include <vector>

// Suppliers, goods received, manual adjustments and the stock ledger.
class StockController final
{
public:
    StockController() = delete;

    static std::vector<SupplierRecord> get_suppliers();
    // The writes below need the stock right of `acting_user_id`; a refusal
    // writes nothing.
    static OpResult save_supplier(qint64 acting_user_id, const SupplierSaveRequest& request);
    // The 100 newest ledger rows, optionally those the search matches (see
    // StockHistoryQuery).
    static std::vector<StockHistoryRecord>
    get_stock_history(const QString& search_query = QString());
    // One page of the ledger, newest first: at most `limit` rows, after the
    // cursor when one is given.
    static std::vector<StockHistoryRecord> get_stock_history_page(const StockHistoryQuery& query);
    // Receives the goods of an order in one transaction: all lines or none. A
    // cost the order changes is audited.
    static OpResult process_purchase_order(qint64 acting_user_id,
                                           const PurchaseOrderRequest& request);
    // A supplier's saved purchase orders, newest first, and one order's lines
    // in the order they were entered.
    static std::vector<PurchaseOrderSummary> get_purchase_orders(qint64 supplier_id);
    static std::vector<PurchaseOrderItem> get_purchase_order_items(qint64 purchase_id);
    // The reasons an adjustment may give, in the order they are offered.
    static const QStringList& adjustment_reasons();
    // `reason`, when given, is one of adjustment_reasons(). Audited with the
    // stock before and after.
    static OpResult adjust_stock(qint64 acting_user_id, qint64 product_id, double quantity,
                                 const QString& notes,
                                 const std::optional<QString>& reason = std::nullopt);
};
