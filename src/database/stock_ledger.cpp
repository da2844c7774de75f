#include "database/stock_ledger.h"

#include "number_format.h"

#include <cmath>

LedgerRows::LedgerRows(Session& session)
    : m_insert(session.query("INSERT INTO stock_history (product_id, quantity_changed, "
                             "change_type, reference_id, notes, created_at) "
                             "VALUES (?, ?, ?, ?, ?, ?)"))
{
}

void LedgerRows::add(qint64 product_id, double quantity_changed, const char* change_type,
                     const std::optional<QString>& reference_id, const QString& notes,
                     const QString& created_at)
{
    Session::rebind(m_insert, product_id, quantity_changed, change_type, reference_id, notes,
                    created_at);
    m_insert.exec();
    m_insert.reset();
}

void add_ledger_row(Session& session, qint64 product_id, double quantity_changed,
                    const char* change_type, const std::optional<QString>& reference_id,
                    const QString& notes, const QString& created_at,
                    const std::optional<QString>& reason)
{
    session.exec("INSERT INTO stock_history (product_id, quantity_changed, change_type, "
                 "reference_id, notes, created_at, reason) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 product_id, quantity_changed, change_type, reference_id, notes, created_at,
                 reason);
}

double stored_stock(double quantity)
{
    if (!std::isfinite(quantity))
        return quantity;
    // Correctly rounded through the one fixed-point helper; + 0.0 turns -0 into 0.
    return number_format::fixed(quantity, 6).toDouble() + 0.0;
}

double stock_of(Session& session, qint64 product_id)
{
    auto row = session.query("SELECT stock_qty FROM products WHERE id = ?", product_id);
    return row.executeStep() ? column::real(row.getColumn(0)) : 0.0;
}
