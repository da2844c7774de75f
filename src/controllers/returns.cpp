/*
 * Records returns and voids of sales and reads back the credit notes they produce. load_sale
 * gathers a sale's lines, tenders, earlier returns and the customer's points and dues. effective
 * expands a void into every line still open. refusal checks the request, and plan works out the
 * refund per line, per tender and in points. record_return runs write_return inside one write
 * session: the sale is loaded and checked again there, and the return, its lines, the stock
 * ledger, the refund tenders, the customer's balances and the audit row are written before the
 * note is read back. credit_note and record_print serve reprints.
 */
#include "controllers/returns.h"

#include "config.h"
#include "controllers/audit.h"
#include "controllers/gst.h"
#include "controllers/gst_profile.h"
#include "controllers/loyalty.h"
#include "controllers/operation.h"
#include "controllers/operator_names.h"
#include "controllers/rights.h"
#include "controllers/sale_line_gst.h"
#include "controllers/tenders.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "database/stock_ledger.h"
#include "number_format.h"
#include "timestamps.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

using namespace Qt::StringLiterals;

// A sale with no lines counts as fully returned too, since all_of holds on an empty range.
bool ReturnableSale::fully_returned() const
{
    return std::all_of(lines.begin(), lines.end(),
                       [](const ReturnableLine& l) { return l.left() <= 0.0; });
}

// Linear search that returns the first line with that id. The pointer points into `lines` and
// stays valid only while the vector is left unchanged; it is nullptr when no line matches.
const ReturnableLine* ReturnableSale::line(qint64 sale_item_id) const
{
    for (const auto& l : lines) {
        if (l.sale_item_id == sale_item_id)
            return &l;
    }
    return nullptr;
}

