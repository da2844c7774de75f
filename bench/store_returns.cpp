#include "store_returns.h"

#include "controllers/sale_line_gst.h"
#include "number_format.h"
#include "timestamps.h"

#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct ReturnedLine
{
    std::int64_t sale_item_id = 0;
    std::int64_t product_id = 0;
    double quantity = 0.0;
    bool restocked = true;
    double unit_price = 0.0;
    double discount = 0.0;
    double taxable = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double tax = 0.0;
    double total = 0.0;
    bool costed = false;
    double unit_cost = 0.0;
};

struct Return
{
    std::int64_t micros = 0; // when it was made
    std::int64_t sale_id = 0;
    bool whole = false;
    std::string tender;
    std::vector<ReturnedLine> lines;
};

} // namespace

void add_returns(SQLite::Database& db, std::uint64_t seed, std::int64_t now_micros)
{
    using number_format::cents;
    // A generator of its own, so the rest of the store is the same with or
    // without returns.
    std::mt19937_64 rng(seed ^ 0x5245544eu);
    std::uniform_int_distribution<int> hundred(0, 99);
    std::uniform_int_distribution<std::int64_t> delay(20LL * 60 * 1000000, 3LL * 86400 * 1000000);

    const std::int64_t sales = db.execAndGet("SELECT IFNULL(MAX(id), 0) FROM sales").getInt64();
    SQLite::Statement sale(db, "SELECT created_at, payment_method FROM sales WHERE id = ?");
    SQLite::Statement items(
        db, "SELECT id, product_id, quantity, unit_price, discount_amount, taxable_value, "
            "cgst_amount, sgst_amount, igst_amount, gst_rate, tax_amount, total_amount, tax_rate, "
            "unit_cost FROM sale_items WHERE sale_id = ? ORDER BY id");
    std::vector<Return> made;
    // A sale drawn that cannot come back (bought on account, too recent, no
    // line chosen) hands its turn to the next one: one sale in a hundred
    // comes back.
    bool owed = false;
    for (std::int64_t id = 1; id <= sales; ++id) {
        if (hundred(rng) == 0)
            owed = true;
        if (!owed)
            continue;
        sale.bind(1, static_cast<int64_t>(id));
        if (!sale.executeStep()) {
            sale.reset();
            continue;
        }
        const auto sold =
            timestamps::from_stored(QString::fromStdString(sale.getColumn(0).getString()));
        const std::string tender = sale.getColumn(1).getString();
        sale.reset();
        if (!sold || tender == "Customer Credit")
            continue;
        Return r;
        r.micros = std::min<std::int64_t>(sold->toMSecsSinceEpoch() * 1000 + delay(rng),
                                          now_micros - 60000000);
        if (r.micros <= sold->toMSecsSinceEpoch() * 1000)
            continue;
        r.sale_id = id;
        r.tender = tender;
        r.whole = hundred(rng) < 20;
        items.bind(1, static_cast<int64_t>(id));
        while (items.executeStep()) {
            const double sold_quantity = items.getColumn(2).getDouble();
            ReturnedLine l;
            l.quantity = sold_quantity;
            if (!r.whole) {
                // Half the lines, and of those with more than one, often part.
                if (hundred(rng) < 50)
                    continue;
                if (sold_quantity > 1.0 && hundred(rng) < 60)
                    l.quantity = std::floor(sold_quantity / 2.0);
            }
            sale_line_gst::Recorded recorded;
            if (!items.getColumn(5).isNull())
                recorded.taxable_value = items.getColumn(5).getDouble();
            recorded.cgst = items.getColumn(6).getDouble();
            recorded.sgst = items.getColumn(7).getDouble();
            recorded.igst = items.getColumn(8).getDouble();
            recorded.gst_rate = items.getColumn(9).getDouble();
            recorded.tax_amount = items.getColumn(10).getDouble();
            recorded.total_amount = items.getColumn(11).getDouble();
            recorded.tax_rate = items.getColumn(12).getDouble();
            const sale_line_gst::Figures heads = sale_line_gst::figures(recorded);
            const double share = l.quantity / sold_quantity;
            l.sale_item_id = items.getColumn(0).getInt64();
            l.product_id = items.getColumn(1).getInt64();
            l.restocked = hundred(rng) >= 25;
            l.unit_price = items.getColumn(3).getDouble();
            l.discount = cents(items.getColumn(4).getDouble() * share);
            l.taxable = cents(heads.taxable_value * share);
            l.cgst = cents(heads.cgst * share);
            l.sgst = cents(heads.sgst * share);
            l.igst = cents(heads.igst * share);
            l.tax = cents(recorded.tax_amount * share);
            l.total = cents(recorded.total_amount * share);
            l.costed = !items.getColumn(13).isNull();
            l.unit_cost = l.costed ? items.getColumn(13).getDouble() : 0.0;
            r.lines.push_back(l);
        }
        items.reset();
        if (!r.lines.empty()) {
            made.push_back(std::move(r));
            owed = false;
        }
    }
    // Numbered in the order they were made.
    std::stable_sort(made.begin(), made.end(),
                     [](const Return& a, const Return& b) { return a.micros < b.micros; });

    SQLite::Statement session(
        db, "SELECT session_id FROM sales WHERE created_at <= ? ORDER BY created_at DESC LIMIT 1");
    SQLite::Statement head(
        db, "INSERT INTO sale_returns (id, credit_note_number, sale_id, user_id, customer_id, "
            "session_id, kind, reason, total_amount, discount_amount, tax_amount, net_amount, "
            "points_reversed, points_shortfall, created_at) SELECT ?1, ?2, id, 1, customer_id, "
            "?3, ?4, ?5, ?6, ?7, ?8, ?9, 0, 0, ?10 FROM sales WHERE id = ?11");
    SQLite::Statement line(
        db, "INSERT INTO sale_return_items (return_id, sale_item_id, product_id, quantity, "
            "restocked, unit_price, discount_amount, taxable_value, cgst_amount, sgst_amount, "
            "igst_amount, tax_amount, total_amount, unit_cost) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement refund(
        db, "INSERT INTO sale_return_payments (return_id, tender, amount) VALUES (?, ?, ?)");
    SQLite::Statement ledger(
        db, "INSERT INTO stock_history (product_id, quantity_changed, change_type, reference_id, "
            "notes, created_at) VALUES (?, ?, ?, ?, ?, ?)");
    SQLite::Statement stock(db, "UPDATE products SET stock_qty = stock_qty + ? WHERE id = ?");
    const char* const reasons[] = {"Changed mind", "Damaged", "Wrong size", "Expired"};
    db.exec("BEGIN");
    std::int64_t number = 0;
    for (const Return& r : made) {
        ++number;
        const std::string at = timestamps::to_stored(r.micros).toStdString();
        const std::string note =
            QStringLiteral("CN-%1").arg(number, 4, 10, QLatin1Char('0')).toStdString();
        double taxable = 0.0, discount = 0.0, tax = 0.0, net = 0.0;
        for (const ReturnedLine& l : r.lines) {
            taxable += l.taxable;
            discount += l.discount;
            tax += l.tax;
            net += l.total;
        }
        session.bind(1, at);
        const bool in_session = session.executeStep() && !session.getColumn(0).isNull();
        const std::int64_t session_id = in_session ? session.getColumn(0).getInt64() : 0;
        session.reset();
        head.bind(1, static_cast<int64_t>(number));
        head.bind(2, note);
        if (in_session)
            head.bind(3, static_cast<int64_t>(session_id));
        else
            head.bind(3);
        head.bind(4, r.whole ? "Void" : "Return");
        head.bind(5, r.whole ? "Wrong bill" : reasons[number % 4]);
        head.bind(6, cents(taxable));
        head.bind(7, cents(discount));
        head.bind(8, cents(tax));
        head.bind(9, cents(net));
        head.bind(10, at);
        head.bind(11, static_cast<int64_t>(r.sale_id));
        head.exec();
        head.reset();
        for (const ReturnedLine& l : r.lines) {
            line.bind(1, static_cast<int64_t>(number));
            line.bind(2, static_cast<int64_t>(l.sale_item_id));
            line.bind(3, static_cast<int64_t>(l.product_id));
            line.bind(4, l.quantity);
            line.bind(5, l.restocked ? 1 : 0);
            line.bind(6, l.unit_price);
            line.bind(7, l.discount);
            line.bind(8, l.taxable);
            line.bind(9, l.cgst);
            line.bind(10, l.sgst);
            line.bind(11, l.igst);
            line.bind(12, l.tax);
            line.bind(13, l.total);
            if (l.costed)
                line.bind(14, l.unit_cost);
            else
                line.bind(14);
            line.exec();
            line.reset();
            // Back on the shelf; damaged goods come back and are written off.
            const std::string why = "Returned under " + note;
            ledger.bind(1, static_cast<int64_t>(l.product_id));
            ledger.bind(2, l.quantity);
            ledger.bind(3, "Return");
            ledger.bind(4, note);
            ledger.bind(5, why);
            ledger.bind(6, at);
            ledger.exec();
            ledger.reset();
            if (l.restocked) {
                stock.bind(1, l.quantity);
                stock.bind(2, static_cast<int64_t>(l.product_id));
                stock.exec();
                stock.reset();
            } else {
                ledger.bind(1, static_cast<int64_t>(l.product_id));
                ledger.bind(2, -l.quantity);
                ledger.bind(3, "Damaged");
                ledger.bind(4, note);
                ledger.bind(5, why);
                ledger.bind(6, at);
                ledger.exec();
                ledger.reset();
            }
        }
        refund.bind(1, static_cast<int64_t>(number));
        refund.bind(2, r.tender);
        refund.bind(3, cents(net));
        refund.exec();
        refund.reset();
    }
    db.exec("COMMIT");
}
