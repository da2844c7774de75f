/*
 * Runs the till's sessions. It opens a session with a float, pays cash in or out, reports on an
 * open session and closes it under a Z number, and reads past closes back. compute_report is the
 * core: it reads the session row, completed sales with their tax lines and payments, dues
 * collected, cash movements and returns, and set_expected then derives what each tender should
 * hold. A close applies the operator's count through set_counts and checks the differences against
 * a limit from the settings table. It then stores the whole report as JSON in the session row,
 * which from_json parses for past closes. Public calls wrap their database work in run_operation,
 * whose handler logs the error and returns a fallback.
 */
#include "controllers/till_sessions.h"

#include "config.h"
#include "controllers/audit.h"
#include "controllers/operation.h"
#include "controllers/operator_names.h"
#include "controllers/rights.h"
#include "controllers/tenders.h"
#include "database/connection.h"
#include "database/raw_statement.h"
#include "database/session.h"
#include "database/settings_store.h"
#include "local_days.h"
#include "number_format.h"
#include "timestamps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A close or an entry the cashier must correct: its text is shown as it is.
struct Refused : std::runtime_error
{
    explicit Refused(const QString& why) : std::runtime_error(why.toStdString()) {}
};

// The most of one note or coin a count takes: more is a slip of the keys.
constexpr qint64 kMaxCount = 1000000;

// Used when the setting is absent, blank or gives no valid value. Largest first.
const QString kDefaultDenominations = u"2000,500,200,100,50,20,10,5,2,1"_s;
// The allowed count difference per tender when the setting is missing, unparsable, negative or not
// finite.
constexpr double kDefaultDifferenceLimit = 100.0;

// Gives nothing when the key has no row at all.
std::optional<QString> setting(Session& s, const char* key)
{
    auto row = s.query("SELECT value FROM settings WHERE \"key\" = ?", QLatin1String(key));
    if (!row.executeStep())
        return std::nullopt;
    return column::text(row.getColumn(0));
}

double cents(double v)
{
    return number_format::cents(v);
}

// The tenders a report lists, in the till's order; credit is not taken in
// the drawer and is shown apart.
TenderTakings named_row(const QString& name);

// Zeroed rows for every listed tender except credit, in names() order, so a report shows each
// tender even when it took nothing.
std::vector<TenderTakings> empty_tenders()
{
    std::vector<TenderTakings> list;
    for (const QString& name : tenders::names()) {
        if (name != tenders::kCredit)
            list.push_back(named_row(name));
    }
    return list;
}

TenderTakings named_row(const QString& name)
{
    TenderTakings row;
    row.tender = name;
    return row;
}

// Finds a tender's row, or appends one at the end for a name the till does not list. Callers use
// the reference at once, because a later append can move the vector.
TenderTakings& tender_row(std::vector<TenderTakings>& list, const QString& name)
{
    for (auto& row : list) {
        if (row.tender == name)
            return row;
    }
    list.push_back(named_row(name));
    return list.back();
}

// The session's completed sales in id order: their count and sums go into
// the report (summed in the order SQLite's SUM over the same rows would).
std::vector<qint64> completed_sales(Session& s, qint64 session_id, TillReport& r)
{
    std::vector<qint64> ids;
    double total = 0.0;
    double discount = 0.0;
    double tax = 0.0;
    sqlite3* db = s.db().getHandle();
    RawStatement row(db, "SELECT id, total_amount, discount_amount, tax_amount FROM sales "
                         "WHERE session_id = ? AND status = 'Completed' ORDER BY id");
    sqlite3_bind_int64(row.get(), 1, session_id);
    while (row.step(db)) {
        ids.push_back(sqlite3_column_int64(row.get(), 0));
        total += sqlite3_column_double(row.get(), 1);
        discount += sqlite3_column_double(row.get(), 2);
        tax += sqlite3_column_double(row.get(), 3);
    }
    // The ids come back ascending, which the binary search in in_session depends on.
    r.sale_count = static_cast<qint64>(ids.size());
    r.net_sales = cents(total);
    r.discounts = cents(discount);
    r.tax = cents(tax);
    // Gross is rebuilt by treating the stored total as net of discount. Net 900.00 with 100.00
    // discount gives gross 1000.00.
    r.gross_sales = cents(r.net_sales + r.discounts);
    return ids;
}

// The rowids of the lines or payments of the sales from the session's first
// to its last, read from the sale_id index alone (`sql` selects their least
// and greatest rowid between two sale ids). A session's sales are one run of
// ids, since one session is open at a time, and their rows are written with
// them: the rows are then read in one pass over the table, without a lookup
// per sale or per row, and those of any other sale in the span (one not
// completed) are left out by its id.
std::optional<std::pair<qint64, qint64>> row_span(Session& s, const char* sql,
                                                  const std::vector<qint64>& ids)
{
    // ids must be non-empty and ascending, since front and back bound the sale_id range.
    auto row = s.query(sql, ids.front(), ids.back());
    // MIN over no rows still yields one row, of NULLs, which here means the span holds no lines or
    // payments.
    if (!row.executeStep() || row.getColumn(0).isNull())
        return std::nullopt;
    return std::make_pair(column::integer(row.getColumn(0)), column::integer(row.getColumn(1)));
}

bool in_session(const std::vector<qint64>& ids, qint64 sale_id)
{
    // Correct only because ids is sorted, as completed_sales returns it.
    return std::binary_search(ids.begin(), ids.end(), sale_id);
}

