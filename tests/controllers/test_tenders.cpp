/*
 * Checks how a bill is paid in one or more tenders. Table rows call tenders::refusal,
 * tenders::method_name and tenders::remaining directly. The other tests send whole sales through
 * SalesController::process_checkout and read the results back with probe queries. sale_of builds
 * every checkout from a price, an optional customer and the tenders, and due reads a customer's
 * balance. init seeds a fresh TestStore before each test and cleanup drops it, so rows written by
 * one test never reach the next.
 */
#include "controllers/sales_controller.h"
#include "controllers/tenders.h"
#include "database/connection.h"
#include "store_probe.h"
#include "test_store.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Registering the vector type lets QTest data columns carry a list of tenders.
Q_DECLARE_METATYPE(std::vector<Tender>)

namespace {

// Builds a one-line sale of product 3 at quantity 1 with no discount, so the line total, bill
// total and net amount all equal price.
CheckoutRequest sale_of(double price, std::optional<qint64> customer, std::vector<Tender> paid)
{
    CheckoutLine l;
    l.product_id = 3;
    l.quantity = 1;
    l.unit_price = price;
    l.total_amount = price;
    CheckoutRequest r;
    r.user_id = 1;
    r.customer_id = customer;
    // The request's method is derived from its own tenders, so the two always agree.
    r.payment_method = tenders::method_name(paid);
    r.total_amount = price;
    r.net_amount = price;
    r.items = {l};
    // paid is moved only here, after method_name has already read it above.
    r.tenders = std::move(paid);
    return r;
}

double due(qint64 customer)
{
    // IFNULL makes a customer with no recorded balance read as 0.
    return probe::real("SELECT IFNULL(balance_due, 0) FROM customers WHERE id = ?", customer);
}

} // namespace

class TestTenders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tenders_pay_the_bill_data();
    void tenders_pay_the_bill();
    void split_sale_keeps_each_tender_and_reprints_them();
    void credit_stays_within_the_limit_data();
    void credit_stays_within_the_limit();
    void points_pay_a_part_and_the_rest_earns();
    void sale_without_tenders_pays_in_its_method();

private:
    // Recreated in init and released in cleanup, so each test function and each data row gets its
    // own seeded store.
    std::unique_ptr<TestStore> m_store;
};

void TestTenders::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
}

void TestTenders::cleanup()
{
    m_store.reset();
}

void TestTenders::tenders_pay_the_bill_data()
{
    QTest::addColumn<std::vector<Tender>>("paid");
    QTest::addColumn<double>("payable");
    QTest::addColumn<QString>("refusal"); // empty: they pay it
    QTest::addColumn<QString>("method");
    // Cash keeps the amount it settles apart from the amount handed over; the UPI helper sets both
    // to one figure because it gives no change.
    const auto cash = [](double amount, double received) {
        return Tender{tenders::kCash, amount, received};
    };
    const auto upi = [](double amount) { return Tender{tenders::kUpi, amount, amount}; };
    QTest::newRow("exact cash") << std::vector<Tender>{cash(536.8, 536.8)} << 536.8 << ""
                                << "Cash";
    QTest::newRow("cash with change") << std::vector<Tender>{cash(536.8, 600)} << 536.8 << ""
                                      << "Cash";
    QTest::newRow("cash and UPI") << std::vector<Tender>{cash(500, 500), upi(36.8)} << 536.8 << ""
                                  << "Split";
    // 0.1 + 0.2 + 0.3 in double arithmetic is not exactly 0.6, so this row holds that a sum
    // agreeing with the payable amount to the paisa is accepted.
    QTest::newRow("three tenths make the paisa exact")
        << std::vector<Tender>{upi(0.1), upi(0.2), cash(0.3, 0.3)} << 0.6 << ""
        << "Split";
    // Tenders sharing one name report that name; the rows give "Split" only when the names differ.
    QTest::newRow("two UPI payments are one method")
        << std::vector<Tender>{upi(10), upi(5)} << 15.0 << ""
        << "UPI";
    // One paisa short is enough to refuse, and the message prints both sums to two places, 536.79
    // against 536.80.
    QTest::newRow("short by a paisa")
        << std::vector<Tender>{cash(500, 500), upi(36.79)} << 536.8
        << "The payments (536.79) do not add up to the payable amount (536.80)."
        << "Split";
    QTest::newRow("more than the bill")
        << std::vector<Tender>{upi(600)} << 536.8
        << "The payments (600.00) do not add up to the payable amount (536.80)."
        << "UPI";
    // A non-cash tender above what remains is refused even though its amount matches the bill,
    // since only cash gives change.
    QTest::newRow("change from a card")
        << std::vector<Tender>{Tender{tenders::kCard, 536.8, 600}} << 536.8
        << "Change is given only from cash: a Card payment cannot be more than what remains to "
           "pay."
        << "Card";
    QTest::newRow("cash received below its amount")
        << std::vector<Tender>{cash(536.8, 500)} << 536.8
        << "The cash received is less than the cash payment."
        << "Cash";
    QTest::newRow("zero part") << std::vector<Tender>{cash(536.8, 536.8), upi(0)} << 536.8
                               << "Each payment must be an amount above 0.00."
                               << "Split";
    QTest::newRow("negative part") << std::vector<Tender>{cash(600, 600), upi(-63.2)} << 536.8
                                   << "Each payment must be an amount above 0.00."
                                   << "Split";
    // NaN is caught by the ceiling check rather than the above-zero check, as its message shows.
    QTest::newRow("not a number") << std::vector<Tender>{upi(
                                         std::numeric_limits<double>::quiet_NaN())}
                                  << 536.8
                                  << "A payment must be an amount of at most 10000000000.00."
                                  << "UPI";
    // Here the payable amount itself is past the ceiling, so the refusal names it rather than the
    // tender.
    QTest::newRow("beyond the ceiling")
        << std::vector<Tender>{upi(2e10)} << 2e10 << "The payable amount is not a valid amount."
        << "UPI";
    QTest::newRow("unknown tender") << std::vector<Tender>{Tender{u"Cheque"_s, 10, 10}} << 10.0
                                    << "\"Cheque\" is not a payment mode the till takes."
                                    << "Cheque";
    // With no tenders at all, the method still reads "Cash".
    QTest::newRow("nothing paid") << std::vector<Tender>{} << 10.0 << "No payment was entered."
                                  << "Cash";
    // Unlike the "zero part" row, a zero tender is accepted when the bill itself is zero.
    QTest::newRow("a free bill takes nothing") << std::vector<Tender>{cash(0, 0)} << 0.0 << ""
                                               << "Cash";
}