namespace returns {
namespace {

// Shared by the numbering in next_credit_note_number, which reads the number back after this
// prefix, and by the typed lookup in credit_note_number_of.
const QString kCreditNotePrefix = u"CN-"_s;
// Tolerance for comparing quantities held as doubles, so that 0.3 returned of 0.3 sold still
// counts as the whole line.
constexpr double kEpsilon = 1e-9;
// Checked against the reason after trimming, in refusal.
constexpr int kMaxReason = 200;

// A return the shop does not take: refused with its own message.
class ReturnRefused final : public std::runtime_error
{
public:
    // The message travels as UTF-8 in std::runtime_error; record_return turns it back with
    // fromUtf8 and shows it to the cashier as it is, unlike other exceptions, which it logs as
    // errors.
    explicit ReturnRefused(const QString& why) : std::runtime_error(why.toStdString()) {}
};

// Every money sum in this file goes through integer paise, so rounding is done in one place and
// totals add up exactly.
qint64 paise_of(double amount)
{
    return sale_line_gst::paise(amount);
}

// Back to rupees from paise: 12345 gives 123.45.
double money(qint64 paise)
{
    return static_cast<double>(paise) / 100.0;
}

// Text that does not parse gives an invalid QDateTime, not a failure.
QDateTime stored_time(const QString& text)
{
    return timestamps::from_stored(text).value_or(QDateTime());
}

// Normalises a typed document number. A leading `word`, matched without regard to case, is
// dropped, along with one hyphen after it. What remains must be 1 to 12 digits after any leading
// zeros. "inv-0042" and "42" both give "INV-0042"; "cn 7" gives "CN-0007".
std::optional<QString> numbered(const QString& typed, const QString& word, const QString& prefix)
{
    // Built once. Leading zeros are outside the capture, so "0042" captures "42".
    static const QRegularExpression digits(u"^0*(\\d{1,12})$"_s);
    QString text = typed.trimmed();
    // The word is optional: bare digits still match below.
    if (text.startsWith(word, Qt::CaseInsensitive)) {
        text = text.mid(word.size()).trimmed();
        if (text.startsWith(u'-'))
            text = text.mid(1).trimmed();
    }
    // Anything left besides digits, such as "INV-12A", fails here.
    const auto match = digits.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 n = match.captured(1).toLongLong();
    // All zeros ("0000") capture "0" and are refused, because no document is numbered 0.
    if (n <= 0)
        return std::nullopt;
    // Pads to at least four digits and keeps longer numbers whole: 12345 stays "12345".
    return prefix + u"%1"_s.arg(n, 4, 10, QLatin1Char('0'));
}

// The points a net paid other than with points earns: one for every 10, as
// the sale counted them.
qint64 earned_on(double paid)
{
    // Worked in paise: 1234.56 is 123456 paise, and 123456 / 1000 gives 123 points. Zero or a
    // negative amount earns none.
    const qint64 p = paise_of(paid);
    return p > 0 ? p / 1000 : 0;
}

// `amount` paise shared over the weights in proportion to them, never more
// to one than its weight; the paise left by rounding go to the largest
// remainders, so the shares add up exactly.
std::vector<qint64> share_out(qint64 amount, const std::vector<qint64>& weight)
{
    // Each share starts as the floor of its exact proportion, capped at its weight. Example: 10
    // paise over weights 100, 100, 100 gives exact shares of 3.33 each, floors of 3, 3, 3 and 9
    // given; the one paisa left goes to the first entry, because the sort is stable and the
    // remainders tie, so the result is 4, 3, 3.
    std::vector<qint64> out(weight.size(), 0);
    qint64 whole = 0;
    for (qint64 w : weight)
        whole += w;
    if (amount <= 0 || whole <= 0)
        return out;
    // The amount cannot exceed the weights' sum, so no share can pass its weight.
    amount = std::min(amount, whole);
    std::vector<std::pair<long double, size_t>> remainders;
    qint64 given = 0;
    for (size_t i = 0; i < weight.size(); ++i) {
        const long double exact = static_cast<long double>(amount) * weight[i] / whole;
        out[i] = std::min(static_cast<qint64>(std::floor(exact)), weight[i]);
        remainders.emplace_back(exact - out[i], i);
        given += out[i];
    }
    // Largest remainder first; equal remainders keep their index order.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Walks the remainders at most twice around, stepping shares by one paisa until they sum to
    // the amount and skipping any share already at its weight.
    for (size_t k = 0; given != amount && k < remainders.size() * 2; ++k) {
        const size_t i = remainders[k % remainders.size()].second;
        if (given < amount && out[i] < weight[i]) {
            ++out[i];
            ++given;
        } else if (given > amount && out[i] > 0) {
            --out[i];
            --given;
        }
    }
    return out;
}

// nullopt when the settings table has no row for the key; callers such as loyalty::point_value
// receive it as it is.
std::optional<QString> setting(Session& s, const char* key)
{
    auto row = s.query("SELECT value FROM settings WHERE \"key\" = ?", QLatin1String(key));
    if (!row.executeStep())
        return std::nullopt;
    return column::text(row.getColumn(0));
}

// Weighed goods show three decimals (1.25 kg as "1.250"), pieces none.
QString quantity_text(double q, bool by_weight)
{
    return number_format::fixed(q, by_weight ? 3 : 0);
}

void read_lines(Session& s, ReturnableSale& sale)
{
    // Name, HSN code and unit come from the sale line as it was billed. The product's current
    // values are used only when the line kept no name; the HSN code follows the name's source, so
    // the two never mix.
    auto row = s.query(
        "SELECT si.id, si.product_id, COALESCE(si.product_name, p.name), "
        "CASE WHEN si.product_name IS NULL THEN p.hsn_code ELSE si.hsn_code END, "
        "COALESCE(si.unit, p.unit), IFNULL(p.sold_by_weight, 0), si.quantity, si.unit_price, "
        "si.tax_rate, si.tax_amount, si.discount_amount, si.total_amount, si.unit_cost, "
        "si.taxable_value, si.cgst_amount, si.sgst_amount, si.igst_amount, si.gst_rate "
        "FROM sale_items si LEFT JOIN products p ON p.id = si.product_id "
        "WHERE si.sale_id = ? ORDER BY si.id",
        sale.sale_id);
    // Each line's billed total in paise, kept in step with sale.lines for the bill discount
    // share-out below.
    std::vector<qint64> totals;
    while (row.executeStep()) {
        ReturnableLine line;
        line.sale_item_id = column::integer(row.getColumn(0));
        line.product_id = column::integer(row.getColumn(1));
        line.product_name = column::text(row.getColumn(2));
        line.hsn_code = column::text(row.getColumn(3));
        line.unit = column::text(row.getColumn(4));
        // An empty unit on the line and the product falls back to the GST default unit.
        if (line.unit.isEmpty())
            line.unit = gst::default_unit();
        line.sold_by_weight = column::integer(row.getColumn(5)) != 0;
        line.sold = column::real(row.getColumn(6));
        line.unit_price = column::real(row.getColumn(7));
        // sale_line_gst::figures derives the rate, the heads and the taxable value from the
        // recorded line; tax and total are kept exactly as recorded.
        sale_line_gst::Recorded recorded;
        recorded.tax_rate = column::real(row.getColumn(8));
        recorded.tax_amount = column::real(row.getColumn(9));
        line.paid.discount = column::real(row.getColumn(10));
        recorded.total_amount = column::real(row.getColumn(11));
        line.unit_cost = column::opt_real(row.getColumn(12));
        recorded.taxable_value = column::opt_real(row.getColumn(13));
        recorded.cgst = column::real(row.getColumn(14));
        recorded.sgst = column::real(row.getColumn(15));
        recorded.igst = column::real(row.getColumn(16));
        recorded.gst_rate = column::real(row.getColumn(17));
        const auto figures = sale_line_gst::figures(recorded);
        line.gst_rate = figures.gst_rate;
        line.paid.cgst = figures.cgst;
        line.paid.sgst = figures.sgst;
        line.paid.igst = figures.igst;
        line.paid.tax = recorded.tax_amount;
        line.paid.taxable_value = figures.taxable_value;
        line.paid.total = recorded.total_amount;
        totals.push_back(paise_of(recorded.total_amount));
        sale.lines.push_back(std::move(line));
    }

    // A discount on the whole bill is what the lines came to beyond the
    // sale's net; it comes off each line's taxable value in proportion.
    qint64 lines_total = 0;
    for (qint64 t : totals)
        lines_total += t;
    // Example: lines of 700.00 and 350.00 with a net of 1000.00 give 5000 paise of bill discount.
    // share_out gives exact shares of 3333.33 and 1666.67, floors of 3333 and 1666, and the spare
    // paisa goes to the larger remainder, so the shares are 3333 and 1667. The lines become 666.67
    // and 333.33, which sum to the net.
    const qint64 bill_discount = lines_total - paise_of(sale.net_amount);
    // A net at or above the lines' sum takes nothing off, so no line is ever marked up.
    if (bill_discount > 0) {
        const auto shares = share_out(bill_discount, totals);
        for (size_t i = 0; i < sale.lines.size(); ++i) {
            LineMoney& paid = sale.lines[i].paid;
            // Total and taxable value both drop by the share and the discount rises by it, so tax
            // stays as billed.
            paid.total = money(paise_of(paid.total) - shares[i]);
            paid.taxable_value = money(paise_of(paid.taxable_value) - shares[i]);
            paid.discount = money(paise_of(paid.discount) + shares[i]);
        }
    }

    // Sums every earlier return of the sale, per sale line, so `returned` and `refunded` cover all
    // past credit notes together.
    auto back = s.query("SELECT ri.sale_item_id, SUM(ri.quantity), SUM(ri.taxable_value), "
                        "SUM(ri.cgst_amount), SUM(ri.sgst_amount), SUM(ri.igst_amount), "
                        "SUM(ri.tax_amount), SUM(ri.discount_amount), SUM(ri.total_amount) "
                        "FROM sale_returns r JOIN sale_return_items ri ON ri.return_id = r.id "
                        "WHERE r.sale_id = ? GROUP BY ri.sale_item_id",
                        sale.sale_id);
    while (back.executeStep()) {
        const qint64 id = column::integer(back.getColumn(0));
        // Lines are few, so the rows are matched by scanning.
        for (auto& line : sale.lines) {
            if (line.sale_item_id != id)
                continue;
            line.returned = column::real(back.getColumn(1));
            line.refunded.taxable_value = column::real(back.getColumn(2));
            line.refunded.cgst = column::real(back.getColumn(3));
            line.refunded.sgst = column::real(back.getColumn(4));
            line.refunded.igst = column::real(back.getColumn(5));
            line.refunded.tax = column::real(back.getColumn(6));
            line.refunded.discount = column::real(back.getColumn(7));
            line.refunded.total = column::real(back.getColumn(8));
        }
    }
}

// Builds what each tender can still give back: payments summed in paise per tender, less earlier
// refunds through it, and never below zero. Tenders keep the order in which the sale first paid
// through them, and both amount and received are set to that figure.
void read_tenders(Session& s, ReturnableSale& sale, const QString& method)
{
    std::map<QString, qint64> paid;
    std::vector<QString> order;
    auto row = s.query("SELECT tender, amount FROM sale_payments WHERE sale_id = ? ORDER BY id",
                       sale.sale_id);
    while (row.executeStep()) {
        const QString tender = column::text(row.getColumn(0));
        // Only the first sight of a tender fixes its place; later rows of the same tender just add
        // to its sum.
        if (!paid.count(tender))
            order.push_back(tender);
        paid[tender] += paise_of(column::real(row.getColumn(1)));
    }
    // With no payment rows, an empty or split method is treated as cash and the whole net is
    // placed on that one tender.
    if (order.empty()) {
        // A sale from before tenders were kept was paid whole in its method.
        const QString tender =
            method.isEmpty() || method == tenders::kSplit ? tenders::kCash : method;
        order.push_back(tender);
        paid[tender] = paise_of(sale.net_amount);
    }
    auto back = s.query("SELECT rp.tender, SUM(rp.amount) FROM sale_returns r "
                        "JOIN sale_return_payments rp ON rp.return_id = r.id "
                        "WHERE r.sale_id = ? GROUP BY rp.tender",
                        sale.sale_id);
    // Refunds through a tender the sale never listed go into the map but are never shown, because
    // only tenders in `order` are pushed.
    while (back.executeStep())
        paid[column::text(back.getColumn(0))] -= paise_of(column::real(back.getColumn(1)));
    for (const QString& tender : order)
        sale.refundable.push_back(Tender{tender, money(std::max<qint64>(paid[tender], 0)),
                                         money(std::max<qint64>(paid[tender], 0))});
}

} // namespace

// Fixed choices for the return dialog, built once and returned by reference.
const QStringList& reasons()
{
    static const QStringList list = {
        u"Damaged or faulty"_s, u"Wrong item"_s,        u"Customer changed mind"_s,
        u"Expired"_s,           u"Billed by mistake"_s, u"Size or fit"_s,
    };
    return list;
}

// Empty input gives nullopt. Input starting with "inv", or bare digits, is normalised ("42"
// becomes "INV-0042"); any other text is returned trimmed and looked up as it stands.
std::optional<QString> invoice_number_of(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (auto n = numbered(text, u"inv"_s, u"INV-"_s))
        return n;
    // Anything else is looked up as typed.
    return text;
}

// Requires the "cn" start, so bare digits are never read as a credit note number. "cn-x" gives
// nullopt, and credit_note then looks up the trimmed text as typed.
std::optional<QString> credit_note_number_of(const QString& typed)
{
    const QString text = typed.trimmed();
    if (!text.startsWith(u"cn"_s, Qt::CaseInsensitive))
        return std::nullopt;
    return numbered(text, u"cn"_s, kCreditNotePrefix);
}

// Reads everything a return is checked and planned from, in one read of the store.
std::optional<ReturnableSale> load_sale(Session& s, qint64 sale_id)
{
    auto row = s.query("SELECT s.id, s.invoice_number, s.created_at, s.customer_id, c.id, c.name, "
                       "s.net_amount, s.payment_method, IFNULL(c.loyalty_points, 0), "
                       "IFNULL(c.balance_due, 0) FROM sales s "
                       "LEFT JOIN customers c ON c.id = s.customer_id WHERE s.id = ?",
                       sale_id);
    if (!row.executeStep())
        return std::nullopt;
    ReturnableSale sale;
    sale.sale_id = column::integer(row.getColumn(0));
    sale.invoice_number = column::text(row.getColumn(1));
    sale.created_at = stored_time(column::text(row.getColumn(2)));
    // The customer is known only when the customers row exists (c.id), not merely when the sale
    // names one; otherwise the sale reads as a walk-in with no points or dues.
    const bool known = !row.getColumn(4).isNull();
    if (known) {
        sale.customer_id = column::integer(row.getColumn(4));
        sale.customer_name = column::text(row.getColumn(5));
        sale.customer_points = column::integer(row.getColumn(8));
        sale.customer_due = column::real(row.getColumn(9));
    } else {
        sale.customer_name = u"Walk-in Customer"_s;
    }
    // Set before read_lines and read_tenders, which use the net for the bill discount and for the
    // tender of a sale with no payment rows.
    sale.net_amount = column::real(row.getColumn(6));
    const QString method = column::text(row.getColumn(7));
    read_lines(s, sale);
    read_tenders(s, sale, method);
    // Read now, not at the sale, so restored points follow the current point value.
    sale.point_value = loyalty::point_value(setting(s, "loyalty_point_value"));
    // What earlier returns refunded, and the points they settled.
    auto earlier = s.query("SELECT IFNULL(SUM(net_amount), 0), "
                           "IFNULL(SUM(points_reversed + points_shortfall), 0) "
                           "FROM sale_returns WHERE sale_id = ?",
                           sale.sale_id);
    // refunded and points_taken stay 0 when no return row exists, because IFNULL turns the empty
    // sums into 0.
    if (earlier.executeStep()) {
        sale.refunded = column::real(earlier.getColumn(0));
        sale.points_taken = column::integer(earlier.getColumn(1));
    }
    // The points tender's share as first paid (refundable is net of refunds).
    auto points = s.query("SELECT IFNULL(SUM(amount), 0) FROM sale_payments "
                          "WHERE sale_id = ? AND tender = ?",
                          sale.sale_id, tenders::kPoints);
    // Taken from the payments themselves, because the points entry in `refundable` is already
    // reduced by earlier refunds.
    if (points.executeStep())
        sale.points_paid = column::real(points.getColumn(0));
    // Example: net 500.00 with 100.00 paid in points earns on 400.00, which is 40 points. A
    // walk-in earns none.
    if (known)
        sale.points_earned = earned_on(sale.net_amount - sale.points_paid);
    return sale;
}

std::optional<ReturnableSale> find_sale(const QString& typed)
{
    const auto number = invoice_number_of(typed);
    if (!number)
        return std::nullopt;
    // Any failure is logged and comes back as nullopt, the same as an unknown invoice, so callers
    // cannot tell the two apart.
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) -> std::optional<ReturnableSale> {
                const auto id =
                    s.scalar_int("SELECT id FROM sales WHERE invoice_number = ?", *number);
                if (!id)
                    return std::nullopt;
                return load_sale(s, *id);
            });
        },
        [](const QString& e) -> std::optional<ReturnableSale> {
            logger::error(u"Error finding a sale to return: "_s + e);
            return std::nullopt;
        });
}

