/*
 * Tests the till session controller: a session opened with a float collects sales, cash paid in
 * and out, and returns, and is then read as an X report or closed as a Z report against a drawer
 * count. init builds a fresh seeded TestStore for every slot and cleanup drops it, so no slot sees
 * another's rows. Sales either go through SalesController::process_checkout or are written
 * straight into the tables by store_sale, so a test can choose their status, session and tax
 * heads. Amounts are compared in whole paise through paise(), so sums of doubles compare exactly.
 */
#include "controllers/returns.h"
#include "controllers/sales_controller.h"
#include "controllers/tenders.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "store_probe.h"
#include "test_store.h"

#include <QProcess>
#include <QtTest>

#include <cmath>
#include <map>
#include <optional>
#include <random>

using namespace Qt::StringLiterals;

// Registers the vector as a QTest data column type, so the denomination rows can carry a whole
// list of counts.
Q_DECLARE_METATYPE(std::vector<DenominationCount>)

namespace {

// Rounds to the nearest paisa rather than truncating. For example, 0.1 + 0.2 is
// 0.30000000000000004, which becomes 30.000000000000004 and then 30, so report sums and test sums
// agree.
qint64 paise(double amount)
{
    return std::llround(amount * 100.0);
}

// A one-line sale of `price` before tax plus `tax`, paid by `paid`.
CheckoutRequest sale_of(double price, double tax, std::optional<qint64> customer,
                        std::vector<Tender> paid)
{
    // Uses the same product id 3 that store_sale writes. The one line carries the whole bill.
    CheckoutLine l;
    l.product_id = 3;
    l.quantity = 1;
    l.unit_price = price;
    l.tax_amount = tax;
    l.total_amount = price + tax;
    CheckoutRequest r;
    r.user_id = 1;
    r.customer_id = customer;
    r.payment_method = tenders::method_name(paid);
    // total_amount is the price before tax and net_amount adds the tax. For example, sale_of(100,
    // 18, ...) gives a total of 100, tax of 18 and a net of 118, which equals the line total.
    r.total_amount = price;
    r.tax_amount = tax;
    r.net_amount = price + tax;
    r.items = {l};
    r.tenders = std::move(paid);
    return r;
}

// A tax-free cash sale paid exactly, with no change. A failing QVERIFY2 returns only from this
// helper: the slot is marked failed, but its caller carries on.
void sell_cash(double amount)
{
    const auto result = SalesController::process_checkout(
        sale_of(amount, 0.0, std::nullopt, {Tender{tenders::kCash, amount, amount}}));
    QVERIFY2(result.ok, qPrintable(result.message));
}

// The credit limit is very large and nothing is due, so credit tenders in the generated sales have
// an account to charge. Returns the new customer's row id.
qint64 credit_customer()
{
    return get_db_session([](Session& s) {
        return s.insert("INSERT INTO customers (name, phone, credit_limit, balance_due) "
                        "VALUES ('Khata Holder', '9000000001', 100000000, 0)");
    });
}

// A count of the drawer that makes `amount` in notes of 100, coins of 1 and paise.
CloseCount count_of(double amount, const QString& reason = QString())
{
    // For example, 105.5 becomes 10550 paise. That gives 1 note of 100, 10550 % 10000 / 100 = 5
    // coins of 1, and 50 paise coins, which add back to 105.50.
    const qint64 p = paise(amount);
    CloseCount c;
    c.denominations = {DenominationCount{100, p / 10000}, DenominationCount{1, p % 10000 / 100},
                       DenominationCount{0.01, p % 100}};
    c.reason = reason;
    return c;
}

double expected_of(const TillReport& r, const QString& tender)
{
    // Returns -1 when the report has no such tender, so a comparison with a real amount fails
    // instead of dereferencing null.
    const TenderTakings* t = r.tender(tender);
    return t ? t->expected : -1.0;
}

// A sale line written straight into the store, in paise: its GST rate, its
// amount before tax and its tax. A line with `heads` keeps its taxable value
// and CGST and SGST, as a checkout records them; one without is a line kept
// before they were recorded, whose taxable value is its total less its tax.
struct StoredLine
{
    // A percentage, such as 5 or 18. It is written to tax_rate always, and to gst_rate only when
    // heads is set.
    double rate = 0.0;
    qint64 taxable = 0;
    qint64 tax = 0;
    bool heads = true;
};

// A sale written straight into the store: `earlier` puts it in a session
// closed before the one reported on.
struct StoredSale
{
    // Written as is into sales.status. The tests expect only "Completed" sales to be counted.
    QString status;
    bool earlier = false;
    std::vector<StoredLine> lines;
    std::vector<std::pair<QString, qint64>> paid;
};

// CGST takes the halved tax rounded down and SGST takes the rest, so a tax of 7 paise splits into
// 3 and 4. A line without heads reports 0 for both.
qint64 cgst_of(const StoredLine& l)
{
    return l.heads ? l.tax / 2 : 0;
}

qint64 sgst_of(const StoredLine& l)
{
    return l.heads ? l.tax - l.tax / 2 : 0;
}

// Writes the sale, its items and its payments inside one get_db_session call and returns the
// invoice number. Every row gets the same fixed timestamp, payment method 'Split' and status
// 'Paid', whatever its tenders.
QString store_sale(const StoredSale& sale, qint64 session_id)
{
    return get_db_session([&](Session& s) {
        qint64 taxable = 0, tax = 0;
        for (const StoredLine& l : sale.lines) {
            taxable += l.taxable;
            tax += l.tax;
        }
        const auto money = [](qint64 p) { return static_cast<double>(p) / 100.0; };
        // The invoice number is one more than the largest sales id, so an empty table gives T-1.
        // value_or covers a query that yields no value.
        const qint64 number = s.scalar_int("SELECT IFNULL(MAX(id), 0) + 1 FROM sales").value_or(1);
        const QString invoice = u"T-%1"_s.arg(number);
        const qint64 id = s.insert(
            "INSERT INTO sales (invoice_number, user_id, total_amount, discount_amount, "
            "tax_amount, net_amount, payment_method, payment_status, status, created_at, "
            "session_id) VALUES (?, 1, ?, 0, ?, ?, 'Split', 'Paid', ?, "
            "'2026-03-01 10:00:00.000000', ?)",
            invoice, money(taxable), money(tax), money(taxable + tax), sale.status, session_id);
        for (const StoredLine& l : sale.lines) {
            // A line without heads gets NULL for taxable value, CGST, SGST, IGST and gst_rate. A
            // line with heads always records IGST as 0.
            const auto head = [&](qint64 p) {
                return l.heads ? std::optional<double>(money(p)) : std::nullopt;
            };
            s.exec("INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, "
                   "tax_amount, discount_amount, total_amount, taxable_value, cgst_amount, "
                   "sgst_amount, igst_amount, gst_rate) VALUES (?, 3, 1, ?, ?, ?, 0, ?, ?, ?, ?, "
                   "?, ?)",
                   id, money(l.taxable), l.rate, money(l.tax), money(l.taxable + l.tax),
                   head(l.taxable), head(cgst_of(l)), head(sgst_of(l)), head(0),
                   l.heads ? std::optional<double>(l.rate) : std::nullopt);
        }
        // Each tender is stored as received in full, with no change given.
        for (const auto& [tender, amount] : sale.paid)
            s.exec("INSERT INTO sale_payments (sale_id, tender, amount, received, change_given) "
                   "VALUES (?, ?, ?, ?, 0)",
                   id, tender, money(amount), money(amount));
        return invoice;
    });
}
} // namespace

