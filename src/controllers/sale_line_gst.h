#pragma once

#include <QtGlobal>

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

// Whole paise of an amount, rounded as money is shown.
qint64 paise(double amount);

} // namespace sale_line_gst
