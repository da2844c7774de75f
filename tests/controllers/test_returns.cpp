#include "controllers/returns.h"
#include "controllers/sales_controller.h"
#include "controllers/tenders.h"
#include "database/connection.h"
#include "store_probe.h"
#include "test_store.h"

#include <QDateTime>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kArlo = 1; // a seeded customer

struct Line
{
    qint64 product = 0;
    double quantity = 0.0;
    double price = 0.0;
    double discount = 0.0; // the line's whole discount
    double tax = 0.0;
};

qint64 paise(double amount)
{
    return std::llround(amount * 100.0);
}

// "Cash:100,UPI:49.98" as tenders (cash received exactly).
std::vector<Tender> tenders_of(const QString& text)
{
    std::vector<Tender> list;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const auto pieces = part.split(u':');
        const double amount = pieces.at(1).toDouble();
        list.push_back(Tender{pieces.at(0), amount, amount});
    }
    return list;
}

InvoiceRecord sell(const std::vector<Line>& lines, double bill_discount, const QString& paid,
                   std::optional<qint64> customer = std::nullopt)
{
    CheckoutRequest r;
    r.user_id = 1;
    r.customer_id = customer;
    double lines_total = 0.0;
    for (const Line& l : lines) {
        CheckoutLine c;
        c.product_id = l.product;
        c.quantity = l.quantity;
        c.unit_price = l.price;
        c.discount_amount = l.discount;
        c.tax_amount = l.tax;
        c.total_amount = std::round((l.quantity * l.price - l.discount + l.tax) * 100.0) / 100.0;
        r.total_amount += c.total_amount - l.tax;
        r.tax_amount += l.tax;
        r.discount_amount += l.discount;
        lines_total += c.total_amount;
        r.items.push_back(c);
    }
    r.discount_amount += bill_discount;
    r.total_amount -= bill_discount;
    r.net_amount = lines_total - bill_discount;
    r.tenders = tenders_of(paid);
    r.payment_method = tenders::method_name(r.tenders);
    const CheckoutResult result = SalesController::process_checkout(r);
    if (!result.ok)
        qFatal("the test's sale was refused: %s", qPrintable(result.message));
    return *result.invoice;
}

ReturnableSale sale_of(const QString& invoice)
{
    const auto sale = returns::find_sale(invoice);
    if (!sale)
        qFatal("no sale %s", qPrintable(invoice));
    return *sale;
}

ReturnResult take_back(const QString& invoice, const std::vector<std::pair<int, double>>& lines,
                       bool restock = true)
{
    const ReturnableSale sale = sale_of(invoice);
    ReturnRequest request;
    request.sale_id = sale.sale_id;
    request.user_id = 1;
    request.reason = u"Customer changed mind"_s;
    for (const auto& [index, quantity] : lines)
        request.lines.push_back({sale.lines.at(index).sale_item_id, quantity, restock});
    return returns::record_return(request);
}

double stock(qint64 product)
{
    return probe::real("SELECT stock_qty FROM products WHERE id = ?", product);
}

double ledger(qint64 product)
{
    return probe::real("SELECT IFNULL(SUM(quantity_changed), 0) FROM stock_history WHERE "
                       "product_id = ?",
                       product);
}

void set_weighed(qint64 product)
{
    get_db_session([&](Session& s) {
        s.exec("UPDATE products SET sold_by_weight = 1 WHERE id = ?", product);
    });
}

// Three awkward lines (one weighed, one taxed) and a discount on the bill.
std::vector<Line> awkward_lines()
{
    return {{1, 3, 33.33, 0.0, 0.0}, {2, 7, 1.43, 0.5, 0.9}, {3, 2.5, 19.98, 0.0, 0.0}};
}

} // namespace

class TestReturns : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void numbers_as_typed_data();
    void numbers_as_typed();
    void refusals_change_nothing_data();
    void refusals_change_nothing();
    void never_more_than_was_sold();
    void returns_net_to_the_paisa_data();
    void returns_net_to_the_paisa();
    void refunds_go_back_through_the_tenders_data();
    void refunds_go_back_through_the_tenders();
    void credit_comes_off_the_account_first();
    void points_are_taken_back_as_far_as_the_balance_holds();
    void damaged_goods_do_not_reach_the_shelf();
    void void_takes_back_everything_left();
    void credit_notes_are_numbered_and_kept();
    void two_tills_returning_the_same_line();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestReturns::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    set_weighed(3);
}

