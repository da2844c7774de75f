#pragma once

#include "database/session.h"

#include <QString>

#include <optional>

// The stock ledger: one row for every change of a product's stock, written in
// the same transaction as the change. Change types: "Manual Adjustment",
// "Purchase", "Sale". An adjustment may carry its reason apart from its notes.
void add_ledger_row(Session& session, qint64 product_id, double quantity_changed,
                    const char* change_type, const std::optional<QString>& reference_id,
                    const QString& notes, const QString& created_at,
                    const std::optional<QString>& reason = std::nullopt);

// Ledger rows written one after another in the same scope (a bulk import):
// the statement is prepared once.
class LedgerRows final
{
public:
    explicit LedgerRows(Session& session);
    void add(qint64 product_id, double quantity_changed, const char* change_type,
             const std::optional<QString>& reference_id, const QString& notes,
             const QString& created_at);

private:
    SQLite::Statement m_insert;
};

// A product's stock as it is stored after a change: rounded to 6 decimals, so
// that sums of tenths land where a person expects them (5.3 - 0.1 x 3 is 5.0,
// which counts as low stock at an alert of 5.0, not 4.999999999999999).
double stored_stock(double quantity);

// The product's stock as stored now (0.0 when there is no such product).
double stock_of(Session& session, qint64 product_id);