// Rows are many here: they are read through SQLite's own calls, without the
// wrapper's objects per column.
void bind_span(RawStatement& rows, const std::pair<qint64, qint64>& span)
{
    sqlite3_bind_int64(rows.get(), 1, span.first);
    sqlite3_bind_int64(rows.get(), 2, span.second);
}

// Tax by rate over the sales' lines: a line recorded before its GST heads
// were kept counts its tax-exclusive amount and no heads.
void add_taxes(Session& s, const std::vector<qint64>& ids, TillReport& r)
{
    const auto span =
        row_span(s, "SELECT MIN(id), MAX(id) FROM sale_items WHERE sale_id BETWEEN ? AND ?", ids);
    if (!span)
        return;
    struct Sums
    {
        double taxable = 0.0, cgst = 0.0, sgst = 0.0, igst = 0.0;
    };
    // An ordered map keyed by the rate gives output in ascending rate. Rates are grouped by exact
    // double value.
    std::map<double, Sums> by_rate;
    sqlite3* db = s.db().getHandle();
    RawStatement rows(
        db,
        "SELECT sale_id, IFNULL(gst_rate, tax_rate), "
        "IFNULL(taxable_value, total_amount - tax_amount), IFNULL(cgst_amount, 0), "
        "IFNULL(sgst_amount, 0), IFNULL(igst_amount, 0) FROM sale_items WHERE id BETWEEN ? AND ?");
    bind_span(rows, *span);
    sqlite3_stmt* row = rows.get();
    while (rows.step(db)) {
        // Lines of sales inside the id span but outside the completed list are dropped here.
        if (!in_session(ids, sqlite3_column_int64(row, 0)))
            continue;
        Sums& sums = by_rate[sqlite3_column_double(row, 1)];
        sums.taxable += sqlite3_column_double(row, 2);
        sums.cgst += sqlite3_column_double(row, 3);
        sums.sgst += sqlite3_column_double(row, 4);
        sums.igst += sqlite3_column_double(row, 5);
    }
    // Each head is rounded to cents once per rate, after every line has been added.
    for (const auto& [rate, sums] : by_rate)
        r.taxes.push_back(TaxAtRate{rate, cents(sums.taxable), cents(sums.cgst), cents(sums.sgst),
                                    cents(sums.igst)});
}

// What the sales took per tender; credit goes on customers' accounts.
void add_payments(Session& s, const std::vector<qint64>& ids, TillReport& r)
{
    const auto span = row_span(
        s, "SELECT MIN(id), MAX(id) FROM sale_payments WHERE sale_id BETWEEN ? AND ?", ids);
    if (!span)
        return;
    // Keyed by the stored bytes, so tenders the till does not list are
    // added in the order SQL would group them.
    std::map<std::string, double> by_tender;
    sqlite3* db = s.db().getHandle();
    RawStatement rows(db,
                      "SELECT sale_id, tender, amount FROM sale_payments WHERE id BETWEEN ? AND ?");
    bind_span(rows, *span);
    sqlite3_stmt* row = rows.get();
    while (rows.step(db)) {
        if (!in_session(ids, sqlite3_column_int64(row, 0)))
            continue;
        // The text is read before its byte length, so the length describes the UTF-8 text just
        // fetched. A NULL tender gives a null pointer and length 0, and keys as an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        const std::string tender(text ? text : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(row, 1)));
        // Raw doubles are summed per tender. Rounding waits until every row is in.
        by_tender[tender] += sqlite3_column_double(row, 2);
    }
    for (const auto& [bytes, sum] : by_tender) {
        const QString name = QString::fromStdString(bytes);
        const double amount = cents(sum);
        // Credit goes to credit_given rather than a tender row, since empty_tenders keeps credit
        // out of the drawer rows.
        if (name == tenders::kCredit)
            r.credit_given = amount;
        else
            tender_row(r.tenders, name).sales = amount;
    }
}

