#pragma once

#include "controllers/stock_records.h"
#include "op_result.h"

#include <vector>

// Suppliers, goods received, manual adjustments and the stock ledger.
class StockController final
{
public:
    StockController() = delete;

    static std::vector<SupplierRecord> get_suppliers();
    static OpResult save_supplier(const SupplierSaveRequest& request);
    // The 100 newest ledger rows, optionally those whose product name or
    // change type matches the search (LIKE, any case).
    static std::vector<StockHistoryRecord>
    get_stock_history(const QString& search_query = QString());
    // Receives the goods of an order in one transaction: all lines or none.
    static OpResult process_purchase_order(const PurchaseOrderRequest& request);
    static OpResult adjust_stock(qint64 product_id, double quantity, const QString& notes);
};