// Lets the StoredSale scenarios be passed as one data column.
Q_DECLARE_METATYPE(std::vector<StoredSale>)

class TestTillSessions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void generated_sessions_reconcile_data();
    void generated_sessions_reconcile();
    void report_reads_only_the_sessions_completed_sales_data();
    void report_reads_only_the_sessions_completed_sales();
    void two_closes_in_one_day_cover_their_own_part();
    void day_without_sales_closes_to_zeros();
    void restart_keeps_the_open_session();
    void denominations_make_the_cash_counted_data();
    void denominations_make_the_cash_counted();
    void denomination_list_comes_from_the_setting_data();
    void denomination_list_comes_from_the_setting();
    void amounts_are_money_data();
    void amounts_are_money();
    void cash_movement_needs_a_reason();
    void difference_beyond_the_limit_needs_a_reason_data();
    void difference_beyond_the_limit_needs_a_reason();
    void closed_session_is_kept_as_it_was();
    void z_numbers_have_no_gaps();
    void opening_float_is_what_the_last_close_left();
    void sale_racing_a_close_falls_in_one_session();

private:
    // Owned per slot. Resetting it in cleanup ends the store before the next init builds another.
    std::unique_ptr<TestStore> m_store;
};

void TestTillSessions::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
}

void TestTillSessions::cleanup()
{
    m_store.reset();
}

void TestTillSessions::generated_sessions_reconcile_data()
{
    // Four fixed seeds of 40 sales each. mt19937_64 is deterministic, so a failing row repeats the
    // same bills.
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<int>("sales");
    for (quint64 seed : {1u, 7u, 42u, 1234u})
        QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed << 40;
}

