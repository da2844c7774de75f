#pragma once

#include "controllers/sales_records.h"
#include "op_result.h"

#include <optional>
#include <vector>

// The customers a sale can be made to. Reached as SalesController's.
class Customers
{
public:
    Customers() = delete;

    static std::vector<CustomerRecord> get_customers(const QString& search = QString());
    static OpResult save_customer(const CustomerSaveRequest& request);
    // For the customers screen: one page of the customers matching the search
    // as get_customers does, without the walk-in row, ordered by name then id,
    // starting after `after` (none: from the first). Empty on error.
    static std::vector<StoredCustomer>
    get_customer_page(const QString& search, const std::optional<CustomerPageKey>& after,
                      int limit);
    // The same for any listing: by balance, or only those who owe. Read
    // from the store in order through the balance index.
    static std::vector<StoredCustomer>
    get_customer_page(const CustomerListing& listing, const std::optional<CustomerPageKey>& after,
                      int limit);
};
