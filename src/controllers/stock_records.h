#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

struct SupplierRecord
{
    qint64 id = 0;
    QString name;
    QString contact_person; // empty when none
    QString phone;
    QString email;
    QString address;
};

// What save_supplier stores: a missing id creates; missing fields are no value.
struct SupplierSaveRequest
{
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> contact_person;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
};

// One row of the stock ledger as listed.
struct StockHistoryRecord
{
    qint64 id = 0;
    QString product_name;
    double quantity_changed = 0.0;
    QString change_type;
    QString reference;           // "-" when none
    QString notes;               // empty when none
    QString date;                // local time, "YYYY-MM-DD HH:MM:SS"
    QString reason;              // an adjustment's reason ("Damaged", ...); empty when none
    QString stored_at;           // created_at as stored (UTC): where the next page goes on from
    bool sold_by_weight = false; // the product's: its quantity is shown to the gram
};

// Where a page of the ledger ended: the next page holds the rows older than it.
struct StockHistoryCursor
{
    QString stored_at;
    qint64 id = 0;
};

// Ledger rows whose reference, notes or reason hold a search, found ahead of
// the pages that list them, newest first: every such row newer than
// `complete_after` is here (every one at all when it is empty).
struct LedgerTextMatches
{
    std::vector<qint64> ids;
    std::optional<StockHistoryCursor> complete_after;
};

// Which ledger rows a page lists, newest first.
struct StockHistoryQuery
{
    // Matched with LIKE (any case) against the product name, the change type,
    // the reference, the notes and the reason; empty: every row.
    QString search;
    std::optional<QDate> from; // local days, both included
    std::optional<QDate> to;
    std::optional<StockHistoryCursor> after;
    int limit = 100;
    // The search's text matches when they were looked for already; a page
    // then reads the ledger for them only past what they cover.
    std::optional<LedgerTextMatches> text_matches;
};

// A saved purchase order, as listed for its supplier.
struct PurchaseOrderSummary
{
    qint64 id = 0;
    QString purchase_order_number;
    QString date; // local time, "YYYY-MM-DD HH:MM"
    qint64 line_count = 0;
    double total_amount = 0.0;
    QString status;
};

// One line of a saved purchase order.
struct PurchaseOrderItem
{
    qint64 product_id = 0;
    QString product_name; // "(deleted product)" when it no longer exists
    double quantity = 0.0;
    double cost_price = 0.0;
    double total_amount = 0.0;
};

struct PurchaseLine
{
    qint64 product_id = 0;
    double quantity = 0.0;
    double cost_price = 0.0;
};

struct PurchaseOrderRequest
{
    std::optional<qint64> supplier_id;
    std::vector<PurchaseLine> items;
};