// Random bills paid by random splits (cash with change, card, UPI, credit),
// with cash paid in and out and some bills taken back: whatever the mix, net
// sales and tax equal the takings and the credit given, and each tender holds
// what was paid in it less what was refunded through it.
void TestTillSessions::generated_sessions_reconcile()
{
    QFETCH(quint64, seed);
    QFETCH(int, sales);
    std::mt19937_64 rng(seed);
    // Prices run from 1.00 to 5000.00 rupees, in paise. tax_rate picks one of four GST rates, kind
    // picks a payment mix (5 falls to the card-and-UPI default), and part is the first tender's
    // share as a percentage.
    std::uniform_int_distribution<int> price_paise(100, 500000);
    std::uniform_int_distribution<int> tax_rate(0, 3);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> part(1, 99);
    const qint64 customer = credit_customer();
    // The 250.00 float is the 25000 paise added to expected cash further down.
    QVERIFY(till_sessions::open_session(1, 250.0).ok);

    std::map<QString, qint64> paid;     // what the test paid per tender, in paise
    std::map<QString, qint64> refunded; // ... and what returns gave back
    qint64 in = 0, out = 0, net = 0, tax = 0;
    int voided = 0;
    for (int i = 0; i < sales; ++i) {
        const qint64 price = price_paise(rng);
        // Tax is truncated by integer division. For example, 12345 paise at 18% gives 222210 / 100
        // = 2222.
        const qint64 t = price * (std::array<int, 4>{0, 5, 12, 18}[tax_rate(rng)]) / 100;
        const qint64 payable = price + t;
        std::vector<Tender> list;
        const int k = kind(rng);
        // The second tender takes payable minus first, so a split always adds to payable exactly.
        // For example, payable 1000 at part 37 gives 370 and 630.
        const qint64 first = payable * part(rng) / 100;
        const auto money = [](qint64 p) { return static_cast<double>(p) / 100.0; };
        switch (k) {
        case 0: // cash, with change
            // 50.00 is handed over beyond the bill. Only amount is added to paid, so the change
            // must never reach the drawer's expected cash.
            list = {Tender{tenders::kCash, money(payable), money(payable + 5000)}};
            break;
        case 1:
            list = {Tender{tenders::kCard, money(payable), money(payable)}};
            break;
        case 2:
            list = {Tender{tenders::kCash, money(first), money(first)},
                    Tender{tenders::kUpi, money(payable - first), money(payable - first)}};
            break;
        case 3:
            list = {Tender{tenders::kCredit, money(first), money(first)},
                    Tender{tenders::kCash, money(payable - first), money(payable - first + 37)}};
            break;
        case 4:
            list = {Tender{tenders::kCredit, money(payable), money(payable)}};
            break;
        default:
            list = {Tender{tenders::kCard, money(first), money(first)},
                    Tender{tenders::kUpi, money(payable - first), money(payable - first)}};
        }
        const auto result =
            SalesController::process_checkout(sale_of(money(price), money(t), customer, list));
        QVERIFY2(result.ok, qPrintable(result.message));
        for (const Tender& tender : list)
            paid[tender.name] += paise(tender.amount);
        net += price;
        tax += t;
        // Every fifth sale is taken back whole.
        if (i % 5 == 2) {
            const auto sold = returns::find_sale(result.invoice->invoice_number);
            QVERIFY(sold);
            ReturnRequest back;
            back.sale_id = sold->sale_id;
            back.user_id = 1;
            back.reason = u"Wrong item"_s;
            back.is_void = true;
            const ReturnResult returned = returns::record_return(back);
            QVERIFY2(returned.ok, qPrintable(returned.message));
            // Refunds per tender come from the credit note the controller wrote. The report's
            // refunds per tender are checked against that split.
            for (const Tender& tender : returned.credit_note->refund.refunds)
                refunded[tender.name] += paise(tender.amount);
            // Net sales and tax drop by the refund, but the voided sale still counts in
            // sale_count, which is compared with all 40 sales below.
            net -= paise(returned.credit_note->refund.total_amount);
            tax -= paise(returned.credit_note->refund.tax_amount);
            ++voided;
        }
        // For 40 sales, i = 4, 13, 22 and 31 pay in 20.50 each, 8200 paise in all. Cash out at i =
        // 6, 19 and 32 totals 22575 paise.
        if (i % 9 == 4) {
            QVERIFY(till_sessions::record_cash_movement(1, till_sessions::kCashIn, 20.5,
                                                        u"float top-up"_s)
                        .ok);
            in += 2050;
        }
        if (i % 13 == 6) {
            QVERIFY(till_sessions::record_cash_movement(1, till_sessions::kCashOut, 75.25,
                                                        u"milk supplier"_s)
                        .ok);
            out += 7525;
        }
    }

    const auto x = till_sessions::x_report(1);
    QVERIFY(x);
    QCOMPARE(x->sale_count, qint64(sales));
    QCOMPARE(paise(x->net_sales), net);
    QCOMPARE(paise(x->tax), tax);
    // Every rupee of net sales and tax came in either through a tender or as credit given. The 0
    // marks that no earlier dues were collected.
    QCOMPARE(paise(x->net_sales) + paise(x->tax),
             paise(x->takings()) + paise(x->credit_given) - 0 /* no dues from earlier sales */);
    qint64 taxes_by_rate = 0;
    // Taxable value summed across rates must equal net sales, so every sale line lands under some
    // rate.
    for (const TaxAtRate& rate : x->taxes)
        taxes_by_rate += paise(rate.taxable);
    QCOMPARE(taxes_by_rate, net);
    // Card and UPI are checked tender by tender. Cash is checked through expected drawer cash and
    // credit through credit_given.
    for (const QString& name : {tenders::kCard, tenders::kUpi}) {
        QCOMPARE(paise(x->tender(name)->sales), paid[name]);
        QCOMPARE(paise(x->tender(name)->refunds), refunded[name]);
    }
    QCOMPARE(paise(x->credit_given), paid[tenders::kCredit] - refunded[tenders::kCredit]);
    QCOMPARE(paise(x->cash_in), in);
    QCOMPARE(paise(x->cash_out), out);
    // Expected cash is the 25000 float, plus cash paid, less cash refunded, plus cash in, less
    // cash out.
    QCOMPARE(paise(expected_of(*x, tenders::kCash)),
             25000 + paid[tenders::kCash] - refunded[tenders::kCash] + in - out);
    QCOMPARE(x->first_credit_note, u"CN-0001"_s);
    // The number is padded to four digits, so 8 gives CN-0008.
    QCOMPARE(x->last_credit_note, u"CN-%1"_s.arg(voided, 4, 10, QLatin1Char('0')));

    // The close says the same, counted beside it, and keeps it.
    const CloseResult z =
        till_sessions::close_session(1, count_of(expected_of(*x, tenders::kCash)));
    QVERIFY2(z.ok, qPrintable(z.message));
    const auto kept = till_sessions::closed_report(*z.report->z_number);
    QVERIFY(kept);
    // Equal JSON shows that the report read back by Z number matches the one the close returned.
    QCOMPARE(till_sessions::to_json(*kept), till_sessions::to_json(*z.report));
    QCOMPARE(paise(kept->net_sales) + paise(kept->tax),
             paise(kept->takings()) + paise(kept->credit_given));
    QCOMPARE(kept->tender(tenders::kCash)->difference(), 0.0);
}

