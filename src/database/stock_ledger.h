#pragma once

#include "session.h"

#include <QString>

#include <optional>

// The stock ledger: one row for every change of a product's stock, written in
// the same transaction as the change. Change types: "Manual Adjustment",
// "Purchase", "Sale".
void add_ledger_row(Session& session, qint64 product_id, double quantity_changed, const char* change_type,
                    const std::optional<QString>& reference_id, const QString& notes, const QString& created_at);
