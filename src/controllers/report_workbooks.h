#pragma once

#include "controllers/export_progress.h"

#include <QDate>
#include <QString>

// The two report workbooks: the sales ledger of a date range (with the
// credit notes made in it on a sheet of their own, taken off its totals) and
// the stock valuation. Rows stream from the store straight into the workbook, which is
// kept in constant-memory mode, so a year of sales never sits in memory.
// Reached as ReportController's.
class ReportWorkbooks
{
public:
    ReportWorkbooks() = delete;

    // Write the workbook to `filepath` (replacing a file there only once the
    // new one is complete); false when it could not be written.
    static bool export_sales_to_excel(const QDate& start, const QDate& end, const QString& filepath,
                                      const ExportProgress& progress = {});
    static bool export_inventory_to_excel(const QString& filepath,
                                          const ExportProgress& progress = {});
};