// A plain return passes through unchanged. A void is rebuilt as every line with something left,
// each at all that is left; fully returned lines are dropped. A line keeps the restock choice of
// any request line naming it (the last one wins) and is restocked otherwise.
ReturnRequest effective(const ReturnableSale& sale, const ReturnRequest& request)
{
    if (!request.is_void)
        return request;
    ReturnRequest all = request;
    all.lines.clear();
    for (const auto& line : sale.lines) {
        if (line.left() <= 0.0)
            continue;
        bool restock = true;
        for (const auto& asked : request.lines) {
            if (asked.sale_item_id == line.sale_item_id)
                restock = asked.restock;
        }
        all.lines.push_back({line.sale_item_id, line.left(), restock});
    }
    return all;
}

std::optional<QString> refusal(const ReturnableSale& sale, const ReturnRequest& request)
{
    // Checked first, so a finished sale gets this message rather than the empty-lines one.
    if (sale.fully_returned())
        return u"Invoice %1 has been returned in full already: nothing of it can come back."_s.arg(
            sale.invoice_number);
    // Checks run on the expanded request, so a void is judged on the lines it will actually take
    // back.
    const ReturnRequest all = effective(sale, request);
    if (all.lines.empty())
        return u"Choose the lines to return and how many of each."_s;
    if (all.reason.trimmed().isEmpty())
        return u"Give the reason for the return."_s;
    if (all.reason.trimmed().size() > kMaxReason)
        return u"The reason can be at most %1 characters."_s.arg(kMaxReason);
    std::vector<qint64> seen;
    for (const auto& asked_line : all.lines) {
        const ReturnableLine* line = sale.line(asked_line.sale_item_id);
        if (!line)
            return u"That line is not on invoice %1."_s.arg(sale.invoice_number);
        // A line named twice could otherwise pass the remaining-quantity check once for each
        // naming.
        if (std::find(seen.begin(), seen.end(), asked_line.sale_item_id) != seen.end())
            return u"%1 is named twice in the return."_s.arg(line->product_name);
        seen.push_back(asked_line.sale_item_id);
        const double q = asked_line.quantity;
        // NaN and infinity fail isfinite; zero and negatives are refused as well.
        if (!std::isfinite(q) || q <= 0.0)
            return u"The quantity of %1 to return must be more than 0."_s.arg(line->product_name);
        // A piece is taken back whole, unless the line itself was sold in
        // parts of one.
        const bool whole_units = !line->sold_by_weight && line->sold == std::round(line->sold);
        const int decimals = whole_units ? 0 : 3;
        const double scale = std::pow(10.0, decimals);
        // Example: 0.1255 kg scales to 125.5, which is off a whole by 0.5, so it is refused; 0.125
        // scales to 125 exactly.
        if (std::fabs(q * scale - std::round(q * scale)) > 1e-6) {
            return whole_units
                       ? u"%1 is sold by the piece: return whole units."_s.arg(line->product_name)
                       : u"Return %1 to at most three decimals."_s.arg(line->product_name);
        }
        // kEpsilon lets a quantity that equals what is left pass despite double rounding.
        if (q > line->left() + kEpsilon) {
            return u"Only %1 of %2 can still come back (%3 sold, %4 returned already)."_s.arg(
                quantity_text(line->left(), line->sold_by_weight), line->product_name,
                quantity_text(line->sold, line->sold_by_weight),
                quantity_text(line->returned, line->sold_by_weight));
        }
    }
    return std::nullopt;
}

