#pragma once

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
    QString reference; // "-" when none
    QString notes;     // empty when none
    QString date;      // local time, "YYYY-MM-DD HH:MM:SS"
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