// The session's returns: they come off net sales and tax (by rate and
// head) and are paid back per tender; what went back on a customer's
// account comes off the credit given. So the report still reconciles: net
// sales + tax = takings net of refunds + credit given net of credit taken back.
void add_returns(Session& s, qint64 session_id, TillReport& r)
{
    {
        // The count is checked first: with no returns, the report is left exactly as the sales
        // made it, with returns at 0 and no credit notes.
        auto row = s.query("SELECT COUNT(*), IFNULL(SUM(total_amount), 0), "
                           "IFNULL(SUM(tax_amount), 0) FROM sale_returns WHERE session_id = ?",
                           session_id);
        // An aggregate with no GROUP BY always yields one row, so this step finds a row.
        row.executeStep();
        if (column::integer(row.getColumn(0)) == 0)
            return;
        r.returns = cents(column::real(row.getColumn(1)));
        // Returns come off net sales, e.g. net 1000.00 less 150.00 returned gives 850.00. Gross
        // sales and discounts are left as sold.
        r.net_sales = cents(r.net_sales - r.returns);
        r.tax = cents(r.tax - column::real(row.getColumn(2)));
        // The first and last credit notes are taken by return id, with ?1 bound once for both
        // subqueries.
        auto ends = s.query("SELECT (SELECT credit_note_number FROM sale_returns WHERE "
                            "session_id = ?1 ORDER BY id LIMIT 1), (SELECT credit_note_number "
                            "FROM sale_returns WHERE session_id = ?1 ORDER BY id DESC LIMIT 1)",
                            session_id);
        if (ends.executeStep()) {
            r.first_credit_note = column::text(ends.getColumn(0));
            r.last_credit_note = column::text(ends.getColumn(1));
        }
    }
    {
        // Each return line takes its rate from the sale line it returns, so it nets against the
        // same rate row that the sale produced.
        auto row = s.query("SELECT IFNULL(si.gst_rate, si.tax_rate), SUM(ri.taxable_value), "
                           "SUM(ri.cgst_amount), SUM(ri.sgst_amount), SUM(ri.igst_amount) "
                           "FROM sale_returns x JOIN sale_return_items ri ON ri.return_id = x.id "
                           "JOIN sale_items si ON si.id = ri.sale_item_id "
                           "WHERE x.session_id = ? GROUP BY 1 ORDER BY 1",
                           session_id);
        while (row.executeStep()) {
            const double rate = column::real(row.getColumn(0));
            auto at = std::find_if(r.taxes.begin(), r.taxes.end(),
                                   [&](const TaxAtRate& t) { return t.rate == rate; });
            // A rate returned in this session but not sold in it gets a zero row. The list is
            // re-sorted to keep rates ascending, and the search is repeated because sorting can
            // move the new entry.
            if (at == r.taxes.end()) {
                r.taxes.push_back(TaxAtRate{rate, 0.0, 0.0, 0.0, 0.0});
                std::sort(r.taxes.begin(), r.taxes.end(),
                          [](const TaxAtRate& a, const TaxAtRate& b) { return a.rate < b.rate; });
                at = std::find_if(r.taxes.begin(), r.taxes.end(),
                                  [&](const TaxAtRate& t) { return t.rate == rate; });
            }
            // Each head is subtracted and rounded on its own. A rate that was only returned shows
            // negative figures.
            at->taxable = cents(at->taxable - column::real(row.getColumn(1)));
            at->cgst = cents(at->cgst - column::real(row.getColumn(2)));
            at->sgst = cents(at->sgst - column::real(row.getColumn(3)));
            at->igst = cents(at->igst - column::real(row.getColumn(4)));
        }
    }
    // Refunds per tender. Credit refunds reduce credit_given: 500.00 put on account less 200.00
    // taken back leaves 300.00.
    auto row = s.query("SELECT p.tender, SUM(p.amount) FROM sale_returns x "
                       "JOIN sale_return_payments p ON p.return_id = x.id "
                       "WHERE x.session_id = ? GROUP BY p.tender",
                       session_id);
    while (row.executeStep()) {
        const QString name = column::text(row.getColumn(0));
        const double amount = cents(column::real(row.getColumn(1)));
        if (name == tenders::kCredit)
            r.credit_given = cents(r.credit_given - amount);
        else
            tender_row(r.tenders, name).refunds = amount;
    }
}

// What each tender should hold: the drawer's cash also holds the float and
// the money paid in and out.
void set_expected(TillReport& r)
{
    for (auto& row : r.tenders) {
        // Each tender should hold sales plus dues collected less refunds. Take float 2000, cash
        // sales 5000, refunds 300, paid in 100 and paid out 400: cash expects 4700 + 2000 + 100 −
        // 400 = 6400.00.
        row.expected = cents(row.sales + row.dues - row.refunds);
        if (row.tender == tenders::kCash)
            row.expected = cents(row.expected + r.opening_float + r.cash_in - r.cash_out);
    }
}

// Checks a close's count before any database work and returns the first problem found. Card and
// UPI totals are checked only when given.
std::optional<QString> count_refusal(const CloseCount& count)
{
    for (const auto& d : count.denominations) {
        if (d.count < 0 || d.count > kMaxCount)
            return QStringLiteral("A count of notes or coins must be between 0 and %1.")
                .arg(kMaxCount);
    }
    // counted_cash gives nothing when a value is invalid or the total passes the ceiling.
    if (!till_sessions::counted_cash(count.denominations))
        return QStringLiteral("The cash counted is no amount of money.");
    if (count.card) {
        if (auto why = till_sessions::money_refusal(*count.card, u"The card total"_s))
            return why;
    }
    if (count.upi) {
        if (auto why = till_sessions::money_refusal(*count.upi, u"The UPI total"_s))
            return why;
    }
    if (auto why =
            till_sessions::money_refusal(count.left_in_drawer, u"The cash left in the drawer"_s))
        return why;
    // Compared in whole paise, so leaving all of the counted cash in the drawer passes.
    if (tenders::paise(count.left_in_drawer).value_or(0) >
        tenders::paise(*till_sessions::counted_cash(count.denominations)).value_or(0))
        return QStringLiteral("The cash left in the drawer cannot be more than the cash counted.");
    return std::nullopt;
}

// Cash is always taken from the denominations. Card and UPI are set only when a figure was given,
// so an uncounted tender keeps counted empty and is ignored by over_limit.
void set_counts(TillReport& r, const CloseCount& count)
{
    r.denominations = count.denominations;
    for (auto& row : r.tenders) {
        if (row.tender == tenders::kCash)
            row.counted = till_sessions::counted_cash(count.denominations);
        else if (row.tender == tenders::kCard && count.card)
            row.counted = cents(*count.card);
        else if (row.tender == tenders::kUpi && count.upi)
            row.counted = cents(*count.upi);
    }
    // Trimmed, so a reason of only spaces counts as none when close_in checks for one.
    r.difference_reason = count.reason.trimmed();
    r.left_in_drawer = cents(count.left_in_drawer);
}

// True when any counted tender's difference, over or short, exceeds the limit in paise. A limit of
// 100.00 lets a difference of exactly 100.00 pass and refuses 100.01.
bool over_limit(const TillReport& r, double limit)
{
    const qint64 most = tenders::paise(limit).value_or(0);
    return std::any_of(r.tenders.begin(), r.tenders.end(), [most](const TenderTakings& t) {
        return t.counted && std::llabs(tenders::paise(t.difference()).value_or(0)) > most;
    });
}