void TestReturns::cleanup()
{
    m_store.reset();
}

void TestReturns::numbers_as_typed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("invoice"); // empty: none
    QTest::addColumn<QString>("credit_note");
    QTest::newRow("bare number") << "3"
                                 << "INV-0003"
                                 << "";
    QTest::newRow("lower case with prefix") << "inv-0003"
                                            << "INV-0003"
                                            << "";
    QTest::newRow("as printed") << "INV-0003"
                                << "INV-0003"
                                << "";
    QTest::newRow("spaces around, no zeros") << "  inv 3 "
                                             << "INV-0003"
                                             << "";
    QTest::newRow("five digits") << "INV-12345"
                                 << "INV-12345"
                                 << "";
    QTest::newRow("credit note lower case") << "cn-1"
                                            << "cn-1"
                                            << "CN-0001";
    QTest::newRow("credit note as printed") << "CN-0042"
                                            << "CN-0042"
                                            << "CN-0042";
    QTest::newRow("zero is no number") << "0"
                                       << "0"
                                       << "";
    QTest::newRow("blank") << "   "
                           << ""
                           << "";
}

void TestReturns::numbers_as_typed()
{
    QFETCH(QString, typed);
    QFETCH(QString, invoice);
    QFETCH(QString, credit_note);
    QCOMPARE(returns::invoice_number_of(typed).value_or(QString()), invoice);
    QCOMPARE(returns::credit_note_number_of(typed).value_or(QString()), credit_note);
}

void TestReturns::refusals_change_nothing_data()
{
    QTest::addColumn<int>("line"); // -1: a line of no sale
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("refusal");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("zero") << 0 << 0.0 << "Wrong item"
                          << "The quantity of Wireless Mouse to return must be more than 0.";
    QTest::newRow("negative") << 0 << -1.0 << "Wrong item"
                              << "The quantity of Wireless Mouse to return must be more than 0.";
    QTest::newRow("not a number")
        << 0 << nan << "Wrong item"
        << "The quantity of Wireless Mouse to return must be more than 0.";
    QTest::newRow("more than sold")
        << 0 << 4.0 << "Wrong item"
        << "Only 3 of Wireless Mouse can still come back (3 sold, 0 returned already).";
    QTest::newRow("part of a piece") << 0 << 1.5 << "Wrong item"
                                     << "Wireless Mouse is sold by the piece: return whole units.";
    QTest::newRow("a weighed line past the gram")
        << 2 << 0.0005 << "Wrong item"
        << "Return USB-C Cable to at most three decimals.";
    QTest::newRow("no reason") << 0 << 1.0 << "  "
                               << "Give the reason for the return.";
    QTest::newRow("a line of another sale") << -1 << 1.0 << "Wrong item"
                                            << "That line is not on invoice INV-0001.";
}

void TestReturns::refusals_change_nothing()
{
    QFETCH(int, line);
    QFETCH(double, quantity);
    QFETCH(QString, reason);
    QFETCH(QString, refusal);
    const InvoiceRecord invoice = sell(awkward_lines(), 0.0, u"Cash:160.35"_s);
    const ReturnableSale sale = sale_of(invoice.invoice_number);
    ReturnRequest request;
    request.sale_id = sale.sale_id;
    request.user_id = 1;
    request.reason = reason;
    request.lines.push_back({line < 0 ? 999999 : sale.lines.at(line).sale_item_id, quantity, true});
    // The product names come from the seeded catalogue.
    QString expected = refusal;
    expected.replace(u"Wireless Mouse"_s, sale.lines.at(0).product_name);
    expected.replace(u"USB-C Cable"_s, sale.lines.at(2).product_name);
    QCOMPARE(returns::refusal(sale, request).value_or(QString()), expected);
    const ReturnResult result = returns::record_return(request);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, expected);
    QCOMPARE(probe::rows("sale_returns"), qint64(0));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE change_type IN "
                            "('Return', 'Damaged')"),
             qint64(0));
}

