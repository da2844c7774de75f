#include "controllers/customer_credit.h"

#include "controllers/operation.h"
#include "controllers/operator_names.h"
#include "controllers/tenders.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "local_days.h"
#include "number_format.h"
#include "timestamps.h"

#include <algorithm>
#include <cmath>

namespace customer_credit {
namespace {

QString currency(Session& s)
{
    auto row = s.query("SELECT value FROM settings WHERE \"key\" = 'currency_symbol'");
    return row.executeStep() ? column::text(row.getColumn(0)) : QStringLiteral("$");
}

QString money(const QString& symbol, double value)
{
    return symbol + number_format::fixed(value, 2);
}

// Why `value` is no amount of money for `what`, or nothing. Zero is taken
// only when `zero_allowed`.
std::optional<QString> money_refusal(double value, const QString& what, bool zero_allowed)
{
    if (!std::isfinite(value))
        return QStringLiteral("%1 is not a number.").arg(what);
    if (value < 0.0 || (!zero_allowed && value == 0.0))
        return zero_allowed ? QStringLiteral("%1 cannot be below 0.").arg(what)
                            : QStringLiteral("%1 must be more than 0.").arg(what);
    if (value > tenders::kMaxAmount)
        return QStringLiteral("%1 can be at most %2.")
            .arg(what, number_format::fixed(tenders::kMaxAmount, 2));
    const double hundredths = value * 100.0;
    if (std::fabs(hundredths - std::round(hundredths)) > 1e-6)
        return QStringLiteral("%1 has at most two decimals.").arg(what);
    return std::nullopt;
}

QString next_receipt_number(Session& s)
{
    // Receipts are numbered inside the write transaction that records them,
    // so the newest row holds the highest number.
    auto last = s.query("SELECT receipt_number FROM customer_payments ORDER BY id DESC LIMIT 1");
    qint64 number = 0;
    if (last.executeStep()) {
        const QString text = column::text(last.getColumn(0));
        if (text.startsWith(kReceiptPrefix))
            number = text.mid(kReceiptPrefix.size()).toLongLong();
    }
    return kReceiptPrefix + QStringLiteral("%1").arg(number + 1, 4, 10, QLatin1Char('0'));
}

struct Account
{
    bool found = false;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> address;
    double credit_limit = 0.0;
    double balance_due = 0.0;
};

Account account(Session& s, qint64 customer_id)
{
    Account a;
    auto row = s.query("SELECT name, phone, address, IFNULL(credit_limit, 0), "
                       "IFNULL(balance_due, 0) FROM customers WHERE id = ?",
                       customer_id);
    if (row.executeStep()) {
        a.found = true;
        a.name = column::text(row.getColumn(0));
        a.phone = column::opt_text(row.getColumn(1));
        a.address = column::opt_text(row.getColumn(2));
        a.credit_limit = column::real(row.getColumn(3));
        a.balance_due = column::real(row.getColumn(4));
    }
    return a;
}

QDateTime local_time(const QString& stored)
{
    return timestamps::from_stored(stored).value_or(QDateTime()).toLocalTime();
}

// A statement entry with the stored time it sorts by.
struct Dated
{
    QString stored_time;
    StatementEntry entry;
};

DuesPaymentResult refused(const QString& why)
{
    return {false, why, std::nullopt};
}

} // namespace

std::optional<QString> limit_refusal(double limit)
{
    return money_refusal(limit, QStringLiteral("The credit limit"), true);
}

OpResult set_credit_limit(qint64 customer_id, double limit)
{
    if (const auto why = limit_refusal(limit))
        return {false, *why};
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> OpResult {
                if (s.exec("UPDATE customers SET credit_limit = ? WHERE id = ?",
                           number_format::cents(limit), customer_id) == 0)
                    return {false, QStringLiteral("Customer not found.")};
                return {true, QStringLiteral("Credit limit saved.")};
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error saving a credit limit: ") + e);
            return OpResult{false, QStringLiteral("Database error occurred.")};
        });
}

bool takes_dues(const QString& tender)
{
    return tender == tenders::kCash || tender == tenders::kCard || tender == tenders::kUpi;
}