double difference_limit_in(Session& s)
{
    bool ok = false;
    const double limit = setting(s, "close_difference_limit").value_or(QString()).toDouble(&ok);
    return ok && std::isfinite(limit) && limit >= 0.0 ? limit : kDefaultDifferenceLimit;
}

std::optional<qint64> open_id(Session& s)
{
    // A session is open while its closed_at is NULL.
    return s.scalar_int("SELECT id FROM till_sessions WHERE closed_at IS NULL");
}

QJsonArray money_array(const std::vector<DenominationCount>& list)
{
    QJsonArray array;
    for (const auto& d : list)
        array.append(QJsonObject{{u"value"_s, d.value}, {u"count"_s, d.count}});
    return array;
}

std::optional<double> opt_number(const QJsonValue& v)
{
    // Only a JSON number counts. A missing key or null gives nothing, which keeps "not counted"
    // distinct from 0.
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

} // namespace

double TillReport::takings() const
{
    // Sales less refunds over every tender row, with dues left out, rounded once at the end.
    double sum = 0.0;
    for (const auto& t : tenders)
        sum += t.sales - t.refunds;
    return cents(sum);
}

// Points into tenders, or null when no row has that name. The pointer stays valid only while
// tenders is unchanged.
const TenderTakings* TillReport::tender(const QString& name) const
{
    for (const auto& t : tenders) {
        if (t.tender == name)
            return &t;
    }
    return nullptr;
}

namespace till_sessions {

// Used inside a write session by writes that need a session. It reuses the open one, or else opens
// one whose float is what the latest close left in the drawer, or 0.
qint64 open_session_id(Session& s, qint64 user_id)
{
    if (const auto open = open_id(s))
        return *open;
    auto last = s.query("SELECT IFNULL(left_in_drawer, 0) FROM till_sessions "
                        "WHERE closed_at IS NOT NULL ORDER BY id DESC LIMIT 1");
    const double float_left = last.executeStep() ? last.getColumn(0).getDouble() : 0.0;
    // Returns the new session's id from the insert.
    return s.insert("INSERT INTO till_sessions (opened_at, opened_by, opening_float) "
                    "VALUES (?, ?, ?)",
                    timestamps::now_stored(), user_id, float_left);
}

std::optional<QString> money_refusal(double amount, const QString& what)
{
    if (!std::isfinite(amount))
        return QStringLiteral("%1 is not a number.").arg(what);
    if (amount < 0.0)
        return QStringLiteral("%1 cannot be below 0.").arg(what);
    const auto paise = tenders::paise(amount);
    if (!paise)
        return QStringLiteral("%1 is beyond the largest amount the till takes.").arg(what);
    // Refuses a third decimal, with a tolerance scaled to the amount. 12.34 passes, and 12.345 is
    // 0.5 paisa off its rounding and fails. Binary noise such as 0.1 + 0.2 (30.000000000000004
    // when scaled) stays far under the tolerance.
    if (std::fabs(amount * 100.0 - static_cast<double>(*paise)) > 1e-6 * std::max(1.0, amount))
        return QStringLiteral("%1 has more than two decimals.").arg(what);
    return std::nullopt;
}

// A read error is logged and reported as no open session.
std::optional<OpenSessionInfo> open_session()
{
    return run_operation(
        [] {
            return get_db_read_session([](Session& s) -> std::optional<OpenSessionInfo> {
                auto row = s.query("SELECT id, opened_at, opening_float FROM till_sessions "
                                   "WHERE closed_at IS NULL");
                if (!row.executeStep())
                    return std::nullopt;
                return OpenSessionInfo{column::integer(row.getColumn(0)),
                                       column::text(row.getColumn(1)),
                                       column::real(row.getColumn(2))};
            });
        },
        [](const QString& e) -> std::optional<OpenSessionInfo> {
            logger::error(u"Error reading the open till session: "_s + e);
            return std::nullopt;
        });
}

// Suggests the next opening float: the cash left at the latest close by id, or 0 when there is
// none.
double proposed_float()
{
    return run_operation(
        [] {
            return get_db_read_session([](Session& s) {
                auto last = s.query("SELECT IFNULL(left_in_drawer, 0) FROM till_sessions "
                                    "WHERE closed_at IS NOT NULL ORDER BY id DESC LIMIT 1");
                return last.executeStep() ? column::real(last.getColumn(0)) : 0.0;
            });
        },
        [](const QString& e) {
            logger::error(u"Error reading the last close: "_s + e);
            return 0.0;
        });
}

OpResult open_session(qint64 user_id, double opening_float)
{
    // The float is checked before any database work.
    if (auto why = money_refusal(opening_float, u"The opening float"_s))
        return {false, *why};
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) {
                // The check and the insert share one write session, so a second open is refused
                // rather than added.
                if (open_id(s))
                    return OpResult{false, u"A till session is already open."_s};
                s.insert("INSERT INTO till_sessions (opened_at, opened_by, opening_float) "
                         "VALUES (?, ?, ?)",
                         timestamps::now_stored(), user_id, cents(opening_float));
                logger::info(QStringLiteral("Till session opened with a float of %1")
                                 .arg(number_format::fixed(opening_float, 2)));
                return OpResult{true, u"Till session opened."_s};
            });
        },
        [](const QString& e) {
            logger::error(u"Error opening a till session: "_s + e);
            return OpResult{false, u"The till session could not be opened: "_s + e};
        });
}

