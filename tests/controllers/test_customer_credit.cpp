/*
 * Exercises customer credit against a freshly seeded store: credit limits set directly and through
 * the customer save, credit checkouts refused past the limit, dues payments with their receipts
 * and till session, receipt numbering, the running account statement, and keeping a customer who
 * has a receipt. Each test gets its own TestStore in init and drops it in cleanup, which also
 * clears any fixed Clock time so a pinned time from one test does not carry into the next. The
 * helpers below read and overwrite balance_due in the customers table directly, so assertions
 * check stored state and not only returned values.
 */
#include "clock.h"
#include "controllers/customer_credit.h"
#include "controllers/sales_controller.h"
#include "controllers/tenders.h"
#include "database/connection.h"
#include "database/removal.h"
#include "store_probe.h"
#include "test_store.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Arlo Fenn and Maris Quell, as the store is seeded.
constexpr qint64 kArlo = 1;
constexpr qint64 kMaris = 2;

// Builds a one-line checkout of product 3 at the given price, paid wholly by the credit tender,
// and runs it through the real checkout path, so the limit check and balance update are the till's
// own. Line total, request totals and the single tender all equal price, so no discount or change
// affects the outcome.
CheckoutResult credit_sale(qint64 customer, double price)
{
    CheckoutLine l;
    l.product_id = 3;
    l.quantity = 1;
    l.unit_price = price;
    l.total_amount = price;
    CheckoutRequest r;
    r.user_id = 1;
    r.customer_id = customer;
    r.payment_method = tenders::kCredit;
    r.total_amount = price;
    r.net_amount = price;
    r.items = {l};
    r.tenders = {Tender{tenders::kCredit, price, price}};
    return SalesController::process_checkout(r);
}

// IFNULL turns a balance that was never set into 0, so a customer with no dues compares equal to
// 0.0.
double due(qint64 customer)
{
    return probe::real("SELECT IFNULL(balance_due, 0) FROM customers WHERE id = ?", customer);
}

// Overwrites balance_due without any ledger entry, so a test starts from a known debt; the
// statement test relies on this for an opening balance that no listed entry explains.
void owes(qint64 customer, double amount)
{
    get_db_session([&](Session& s) {
        s.exec("UPDATE customers SET balance_due = ? WHERE id = ?", amount, customer);
    });
}

// No time zone is given, so the result is local time; a string that does not match the format
// yields an invalid QDateTime.
QDateTime local(const QString& text)
{
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
}

} // namespace

class TestCustomerCredit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void credit_limit_is_money_data();
    void credit_limit_is_money();
    void credit_sales_stay_within_the_limit_set();
    void dues_payment_data();
    void dues_payment();
    void receipt_numbers_run_without_gaps();
    void statement_runs_the_balance_data();
    void statement_runs_the_balance();
    void statement_refuses_a_period_backwards();
    void customer_with_paid_dues_cannot_be_removed();

private:
    // Owns the seeded store for one test only; cleanup resets it before the next init builds a new
    // one.
    std::unique_ptr<TestStore> m_store;
};

void TestCustomerCredit::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    // Set explicitly because the refusal messages compared below embed the symbol, e.g.
    // Rs.1000.00.
    TestStore::set_setting("currency_symbol", u"Rs."_s);
}

void TestCustomerCredit::cleanup()
{
    // A test that pins the clock and then fails an assertion returns early without unpinning it;
    // clearing it here keeps later tests on the real clock.
    Clock::set_fixed(std::nullopt);
    m_store.reset();
}

void TestCustomerCredit::credit_limit_is_money_data()
{
    QTest::addColumn<double>("limit");
    QTest::addColumn<QString>("refusal"); // empty: stored
    QTest::newRow("no credit") << 0.0 << "";
    QTest::newRow("rupees and paise") << 1234.56 << "";
    QTest::newRow("the ceiling") << tenders::kMaxAmount << "";
    QTest::newRow("below 0") << -0.01 << u"The credit limit cannot be below 0."_s;
    // NaN and infinity share one refusal: both count as not a number, not as out of range.
    QTest::newRow("not a number") << std::nan("") << u"The credit limit is not a number."_s;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity()
                              << u"The credit limit is not a number."_s;
    // The ceiling itself is accepted in the row above; one more is refused, and the message prints
    // the ceiling with two decimals.
    QTest::newRow("above the ceiling")
        << tenders::kMaxAmount + 1 << u"The credit limit can be at most 10000000000.00."_s;
    // 10.005 is refused for its third decimal; it is not rounded to a storable value.
    QTest::newRow("a third decimal") << 10.005 << u"The credit limit has at most two decimals."_s;
}

