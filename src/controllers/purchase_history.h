#pragma once

#include <QString>

#include <optional>
#include <vector>

// One line of a customer's purchase history: a sale, or a return of it
// listed under it.
struct PurchaseHistoryEntry
{
    bool is_return = false;
    qint64 id = 0;       // the sale's, or the return's
    QString stored_at;   // UTC, as stored
    QString number;      // the invoice's, or the credit note's
    QString kind;        // the sale's payment mode; "Return" or "Void"
    double amount = 0.0; // the sale's net total, or the refund
};

struct PurchaseHistoryPage
{
    std::vector<PurchaseHistoryEntry> entries;
    int sales = 0; // how many of them are sales
};

// Where a page of sales goes on from: the last sale of the page before.
struct PurchaseHistoryCursor
{
    QString stored_at;
    qint64 id = 0;
};

namespace purchase_history {

// Up to `limit` of the customer's sales, newest first, each followed by its
// returns in the order they were made; after `cursor` when given. Nothing
// when the store could not be read (logged).
std::optional<PurchaseHistoryPage> page(qint64 customer_id, int limit,
                                        const std::optional<PurchaseHistoryCursor>& cursor);

} // namespace purchase_history
