#pragma once

#include "controllers/report_records.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

// Rows written so far and rows in all; called now and then during an export,
// possibly from the thread that runs the export.
using ExportProgress = std::function<void(qint64 done, qint64 total)>;

// Figures for the dashboard and the reports screen, and the report workbooks.
// Nothing here changes the store.
class ReportController final
{
public:
    ReportController() = delete;

    static DashboardSummary get_dashboard_summary();
    // Both local days included; nullopt when the report could not be made.
    // Without names, the product lines carry only their product's id, figures
    // and empty texts: a screen listing a million of them reads the names of
    // the rows it shows instead of holding every one.
    static std::optional<SalesReport> get_sales_report(const QDate& start, const QDate& end,
                                                       bool with_names = true);
    static std::optional<InventoryReport> get_inventory_report();

    // Write the workbook to `filepath` (replacing a file there only once the
    // new one is complete); false when it could not be written.
    static bool export_sales_to_excel(const QDate& start, const QDate& end, const QString& filepath,
                                      const ExportProgress& progress = {});
    static bool export_inventory_to_excel(const QString& filepath,
                                          const ExportProgress& progress = {});
};
