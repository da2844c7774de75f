#pragma once

#include "controllers/sales_records.h"
#include "op_result.h"

#include <optional>
#include <vector>

class Session;

// Sales, held sales and customers.
class SalesController final
{
public:
    SalesController() = delete;

    // "INV-" and the next sale id, at least four digits.
    static QString generate_invoice_number(Session& session);
    // Records the sale, its lines, stock decrements, ledger rows and loyalty
    // points in one transaction: all of it or nothing.
    static CheckoutResult process_checkout(const CheckoutRequest& request);
    static std::optional<InvoiceRecord> reprint_invoice(const QString& invoice_number);
    static std::vector<RecentSale> get_recent_sales(int limit = 10);

    // Held sales live in memory only and are lost at exit.
    static HoldResult hold_sale(const std::vector<CartLine>& items,
                                std::optional<qint64> customer_id = {},
                                double discount_amount = 0.0);
    static std::vector<HeldSaleSummary> list_held_sales();
    static std::optional<HeldSale> resume_sale(const QString& hold_id);

    static std::vector<CustomerRecord> get_customers(const QString& search = QString());
    static OpResult save_customer(const CustomerSaveRequest& request);
    // For the customers screen: one page of the customers matching the search
    // as get_customers does, without the walk-in row, ordered by name then id,
    // starting after `after` (none: from the first). Empty on error.
    static std::vector<StoredCustomer>
    get_customer_page(const QString& search, const std::optional<CustomerPageKey>& after,
                      int limit);
};