void TestReturns::never_more_than_was_sold()
{
    const InvoiceRecord invoice = sell(awkward_lines(), 0.0, u"Cash:160.35"_s);
    QVERIFY(take_back(invoice.invoice_number, {{0, 1}}).ok);
    QVERIFY(take_back(invoice.invoice_number, {{0, 1}, {2, 1.25}}).ok);
    // One of three left on the first line, 1.25 of 2.5 on the weighed one.
    const ReturnResult over = take_back(invoice.invoice_number, {{0, 2}});
    QVERIFY(!over.ok);
    QVERIFY(over.message.startsWith(u"Only 1 of "_s));
    QVERIFY(!take_back(invoice.invoice_number, {{2, 1.251}}).ok);
    QVERIFY(take_back(invoice.invoice_number, {{0, 1}, {2, 1.25}, {1, 7}}).ok);
    const ReturnableSale sale = sale_of(invoice.invoice_number);
    QVERIFY(sale.fully_returned());
    const ReturnResult again = take_back(invoice.invoice_number, {{0, 1}});
    QVERIFY(!again.ok);
    QCOMPARE(again.message, u"Invoice %1 has been returned in full already: nothing of it can "
                            "come back."_s.arg(invoice.invoice_number));
    QCOMPARE(probe::rows("sale_returns"), qint64(3));
}

void TestReturns::returns_net_to_the_paisa_data()
{
    QTest::addColumn<double>("bill_discount");
    QTest::addColumn<QList<QList<double>>>("parts"); // per return: a quantity per line
    QTest::newRow("all at once") << 0.0 << QList<QList<double>>{{3, 7, 2.5}};
    QTest::newRow("all at once, bill discount") << 10.0 << QList<QList<double>>{{3, 7, 2.5}};
    QTest::newRow("unit by unit, bill discount")
        << 9.99
        << QList<QList<double>>{{1, 2, 0.5}, {1, 2, 0.5}, {1, 2, 0.5}, {0, 1, 0.5}, {0, 0, 0.5}};
    QTest::newRow("uneven thirds")
        << 0.01 << QList<QList<double>>{{1, 3, 0.333}, {1, 3, 0.834}, {1, 1, 1.333}};
}

void TestReturns::returns_net_to_the_paisa()
{
    QFETCH(double, bill_discount);
    QFETCH(QList<QList<double>>, parts);
    const std::vector<Line> lines = awkward_lines();
    const InvoiceRecord invoice = sell(lines, bill_discount, QString());
    QVERIFY(invoice.net_amount > 0.0);
    qint64 refunded = 0;
    for (const auto& part : parts) {
        std::vector<std::pair<int, double>> taken;
        for (int i = 0; i < part.size(); ++i) {
            if (part.at(i) > 0.0)
                taken.emplace_back(i, part.at(i));
        }
        const ReturnResult result = take_back(invoice.invoice_number, taken);
        QVERIFY2(result.ok, qPrintable(result.message));
        const RefundPlan& r = result.credit_note->refund;
        // Each credit note adds up in itself.
        qint64 lines_total = 0, tax = 0;
        for (const auto& l : r.lines) {
            lines_total += paise(l.total_amount);
            tax += paise(l.tax_amount);
            QCOMPARE(paise(l.taxable_value) + paise(l.tax_amount), paise(l.total_amount));
            QCOMPARE(paise(l.cgst_amount + l.sgst_amount + l.igst_amount), paise(l.tax_amount));
        }
        QCOMPARE(lines_total, paise(r.net_amount));
        QCOMPARE(tax, paise(r.tax_amount));
        QCOMPARE(paise(r.total_amount) + paise(r.tax_amount), paise(r.net_amount));
        refunded += paise(r.net_amount);
    }
    // Together they give back exactly what the sale took, head by head.
    QCOMPARE(refunded, paise(invoice.net_amount));
    QCOMPARE(paise(probe::real("SELECT SUM(tax_amount) FROM sale_return_items")),
             paise(probe::real("SELECT SUM(tax_amount) FROM sale_items")));
    QCOMPARE(paise(probe::real("SELECT SUM(cgst_amount + sgst_amount) FROM sale_return_items")),
             paise(probe::real("SELECT SUM(cgst_amount + sgst_amount) FROM sale_items")));
    QVERIFY(sale_of(invoice.invoice_number).fully_returned());
}

