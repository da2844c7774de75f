#pragma once

#include "controllers/stock_records.h"

#include <QDialog>

#include <vector>

class QLabel;
class QTableWidget;

// The purchase orders received from one supplier, newest first, and the
// lines of the one chosen: what was bought, how much and at what cost.
class PurchaseOrdersDialog final : public QDialog
{
    Q_OBJECT

public:
    PurchaseOrdersDialog(const SupplierRecord& supplier, const QString& currency_symbol,
                         QWidget* parent = nullptr);

    QTableWidget* orders_table() const { return m_orders; }
    QTableWidget* lines_table() const { return m_lines; }

private:
    void show_lines_of(int row);
    QString money(double value) const;

    QString m_symbol;
    std::vector<PurchaseOrderSummary> m_list;
    QTableWidget* m_orders = nullptr;
    QTableWidget* m_lines = nullptr;
    QLabel* m_caption = nullptr;
};