// Works line by line on the effective request; a line that is no longer on the sale is skipped,
// since refusal has already rejected such requests.
RefundPlan plan(const ReturnableSale& sale, const ReturnRequest& request)
{
    const ReturnRequest all = effective(sale, request);
    RefundPlan out;
    qint64 net = 0;
    for (const auto& asked_line : all.lines) {
        const ReturnableLine* line = sale.line(asked_line.sale_item_id);
        if (!line)
            continue;
        CreditNoteLine c;
        c.sale_item_id = line->sale_item_id;
        c.product_id = line->product_id;
        c.product_name = line->product_name;
        c.hsn_code = line->hsn_code;
        c.unit = line->unit;
        c.sold_by_weight = line->sold_by_weight;
        c.restocked = asked_line.restock;
        c.quantity = asked_line.quantity;
        c.unit_price = line->unit_price;
        c.gst_rate = line->gst_rate;
        // The last of a line takes what is left of its money, so that the
        // returns of a line add up to what it was paid, to the paisa.
        const bool last = line->returned + asked_line.quantity >= line->sold - kEpsilon;
        // The part is of the whole quantity sold, not of what is left.
        const double part = line->sold > 0.0 ? asked_line.quantity / line->sold : 0.0;
        // Example: a line paid 100.00 for 3 units. Returning 1 gives round(10000 × 1/3) = 3333
        // paise, or 33.33; a second unit gives 33.33 again; the last gives 10000 − 6666 = 33.34,
        // so the line refunds exactly 100.00.
        auto take = [&](double whole, double before) {
            if (last)
                return money(paise_of(whole) - paise_of(before));
            return money(std::llround(static_cast<double>(paise_of(whole)) * part));
        };
        c.total_amount = take(line->paid.total, line->refunded.total);
        c.cgst_amount = take(line->paid.cgst, line->refunded.cgst);
        c.sgst_amount = take(line->paid.sgst, line->refunded.sgst);
        c.igst_amount = take(line->paid.igst, line->refunded.igst);
        c.tax_amount = take(line->paid.tax, line->refunded.tax);
        c.discount_amount = take(line->paid.discount, line->refunded.discount);
        // The heads, each rounded on its own, are made to add up to the tax:
        // the paisa between goes to the largest.
        const qint64 heads =
            paise_of(c.cgst_amount) + paise_of(c.sgst_amount) + paise_of(c.igst_amount);
        // Skipped when the heads are all zero, so a line whose tax has no heads is left as it is.
        if (heads != 0 && heads != paise_of(c.tax_amount)) {
            double* largest = &c.cgst_amount;
            for (double* head : {&c.sgst_amount, &c.igst_amount}) {
                if (std::fabs(*head) > std::fabs(*largest))
                    largest = head;
            }
            *largest = money(paise_of(*largest) + paise_of(c.tax_amount) - heads);
        }
        // Derived as total less tax rather than taken in proportion, so each credit note line
        // satisfies taxable + tax = total exactly.
        c.taxable_value = money(paise_of(c.total_amount) - paise_of(c.tax_amount));
        // Running sums pass through paise on every step, so adding many lines does not drift in
        // doubles.
        out.total_amount = money(paise_of(out.total_amount) + paise_of(c.taxable_value));
        out.tax_amount = money(paise_of(out.tax_amount) + paise_of(c.tax_amount));
        out.discount_amount = money(paise_of(out.discount_amount) + paise_of(c.discount_amount));
        net += paise_of(c.total_amount);
        out.lines.push_back(std::move(c));
    }
    out.net_amount = money(net);

    // Credit given on the sale comes off the customer's account first (not
    // below what they owe now); the rest goes back through the other
    // tenders in proportion to what each has left to give back. What no
    // tender can take (dues paid off since) is paid out in cash.
    qint64 left = net;
    std::vector<qint64> capacity;
    std::vector<QString> names;
    for (const auto& t : sale.refundable) {
        qint64 cap = paise_of(t.amount);
        // Example: a refund of 500.00 on a sale with 300.00 refundable on credit, for a customer
        // who now owes 200.00, clears 200.00 of the debt, and the other 300.00 goes to the tenders
        // below. A customer who owes nothing gets no credit refund at all.
        if (t.name == tenders::kCredit) {
            const qint64 credit =
                std::min({left, cap, std::max<qint64>(paise_of(sale.customer_due), 0)});
            if (credit > 0)
                out.refunds.push_back(Tender{t.name, money(credit), money(credit)});
            left -= credit;
            continue;
        }
        capacity.push_back(cap);
        names.push_back(t.name);
    }
    // share_out caps the sum at the tenders' combined capacity, so no tender gets back more than
    // it has left.
    const auto shares = share_out(left, capacity);
    for (size_t i = 0; i < shares.size(); ++i) {
        left -= shares[i];
        if (shares[i] > 0)
            out.refunds.push_back(Tender{names[i], money(shares[i]), money(shares[i])});
    }
    // What no tender could take is added to an existing cash refund, or else paid as a new cash
    // line.
    if (left > 0) {
        auto cash = std::find_if(out.refunds.begin(), out.refunds.end(),
                                 [](const Tender& t) { return t.name == tenders::kCash; });
        if (cash == out.refunds.end())
            out.refunds.push_back(Tender{tenders::kCash, money(left), money(left)});
        else
            cash->amount = cash->received = money(paise_of(cash->amount) + left);
    }

    // Points: those paid with come back; those earned on what is refunded
    // (other than by points) are taken back, as far as the balance holds.
    const qint64 by_points = paise_of(tenders::amount_of(out.refunds, tenders::kPoints));
    const qint64 value = std::max<qint64>(paise_of(sale.point_value), 1);
    // Rounded half up: 10.50 back through points at 1.00 a point is (1050 + 50) / 100 = 11 points.
    out.points_restored = by_points > 0 ? (by_points + value / 2) / value : 0;
    // Points are taken back only from a known customer who earned some on the sale.
    if (sale.customer_id && sale.points_earned > 0) {
        // What was paid other than with points, and what of it is refunded
        // once this return is recorded.
        const double other_paid = sale.net_amount - sale.points_paid;
        // What earlier returns gave back through points: paid in points, less what points can
        // still refund.
        const double points_refunded_before =
            sale.points_paid - tenders::amount_of(sale.refundable, tenders::kPoints);
        // Everything refunded other than through points, this return included.
        const double other_refunded =
            sale.refunded - points_refunded_before + money(net - by_points);
        const qint64 still_earned = earned_on(std::max(other_paid - other_refunded, 0.0));
        // Example: net 1000.00, no points paid, 100 earned and none taken so far. Refunding 300.00
        // leaves 700.00 earning 70, so 30 are due back. With a balance of 20, 20 are reversed and
        // 10 are recorded as shortfall.
        const qint64 due_back =
            std::max<qint64>(sale.points_earned - still_earned - sale.points_taken, 0);
        // Points restored by this same return count toward what can be taken back.
        const qint64 balance = sale.customer_points + out.points_restored;
        out.points_reversed = std::min(due_back, std::max<qint64>(balance, 0));
        out.points_shortfall = due_back - out.points_reversed;
    }
    return out;
}