void TestTillSessions::report_reads_only_the_sessions_completed_sales_data()
{
    QTest::addColumn<std::vector<StoredSale>>("sales");
    const QString done = u"Completed"_s;
    // 100.00 + 200.00 + 150.00 before tax plus 28.00 tax makes the 478.00 paid in cash. Each
    // fixture's tenders add to its lines in the same way: 8756 for on_credit and 8672 for by_upi.
    const StoredSale several_rates{done,
                                   false,
                                   {{0, 10000, 0}, {5, 20000, 1000}, {12, 15000, 1800}},
                                   {{tenders::kCash, 47800}}};
    const StoredSale on_credit{done,
                               false,
                               {{18, 5000, 900}, {12, 2550, 306}},
                               {{tenders::kCard, 4000}, {tenders::kCredit, 4756}}};
    const StoredSale by_upi{done, false, {{18, 7350, 1322}}, {{tenders::kUpi, 8672}}};
    // A 28% sale of 1152.00 whose status is not "Completed", so it must add nothing to the report.
    StoredSale voided{u"Voided"_s, false, {{28, 90000, 25200}}, {{tenders::kCash, 115200}}};
    StoredSale before = several_rates;
    before.earlier = true;
    QTest::newRow("several rates and a credit sale")
        << std::vector<StoredSale>{several_rates, on_credit, by_upi};
    QTest::newRow("a sale not completed among them")
        << std::vector<StoredSale>{several_rates, voided, on_credit, voided, by_upi};
    QTest::newRow("sales of the session before")
        << std::vector<StoredSale>{before, before, on_credit};
    QTest::newRow("the first and the last not completed")
        << std::vector<StoredSale>{voided, by_upi, on_credit, voided};
    QTest::newRow("lines kept before their tax heads") << std::vector<StoredSale>{
        several_rates,
        {done, false, {{5, 3000, 150, false}, {18, 1000, 180, false}}, {{tenders::kCash, 4330}}},
        by_upi};
    QTest::newRow("a tender the till does not list") << std::vector<StoredSale>{
        on_credit, {done, false, {{12, 10000, 1200}}, {{u"Cheque"_s, 11200}}}, by_upi};
    // Expects a count of zero, empty first and last invoices and no tax rates.
    QTest::newRow("only sales not completed") << std::vector<StoredSale>{voided, voided};
}