OpResult record_cash_movement(qint64 user_id, const QString& direction, double amount,
                              const QString& reason)
{
    // The direction must be one of the two constants exactly.
    if (direction != kCashIn && direction != kCashOut)
        return {false, u"Cash is paid either in or out."_s};
    if (auto why = money_refusal(amount, u"The amount"_s))
        return {false, *why};
    // money_refusal lets 0 through, so a zero amount is refused here.
    if (tenders::paise(amount).value_or(0) == 0)
        return {false, u"The amount must be above 0."_s};
    const QString why = reason.trimmed();
    if (why.isEmpty())
        return {false, u"Say why the cash is paid in or out."_s};
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) {
                // A movement opens a session when none is open, so it is never recorded without
                // one.
                const qint64 session_id = open_session_id(s, user_id);
                s.insert("INSERT INTO cash_movements (session_id, direction, amount, reason, "
                         "user_id, created_at) VALUES (?, ?, ?, ?, ?, ?)",
                         session_id, direction, cents(amount), why, user_id,
                         timestamps::now_stored());
                return OpResult{true,
                                direction == kCashIn ? u"Cash paid in."_s : u"Cash paid out."_s};
            });
        },
        [](const QString& e) {
            logger::error(u"Error recording a cash movement: "_s + e);
            return OpResult{false, u"The cash movement could not be recorded: "_s + e};
        });
}

std::vector<double> denominations()
{
    // Taken from the cash_denominations setting, or the default when settings cannot be read or
    // the value is blank.
    const QString text = [] {
        if (const auto map = read_settings()) {
            const auto it = map->find(u"cash_denominations"_s);
            if (it != map->end() && !it->second.trimmed().isEmpty())
                return it->second;
        }
        return kDefaultDenominations;
    }();
    std::vector<double> list;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        // Drops entries that are not positive two-decimal amounts, and repeats. "500, 500,abc,0.5"
        // gives 500 and 0.5.
        if (ok && value > 0.0 && !money_refusal(value, QString()) &&
            std::find(list.begin(), list.end(), value) == list.end())
            list.push_back(value);
    }
    // If nothing survives, the default list is used.
    if (list.empty()) {
        for (const QString& part : kDefaultDenominations.split(u','))
            list.push_back(part.toDouble());
    }
    std::sort(list.begin(), list.end(), std::greater<>());
    return list;
}

// Sums value times count in paise. 3 × 500 and 7 × 2 give 150000 + 1400 = 151400 paise, 1514.00.
// An invalid value, a count out of range or a total past the ceiling gives nothing.
std::optional<double> counted_cash(const std::vector<DenominationCount>& counts)
{
    qint64 total = 0;
    for (const auto& d : counts) {
        const auto each = tenders::paise(d.value);
        if (!each || d.count < 0 || d.count > kMaxCount)
            return std::nullopt;
        total += *each * d.count;
    }
    const double amount = static_cast<double>(total) / 100.0;
    if (amount > tenders::kMaxAmount)
        return std::nullopt;
    return cents(amount);
}

double difference_limit()
{
    // Public wrapper over difference_limit_in. A database error yields the default.
    return run_operation([] { return get_db_read_session(difference_limit_in); },
                         [](const QString& e) {
                             logger::error(u"Error reading the close's difference limit: "_s + e);
                             return kDefaultDifferenceLimit;
                         });
}

// Builds a session's report from stored rows and writes nothing. Order matters: completed_sales
// sets net sales before add_returns subtracts from them, add_taxes fills rates before returns net
// against them, and set_expected runs last.
TillReport compute_report(Session& s, qint64 session_id)
{
    TillReport r;
    r.session_id = session_id;
    r.tenders = empty_tenders();
    {
        auto row = s.query("SELECT opened_at, opened_by, opening_float FROM till_sessions "
                           "WHERE id = ?",
                           session_id);
        if (!row.executeStep())
            throw std::runtime_error("no such till session");
        r.opened_at = column::text(row.getColumn(0));
        r.opened_by = operator_names::of(s, column::opt_integer(row.getColumn(1)));
        r.opening_float = column::real(row.getColumn(2));
    }
    // The session's completed sales, read once: their sums here, their ids
    // to pick out their lines and payments below.
    const std::vector<qint64> ids = completed_sales(s, session_id, r);
    if (!ids.empty()) {
        // First and last invoices come from completed sales only.
        auto first = s.query("SELECT invoice_number FROM sales WHERE id = ?", ids.front());
        if (first.executeStep())
            r.first_invoice = column::text(first.getColumn(0));
        auto last = s.query("SELECT invoice_number FROM sales WHERE id = ?", ids.back());
        if (last.executeStep())
            r.last_invoice = column::text(last.getColumn(0));
        add_taxes(s, ids, r);
        add_payments(s, ids, r);
    }
    {
        // Most dues are paid outside a session (NULL): gathered statistics
        // then rate the session index as useless and the planner reads every
        // payment the shop ever took. One session's payments are few.
        auto row = s.query("SELECT tender, SUM(amount) FROM customer_payments "
                           "INDEXED BY ix_customer_payments_session_id "
                           "WHERE session_id = ? GROUP BY tender",
                           session_id);
        while (row.executeStep()) {
            const double amount = cents(column::real(row.getColumn(1)));
            // Dues are assigned per tender, one row each through GROUP BY, and also added into the
            // total collected.
            tender_row(r.tenders, column::text(row.getColumn(0))).dues = amount;
            r.dues_collected = cents(r.dues_collected + amount);
        }
    }
    {
        auto row = s.query("SELECT direction, SUM(amount) FROM cash_movements "
                           "WHERE session_id = ? GROUP BY direction",
                           session_id);
        while (row.executeStep()) {
            const double amount = cents(column::real(row.getColumn(1)));
            // Any direction other than kCashIn is counted as paid out.
            if (column::text(row.getColumn(0)) == kCashIn)
                r.cash_in = amount;
            else
                r.cash_out = amount;
        }
    }
    add_returns(s, session_id, r);
    set_expected(r);
    return r;
}