void TestTenders::tenders_pay_the_bill()
{
    QFETCH(std::vector<Tender>, paid);
    QFETCH(double, payable);
    QFETCH(QString, refusal);
    QFETCH(QString, method);
    // An accepted payment gives no message, which value_or turns into the empty string the row
    // expects.
    QCOMPARE(tenders::refusal(paid, payable).value_or(QString()), refusal);
    QCOMPARE(tenders::method_name(paid), method);
    // Only accepted rows must leave nothing to pay; refused ones may be short or over.
    if (refusal.isEmpty())
        QCOMPARE(tenders::remaining(paid, payable), 0.0);
}

void TestTenders::split_sale_keeps_each_tender_and_reprints_them()
{
    const CheckoutResult result = SalesController::process_checkout(
        sale_of(536.8, std::nullopt,
                {Tender{tenders::kCash, 500, 1000}, Tender{tenders::kUpi, 36.8, 36.8}}));
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(probe::text("SELECT payment_method FROM sales"), u"Split"_s);
    // Each tender is stored as its own row in entry order. Cash received as 1000 against 500 gives
    // change_given 500, and UPI gives none.
    QCOMPARE(probe::text("SELECT group_concat(tender || ':' || amount || ':' || received || ':' "
                         "|| change_given, ' ') FROM (SELECT * FROM sale_payments ORDER BY id)"),
             u"Cash:500.0:1000.0:500.0 UPI:36.8:36.8:0.0"_s);
    // The sale names the session it was recorded in: the one now open.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM till_sessions WHERE closed_at IS NULL"), 1);
    QCOMPARE(probe::integer("SELECT session_id FROM sales"),
             probe::integer("SELECT id FROM till_sessions"));

    // The reprint is rebuilt from the stored rows and must return both tenders in order, with the
    // cash change.
    const auto reprint = SalesController::reprint_invoice(result.invoice->invoice_number);
    QVERIFY(reprint);
    QCOMPARE(reprint->payments.size(), std::size_t(2));
    QCOMPARE(reprint->payments[0].name, tenders::kCash);
    QCOMPARE(reprint->payments[0].change(), 500.0);
    QCOMPARE(reprint->payments[1].name, tenders::kUpi);
    QCOMPARE(reprint->payments[1].amount, 36.8);
    QCOMPARE(reprint->payment_method, u"Split"_s);

    // A second sale goes into the same open session.
    QVERIFY(SalesController::process_checkout(sale_of(10, std::nullopt, {})).ok);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM till_sessions"), 1);
}

