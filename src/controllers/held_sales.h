#pragma once

#include "controllers/sales_records.h"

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
};