namespace {

// The open session's figures so far, as the operator asks for them.
std::optional<TillReport> report_so_far(Session& s, qint64 user_id)
{
    // Nothing when no session is open.
    const auto id = open_id(s);
    if (!id)
        return std::nullopt;
    TillReport r = compute_report(s, *id);
    // Stamped with now and the asking operator, so the report reads as of this moment without
    // closing anything.
    r.closed_at = timestamps::now_stored();
    r.closed_by = operator_names::of(s, user_id);
    return r;
}

} // namespace

std::optional<TillReport> x_report(qint64 user_id)
{
    // Rights are checked before any database work. A refusal is logged and yields nothing.
    if (!rights::allowed(user_id, Right::XReport)) {
        logger::warning(QStringLiteral("X report refused for user ID %1.").arg(user_id));
        return std::nullopt;
    }
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> std::optional<TillReport> {
                auto r = report_so_far(s, user_id);
                // The audit entry shares the report's write session, and none is written when no
                // session is open.
                if (r) {
                    audit::record(s, user_id,
                                  {audit::action::kXReport,
                                   QStringLiteral("Session %1").arg(r->session_id), std::nullopt,
                                   std::nullopt, std::nullopt});
                }
                return r;
            });
        },
        [](const QString& e) -> std::optional<TillReport> {
            logger::error(u"Error making the X report: "_s + e);
            return std::nullopt;
        });
}

// Shows what a close would record without closing. It makes a read-only report with the count
// applied, but no limit check and no Z number.
std::optional<TillReport> preview_close(qint64 user_id, const CloseCount& count)
{
    if (!rights::allowed(user_id, Right::ZClose))
        return std::nullopt;
    auto r = run_operation(
        [&] {
            return get_db_read_session(
                [&](Session& s) -> std::optional<TillReport> { return report_so_far(s, user_id); });
        },
        [](const QString& e) -> std::optional<TillReport> {
            logger::error(u"Error making the X report: "_s + e);
            return std::nullopt;
        });
    // The count is applied only when there is a report.
    if (r)
        set_counts(*r, count);
    return r;
}

// Runs inside the caller's write session. It checks rights and the open session and refuses an
// unexplained difference over the limit. It then numbers, stamps and stores the report.
CloseResult close_in(Session& s, qint64 user_id, const CloseCount& count)
{
    if (!rights::allowed(user_id, Right::ZClose))
        return CloseResult{false, rights::refusal(Right::ZClose), std::nullopt};
    const auto id = open_id(s);
    if (!id)
        return CloseResult{false, u"No till session is open."_s, std::nullopt};
    TillReport r = compute_report(s, *id);
    set_counts(r, count);
    const double limit = difference_limit_in(s);
    // A given reason lets any difference through. Without one, a cash count 150.00 short against a
    // limit of 100.00 is refused.
    if (r.difference_reason.isEmpty() && over_limit(r, limit)) {
        return CloseResult{false,
                           QStringLiteral("The count differs from what the till expects by more "
                                          "than %1: say why before closing.")
                               .arg(number_format::fixed(limit, 2)),
                           std::nullopt};
    }
    // The next number is read inside the write lock, so two closes never
    // take the same one and a refused close takes none.
    r.z_number = s.scalar_int("SELECT IFNULL(MAX(z_number), 0) + 1 FROM till_sessions");
    r.closed_at = timestamps::now_stored();
    r.closed_by = operator_names::of(s, user_id);
    const TenderTakings* card = r.tender(tenders::kCard);
    const TenderTakings* upi = r.tender(tenders::kUpi);
    // The closed_at IS NULL guard leaves no row changed if the session was closed after it was
    // read, and that case throws below.
    const int changed = s.exec(
        "UPDATE till_sessions SET closed_at = ?, closed_by = ?, z_number = ?, counted_cash = ?, "
        "counted_card = ?, counted_upi = ?, denominations = ?, difference_reason = ?, "
        "closing_report = ?, left_in_drawer = ? WHERE id = ? AND closed_at IS NULL",
        r.closed_at, user_id, *r.z_number, r.tender(tenders::kCash)->counted,
        card ? card->counted : std::nullopt, upi ? upi->counted : std::nullopt,
        QString::fromUtf8(
            QJsonDocument(money_array(r.denominations)).toJson(QJsonDocument::Compact)),
        r.difference_reason, to_json(r), r.left_in_drawer, *id);
    if (changed != 1)
        throw std::runtime_error("the till session was closed meanwhile");
    const TenderTakings* cash = r.tender(tenders::kCash);
    // The audit notes expected and counted cash, with "-" when cash was not counted.
    audit::record(s, user_id,
                  {audit::action::kZClose, QStringLiteral("Z %1").arg(*r.z_number),
                   QStringLiteral("cash expected %1").arg(number_format::fixed(cash->expected, 2)),
                   QStringLiteral("cash counted %1")
                       .arg(cash->counted ? number_format::fixed(*cash->counted, 2) : u"-"_s),
                   std::nullopt});
    return CloseResult{true, QStringLiteral("Z %1 closed.").arg(*r.z_number), r};
}