// Whatever surrounds the session's completed sales (sales of the session
// before, sales not completed between them), the X report and the close
// count those sales alone: their tax at each rate, their tenders and credit.
void TestTillSessions::report_reads_only_the_sessions_completed_sales()
{
    QFETCH(std::vector<StoredSale>, sales);
    QVERIFY(till_sessions::open_session(1, 0.0).ok);
    // Called with no arguments, open_session returns the session now open, if any.
    const qint64 earlier = till_sessions::open_session()->id;
    for (const StoredSale& sale : sales) {
        if (sale.earlier)
            store_sale(sale, earlier);
    }
    // The earlier sales put cash in the first session's expected amount, so counting 0 can exceed
    // the limit. The reason lets that close go through.
    QVERIFY(till_sessions::close_session(1, count_of(0.0, u"earlier"_s)).ok);
    QVERIFY(till_sessions::open_session(1, 0.0).ok);
    const qint64 current = till_sessions::open_session()->id;

    struct Rate
    {
        qint64 taxable = 0, cgst = 0, sgst = 0;
    };
    // std::map keeps rates in ascending order, so walking it alongside r.taxes also checks that
    // the report lists rates in that order.
    std::map<double, Rate> rates;
    std::map<QString, qint64> paid;
    qint64 count = 0, net = 0, tax = 0;
    QString first, last;
    for (const StoredSale& sale : sales) {
        if (sale.earlier)
            continue;
        // Sales that are not completed are still stored in between, so they take invoice numbers
        // and sit among the counted ones.
        const QString invoice = store_sale(sale, current);
        if (sale.status != u"Completed"_s)
            continue;
        ++count;
        // first and last come from completed sales only. The row with voided sales at both ends
        // checks this.
        if (first.isEmpty())
            first = invoice;
        last = invoice;
        for (const StoredLine& l : sale.lines) {
            net += l.taxable;
            tax += l.tax;
            rates[l.rate].taxable += l.taxable;
            rates[l.rate].cgst += cgst_of(l);
            rates[l.rate].sgst += sgst_of(l);
        }
        for (const auto& [tender, amount] : sale.paid)
            paid[tender] += amount;
    }

    const auto x = till_sessions::x_report(1);
    QVERIFY(x);
    // The count is 0 with a reason, because cash sales leave a difference to explain.
    const CloseResult z = till_sessions::close_session(1, count_of(0.0, u"checked"_s));
    QVERIFY2(z.ok, qPrintable(z.message));
    // The X report and the Z report must read the same sales in the same way.
    for (const TillReport& r : {*x, *z.report}) {
        QCOMPARE(r.sale_count, count);
        QCOMPARE(paise(r.net_sales), net);
        QCOMPARE(paise(r.tax), tax);
        QCOMPARE(r.first_invoice, first);
        QCOMPARE(r.last_invoice, last);
        QCOMPARE(r.taxes.size(), rates.size());
        auto rate = rates.begin();
        for (const TaxAtRate& t : r.taxes) {
            QCOMPARE(t.rate, rate->first);
            QCOMPARE(paise(t.taxable), rate->second.taxable);
            QCOMPARE(paise(t.cgst), rate->second.cgst);
            QCOMPARE(paise(t.sgst), rate->second.sgst);
            QCOMPARE(t.igst, 0.0);
            ++rate;
        }
        // Credit has no drawer; it is reported as credit_given rather than as a tender's sales.
        QCOMPARE(paise(r.credit_given), paid[tenders::kCredit]);
        for (const auto& [tender, amount] : paid) {
            if (tender == tenders::kCredit)
                continue;
            QVERIFY2(r.tender(tender), qPrintable(tender));
            QCOMPARE(paise(r.tender(tender)->sales), amount);
        }
        // A tender the till lists but no sale used shows zero sales.
        for (const TenderTakings& t : r.tenders) {
            if (!paid.count(t.tender))
                QCOMPARE(t.sales, 0.0);
        }
    }
}

void TestTillSessions::two_closes_in_one_day_cover_their_own_part()
{
    QVERIFY(till_sessions::open_session(1, 100.0).ok);
    sell_cash(10.0);
    sell_cash(20.0);
    // The morning expects the 100 float plus 30 of sales, which is 130. Leaving 100 in the drawer
    // becomes the next session's float.
    CloseCount first = count_of(130.0);
    first.left_in_drawer = 100.0;
    const CloseResult morning = till_sessions::close_session(1, first);
    QVERIFY2(morning.ok, qPrintable(morning.message));

    // No session is open here; the sale opens one with the 100 left, so the evening expects 100 +
    // 5.5.
    sell_cash(5.5);
    const CloseResult evening = till_sessions::close_session(1, count_of(105.5));
    QVERIFY2(evening.ok, qPrintable(evening.message));

    QCOMPARE(morning.report->sale_count, qint64(2));
    QCOMPARE(morning.report->net_sales, 30.0);
    QCOMPARE(evening.report->sale_count, qint64(1));
    QCOMPARE(evening.report->net_sales, 5.5);
    QCOMPARE(evening.report->opening_float, 100.0);
    QCOMPARE(expected_of(*evening.report, tenders::kCash), 105.5);
    QVERIFY(evening.report->first_invoice != morning.report->last_invoice);
    QCOMPARE(evening.report->first_invoice, evening.report->last_invoice);
    // The morning's close reads as it was written.
    QCOMPARE(till_sessions::closed_report(1)->sale_count, qint64(2));
    QCOMPARE(till_sessions::closed_session_count(), qint64(2));
    // The first entry has z_number 2, so the list runs from the latest close back.
    const auto list = till_sessions::closed_sessions(0, 10);
    QCOMPARE(list.size(), size_t(2));
    QCOMPARE(list.front().z_number, qint64(2));
}

