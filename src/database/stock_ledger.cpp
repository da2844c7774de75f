#include "stock_ledger.h"

void add_ledger_row(Session& session, qint64 product_id, double quantity_changed, const char* change_type,
                    const std::optional<QString>& reference_id, const QString& notes, const QString& created_at)
{
    session.exec("INSERT INTO stock_history (product_id, quantity_changed, change_type, reference_id, notes, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?)",
                 product_id, quantity_changed, change_type, reference_id, notes, created_at);
}