CloseResult close_session(qint64 user_id, const CloseCount& count)
{
    // The count is checked before a write session is opened.
    if (auto why = count_refusal(count))
        return {false, *why, std::nullopt};
    return run_operation(
        [&] {
            CloseResult result =
                get_db_session([&](Session& s) { return close_in(s, user_id, count); });
            // Only successful closes are logged. A refusal from close_in returns with ok false.
            if (result.ok)
                logger::info(
                    QStringLiteral("Till session closed: Z %1").arg(*result.report->z_number));
            return result;
        },
        [](const QString& e) {
            logger::error(u"Error closing the till session: "_s + e);
            return CloseResult{false, u"The till session could not be closed: "_s + e,
                               std::nullopt};
        });
}

OpResult record_drawer_opening(qint64 user_id, std::optional<quint64> approval)
{
    // Handles its own errors: a rights::Denied message goes to the cashier as it is, and other
    // exceptions are logged and reported generically.
    try {
        // Yields the approver when another user approved, which is recorded in the audit entry.
        const std::optional<qint64> approver =
            rights::require_or_approved(user_id, Right::DrawerWithoutSale, approval);
        get_db_session([&](Session& s) {
            const auto session = open_id(s);
            audit::record(s, user_id,
                          {audit::action::kDrawerOpened,
                           session ? QStringLiteral("Session %1").arg(*session) : QString(),
                           std::nullopt, std::nullopt, approver});
        });
        return {true, QString()};
    } catch (const rights::Denied& e) {
        return {false, e.message()};
    } catch (const std::exception& e) {
        logger::error(u"Error recording the drawer's opening: "_s + QString::fromUtf8(e.what()));
        return {false, u"Database error occurred."_s};
    }
}

std::vector<ClosedSessionRow> closed_sessions(int offset, int limit)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                std::vector<ClosedSessionRow> list;
                // Pages closed sessions, newest Z number first.
                auto row = s.query("SELECT z_number, closing_report FROM till_sessions "
                                   "WHERE closed_at IS NOT NULL ORDER BY z_number DESC "
                                   "LIMIT ? OFFSET ?",
                                   limit, offset);
                while (row.executeStep()) {
                    ClosedSessionRow item;
                    item.z_number = column::integer(row.getColumn(0));
                    // A row whose stored JSON does not parse keeps its Z number, with the other
                    // fields left at their defaults.
                    if (const auto r = from_json(column::text(row.getColumn(1)))) {
                        item.opened_at = r->opened_at;
                        item.closed_at = r->closed_at;
                        item.closed_by = r->closed_by;
                        item.net_sales = r->net_sales;
                        double difference = 0.0;
                        // A net figure across tenders, so a cash shortfall and a card surplus
                        // offset: −50.00 and +50.00 show 0.00.
                        for (const auto& t : r->tenders)
                            difference += t.difference();
                        item.difference = cents(difference);
                    }
                    list.push_back(item);
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(u"Error listing past closes: "_s + e);
            return std::vector<ClosedSessionRow>{};
        });
}

qint64 closed_session_count()
{
    // The total for paging with closed_sessions, or 0 on error.
    return run_operation(
        [] {
            return get_db_read_session([](Session& s) {
                return s
                    .scalar_int("SELECT COUNT(*) FROM till_sessions "
                                "WHERE closed_at IS NOT NULL")
                    .value_or(0);
            });
        },
        [](const QString& e) -> qint64 {
            logger::error(u"Error counting past closes: "_s + e);
            return 0;
        });
}

std::optional<TillReport> closed_report(qint64 z_number)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) -> std::optional<TillReport> {
                auto row = s.query("SELECT closing_report FROM till_sessions WHERE z_number = ?",
                                   z_number);
                if (!row.executeStep())
                    return std::nullopt;
                // Returns the report as stored at close, not recomputed from current rows.
                return from_json(column::text(row.getColumn(0)));
            });
        },
        [](const QString& e) -> std::optional<TillReport> {
            logger::error(u"Error reading a past close: "_s + e);
            return std::nullopt;
        });
}

