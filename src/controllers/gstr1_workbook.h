#pragma once

#include "controllers/report_workbooks.h"
#include "op_result.h"

#include <QDate>
#include <QString>

// The shop's outward supplies of one month as the GSTR-1 return asks for
// them: invoices to registered buyers (b2b), large inter-state invoices to
// unregistered ones (b2cl), the other sales to unregistered buyers summed by
// place of supply and rate (b2cs), the credit notes against invoices to
// registered buyers (cdnr) and against large inter-state ones to unregistered
// buyers (cdnur), nil-rated and exempt supplies (exemp), the HSN summary (hsn)
// and the documents issued (docs). Figures are the sums of the month's
// invoices to the paisa; the month's other credit notes come off b2cs and
// exemp, and every one off the HSN summary. Reached as ReportController's.
class Gstr1Workbook
{
public:
    Gstr1Workbook() = delete;

    // The month is that of `month` (its day is ignored), by the shop's local
    // days. Only a regular registration files this return: for any other the
    // result says so and no file is written.
    static OpResult export_gstr1_to_excel(const QDate& month, const QString& filepath,
                                          const ExportProgress& progress = {});

    // An inter-state invoice to an unregistered buyer is listed on its own
    // (b2cl) when its value is more than this: Rs 2.5 lakh until July 2024,
    // Rs 1 lakh from August 2024 (CGST rule 59(4), as amended by notification
    // 12/2024-Central Tax).
    static double b2cl_threshold(const QDate& month);
};
