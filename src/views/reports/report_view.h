#pragma once

#include "controllers/auth_controller.h"
#include "controllers/report_records.h"
#include "views/common/screen_view.h"

#include <functional>
#include <memory>

class QDateEdit;
class QLabel;
class QTableView;
class RecordTableModel;
class TillClosesTab;
class QThread;

// Reports: a date range's sales, profit and per-product breakdown, and the
// stock's value with the products to restock; each saved as a workbook.
class ReportView final : public ScreenView
{
    Q_OBJECT

public:
    // The operator is the one a day close from this screen is recorded by.
    explicit ReportView(QWidget* parent = nullptr, const OperatorRecord& user = {});
    ~ReportView() override;

    void refresh_view() override;
    void load_currency_preference();
    // True while a report asked for is still being computed; the figures on
    // screen are the previous ones until it is done.
    bool reports_pending() const;
    // Rows of the product table (those of the last report shown).
    int product_rows() const;

public slots:
    void run_sales_report();
    void export_sales_report();
    void export_inventory_report();
    // The GSTR-1 workbook of the month in the month field.
    void export_gstr1();

protected:
    // A long range's lines are megabytes: a screen left lets them go, and
    // works them out again when it is shown.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* build_sales_tab();
    QWidget* build_stock_tab();
    QWidget* build_gst_tab();
    QString money(double value) const;
    // Reports run on the view's own thread, so the window keeps drawing while
    // a year of sales or a large catalogue is summed; only the newest request
    // of each kind is shown (and computed, when it was not started yet).
    void post(const std::function<void()>& job);
    void show_sales(SalesReportFigures report, const QString& currency);
    void show_building(int done, int total);
    void release_lines();
    void show_inventory(InventoryReport report, const QString& currency);

    TillClosesTab* m_closes = nullptr;
    QString m_currency = QStringLiteral("$");
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QDateEdit* m_gst_month = nullptr;
    QLabel* m_revenue = nullptr;
    QLabel* m_profit = nullptr;
    QLabel* m_tax = nullptr;
    QLabel* m_discounts = nullptr;
    QLabel* m_status = nullptr; // what the sales report is doing while it is worked out
    QLabel* m_sku_count = nullptr;
    QLabel* m_cost_value = nullptr;
    QLabel* m_retail_value = nullptr;
    QLabel* m_margin = nullptr;
    RecordTableModel* m_product_model = nullptr;
    RecordTableModel* m_low_stock_model = nullptr;
    std::unique_ptr<QThread> m_worker;
    QObject* m_worker_context = nullptr; // lives on m_worker
    // Request numbers, shared with the jobs on the worker: a job whose
    // request was overtaken is skipped, and its result never shown.
    struct Requests;
    std::shared_ptr<Requests> m_requests;
    int m_shown_sales = 0; // the last request whose result arrived
    int m_shown_inventory = 0;
    bool m_released = false; // the tables were emptied when the screen was left
};