void TestCustomerCredit::credit_limit_is_money()
{
    QFETCH(double, limit);
    QFETCH(QString, refusal);
    // IFNULL maps a missing limit to -1, which no accepted limit can be, so -1.0 proves a refused
    // limit left the column unset.
    const auto limit_of = [](qint64 id) {
        return probe::real("SELECT IFNULL(credit_limit, -1) FROM customers WHERE id = ?", id);
    };
    // Set on its own, and through the customer form's save.
    const OpResult set = customer_credit::set_credit_limit(kArlo, limit);
    CustomerSaveRequest edit;
    edit.id = kMaris;
    edit.name = u"Maris Quell"_s;
    edit.phone = u"+1 555-0111"_s;
    edit.credit_limit = limit;
    // The other seeded customer gets the same limit through save_customer, so both entry points
    // must accept or refuse alike, with identical messages.
    const OpResult saved = SalesController::save_customer(edit);
    if (refusal.isEmpty()) {
        QVERIFY2(set.ok, qPrintable(set.message));
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QCOMPARE(limit_of(kArlo), limit);
        QCOMPARE(limit_of(kMaris), limit);
    } else {
        QCOMPARE(set.message, refusal);
        QCOMPARE(saved.message, refusal);
        QVERIFY(!set.ok && !saved.ok);
        QCOMPARE(limit_of(kArlo), -1.0);
        QCOMPARE(limit_of(kMaris), -1.0);
    }
    // A save that leaves the limit out keeps it.
    edit.credit_limit.reset();
    QVERIFY(SalesController::save_customer(edit).ok);
    // After a refusal the column is still unset, so a save without a limit must also leave it at
    // -1.
    QCOMPARE(limit_of(kMaris), refusal.isEmpty() ? limit : -1.0);
    // An unknown id is refused even with a limit of 10, which would otherwise be accepted.
    QCOMPARE(customer_credit::set_credit_limit(999, 10).message, u"Customer not found."_s);
}

void TestCustomerCredit::credit_sales_stay_within_the_limit_set()
{
    QVERIFY(customer_credit::set_credit_limit(kArlo, 1000).ok);
    // Limit 1000, first sale 600 leaves 400 of room; the next sale of 400.01 is over by one paisa
    // and is refused with the balance untouched.
    const CheckoutResult first = credit_sale(kArlo, 600);
    QVERIFY2(first.ok, qPrintable(first.message));
    QCOMPARE(due(kArlo), 600.0);
    const CheckoutResult over = credit_sale(kArlo, 400.01);
    QVERIFY(!over.ok);
    // The message gives limit, current dues, remaining room and the amount asked, each to two
    // decimals with the symbol set in init.
    QCOMPARE(over.message,
             u"Arlo Fenn's credit limit is Rs.1000.00 and they owe Rs.600.00: at most Rs.400.00 "
             "more can go on their account, not Rs.400.01. Take the rest in another payment "
             "mode."_s);
    QCOMPARE(due(kArlo), 600.0);
    // Paying dues makes room again.
    QVERIFY(customer_credit::record_dues_payment(kArlo, tenders::kUpi, 100, 100, 1).ok);
    QVERIFY(credit_sale(kArlo, 500).ok);
    QCOMPARE(due(kArlo), 1000.0);
}