// Today's takings per tender by local day and creation time, regardless of sessions. Tenders that
// are not listed, credit among them, get rows appended at the end.
std::vector<TenderTakings> todays_takings()
{
    return run_operation(
        [] {
            return get_db_read_session([](Session& s) {
                const QDate today = local_days::today();
                // range.first is inclusive and range.past is exclusive, which bounds each query
                // below.
                const auto range = local_days::stored_range(today, today);
                std::vector<TenderTakings> list = empty_tenders();
                auto sold = s.query("SELECT p.tender, SUM(p.amount) FROM sales s "
                                    "JOIN sale_payments p ON p.sale_id = s.id "
                                    "WHERE s.created_at >= ? AND s.created_at < ? "
                                    "AND s.status = 'Completed' GROUP BY p.tender",
                                    range.first, range.past);
                while (sold.executeStep()) {
                    tender_row(list, column::text(sold.getColumn(0))).sales =
                        cents(column::real(sold.getColumn(1)));
                }
                auto dues = s.query("SELECT tender, SUM(amount) FROM customer_payments "
                                    "WHERE created_at >= ? AND created_at < ? GROUP BY tender",
                                    range.first, range.past);
                while (dues.executeStep()) {
                    tender_row(list, column::text(dues.getColumn(0))).dues =
                        cents(column::real(dues.getColumn(1)));
                }
                auto refunds = s.query("SELECT p.tender, SUM(p.amount) FROM sale_returns x "
                                       "JOIN sale_return_payments p ON p.return_id = x.id "
                                       "WHERE x.created_at >= ? AND x.created_at < ? "
                                       "GROUP BY p.tender",
                                       range.first, range.past);
                while (refunds.executeStep()) {
                    tender_row(list, column::text(refunds.getColumn(0))).refunds =
                        cents(column::real(refunds.getColumn(1)));
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(u"Error reading today's takings: "_s + e);
            return std::vector<TenderTakings>{};
        });
}

// Writes every report field as compact JSON. counted, z_number and left_in_drawer are written only
// when present, so from_json can tell absence from 0.
QString to_json(const TillReport& r)
{
    QJsonArray taxes;
    for (const auto& t : r.taxes) {
        taxes.append(QJsonObject{{u"rate"_s, t.rate},
                                 {u"taxable"_s, t.taxable},
                                 {u"cgst"_s, t.cgst},
                                 {u"sgst"_s, t.sgst},
                                 {u"igst"_s, t.igst}});
    }
    QJsonArray tender_list;
    for (const auto& t : r.tenders) {
        QJsonObject item{{u"tender"_s, t.tender},
                         {u"sales"_s, t.sales},
                         {u"dues"_s, t.dues},
                         {u"refunds"_s, t.refunds},
                         {u"expected"_s, t.expected}};
        if (t.counted)
            item.insert(u"counted"_s, *t.counted);
        tender_list.append(item);
    }
    QJsonObject o{
        {u"session_id"_s, r.session_id},
        {u"opened_at"_s, r.opened_at},
        {u"closed_at"_s, r.closed_at},
        {u"opened_by"_s, r.opened_by},
        {u"closed_by"_s, r.closed_by},
        {u"first_invoice"_s, r.first_invoice},
        {u"last_invoice"_s, r.last_invoice},
        {u"first_credit_note"_s, r.first_credit_note},
        {u"last_credit_note"_s, r.last_credit_note},
        {u"sale_count"_s, r.sale_count},
        {u"gross_sales"_s, r.gross_sales},
        {u"discounts"_s, r.discounts},
        {u"returns"_s, r.returns},
        {u"net_sales"_s, r.net_sales},
        {u"tax"_s, r.tax},
        {u"taxes"_s, taxes},
        {u"tenders"_s, tender_list},
        {u"credit_given"_s, r.credit_given},
        {u"dues_collected"_s, r.dues_collected},
        {u"cash_in"_s, r.cash_in},
        {u"cash_out"_s, r.cash_out},
        {u"opening_float"_s, r.opening_float},
        {u"denominations"_s, money_array(r.denominations)},
        {u"difference_reason"_s, r.difference_reason},
    };
    if (r.z_number)
        o.insert(u"z_number"_s, *r.z_number);
    if (r.left_in_drawer)
        o.insert(u"left_in_drawer"_s, *r.left_in_drawer);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<TillReport> from_json(const QString& text)
{
    // Only text that is not a JSON object is rejected. Missing keys read as 0 or empty through
    // QJsonValue's defaults.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    TillReport r;
    r.session_id = o.value(u"session_id"_s).toInteger();
    // Checked with contains, so a report that was never closed keeps z_number empty rather than 0.
    if (o.contains(u"z_number"_s))
        r.z_number = o.value(u"z_number"_s).toInteger();
    r.opened_at = o.value(u"opened_at"_s).toString();
    r.closed_at = o.value(u"closed_at"_s).toString();
    r.opened_by = o.value(u"opened_by"_s).toString();
    r.closed_by = o.value(u"closed_by"_s).toString();
    r.first_invoice = o.value(u"first_invoice"_s).toString();
    r.last_invoice = o.value(u"last_invoice"_s).toString();
    r.first_credit_note = o.value(u"first_credit_note"_s).toString();
    r.last_credit_note = o.value(u"last_credit_note"_s).toString();
    r.sale_count = o.value(u"sale_count"_s).toInteger();
    r.gross_sales = o.value(u"gross_sales"_s).toDouble();
    r.discounts = o.value(u"discounts"_s).toDouble();
    r.returns = o.value(u"returns"_s).toDouble();
    r.net_sales = o.value(u"net_sales"_s).toDouble();
    r.tax = o.value(u"tax"_s).toDouble();
    for (const auto& v : o.value(u"taxes"_s).toArray()) {
        const QJsonObject t = v.toObject();
        r.taxes.push_back(TaxAtRate{t.value(u"rate"_s).toDouble(), t.value(u"taxable"_s).toDouble(),
                                    t.value(u"cgst"_s).toDouble(), t.value(u"sgst"_s).toDouble(),
                                    t.value(u"igst"_s).toDouble()});
    }
    for (const auto& v : o.value(u"tenders"_s).toArray()) {
        const QJsonObject t = v.toObject();
        TenderTakings item{t.value(u"tender"_s).toString(),   t.value(u"sales"_s).toDouble(),
                           t.value(u"dues"_s).toDouble(),     t.value(u"refunds"_s).toDouble(),
                           t.value(u"expected"_s).toDouble(), opt_number(t.value(u"counted"_s))};
        r.tenders.push_back(item);
    }
    r.credit_given = o.value(u"credit_given"_s).toDouble();
    r.dues_collected = o.value(u"dues_collected"_s).toDouble();
    r.cash_in = o.value(u"cash_in"_s).toDouble();
    r.cash_out = o.value(u"cash_out"_s).toDouble();
    r.opening_float = o.value(u"opening_float"_s).toDouble();
    for (const auto& v : o.value(u"denominations"_s).toArray()) {
        const QJsonObject d = v.toObject();
        r.denominations.push_back(
            DenominationCount{d.value(u"value"_s).toDouble(), d.value(u"count"_s).toInteger()});
    }
    r.difference_reason = o.value(u"difference_reason"_s).toString();
    r.left_in_drawer = opt_number(o.value(u"left_in_drawer"_s));
    return r;
}

} // namespace till_sessions