void TestTillSessions::day_without_sales_closes_to_zeros()
{
    QVERIFY(till_sessions::open_session(1, 500.0).ok);
    CloseCount count = count_of(500.0);
    // Card is recorded as counted at zero, while UPI is left unset and stays uncounted, as the
    // last checks show.
    count.card = 0.0;
    const CloseResult z = till_sessions::close_session(1, count);
    QVERIFY2(z.ok, qPrintable(z.message));
    const TillReport& r = *z.report;
    QCOMPARE(r.sale_count, qint64(0));
    QCOMPARE(r.gross_sales, 0.0);
    QCOMPARE(r.net_sales, 0.0);
    QCOMPARE(r.tax, 0.0);
    QCOMPARE(r.takings(), 0.0);
    QVERIFY(r.taxes.empty());
    QVERIFY(r.first_invoice.isEmpty());
    QCOMPARE(expected_of(r, tenders::kCash), 500.0);
    QCOMPARE(r.tender(tenders::kCash)->difference(), 0.0);
    QCOMPARE(*r.tender(tenders::kCard)->counted, 0.0);
    QVERIFY(!r.tender(tenders::kUpi)->counted);
    QVERIFY(!till_sessions::open_session());
}

void TestTillSessions::restart_keeps_the_open_session()
{
    QVERIFY(till_sessions::open_session(1, 50.0).ok);
    sell_cash(12.0);
    const qint64 id = till_sessions::open_session()->id;
    // Closing the connection stands for a restart. The open session must be read back from the
    // store with the same id.
    Database::close();
    QCOMPARE(till_sessions::open_session()->id, id);
    // A second open is refused while one is already open.
    QVERIFY(!till_sessions::open_session(1, 10.0).ok);
    sell_cash(3.0);
    const auto x = till_sessions::x_report(1);
    QCOMPARE(x->session_id, id);
    QCOMPARE(x->sale_count, qint64(2));
    QCOMPARE(x->opening_float, 50.0);
    // Named as every document names its operator: by the full name.
    QCOMPARE(x->opened_by, QStringLiteral("System Administrator"));
    QCOMPARE(x->closed_by, QStringLiteral("System Administrator"));
}

void TestTillSessions::denominations_make_the_cash_counted_data()
{
    QTest::addColumn<std::vector<DenominationCount>>("counts");
    QTest::addColumn<double>("cash"); // below 0: refused
    QTest::newRow("none") << std::vector<DenominationCount>{} << 0.0;
    QTest::newRow("notes and coins")
        << std::vector<DenominationCount>{{2000, 3}, {500, 1}, {20, 7}, {2, 4}, {1, 9}} << 6657.0;
    QTest::newRow("paise coins add exactly")
        << std::vector<DenominationCount>{{0.5, 3}, {0.1, 7}} << 2.2;
    QTest::newRow("zero counts") << std::vector<DenominationCount>{{500, 0}, {10, 0}} << 0.0;
    QTest::newRow("negative count") << std::vector<DenominationCount>{{500, 2}, {10, -1}} << -1.0;
    QTest::newRow("absurd count") << std::vector<DenominationCount>{{500, 100000000}} << -1.0;
    QTest::newRow("no note") << std::vector<DenominationCount>{{qQNaN(), 1}} << -1.0;
}

void TestTillSessions::denominations_make_the_cash_counted()
{
    QFETCH(std::vector<DenominationCount>, counts);
    QFETCH(double, cash);
    const auto counted = till_sessions::counted_cash(counts);
    if (cash < 0) {
        QVERIFY(!counted);
        // A close built from the same counts is refused too, even with a reason given.
        QVERIFY(!till_sessions::close_session(1, CloseCount{counts, {}, {}, u"x"_s, 0.0}).ok);
        return;
    }
    QVERIFY(counted);
    QCOMPARE(paise(*counted), paise(cash));
}

void TestTillSessions::denomination_list_comes_from_the_setting_data()
{
    QTest::addColumn<QString>("setting"); // empty: not set
    QTest::addColumn<QString>("list");
    const QString indian = u"2000,500,200,100,50,20,10,5,2,1"_s;
    QTest::newRow("default") << QString() << indian;
    // The list is trimmed and sorted from highest to lowest.
    QTest::newRow("own list, any order") << u"1, 5,0.5 ,10"_s << u"10,5,1,0.5"_s;
    // Words, negatives, zero, the repeated 100 and 3.333, which has more than two decimals, are
    // all dropped, leaving only 100.
    QTest::newRow("junk is left out") << u"100,abc,-5,0,100,3.333"_s << u"100"_s;
    // When no value is usable, the default list is used.
    QTest::newRow("nothing usable") << u"abc"_s << indian;
}