// Example: a newest row of "CN-0041" gives "CN-0042". With no rows, or a newest number without the
// prefix, numbering starts again at "CN-0001".
QString next_credit_note_number(Session& s)
{
    // Credit notes are numbered inside the write transaction that records
    // them, so the newest row holds the highest number.
    auto last = s.query("SELECT credit_note_number FROM sale_returns ORDER BY id DESC LIMIT 1");
    qint64 number = 0;
    if (last.executeStep()) {
        const QString text = column::text(last.getColumn(0));
        if (text.startsWith(kCreditNotePrefix))
            number = text.mid(kCreditNotePrefix.size()).toLongLong();
    }
    return kCreditNotePrefix + u"%1"_s.arg(number + 1, 4, 10, QLatin1Char('0'));
}

namespace {

// Builds a credit note from the stored return, its sale and customer, its items and its refund
// tenders. It throws when the return id has no row.
CreditNoteRecord read_credit_note(Session& s, qint64 return_id)
{
    auto row = s.query(
        "SELECT r.id, r.credit_note_number, r.created_at, r.kind, r.reason, u.full_name, "
        "s.invoice_number, s.created_at, c.id, c.name, c.phone, c.address, s.gst_registration, "
        "s.supplier_gstin, s.place_of_supply, s.buyer_name, s.buyer_address, s.buyer_state, "
        "s.buyer_gstin, r.total_amount, r.discount_amount, r.tax_amount, r.net_amount, "
        "r.points_reversed, r.points_shortfall, r.first_printed_at, c.gstin, c.state_code, "
        "u.username "
        "FROM sale_returns r JOIN sales s ON s.id = r.sale_id "
        "LEFT JOIN users u ON u.id = r.user_id LEFT JOIN customers c ON c.id = s.customer_id "
        "WHERE r.id = ?",
        return_id);
    if (!row.executeStep())
        throw std::runtime_error("the credit note is not in the store");
    CreditNoteRecord note;
    note.return_id = column::integer(row.getColumn(0));
    note.credit_note_number = column::text(row.getColumn(1));
    note.created_at = stored_time(column::text(row.getColumn(2)));
    note.is_void = column::text(row.getColumn(3)) == kKindVoid;
    note.reason = column::text(row.getColumn(4));
    // The operator who took the goods back, whoever reprints the note.
    note.cashier_name =
        operator_names::shown(column::text(row.getColumn(5)), column::text(row.getColumn(28)));
    note.invoice_number = column::text(row.getColumn(6));
    note.invoice_created_at = stored_time(column::text(row.getColumn(7)));
    if (row.getColumn(8).isNull()) {
        note.customer_name = u"Walk-in Customer"_s;
    } else {
        note.customer_name = column::text(row.getColumn(9));
        note.customer_phone = column::opt_text(row.getColumn(10));
        note.customer_address = column::opt_text(row.getColumn(11));
        note.buyer_gstin = column::opt_text(row.getColumn(26)).value_or(QString());
        note.buyer_state = column::opt_text(row.getColumn(27)).value_or(QString());
    }
    // A sale that stored its own GST particulars prints them, and its stored buyer name, address,
    // state and GSTIN override the customer record; a sale without them prints the shop's current
    // settings.
    if (const auto registration = column::opt_text(row.getColumn(12))) {
        // The sale's own particulars, as its invoice printed them.
        note.registration = *registration;
        note.supplier_gstin = column::text(row.getColumn(13));
        note.place_of_supply = column::text(row.getColumn(14));
        const QString buyer = column::text(row.getColumn(15));
        if (!buyer.isEmpty())
            note.customer_name = buyer;
        // An empty stored address leaves the customer's own address in place.
        if (const auto address = column::opt_text(row.getColumn(16));
            address && !address->isEmpty())
            note.customer_address = address;
        note.buyer_state = column::text(row.getColumn(17));
        note.buyer_gstin = column::text(row.getColumn(18));
    } else {
        const gst::Shop shop = gst::shop(gst_profile::read_settings(s));
        note.registration = gst::registration_name(shop.registration);
        note.supplier_gstin = shop.gstin;
        note.place_of_supply = shop.state_code;
    }
    note.refund.total_amount = column::real(row.getColumn(19));
    note.refund.discount_amount = column::real(row.getColumn(20));
    note.refund.tax_amount = column::real(row.getColumn(21));
    note.refund.net_amount = column::real(row.getColumn(22));
    note.refund.points_reversed = column::integer(row.getColumn(23));
    note.refund.points_shortfall = column::integer(row.getColumn(24));
    // A note printed before comes back as a Duplicate stamped with the local time now; otherwise
    // it stays Original with no print time until record_print runs.
    if (!row.getColumn(25).isNull()) {
        note.copy = CreditNoteRecord::Copy::Duplicate;
        note.printed_at = QDateTime::currentDateTime();
    }

    auto lines = s.query(
        "SELECT ri.sale_item_id, ri.product_id, COALESCE(si.product_name, p.name), "
        "CASE WHEN si.product_name IS NULL THEN p.hsn_code ELSE si.hsn_code END, "
        "COALESCE(si.unit, p.unit), IFNULL(p.sold_by_weight, 0), ri.restocked, ri.quantity, "
        "ri.unit_price, ri.discount_amount, ri.taxable_value, si.gst_rate, si.tax_rate, "
        "ri.cgst_amount, ri.sgst_amount, ri.igst_amount, ri.tax_amount, ri.total_amount "
        "FROM sale_return_items ri JOIN sale_items si ON si.id = ri.sale_item_id "
        "LEFT JOIN products p ON p.id = ri.product_id WHERE ri.return_id = ? ORDER BY ri.id",
        return_id);
    while (lines.executeStep()) {
        CreditNoteLine l;
        l.sale_item_id = column::integer(lines.getColumn(0));
        l.product_id = column::integer(lines.getColumn(1));
        l.product_name = column::text(lines.getColumn(2));
        l.hsn_code = column::text(lines.getColumn(3));
        l.unit = column::text(lines.getColumn(4));
        if (l.unit.isEmpty())
            l.unit = gst::default_unit();
        l.sold_by_weight = column::integer(lines.getColumn(5)) != 0;
        l.restocked = column::integer(lines.getColumn(6)) != 0;
        l.quantity = column::real(lines.getColumn(7));
        l.unit_price = column::real(lines.getColumn(8));
        l.discount_amount = column::real(lines.getColumn(9));
        l.taxable_value = column::real(lines.getColumn(10));
        // An item whose sale line has no gst_rate falls back to that line's tax_rate.
        l.gst_rate = lines.getColumn(11).isNull() ? column::real(lines.getColumn(12))
                                                  : column::real(lines.getColumn(11));
        l.cgst_amount = column::real(lines.getColumn(13));
        l.sgst_amount = column::real(lines.getColumn(14));
        l.igst_amount = column::real(lines.getColumn(15));
        l.tax_amount = column::real(lines.getColumn(16));
        l.total_amount = column::real(lines.getColumn(17));
        note.refund.lines.push_back(std::move(l));
    }
    auto paid = s.query("SELECT tender, amount FROM sale_return_payments WHERE return_id = ? "
                        "ORDER BY id",
                        return_id);
    while (paid.executeStep()) {
        const double amount = column::real(paid.getColumn(1));
        note.refund.refunds.push_back(Tender{column::text(paid.getColumn(0)), amount, amount});
    }
    // The restored count is not read from the return row; it is computed again from the refund
    // through points at the point value now set, with the same half-up rounding as plan.
    const qint64 by_points = paise_of(tenders::amount_of(note.refund.refunds, tenders::kPoints));
    if (by_points > 0) {
        const qint64 value =
            std::max<qint64>(paise_of(loyalty::point_value(setting(s, "loyalty_point_value"))), 1);
        note.refund.points_restored = (by_points + value / 2) / value;
    }
    return note;
}

// The sale is loaded and checked again inside the write session, so the plan uses figures as they
// stand at write time, not as the dialog showed them.
CreditNoteRecord write_return(Session& s, const ReturnRequest& asked,
                              std::optional<qint64> approver)
{
    const auto sale = load_sale(s, asked.sale_id);
    if (!sale)
        throw ReturnRefused(u"There is no such sale to return."_s);
    if (const auto why = refusal(*sale, asked))
        throw ReturnRefused(*why);
    const ReturnRequest request = effective(*sale, asked);
    const RefundPlan refund = plan(*sale, request);

    // Numbered inside the same write session as the insert below; see next_credit_note_number.
    const QString number = next_credit_note_number(s);
    const QString now = timestamps::now_stored();
    // The return is filed under the operator's open till session.
    const qint64 session_id = till_sessions::open_session_id(s, request.user_id);
    const qint64 return_id = s.insert(
        "INSERT INTO sale_returns (credit_note_number, sale_id, user_id, customer_id, session_id, "
        "kind, reason, total_amount, discount_amount, tax_amount, net_amount, points_reversed, "
        "points_shortfall, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        number, sale->sale_id, request.user_id, sale->customer_id, session_id,
        request.is_void ? kKindVoid : kKindReturn, request.reason.trimmed(), refund.total_amount,
        refund.discount_amount, refund.tax_amount, refund.net_amount, refund.points_reversed,
        refund.points_shortfall, now);

    for (const auto& line : refund.lines) {
        // The sold line's unit cost is stored with the returned item, so the goods come back at
        // the cost they left at.
        const ReturnableLine* sold = sale->line(line.sale_item_id);
        s.exec("INSERT INTO sale_return_items (return_id, sale_item_id, product_id, quantity, "
               "restocked, unit_price, discount_amount, taxable_value, cgst_amount, sgst_amount, "
               "igst_amount, tax_amount, total_amount, unit_cost) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               return_id, line.sale_item_id, line.product_id, line.quantity, line.restocked,
               line.unit_price, line.discount_amount, line.taxable_value, line.cgst_amount,
               line.sgst_amount, line.igst_amount, line.tax_amount, line.total_amount,
               sold ? sold->unit_cost : std::nullopt);
        // Goods come back through the ledger; damaged ones are written off
        // at once, so the shelf does not count them.
        const QString notes =
            u"%1 of %2 returned from %3"_s.arg(quantity_text(line.quantity, line.sold_by_weight),
                                               line.product_name, sale->invoice_number);
        // Every returned quantity enters the ledger as a return. Damaged goods then get a second,
        // negative row, and only restocked goods raise the product's stock_qty.
        add_ledger_row(s, line.product_id, line.quantity, kReturnChange, number, notes, now);
        if (line.restocked) {
            // Stock is read fresh for each line, so two lines of one product both add to it.
            const double stock = stock_of(s, line.product_id) + line.quantity;
            s.exec("UPDATE products SET stock_qty = ? WHERE id = ?", stored_stock(stock),
                   line.product_id);
        } else {
            add_ledger_row(
                s, line.product_id, -line.quantity, kDamagedChange, number,
                u"%1 of %2 written off as damaged"_s.arg(
                    quantity_text(line.quantity, line.sold_by_weight), line.product_name),
                now, request.reason.trimmed().left(30));
        }
    }
    for (const auto& t : refund.refunds) {
        s.exec("INSERT INTO sale_return_payments (return_id, tender, amount) VALUES (?, ?, ?)",
               return_id, t.name, t.amount);
    }
    // Customer balances change only for a known customer, and points are written only when the
    // count actually moves.
    if (sale->customer_id) {
        const qint64 points =
            sale->customer_points + refund.points_restored - refund.points_reversed;
        if (points != sale->customer_points) {
            s.exec("UPDATE customers SET loyalty_points = ? WHERE id = ?", points,
                   *sale->customer_id);
        }
        const double credit = tenders::amount_of(refund.refunds, tenders::kCredit);
        if (credit > 0.0) {
            // plan keeps the credit refund within what the customer owes, so this lowers the due
            // without taking it below zero.
            s.exec("UPDATE customers SET balance_due = ? WHERE id = ?",
                   money(paise_of(sale->customer_due) - paise_of(credit)), *sale->customer_id);
        }
    }
    // The approving manager, if any, is recorded with the action.
    audit::record(s, request.user_id,
                  {request.is_void ? audit::action::kVoid : audit::action::kReturn,
                   u"%1 against %2"_s.arg(number, sale->invoice_number), std::nullopt,
                   u"Refund %1"_s.arg(number_format::fixed(refund.net_amount, 2)), approver});
    // Read back inside the same session, so the note shows exactly what was just written.
    return read_credit_note(s, return_id);
}

} // namespace

