#pragma once

#include "controllers/gstr1_workbook.h"
#include "controllers/report_records.h"
#include "controllers/report_workbooks.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

// Figures for the dashboard and the reports screen, and (from ReportWorkbooks)
// the report workbooks, and (from Gstr1Workbook) the monthly GST return.
// Nothing here changes the store.
class ReportController final : public ReportWorkbooks, public Gstr1Workbook
{
public:
    ReportController() = delete;

    // Every money figure is net of the returns made in its days: a refund
    // counts on the day it was made, whatever the day of its sale. Counts are
    // of invoices (a credit note unmakes none).
    static DashboardSummary get_dashboard_summary();
    // Both local days included; nullopt when the report could not be made.
    // Without names, the product lines carry only their product's id, figures
    // and empty texts: a screen listing a million of them reads the names of
    // the rows it shows instead of holding every one.
    static std::optional<SalesReport> get_sales_report(const QDate& start, const QDate& end,
                                                       bool with_names = true);
    // The same report with lean lines, for a screen that reads the texts of
    // the rows it shows. `progress` is told how many closed months and days
    // are being summarized from their sales (the first report after a change
    // to them) and how many are done; it is called on the calling thread.
    static std::optional<SalesReportFigures>
    get_sales_report_figures(const QDate& start, const QDate& end,
                             const std::function<void(int done, int total)>& progress = {});
    static std::optional<InventoryReport> get_inventory_report();
};