void TestReturns::refunds_go_back_through_the_tenders_data()
{
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QList<double>>("first"); // quantities of the first return
    QTest::addColumn<QString>("first_refund");
    // The sale comes to 160.35 (3 x 33.33 + 7 x 1.43 - 0.50 + 0.90 + 2.5 x 19.98);
    // a part goes back to each tender in proportion to what it paid, the odd
    // paisa to the largest remainder.
    QTest::newRow("cash alone") << "Cash:160.35" << QList<double>{1, 0, 0} << "Cash:33.33";
    QTest::newRow("cash and UPI in proportion")
        << "Cash:100.00,UPI:60.35" << QList<double>{1, 0, 0} << "Cash:20.79,UPI:12.54";
    QTest::newRow("card, weighed part")
        << "Card:160.35" << QList<double>{0, 0, 0.5} << "Card:9.99";
    QTest::newRow("three tenders") << "Cash:50.00,Card:50.00,UPI:60.35" << QList<double>{3, 0, 0}
                                   << "Cash:31.18,Card:31.18,UPI:37.63";
}

void TestReturns::refunds_go_back_through_the_tenders()
{
    QFETCH(QString, paid);
    QFETCH(QList<double>, first);
    QFETCH(QString, first_refund);
    const InvoiceRecord invoice = sell(awkward_lines(), 0.0, paid);
    std::vector<std::pair<int, double>> taken;
    for (int i = 0; i < first.size(); ++i) {
        if (first.at(i) > 0.0)
            taken.emplace_back(i, first.at(i));
    }
    const ReturnResult one = take_back(invoice.invoice_number, taken);
    QVERIFY2(one.ok, qPrintable(one.message));
    QStringList got;
    for (const Tender& t : one.credit_note->refund.refunds)
        got << t.name + u':' + QString::number(t.amount, 'f', 2);
    QCOMPARE(got.join(u','), first_refund);

    // The rest, in one go: every tender gets back exactly what it paid.
    const ReturnableSale rest = sale_of(invoice.invoice_number);
    std::vector<std::pair<int, double>> all;
    for (int i = 0; i < static_cast<int>(rest.lines.size()); ++i) {
        if (rest.lines.at(i).left() > 0.0)
            all.emplace_back(i, rest.lines.at(i).left());
    }
    QVERIFY(take_back(invoice.invoice_number, all).ok);
    for (const Tender& t : tenders_of(paid)) {
        QCOMPARE(paise(probe::real("SELECT SUM(amount) FROM sale_return_payments WHERE tender = ?",
                                   t.name)),
                 paise(t.amount));
    }
    for (const Tender& t : sale_of(invoice.invoice_number).refundable)
        QCOMPARE(t.amount, 0.0);
}

void TestReturns::credit_comes_off_the_account_first()
{
    get_db_session([](Session& s) {
        s.exec("UPDATE customers SET credit_limit = 1000, balance_due = 0 WHERE id = ?", kArlo);
    });
    const InvoiceRecord invoice =
        sell({{1, 2, 50.0}}, 0.0, u"Customer Credit:60.00,Cash:40.00"_s, kArlo);
    QCOMPARE(probe::real("SELECT balance_due FROM customers WHERE id = ?", kArlo), 60.0);
    const ReturnResult half = take_back(invoice.invoice_number, {{0, 1}});
    QVERIFY(half.ok);
    QCOMPARE(half.credit_note->refund.refunds.size(), size_t(1));
    QCOMPARE(half.credit_note->refund.refunds.front().name, tenders::kCredit);
    QCOMPARE(half.credit_note->refund.refunds.front().amount, 50.0);
    QCOMPARE(probe::real("SELECT balance_due FROM customers WHERE id = ?", kArlo), 10.0);
    // The customer pays off what they owe; the credit left on the sale then
    // comes back in cash, since the account owes nothing to take it off.
    get_db_session(
        [](Session& s) { s.exec("UPDATE customers SET balance_due = 0 WHERE id = ?", kArlo); });
    const ReturnResult rest = take_back(invoice.invoice_number, {{0, 1}});
    QVERIFY(rest.ok);
    QCOMPARE(rest.credit_note->refund.refunds.size(), size_t(1));
    QCOMPARE(rest.credit_note->refund.refunds.front().name, tenders::kCash);
    QCOMPARE(rest.credit_note->refund.refunds.front().amount, 50.0);
    QCOMPARE(probe::real("SELECT balance_due FROM customers WHERE id = ?", kArlo), 0.0);
}