// Returns ok with the note, or a message. Refusals and denied rights are logged as warnings and
// show their own text; any other failure is logged as an error and prefixed.
ReturnResult record_return(const ReturnRequest& request)
{
    try {
        // Checked before anything is read: an operator without the right
        // takes goods back only with a manager's approval, used up once the
        // return is kept.
        const std::optional<qint64> approver =
            rights::approver_for(request.user_id, Right::ReturnsAndVoids, request.approval);
        CreditNoteRecord note =
            get_db_session([&](Session& s) { return write_return(s, request, approver); });
        // The approval is spent only after the session has returned, so a return that fails does
        // not use it up.
        if (approver)
            rights::spend(*request.approval);
        logger::info(u"Return recorded. Credit note: %1 against invoice %2"_s.arg(
            note.credit_note_number, note.invoice_number));
        return {true, QString(), std::move(note)};
    } catch (const ReturnRefused& e) {
        const QString text = QString::fromUtf8(e.what());
        logger::warning(u"Return refused: "_s + text);
        return {false, text, std::nullopt};
    } catch (const rights::Denied& e) {
        logger::warning(u"Return refused: "_s + e.message());
        return {false, e.message(), std::nullopt};
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        logger::error(u"Error recording a return: "_s + text);
        return {false, u"The return could not be recorded: "_s + text, std::nullopt};
    }
}