void TestCustomerCredit::dues_payment_data()
{
    QTest::addColumn<QString>("tender");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("received");
    QTest::addColumn<QString>("refusal"); // empty: taken
    QTest::addColumn<double>("change");
    QTest::addColumn<double>("due_after");
    // Shared by the three rows whose tender is not cash, card or UPI, including a string that
    // matches no accepted tender constant.
    const QString tender_refusal = u"Dues are paid in cash, by card or by UPI."_s;
    // Arlo Fenn owes 1000.00.
    QTest::newRow("cash, exact") << tenders::kCash << 400.0 << 400.0 << "" << 0.0 << 600.0;
    // Cash handed over above the amount gives change: 500 received on 400 paid returns 100, dues
    // 1000 → 600.
    QTest::newRow("cash with change") << tenders::kCash << 400.0 << 500.0 << "" << 100.0 << 600.0;
    // For card and UPI rows received is 0; the stored received value is the amount itself (see the
    // row check in dues_payment).
    QTest::newRow("card, all of it") << tenders::kCard << 1000.0 << 0.0 << "" << 0.0 << 0.0;
    QTest::newRow("UPI, paise") << tenders::kUpi << 250.55 << 250.55 << "" << 0.0 << 749.45;
    // Paying more than is owed is refused outright, even by one paisa, so dues never go below 0.
    QTest::newRow("a paisa more than owed")
        << tenders::kCash << 1000.01 << 1000.01
        << u"Arlo Fenn owes Rs.1000.00: a payment can be at most that, not Rs.1000.01."_s << 0.0
        << 1000.0;
    QTest::newRow("zero") << tenders::kCash << 0.0 << 0.0
                          << u"The amount paid must be more than 0."_s << 0.0 << 1000.0;
    QTest::newRow("negative") << tenders::kUpi << -5.0 << -5.0
                              << u"The amount paid must be more than 0."_s << 0.0 << 1000.0;
    QTest::newRow("not a number") << tenders::kCard << std::nan("") << 0.0
                                  << u"The amount paid is not a number."_s << 0.0 << 1000.0;
    // The third decimal is refused before cash received is compared, even though 20 covers the
    // amount.
    QTest::newRow("a third decimal")
        << tenders::kCash << 10.001 << 20.0 << u"The amount paid has at most two decimals."_s << 0.0
        << 1000.0;
    QTest::newRow("cash short") << tenders::kCash << 400.0 << 300.0
                                << u"The cash received is less than the amount paid."_s << 0.0
                                << 1000.0;
    QTest::newRow("loyalty points")
        << tenders::kPoints << 10.0 << 10.0 << tender_refusal << 0.0 << 1000.0;
    QTest::newRow("customer credit")
        << tenders::kCredit << 10.0 << 10.0 << tender_refusal << 0.0 << 1000.0;
    QTest::newRow("a name of no tender")
        << u"cash"_s << 10.0 << 10.0 << tender_refusal << 0.0 << 1000.0;
}

void TestCustomerCredit::dues_payment()
{
    QFETCH(QString, tender);
    QFETCH(double, amount);
    QFETCH(double, received);
    QFETCH(QString, refusal);
    QFETCH(double, change);
    QFETCH(double, due_after);
    // Every row starts from a debt of 1000, set directly so no earlier receipt or till session
    // exists.
    owes(kArlo, 1000);
    const customer_credit::DuesPaymentResult result =
        customer_credit::record_dues_payment(kArlo, tender, amount, received, 1);
    // Checked before branching, so a refusal must leave dues at 1000.
    QCOMPARE(due(kArlo), due_after);
    if (!refusal.isEmpty()) {
        QVERIFY(!result.ok);
        QCOMPARE(result.message, refusal);
        QVERIFY(!result.receipt);
        // A refused payment writes nothing: no payment row and no till session.
        QCOMPARE(probe::rows("customer_payments"), qint64(0));
        QCOMPARE(probe::rows("till_sessions"), qint64(0));
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.message));
    QVERIFY(result.receipt);
    const customer_credit::DuesReceipt& r = *result.receipt;
    // The first receipt in a fresh store is numbered RCT-0001.
    QCOMPARE(r.receipt_number, u"RCT-0001"_s);
    QCOMPARE(r.amount, amount);
    QCOMPARE(r.change, change);
    QCOMPARE(r.balance_before, 1000.0);
    QCOMPARE(r.balance_after, due_after);
    QCOMPARE(r.customer_name, u"Arlo Fenn"_s);
    // The cashier on the receipt is the full name of the user id passed in, here 1.
    QCOMPARE(r.cashier, probe::text("SELECT full_name FROM users WHERE id = 1"));
    // As recorded: in the open session, cash keeping what was handed over.
    const auto row = probe::rows_of("SELECT customer_id, amount, "
                                    "received, change_given, user_id, session_id "
                                    "FROM customer_payments");
    QCOMPARE(row.size(), 1);
    QCOMPARE(probe::text("SELECT receipt_number FROM customer_payments"), u"RCT-0001"_s);
    QCOMPARE(probe::text("SELECT tender FROM customer_payments"), tender);
    QCOMPARE(row[0][0].toLongLong(), kArlo);
    QCOMPARE(row[0][1].toDouble(), amount);
    // Cash rows keep what was handed over; card and UPI store the amount itself as received.
    QCOMPARE(row[0][2].toDouble(), tender == tenders::kCash ? received : amount);
    QCOMPARE(row[0][3].toDouble(), change);
    QCOMPARE(row[0][4].toLongLong(), qint64(1));
    // The store starts with no till session (the refused rows see none), so the open one here was
    // opened when the payment was recorded.
    QCOMPARE(row[0][5].toLongLong(),
             probe::integer("SELECT id FROM till_sessions WHERE closed_at IS NULL"));
}

