#pragma once

#include "screen_view.h"

#include <functional>

class QDateEdit;
class QLabel;
class QTableView;
class RecordTableModel;

// Reports: a date range's sales, profit and per-product breakdown, and the
// stock's value with the products to restock; each saved as a workbook.
class ReportView final : public ScreenView
{
    Q_OBJECT

public:
    explicit ReportView(QWidget* parent = nullptr);

    void refresh_view() override;
    void load_currency_preference();

public slots:
    void run_sales_report();
    void export_sales_report();
    void export_inventory_report();

private:
    QWidget* build_sales_tab();
    QWidget* build_stock_tab();
    QString money(double value) const;
    // Runs the export off the GUI thread behind a progress dialog, so the
    // window keeps drawing while a long workbook is written.
    bool run_export(const QString& label, const std::function<bool(const std::function<void(qint64, qint64)>&)>& job);

    QString m_currency = QStringLiteral("$");
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QLabel* m_revenue = nullptr;
    QLabel* m_profit = nullptr;
    QLabel* m_tax = nullptr;
    QLabel* m_discounts = nullptr;
    QLabel* m_sku_count = nullptr;
    QLabel* m_cost_value = nullptr;
    QLabel* m_retail_value = nullptr;
    QLabel* m_margin = nullptr;
    RecordTableModel* m_product_model = nullptr;
    RecordTableModel* m_low_stock_model = nullptr;
};