void TestTillSessions::denomination_list_comes_from_the_setting()
{
    QFETCH(QString, setting);
    QFETCH(QString, list);
    if (!setting.isEmpty())
        TestStore::set_setting("cash_denominations", setting);
    QStringList got;
    // QString::number prints the shortest form, so 0.5 reads "0.5" and 2000 reads "2000".
    for (double value : till_sessions::denominations())
        got << QString::number(value);
    QCOMPARE(got.join(u','), list);
}

void TestTillSessions::amounts_are_money_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("zero") << 0.0 << true;
    QTest::newRow("two decimals") << 1234.56 << true;
    QTest::newRow("the ceiling") << tenders::kMaxAmount << true;
    QTest::newRow("negative") << -0.01 << false;
    QTest::newRow("three decimals") << 12.345 << false;
    QTest::newRow("beyond the ceiling") << tenders::kMaxAmount * 10 << false;
    QTest::newRow("NaN") << qQNaN() << false;
    QTest::newRow("infinity") << qInf() << false;
}

// The float and the cash paid in or out take only money; a refusal writes nothing.
void TestTillSessions::amounts_are_money()
{
    QFETCH(double, amount);
    QFETCH(bool, accepted);
    // money_refusal yields nothing for an accepted amount and something for a refused one.
    QCOMPARE(!till_sessions::money_refusal(amount, u"The amount"_s), accepted);
    QCOMPARE(till_sessions::open_session(1, amount).ok, accepted);
    QCOMPARE(probe::rows("till_sessions"), qint64(accepted ? 1 : 0));
    // A float of zero opens a session, but moving zero cash is refused. If the open fails, there
    // is no session for the movement either.
    const bool above_zero = accepted && amount > 0.0;
    QCOMPARE(till_sessions::record_cash_movement(1, till_sessions::kCashOut, amount, u"bank"_s).ok,
             above_zero);
    QCOMPARE(probe::rows("cash_movements"), qint64(above_zero ? 1 : 0));
}

void TestTillSessions::cash_movement_needs_a_reason()
{
    // A blank reason and an unknown movement kind are both refused, and neither writes a row.
    QVERIFY(!till_sessions::record_cash_movement(1, till_sessions::kCashIn, 10.0, u"  "_s).ok);
    QVERIFY(!till_sessions::record_cash_movement(1, u"Sideways"_s, 10.0, u"why"_s).ok);
    QCOMPARE(probe::rows("cash_movements"), qint64(0));
    QVERIFY(till_sessions::record_cash_movement(1, till_sessions::kCashIn, 10.0, u" change "_s).ok);
    // The stored reason is trimmed.
    QCOMPARE(probe::text("SELECT reason FROM cash_movements"), u"change"_s);
}

void TestTillSessions::difference_beyond_the_limit_needs_a_reason_data()
{
    QTest::addColumn<QString>("limit"); // empty: the default, 100.00
    QTest::addColumn<double>("counted");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("closed");
    // The 100 float plus a 200 sale makes 300 expected. Under the default limit, counting 200 (off
    // by 100.00) closes, while 199.99 and 400.01 do not.
    QTest::newRow("exact") << QString() << 300.0 << QString() << true;
    QTest::newRow("at the default limit") << QString() << 200.0 << QString() << true;
    QTest::newRow("beyond the default limit") << QString() << 199.99 << QString() << false;
    QTest::newRow("over, beyond the limit") << QString() << 400.01 << QString() << false;
    QTest::newRow("beyond, with a reason") << QString() << 150.0 << u"note lost"_s << true;
    QTest::newRow("blank reason") << QString() << 150.0 << u"   "_s << false;
    // Under a limit of 5, counting 294 is off by 6 and is refused, while 295 is off by exactly 5
    // and closes, so the limit is inclusive.
    QTest::newRow("own limit") << u"5"_s << 294.0 << QString() << false;
    QTest::newRow("within own limit") << u"5"_s << 295.0 << QString() << true;
}

void TestTillSessions::difference_beyond_the_limit_needs_a_reason()
{
    QFETCH(QString, limit);
    QFETCH(double, counted);
    QFETCH(QString, reason);
    QFETCH(bool, closed);
    if (!limit.isEmpty())
        TestStore::set_setting("close_difference_limit", limit);
    QVERIFY(till_sessions::open_session(1, 100.0).ok);
    sell_cash(200.0);
    const CloseResult z = till_sessions::close_session(1, count_of(counted, reason));
    QCOMPARE(z.ok, closed);
    // A refused close leaves the session open.
    QCOMPARE(bool(till_sessions::open_session()), !closed);
    if (closed)
        QCOMPARE(z.report->difference_reason, reason.trimmed());
}