void TestTenders::credit_stays_within_the_limit_data()
{
    QTest::addColumn<qint64>("customer"); // -1: walk-in
    QTest::addColumn<QString>("limit");   // empty: none set
    QTest::addColumn<double>("owed");
    QTest::addColumn<double>("on_account");
    QTest::addColumn<double>("due_after"); // -1: refused
    QTest::addColumn<QString>("refusal");
    // A walk-in and an id with no customer row both get this same message.
    const QString walk_in = u"Only a chosen customer's sale can go on account: a walk-in sale "
                            "cannot. Choose the customer in the till, or another payment mode."_s;
    QTest::newRow("within the limit") << qint64(1) << u"1000"_s << 0.0 << 400.0 << 400.0 << "";
    QTest::newRow("up to the limit exactly")
        << qint64(1) << u"1000"_s << 600.0 << 400.0 << 1000.0 << "";
    // A limit of 1000.00 less 600.01 owed leaves room for 399.99, one paisa under the 400.00
    // asked.
    QTest::newRow("a paisa over")
        << qint64(1) << u"1000"_s << 600.01 << 400.0 << -1.0
        << u"Arlo Fenn's credit limit is Rs.1000.00 and they owe Rs.600.01: at most Rs.399.99 "
           "more can go on their account, not Rs.400.00. Take the rest in another payment mode."_s;
    // A NULL credit limit is treated as 0.00, so even 1.00 on account is refused.
    QTest::newRow("no limit set is no credit")
        << qint64(2) << QString() << 0.0 << 1.0 << -1.0
        << u"Maris Quell's credit limit is Rs.0.00 and they owe Rs.0.00: at most Rs.0.00 more can "
           "go on their account, not Rs.1.00. Take the rest in another payment mode."_s;
    // Owing 150.00 against a 100.00 limit leaves room of 0.00, not a negative figure.
    QTest::newRow("owing more than the limit")
        << qint64(2) << u"100"_s << 150.0 << 1.0 << -1.0
        << u"Maris Quell's credit limit is Rs.100.00 and they owe Rs.150.00: at most Rs.0.00 more "
           "can go on their account, not Rs.1.00. Take the rest in another payment mode."_s;
    QTest::newRow("walk-in") << qint64(-1) << QString() << 0.0 << 10.0 << -1.0 << walk_in;
    QTest::newRow("unknown customer") << qint64(777) << QString() << 0.0 << 10.0 << -1.0 << walk_in;
}

void TestTenders::credit_stays_within_the_limit()
{
    QFETCH(qint64, customer);
    QFETCH(QString, limit);
    QFETCH(double, owed);
    QFETCH(double, on_account);
    QFETCH(double, due_after);
    QFETCH(QString, refusal);
    // Only positive ids are updated, and an empty limit string stores NULL; id 777 matches no row,
    // so its update changes nothing.
    if (customer > 0) {
        get_db_session([&](Session& s) {
            s.exec("UPDATE customers SET credit_limit = ?, balance_due = ? WHERE id = ?",
                   limit.isEmpty() ? std::nullopt : std::optional<double>(limit.toDouble()), owed,
                   customer);
        });
    }
    // The rest of a 500.00 bill is paid by UPI.
    const CheckoutResult result = SalesController::process_checkout(
        sale_of(500, customer < 0 ? std::nullopt : std::optional<qint64>(customer),
                {Tender{tenders::kUpi, 500 - on_account, 500 - on_account},
                 Tender{tenders::kCredit, on_account, on_account}}));
    // A refusal writes no sale or payment row and leaves the balance as set. Only seeded customers
    // 1 and 2 have a balance to check.
    if (due_after < 0) {
        QVERIFY(!result.ok);
        QCOMPARE(result.message, refusal);
        QCOMPARE(probe::rows("sales"), qint64(0));
        QCOMPARE(probe::rows("sale_payments"), qint64(0));
        if (customer == 1 || customer == 2)
            QCOMPARE(due(customer), owed);
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.message));
    // An accepted sale adds the amount on account to the balance; for example, 600 owed plus 400
    // gives 1000.
    QCOMPARE(due(customer), due_after);
    QCOMPARE(probe::real("SELECT amount FROM sale_payments WHERE tender = 'Customer Credit'"),
             on_account);
}

void TestTenders::points_pay_a_part_and_the_rest_earns()
{
    // Arlo Fenn (1) has 150 points worth 1.00 each; 100.00 of a 300.00 bill
    // is paid with 100 points, and the 200.00 paid in cash earns 20.
    const CheckoutResult result = SalesController::process_checkout(
        sale_of(300, 1, {Tender{tenders::kPoints, 100, 100}, Tender{tenders::kCash, 200, 200}}));
    QVERIFY2(result.ok, qPrintable(result.message));
    // 150 points less 100 spent plus 20 earned leaves 70.
    QCOMPARE(probe::integer("SELECT loyalty_points FROM customers WHERE id = 1"), 70);
}

// A request with no tenders is paid whole in its payment_method: one payment row for 99.5, with
// received equal to amount, and one payment on the invoice.
void TestTenders::sale_without_tenders_pays_in_its_method()
{
    CheckoutRequest request = sale_of(99.5, std::nullopt, {});
    request.payment_method = tenders::kCard;
    const CheckoutResult result = SalesController::process_checkout(request);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(probe::text("SELECT tender || ':' || amount || ':' || received FROM sale_payments"),
             u"Card:99.5:99.5"_s);
    QCOMPARE(result.invoice->payments.size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestTenders)
#include "test_tenders.moc"
