#include "controllers/sale_line_gst.h"

#include "controllers/gst.h"
#include "number_format.h"

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

namespace sale_line_gst {

qint64 paise(double amount)
{
    // Recorded amounts are already to the paisa: skip the text round trip
    // that rounding an arbitrary double takes.
    const double scaled = amount * 100.0;
    const double whole = std::nearbyint(scaled);
    if (std::abs(scaled - whole) < 1e-6)
        return static_cast<qint64>(whole);
    return std::llround(number_format::cents(amount) * 100.0);
}

Figures figures(const Recorded& line)
{
    if (line.taxable_value)
        return {*line.taxable_value, line.cgst, line.sgst, line.igst, line.gst_rate};
    const gst::Heads heads = gst::split(line.tax_amount, true);
    return {static_cast<double>(paise(line.total_amount - line.tax_amount)) / 100.0, heads.cgst,
            heads.sgst, heads.igst, line.tax_amount != 0.0 ? line.tax_rate : 0.0};
}

namespace {

void line_gst(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 9) {
        sqlite3_result_error(context, "tillora_line_gst takes 9 arguments", -1);
        return;
    }
    auto real = [&](int i) { return sqlite3_value_double(argv[i]); };
    Recorded line;
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
        line.taxable_value = real(1);
    line.cgst = real(2);
    line.sgst = real(3);
    line.igst = real(4);
    line.gst_rate = real(5);
    line.total_amount = real(6);
    line.tax_amount = real(7);
    line.tax_rate = real(8);
    const Figures f = figures(line);
    switch (sqlite3_value_int(argv[0])) {
    case 0:
        sqlite3_result_int64(context, paise(f.taxable_value));
        return;
    case 1:
        sqlite3_result_int64(context, paise(f.cgst));
        return;
    case 2:
        sqlite3_result_int64(context, paise(f.sgst));
        return;
    case 3:
        sqlite3_result_int64(context, paise(f.igst));
        return;
    default:
        sqlite3_result_double(context, f.gst_rate);
        return;
    }
}

} // namespace

void register_sql_function(Session& session)
{
    sqlite3* db = session.db().getHandle();
    const int rc =
        sqlite3_create_function_v2(db, "tillora_line_gst", 9, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, &line_gst, nullptr, nullptr, nullptr);
    // Busy: it is defined already and a statement of this connection is running.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        throw std::runtime_error(sqlite3_errmsg(db));
}

} // namespace sale_line_gst