void TestReturns::points_are_taken_back_as_far_as_the_balance_holds()
{
    get_db_session(
        [](Session& s) { s.exec("UPDATE customers SET loyalty_points = 0 WHERE id = ?", kArlo); });
    // 200.00 in cash earns 20 points.
    const InvoiceRecord invoice = sell({{1, 4, 50.0}}, 0.0, u"Cash:200.00"_s, kArlo);
    QCOMPARE(probe::integer("SELECT loyalty_points FROM customers WHERE id = ?", kArlo),
             qint64(20));
    const ReturnResult one = take_back(invoice.invoice_number, {{0, 1}});
    QVERIFY(one.ok);
    QCOMPARE(one.credit_note->refund.points_reversed, qint64(5));
    QCOMPARE(one.credit_note->refund.points_shortfall, qint64(0));
    QCOMPARE(probe::integer("SELECT loyalty_points FROM customers WHERE id = ?", kArlo),
             qint64(15));
    // The customer spends all but 2; the rest of the sale comes back.
    get_db_session(
        [](Session& s) { s.exec("UPDATE customers SET loyalty_points = 2 WHERE id = ?", kArlo); });
    const ReturnableSale sale = sale_of(invoice.invoice_number);
    ReturnRequest request{sale.sale_id, 1, {{sale.lines.at(0).sale_item_id, 3, true}}, u"x"_s};
    const RefundPlan plan = returns::plan(sale, request);
    QCOMPARE(plan.points_reversed, qint64(2));
    QCOMPARE(plan.points_shortfall, qint64(13));
    const ReturnResult rest = returns::record_return(request);
    QVERIFY(rest.ok);
    QCOMPARE(rest.credit_note->refund.points_shortfall, qint64(13));
    QCOMPARE(probe::integer("SELECT loyalty_points FROM customers WHERE id = ?", kArlo), qint64(0));
}

void TestReturns::damaged_goods_do_not_reach_the_shelf()
{
    const double before1 = stock(1), before2 = stock(2);
    const double ledger1 = ledger(1), ledger2 = ledger(2);
    const InvoiceRecord invoice = sell({{1, 3, 10.0}, {2, 2, 5.0}}, 0.0, u"Cash:40.00"_s);
    QVERIFY(take_back(invoice.invoice_number, {{0, 2}}, true).ok);
    QVERIFY(take_back(invoice.invoice_number, {{1, 2}}, false).ok);
    QCOMPARE(stock(1), before1 - 1);
    QCOMPARE(stock(2), before2 - 2);
    // The ledger still makes the stock: the damaged goods came back and
    // were written off.
    QCOMPARE(ledger(1) - ledger1, stock(1) - before1);
    QCOMPARE(ledger(2) - ledger2, stock(2) - before2);
    QCOMPARE(probe::real("SELECT quantity_changed FROM stock_history WHERE change_type = "
                         "'Damaged'"),
             -2.0);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM sale_return_items WHERE NOT restocked"),
             qint64(1));
}

