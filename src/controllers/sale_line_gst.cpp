#include "controllers/sale_line_gst.h"

#include "controllers/gst.h"
#include "number_format.h"

#include <cmath>

namespace sale_line_gst {

qint64 paise(double amount)
{
    return std::llround(number_format::cents(amount) * 100.0);
}

Figures figures(const Recorded& line)
{
    if (line.taxable_value)
        return {*line.taxable_value, line.cgst, line.sgst, line.igst, line.gst_rate};
    const gst::Heads heads = gst::split(line.tax_amount, true);
    return {number_format::cents(line.total_amount - line.tax_amount), heads.cgst, heads.sgst,
            heads.igst, line.tax_amount != 0.0 ? line.tax_rate : 0.0};
}

} // namespace sale_line_gst