void TestTillSessions::closed_session_is_kept_as_it_was()
{
    QVERIFY(till_sessions::open_session(1, 10.0).ok);
    QVERIFY(till_sessions::close_session(1, count_of(10.0)).ok);
    // The closing report is captured before each change is tried, so it can be compared
    // afterwards.
    const QString kept = probe::text("SELECT closing_report FROM till_sessions");
    for (const char* change :
         {"UPDATE till_sessions SET counted_cash = 999",
          "UPDATE till_sessions SET closing_report = '{}'", "DELETE FROM till_sessions"}) {
        bool refused = false;
        try {
            // Each update or delete on a closed session must throw from the store. A change that
            // went through would fail the QVERIFY2 below.
            get_db_session([&](Session& s) { s.exec(change); });
        } catch (const std::exception&) {
            refused = true;
        }
        QVERIFY2(refused, change);
    }
    QCOMPARE(probe::text("SELECT closing_report FROM till_sessions"), kept);
}

// A refused close takes no number; the closes that are written count 1, 2, 3.
void TestTillSessions::z_numbers_have_no_gaps()
{
    for (int i = 0; i < 3; ++i) {
        QVERIFY(till_sessions::open_session(1, 0.0).ok);
        sell_cash(1000.0);
        // Counting 0 against 1000 of cash is beyond the limit with no reason, so this close is
        // refused and must not take a Z number.
        QVERIFY(!till_sessions::close_session(1, count_of(0.0)).ok);
        QVERIFY(till_sessions::close_session(1, count_of(1000.0)).ok);
    }
    QVERIFY(!till_sessions::close_session(1, count_of(0.0)).ok); // none is open
    QCOMPARE(probe::text("SELECT group_concat(z_number) FROM (SELECT z_number FROM till_sessions "
                         "ORDER BY id)"),
             u"1,2,3"_s);
}

void TestTillSessions::opening_float_is_what_the_last_close_left()
{
    // A fresh store with no closes proposes a float of 0.
    QCOMPARE(till_sessions::proposed_float(), 0.0);
    QVERIFY(till_sessions::open_session(1, 0.0).ok);
    sell_cash(900.0);
    CloseCount count = count_of(900.0);
    count.left_in_drawer = 901.0;
    // 901 cannot be left when only 900 was counted.
    QVERIFY(!till_sessions::close_session(1, count).ok); // more than was counted
    count.left_in_drawer = 250.0;
    QVERIFY(till_sessions::close_session(1, count).ok);
    QCOMPARE(till_sessions::proposed_float(), 250.0);
    // A sale with no session open opens one with that float.
    sell_cash(1.0);
    QCOMPARE(till_sessions::open_session()->opening_float, 250.0);
}

// Another process sells while this one closes, again and again: every sale
// lands in exactly one session, and a close's frozen count is the number of
// sales that name its session.
void TestTillSessions::sale_racing_a_close_falls_in_one_session()
{
    QProcess writer;
    // Runs the program named by STORE_WRITER, asking it for 150 checkouts, while this process
    // keeps trying to close.
    writer.start(QStringLiteral(STORE_WRITER), {u"checkouts"_s, u"150"_s});
    QVERIFY(writer.waitForStarted(10000));
    int closes = 0;
    while (writer.state() != QProcess::NotRunning) {
        // A reason is given because sales made during the race leave differences. Attempts made
        // while no session is open fail and are not counted.
        CloseCount count = count_of(0.0, u"race"_s);
        if (till_sessions::close_session(1, count).ok)
            ++closes;
        // Waits up to 15 ms between attempts, so closes keep landing while the writer sells.
        writer.waitForFinished(15);
    }
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY(writer.readAllStandardOutput().contains("failed 0"));
    QVERIFY(closes > 0);
    // No sale was left without a session.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM sales WHERE session_id IS NULL"), qint64(0));
    qint64 in_closes = 0;
    for (const auto& row : till_sessions::closed_sessions(0, 100000)) {
        const auto r = till_sessions::closed_report(row.z_number);
        // The count frozen in each close must equal the sales naming that session now, so no sale
        // joined a session after it closed.
        QCOMPARE(r->sale_count,
                 probe::integer("SELECT COUNT(*) FROM sales WHERE session_id = ?", r->session_id));
        in_closes += r->sale_count;
    }
    const auto open = till_sessions::x_report(1);
    // Sales in all closes plus those still in the open session must add up to the writer's 150.
    QCOMPARE(in_closes + (open ? open->sale_count : 0), qint64(150));
}

// QTEST_MAIN provides main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestTillSessions)
#include "test_till_sessions.moc"