std::optional<CreditNoteRecord> credit_note(const QString& number)
{
    // A typed "cn" number is normalised; anything else is looked up trimmed, as typed.
    const QString stored = credit_note_number_of(number).value_or(number.trimmed());
    // Failures are logged and give nullopt, the same as an unknown number.
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) -> std::optional<CreditNoteRecord> {
                const auto id = s.scalar_int(
                    "SELECT id FROM sale_returns WHERE credit_note_number = ?", stored);
                if (!id)
                    return std::nullopt;
                return read_credit_note(s, *id);
            });
        },
        [](const QString& e) -> std::optional<CreditNoteRecord> {
            logger::error(u"Error fetching a credit note: "_s + e);
            return std::nullopt;
        });
}

// Marks a note as printed and sets its copy and print time in place.
bool record_print(CreditNoteRecord& note)
{
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) {
                const QString now = timestamps::now_stored();
                // Only the first print finds first_printed_at empty and changes one row, so
                // exactly one print is the Original even when two run at once; every later print
                // is a Duplicate.
                const bool original =
                    s.exec("UPDATE sale_returns SET first_printed_at = ? WHERE id = ? AND "
                           "first_printed_at IS NULL",
                           now, note.return_id) == 1;
                note.copy =
                    original ? CreditNoteRecord::Copy::Original : CreditNoteRecord::Copy::Duplicate;
                // The stored UTC time is shown in local time, matching read_credit_note's local
                // stamp.
                note.printed_at = stored_time(now).toLocalTime();
                return true;
            });
        },
        [](const QString& e) {
            logger::error(u"Error recording the print of a credit note: "_s + e);
            return false;
        });
}

} // namespace returns