DuesPaymentResult record_dues_payment(qint64 customer_id, const QString& tender, double amount,
                                      double received, qint64 user_id)
{
    if (!takes_dues(tender))
        return refused(QStringLiteral("Dues are paid in cash, by card or by UPI."));
    if (const auto why = money_refusal(amount, QStringLiteral("The amount paid"), false))
        return refused(*why);
    const bool cash = tender == tenders::kCash;
    if (cash) {
        if (const auto why = money_refusal(received, QStringLiteral("The cash received"), false))
            return refused(*why);
    }
    const double paid = number_format::cents(amount);
    const double handed = cash ? number_format::cents(received) : paid;
    if (handed < paid)
        return refused(QStringLiteral("The cash received is less than the amount paid."));
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> DuesPaymentResult {
                const Account a = account(s, customer_id);
                if (!a.found)
                    return refused(QStringLiteral("Customer not found."));
                const QString symbol = currency(s);
                const auto due = tenders::paise(a.balance_due).value_or(0);
                if (due <= 0)
                    return refused(QStringLiteral("%1 owes nothing.").arg(a.name));
                if (*tenders::paise(paid) > due) {
                    return refused(
                        QStringLiteral("%1 owes %2: a payment can be at most that, "
                                       "not %3.")
                            .arg(a.name, money(symbol, a.balance_due), money(symbol, paid)));
                }
                DuesReceipt r;
                r.receipt_number = next_receipt_number(s);
                const QString created_at = timestamps::now_stored();
                const qint64 session_id = till_sessions::open_session_id(s, user_id);
                r.change = number_format::cents(handed - paid);
                r.payment_id = s.insert(
                    "INSERT INTO customer_payments (receipt_number, customer_id, session_id, "
                    "tender, amount, received, change_given, user_id, created_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    r.receipt_number, customer_id, session_id, tender, paid, handed, r.change,
                    user_id, created_at);
                r.balance_before = a.balance_due;
                r.balance_after = number_format::cents(a.balance_due - paid);
                s.exec("UPDATE customers SET balance_due = ? WHERE id = ?", r.balance_after,
                       customer_id);
                r.cashier = operator_names::of(s, user_id);
                r.time = local_time(created_at);
                r.customer_id = customer_id;
                r.customer_name = a.name;
                r.customer_phone = a.phone;
                r.tender = tender;
                r.amount = paid;
                r.received = handed;
                const QString done =
                    QStringLiteral("Receipt %1: %2 paid; %3 still owed.")
                        .arg(r.receipt_number, money(symbol, paid), money(symbol, r.balance_after));
                return {true, done, r};
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error recording a dues payment: ") + e);
            return refused(QStringLiteral("Database error occurred."));
        });
}

StatementResult statement(qint64 customer_id, const QDate& first_day, const QDate& last_day)
{
    if (!first_day.isValid() || !last_day.isValid())
        return {false, QStringLiteral("Choose the first and the last day."), std::nullopt};
    if (last_day < first_day)
        return {false, QStringLiteral("The last day comes before the first."), std::nullopt};
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) -> StatementResult {
                const Account a = account(s, customer_id);
                if (!a.found)
                    return {false, QStringLiteral("Customer not found."), std::nullopt};
                const local_days::StoredRange range = local_days::stored_range(first_day, last_day);
                // Everything from the first day until now: what falls after
                // the last day only works the opening balance back.
                std::vector<Dated> all;
                auto sales =
                    s.query("SELECT s.invoice_number, s.created_at, SUM(p.amount) FROM sales s "
                            "JOIN sale_payments p ON p.sale_id = s.id AND p.tender = ? "
                            "WHERE s.customer_id = ? AND s.created_at >= ? GROUP BY s.id",
                            tenders::kCredit, customer_id, range.first);
                while (sales.executeStep()) {
                    StatementEntry e;
                    e.kind = StatementEntry::Kind::CreditSale;
                    e.reference = column::text(sales.getColumn(0));
                    e.details = QStringLiteral("Sale on account");
                    e.charged = column::real(sales.getColumn(2));
                    all.push_back({column::text(sales.getColumn(1)), e});
                }
                // Returns against the account join here, as entries of
                // Kind::Return that take their value off the debt.
                auto payments = s.query("SELECT receipt_number, created_at, tender, amount "
                                        "FROM customer_payments WHERE customer_id = ? "
                                        "AND created_at >= ?",
                                        customer_id, range.first);
                while (payments.executeStep()) {
                    StatementEntry e;
                    e.kind = StatementEntry::Kind::Payment;
                    e.reference = column::text(payments.getColumn(0));
                    e.details =
                        QStringLiteral("Payment (%1)").arg(column::text(payments.getColumn(2)));
                    e.paid = column::real(payments.getColumn(3));
                    all.push_back({column::text(payments.getColumn(1)), e});
                }
                std::stable_sort(all.begin(), all.end(), [](const Dated& x, const Dated& y) {
                    return x.stored_time < y.stored_time;
                });

                CustomerStatement st;
                st.customer_id = customer_id;
                st.customer_name = a.name;
                st.phone = a.phone;
                st.address = a.address;
                st.credit_limit = a.credit_limit;
                st.first_day = first_day;
                st.last_day = last_day;
                // Counted in paise so that the running balance adds up exactly.
                qint64 since = 0;
                for (const Dated& d : all)
                    since += tenders::paise(d.entry.charged).value_or(0) -
                             tenders::paise(d.entry.paid).value_or(0);
                qint64 balance = tenders::paise(a.balance_due).value_or(0) - since;
                st.opening_balance = static_cast<double>(balance) / 100.0;
                qint64 charged = 0;
                qint64 paid = 0;
                for (const Dated& d : all) {
                    if (d.stored_time >= range.past)
                        break;
                    StatementEntry e = d.entry;
                    const qint64 up = tenders::paise(e.charged).value_or(0);
                    const qint64 down = tenders::paise(e.paid).value_or(0);
                    charged += up;
                    paid += down;
                    balance += up - down;
                    e.balance = static_cast<double>(balance) / 100.0;
                    e.time = local_time(d.stored_time);
                    st.entries.push_back(std::move(e));
                }
                st.total_charged = static_cast<double>(charged) / 100.0;
                st.total_paid = static_cast<double>(paid) / 100.0;
                st.closing_balance = static_cast<double>(balance) / 100.0;
                return {true, QString(), std::move(st)};
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error preparing a customer statement: ") + e);
            return StatementResult{false, QStringLiteral("Database error occurred."), std::nullopt};
        });
}

} // namespace customer_credit