void TestCustomerCredit::receipt_numbers_run_without_gaps()
{
    // Dues of 300 and 50: paying 100 then 200 clears the first, 50 clears the second.
    owes(kArlo, 300);
    owes(kMaris, 50);
    QStringList numbers;
    const auto pay = [&](qint64 customer, double amount) {
        const auto result =
            customer_credit::record_dues_payment(customer, tenders::kCash, amount, amount, 1);
        if (result.receipt)
            numbers << result.receipt->receipt_number;
        return result;
    };
    QVERIFY(pay(kArlo, 100).ok);
    QVERIFY(!pay(kMaris, 60).ok); // refused: takes no number
    QVERIFY(pay(kMaris, 50).ok);
    QVERIFY(pay(kArlo, 200).ok);
    // With dues at 0, any further payment is refused with its own message, not the over-payment
    // one.
    const auto nothing_owed = pay(kArlo, 1);
    QCOMPARE(nothing_owed.message, u"Arlo Fenn owes nothing."_s);
    // Numbers run across customers and skip the refused attempt: three receipts, RCT-0001 to
    // RCT-0003 in order.
    QCOMPARE(numbers, (QStringList{u"RCT-0001"_s, u"RCT-0002"_s, u"RCT-0003"_s}));
    QCOMPARE(probe::rows_of("SELECT receipt_number FROM customer_payments ORDER BY id").size(), 3);
    QCOMPARE(due(kArlo), 0.0);
    QCOMPARE(due(kMaris), 0.0);
    // All in the one open session.
    QCOMPARE(probe::integer("SELECT COUNT(DISTINCT session_id) FROM customer_payments"), qint64(1));
}

void TestCustomerCredit::statement_runs_the_balance_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<double>("opening");
    QTest::addColumn<QStringList>("references");
    QTest::addColumn<QList<double>>("balances");
    QTest::addColumn<double>("closing");
    // Runner's entries move the balance 100 → 600 (sale 500) → 400 (payment 200) → 700 (sale 300)
    // → 600 (payment 100) → 650 (sale 50); the other customer's sale takes INV-0003, so this
    // customer's invoices are INV-0001, INV-0002 and INV-0004.
    const auto day = [](int d) { return QDate(2026, 3, d); };
    // Owed before any of it: 100.00, carried in.
    QTest::newRow("the whole month")
        << day(1) << day(31) << 100.0
        << QStringList{u"INV-0001"_s, u"RCT-0001"_s, u"INV-0002"_s, u"RCT-0002"_s, u"INV-0004"_s}
        << QList<double>{600, 400, 700, 600, 650} << 650.0;
    // A period starting on the day of the midnight payment includes it; the opening 600 is the
    // balance after the first sale.
    QTest::newRow("from a payment at midnight")
        << day(5) << day(9) << 600.0 << QStringList{u"RCT-0001"_s, u"INV-0002"_s, u"RCT-0002"_s}
        << QList<double>{400, 700, 600} << 600.0;
    // A sale stamped exactly at midnight falls on its own day and the payment one second earlier
    // falls outside, so opening is 600 and the only entry takes it to 650.
    QTest::newRow("the day after a second before midnight")
        << day(10) << day(10) << 600.0 << QStringList{u"INV-0004"_s} << QList<double>{650} << 650.0;
    // A period with no entries has opening equal to closing: 700, the balance after the second
    // sale.
    QTest::newRow("days with nothing")
        << day(6) << day(8) << 700.0 << QStringList{} << QList<double>{} << 700.0;
    // A period wholly before any entry still reports the directly set debt of 100 as opening and
    // closing.
    QTest::newRow("before anything") << QDate(2026, 2, 1) << QDate(2026, 2, 28) << 100.0
                                     << QStringList{} << QList<double>{} << 100.0;
}

