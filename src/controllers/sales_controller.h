#pragma once

#include "controllers/customers.h"
#include "controllers/held_sales.h"
#include "controllers/sales_records.h"
#include "op_result.h"

#include <optional>
#include <vector>

class Session;

// Sales, and (from HeldSales and Customers) held sales and customers.
class SalesController final : public HeldSales, public Customers
{
public:
    SalesController() = delete;

    // "INV-" and the next sale id, at least four digits.
    static QString generate_invoice_number(Session& session);
    // Records the sale, its lines, stock decrements, ledger rows and loyalty
    // points in one transaction: all of it or nothing. Money is recorded to
    // the paisa, line by line; a sale paid with loyalty points spends the
    // customer's points (and earns none), and is refused when they fall short.
    static CheckoutResult process_checkout(const CheckoutRequest& request);
    // The sale as its documents print it. A sale printed before reads as a
    // duplicate printed now; record_print says for sure.
    static std::optional<InvoiceRecord> reprint_invoice(const QString& invoice_number);
    // Records that the sale's document is being printed and sets which copy
    // this print is: the first print of a sale is the original, every later
    // one a duplicate. False (logged) when the store could not record it;
    // the copy then stays as the invoice had it.
    static bool record_print(InvoiceRecord& invoice);
    static std::vector<RecentSale> get_recent_sales(int limit = 10);
};
