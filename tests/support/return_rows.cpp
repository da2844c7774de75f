#include "return_rows.h"

#include "controllers/sale_line_gst.h"
#include "database/connection.h"
#include "number_format.h"

#include <optional>
#include <stdexcept>

namespace return_rows {

qint64 add_return(const QString& stored_at, qint64 sale_id, const std::vector<Line>& lines,
                  const Options& options)
{
    using number_format::cents;
    return get_db_session([&](Session& s) {
        struct Part
        {
            qint64 sale_item_id, product_id;
            double quantity;
            bool restocked;
            double unit_price, discount, taxable, cgst, sgst, igst, tax, total;
            std::optional<double> unit_cost;
        };
        std::vector<Part> parts;
        double taxable = 0, discount = 0, tax = 0, net = 0;
        for (const Line& l : lines) {
            auto row = s.query(
                "SELECT product_id, quantity, unit_price, discount_amount, taxable_value, "
                "cgst_amount, sgst_amount, igst_amount, gst_rate, tax_amount, total_amount, "
                "tax_rate, unit_cost FROM sale_items WHERE id = ?",
                l.sale_item_id);
            if (!row.executeStep())
                throw std::runtime_error("no such sale line");
            // A line from before lines kept their tax heads reads them as
            // its reprint does.
            sale_line_gst::Recorded recorded;
            recorded.taxable_value = column::opt_real(row.getColumn(4));
            recorded.cgst = column::real(row.getColumn(5));
            recorded.sgst = column::real(row.getColumn(6));
            recorded.igst = column::real(row.getColumn(7));
            recorded.gst_rate = column::real(row.getColumn(8));
            recorded.tax_amount = column::real(row.getColumn(9));
            recorded.total_amount = column::real(row.getColumn(10));
            recorded.tax_rate = column::real(row.getColumn(11));
            const sale_line_gst::Figures heads = sale_line_gst::figures(recorded);
            const double share = l.quantity / column::real(row.getColumn(1));
            auto part = [&](double whole) { return cents(whole * share); };
            Part p{l.sale_item_id,
                   column::integer(row.getColumn(0)),
                   l.quantity,
                   l.restocked,
                   column::real(row.getColumn(2)),
                   part(column::real(row.getColumn(3))),
                   part(heads.taxable_value),
                   part(heads.cgst),
                   part(heads.sgst),
                   part(heads.igst),
                   part(recorded.tax_amount),
                   part(recorded.total_amount),
                   column::opt_real(row.getColumn(12))};
            taxable += p.taxable;
            discount += p.discount;
            tax += p.tax;
            net += p.total;
            parts.push_back(p);
        }
        const qint64 number = s.scalar_int("SELECT COUNT(*) + 1 FROM sale_returns").value_or(1);
        const qint64 id = s.insert(
            "INSERT INTO sale_returns (credit_note_number, sale_id, user_id, customer_id, "
            "session_id, kind, reason, total_amount, discount_amount, tax_amount, net_amount, "
            "points_reversed, points_shortfall, created_at) SELECT ?, id, user_id, customer_id, "
            "NULL, ?, ?, ?, ?, ?, ?, 0, 0, ? FROM sales WHERE id = ?",
            QStringLiteral("CN-%1").arg(number, 4, 10, QLatin1Char('0')), options.kind,
            options.reason, cents(taxable), cents(discount), cents(tax), cents(net), stored_at,
            sale_id);
        for (const Part& p : parts) {
            s.exec("INSERT INTO sale_return_items (return_id, sale_item_id, product_id, quantity, "
                   "restocked, unit_price, discount_amount, taxable_value, cgst_amount, "
                   "sgst_amount, igst_amount, tax_amount, total_amount, unit_cost) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   id, p.sale_item_id, p.product_id, p.quantity, p.restocked ? 1 : 0, p.unit_price,
                   p.discount, p.taxable, p.cgst, p.sgst, p.igst, p.tax, p.total, p.unit_cost);
        }
        std::vector<Refund> refunds = options.refunds;
        if (refunds.empty())
            refunds.push_back({QStringLiteral("Cash"), cents(net)});
        for (const Refund& r : refunds)
            s.exec("INSERT INTO sale_return_payments (return_id, tender, amount) VALUES (?, ?, ?)",
                   id, r.tender, r.amount);
        return id;
    });
}

std::vector<Line> whole_sale(qint64 sale_id)
{
    return get_db_session([&](Session& s) {
        std::vector<Line> lines;
        auto row =
            s.query("SELECT id, quantity FROM sale_items WHERE sale_id = ? ORDER BY id", sale_id);
        while (row.executeStep())
            lines.push_back(
                {column::integer(row.getColumn(0)), column::real(row.getColumn(1)), true});
        return lines;
    });
}

} // namespace return_rows