void TestCustomerCredit::statement_runs_the_balance()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(double, opening);
    QFETCH(QStringList, references);
    QFETCH(QList<double>, balances);
    QFETCH(double, closing);
    // A high limit so none of the credit sales below is refused.
    QVERIFY(customer_credit::set_credit_limit(kArlo, 5000).ok);
    owes(kArlo, 100);
    // Each entry takes its time from the pinned clock, placing entries at chosen moments,
    // including exact midnight and one second before it.
    const auto at = [](const QString& when) { Clock::set_fixed(local(when)); };
    at(u"2026-03-01 10:00:00"_s);
    QVERIFY(credit_sale(kArlo, 500).ok);
    at(u"2026-03-05 00:00:00"_s);
    QVERIFY(customer_credit::record_dues_payment(kArlo, tenders::kCash, 200, 200, 1).ok);
    at(u"2026-03-05 18:00:00"_s);
    QVERIFY(credit_sale(kArlo, 300).ok);
    // Another customer's account never shows (INV-0003).
    QVERIFY(customer_credit::set_credit_limit(kMaris, 5000).ok);
    QVERIFY(credit_sale(kMaris, 70).ok);
    at(u"2026-03-09 23:59:59"_s);
    QVERIFY(customer_credit::record_dues_payment(kArlo, tenders::kUpi, 100, 100, 1).ok);
    at(u"2026-03-10 00:00:00"_s);
    QVERIFY(credit_sale(kArlo, 50).ok);
    Clock::set_fixed(std::nullopt);

    const customer_credit::StatementResult result = customer_credit::statement(kArlo, first, last);
    QVERIFY2(result.ok, qPrintable(result.message));
    const customer_credit::CustomerStatement& st = *result.statement;
    QCOMPARE(st.customer_name, u"Arlo Fenn"_s);
    QCOMPARE(st.opening_balance, opening);
    QStringList shown;
    QList<double> running;
    double charged = 0;
    double paid = 0;
    // Summing the entries here checks the statement's totals and that closing equals opening plus
    // charges minus payments.
    for (const auto& e : st.entries) {
        shown << e.reference;
        running << e.balance;
        charged += e.charged;
        paid += e.paid;
        // Receipts must be payment entries and invoices credit-sale entries, told apart here by
        // the RCT- prefix.
        QCOMPARE(e.kind, e.reference.startsWith(u"RCT-"_s)
                             ? customer_credit::StatementEntry::Kind::Payment
                             : customer_credit::StatementEntry::Kind::CreditSale);
        // Both ends of the period are whole days and inclusive.
        QVERIFY(e.time.date() >= first && e.time.date() <= last);
    }
    QCOMPARE(shown, references);
    QCOMPARE(running, balances);
    QCOMPARE(st.total_charged, charged);
    QCOMPARE(st.total_paid, paid);
    QCOMPARE(st.closing_balance, closing);
    QCOMPARE(st.opening_balance + charged - paid, closing);
}

void TestCustomerCredit::statement_refuses_a_period_backwards()
{
    // A single-day period is allowed (see the data rows); only a last day before the first is
    // refused.
    const auto result = customer_credit::statement(kArlo, QDate(2026, 3, 2), QDate(2026, 3, 1));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, u"The last day comes before the first."_s);
    // An unknown customer is refused for statements as for limits.
    QCOMPARE(customer_credit::statement(999, QDate(2026, 3, 1), QDate(2026, 3, 2)).message,
             u"Customer not found."_s);
}

void TestCustomerCredit::customer_with_paid_dues_cannot_be_removed()
{
    // The payment below leaves a receipt row that refers to this customer.
    owes(kMaris, 10);
    QVERIFY(customer_credit::record_dues_payment(kMaris, tenders::kCash, 10, 10, 1).ok);
    // The store's own rule: the receipt keeps its customer.
    bool refused = false;
    try {
        // The refusal comes from the database removal as an exception, not as a result value.
        get_db_session([](Session& s) { remove_row(s, u"customers"_s, kMaris); });
    } catch (const std::exception&) {
        refused = true;
    }
    QVERIFY(refused);
    // The customer row survives the failed removal.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM customers WHERE id = ?", kMaris), qint64(1));
}

QTEST_GUILESS_MAIN(TestCustomerCredit)
#include "test_customer_credit.moc"
