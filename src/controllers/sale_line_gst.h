#pragma once

#include "database/session.h"

#include <optional>

// What a recorded sale line states about its GST. A line recorded before the
// sale kept its GST columns holds none of them: its taxable value is then the
// line's total less its tax, its tax is split as within the shop's state, and
// its rate is the one it was taxed at when it carried tax (else 0). Reprints
// and the monthly return both read old lines by this one rule.
namespace sale_line_gst {

struct Recorded
{
    std::optional<double> taxable_value; // no value: a line from before
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double gst_rate = 0.0;
    double total_amount = 0.0;
    double tax_amount = 0.0;
    double tax_rate = 0.0;
};

struct Figures
{
    double taxable_value = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double gst_rate = 0.0;
};

Figures figures(const Recorded& line);

// The same rule as an SQL function of the session's connection, so a return
// can sum a month of lines inside SQLite (no line leaves the statement):
//
//   tillora_line_gst(part, si.taxable_value, si.cgst_amount, si.sgst_amount,
//                    si.igst_amount, si.gst_rate, si.total_amount,
//                    si.tax_amount, si.tax_rate)
//
// part 0 to 3 give the taxable value, CGST, SGST and IGST in whole paise (an
// integer, so sums are exact); part 4 gives the rate.
void register_sql_function(Session& session);

// The arguments after `part`, for a sale_items row named `si`.
inline constexpr const char* kSqlArguments =
    "si.taxable_value, si.cgst_amount, si.sgst_amount, si.igst_amount, si.gst_rate, "
    "si.total_amount, si.tax_amount, si.tax_rate";

// Whole paise of an amount, rounded as money is shown.
qint64 paise(double amount);

} // namespace sale_line_gst
