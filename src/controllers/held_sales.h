#pragma once

#include "controllers/sales_records.h"
#include "op_result.h"

#include <optional>
#include <vector>

// Sales put aside at the till to be finished later. Held sales are kept in the
// store, so they outlive the program, until resumed. Reached as
// SalesController's.
class HeldSales
{
public:
    HeldSales() = delete;

    static HoldResult hold_sale(const std::vector<CartLine>& items,
                                std::optional<qint64> customer_id = {},
                                double discount_amount = 0.0);
    static std::vector<HeldSaleSummary> list_held_sales();
    static std::optional<HeldSale> resume_sale(const QString& hold_id);
    // Drops a held cart without a sale: only an operator with the right to
    // empty a cart, or with a manager's approval of it. The audit log keeps
    // what the cart held.
    static OpResult void_held_sale(const QString& hold_id, qint64 user_id,
                                   std::optional<quint64> approval = std::nullopt);
};