void TestReturns::void_takes_back_everything_left()
{
    const InvoiceRecord invoice = sell(awkward_lines(), 5.0, u"Cash:155.35"_s);
    QVERIFY(take_back(invoice.invoice_number, {{0, 1}}).ok);
    const ReturnableSale sale = sale_of(invoice.invoice_number);
    ReturnRequest request;
    request.sale_id = sale.sale_id;
    request.user_id = 1;
    request.reason = u"Billed by mistake"_s;
    request.is_void = true;
    request.lines.push_back({sale.lines.at(1).sale_item_id, 0.0, false}); // damaged
    const ReturnResult result = returns::record_return(request);
    QVERIFY2(result.ok, qPrintable(result.message));
    QVERIFY(result.credit_note->is_void);
    QCOMPARE(result.credit_note->refund.lines.size(), size_t(3));
    QCOMPARE(result.credit_note->refund.lines.at(0).quantity, 2.0);
    QVERIFY(!result.credit_note->refund.lines.at(1).restocked);
    QCOMPARE(paise(probe::real("SELECT SUM(net_amount) FROM sale_returns")), paise(155.35));
    QVERIFY(sale_of(invoice.invoice_number).fully_returned());
    // The sale itself is untouched.
    QCOMPARE(probe::real("SELECT net_amount FROM sales WHERE invoice_number = ?",
                         invoice.invoice_number),
             invoice.net_amount);
}

void TestReturns::credit_notes_are_numbered_and_kept()
{
    const InvoiceRecord a = sell({{1, 5, 10.0}}, 0.0, u"Cash:50.00"_s);
    QStringList numbers;
    for (int i = 0; i < 3; ++i) {
        const ReturnResult r = take_back(a.invoice_number, {{0, 1}});
        QVERIFY(r.ok);
        numbers << r.credit_note->credit_note_number;
        QVERIFY(r.credit_note->credit_note_number.size() <= 16);
    }
    QCOMPARE(numbers, (QStringList{u"CN-0001"_s, u"CN-0002"_s, u"CN-0003"_s}));
    // Reprinted by number, typed loosely: the same note, marked a duplicate
    // once it has been printed.
    auto note = returns::credit_note(u"cn 2"_s);
    QVERIFY(note);
    QCOMPARE(note->invoice_number, a.invoice_number);
    QCOMPARE(note->refund.net_amount, 10.0);
    QVERIFY(returns::record_print(*note));
    QCOMPARE(note->copy, CreditNoteRecord::Copy::Original);
    QVERIFY(returns::record_print(*note));
    QCOMPARE(note->copy, CreditNoteRecord::Copy::Duplicate);
    QVERIFY(!returns::credit_note(u"CN-0009"_s));
    // The books keep them: no change, no deletion.
    QVERIFY_THROWS_EXCEPTION(std::exception, get_db_session([](Session& s) {
                                 s.exec("DELETE FROM sale_returns WHERE id = 1");
                             }));
    QVERIFY_THROWS_EXCEPTION(std::exception, get_db_session([](Session& s) {
                                 s.exec("UPDATE sale_returns SET net_amount = 0 WHERE id = 1");
                             }));
    QVERIFY_THROWS_EXCEPTION(std::exception, get_db_session([](Session& s) {
                                 s.exec("UPDATE sale_return_items SET quantity = 9");
                             }));
    QCOMPARE(probe::rows("sale_returns"), qint64(3));
}

// Two processes take back the last unit of the same line at the same moment:
// exactly one of them records it.
void TestReturns::two_tills_returning_the_same_line()
{
    const InvoiceRecord invoice = sell({{1, 1, 10.0}}, 0.0, u"Cash:10.00"_s);
    Database::close();
    const QString at = QString::number(QDateTime::currentMSecsSinceEpoch() + 1500);
    const QString sale = QString::number(invoice.sale_id);
    QProcess one, two;
    one.start(QStringLiteral(STORE_WRITER), {u"return"_s, sale, at});
    two.start(QStringLiteral(STORE_WRITER), {u"return"_s, sale, at});
    QVERIFY(one.waitForFinished(30000));
    QVERIFY(two.waitForFinished(30000));
    const QByteArray said = one.readAllStandardOutput() + two.readAllStandardOutput();
    QCOMPARE(said.count("returned CN-0001"), 1);
    QCOMPARE(said.count("refused"), 1);
    QCOMPARE(probe::rows("sale_returns"), qint64(1));
    QCOMPARE(probe::real("SELECT SUM(quantity) FROM sale_return_items"), 1.0);
}

QTEST_MAIN(TestReturns)
#include "test_returns.moc"
