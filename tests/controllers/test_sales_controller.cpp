/*
 * Tests the sales controller end to end against a seeded test store: checkout, loyalty points,
 * money rounding, stock, GST snapshots, reprints, print copies, recent sales, held sales and
 * customers. Each test gets a fresh store from init() and leaves no held sales behind in
 * cleanup(), so the tests do not depend on each other's order. The file-local helpers build
 * checkout requests and read single values back through probe queries. Most tests call a
 * SalesController entry point and then check both the returned record and the rows it left in the
 * database. Refusal cases also check that no sale, stock or points change was kept.
 */
#include "clock.h"
#include "controllers/gst.h"
#include "controllers/sales_controller.h"
#include "number_format.h"
#include "store_probe.h"
#include "test_store.h"

#include <QRegularExpression>
#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Builds an untaxed, undiscounted line whose total is quantity times price. For example, line(1,
// 2.5, 2.5) totals 6.25. Tests that need tax or a discount set those fields afterwards.
CheckoutLine line(qint64 product, double quantity, double price)
{
    CheckoutLine l;
    l.product_id = product;
    l.quantity = quantity;
    l.unit_price = price;
    l.total_amount = quantity * price;
    return l;
}

// Wraps lines into a cash sale by user 1. The total and net are the sum of the line totals, while
// tax and discount keep their defaults. The customer stays empty when none is passed, which the
// tests treat as a walk-in sale.
CheckoutRequest cart(std::vector<CheckoutLine> lines, std::optional<qint64> customer = {})
{
    CheckoutRequest r;
    r.user_id = 1;
    r.customer_id = customer;
    r.payment_method = QStringLiteral("Cash");
    for (const auto& l : lines)
        r.total_amount += l.total_amount;
    r.net_amount = r.total_amount;
    // The lines are moved only after the loop above has read their totals.
    r.items = std::move(lines);
    return r;
}

// Reads a product's current stock quantity, so a test can see whether a sale was kept or rolled
// back.
double stock(qint64 product)
{
    return probe::real("SELECT stock_qty FROM products WHERE id = ?", product);
}

// Reads a customer's loyalty balance. The seeded balances are 150 for customer 1 and 50 for
// customer 2, which the tests compare against.
qint64 points(qint64 customer)
{
    return probe::integer("SELECT loyalty_points FROM customers WHERE id = ?", customer);
}

// Builds a cart line for the hold tests. The price is always 2.5, and the name is made from the
// id, so only id and quantity vary.
CartLine cart_line(qint64 id, double quantity)
{
    CartLine l;
    l.id = id;
    l.name = QStringLiteral("Product %1").arg(id);
    l.quantity = quantity;
    l.unit_price = 2.5;
    return l;
}

} // namespace

// QtTest runs each private slot as a test. A slot with a _data companion runs once per row that
// the companion adds.
class TestSalesController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void first_sale_is_inv_0001_and_records_everything();
    void invoice_numbers_grow_past_four_digits();
    void missing_product_keeps_nothing();
    void amounts_that_are_not_numbers_keep_nothing_data();
    void amounts_that_are_not_numbers_keep_nothing();
    void loyalty_points_round_down_data();
    void loyalty_points_round_down();
    void loyalty_points_that_do_not_fit_are_refused_data();
    void loyalty_points_that_do_not_fit_are_refused();
    void points_pay_only_what_the_balance_covers_data();
    void points_pay_only_what_the_balance_covers();
    void money_is_recorded_to_the_paisa_data();
    void money_is_recorded_to_the_paisa();
    void stock_is_stored_to_six_decimals();
    void unknown_customer_and_operator_still_sell();
    void line_keeps_the_catalogue_tax_rate_without_gstin();
    void reprint_is_exact_with_barcode_and_discount();
    void checkout_records_what_the_document_prints_data();
    void checkout_records_what_the_document_prints();
    void older_lines_reprint_from_the_product();
    void reprint_names_the_operator_who_sold_data();
    void reprint_names_the_operator_who_sold();
    void large_invoice_to_unregistered_buyer_names_them_data();
    void large_invoice_to_unregistered_buyer_names_them();
    void every_print_after_the_first_is_a_duplicate();
    void recent_sales_newest_first_in_local_time();
    void held_sales_list_in_order_and_resume_once();
    void new_hold_never_replaces_a_held_sale();
    void customer_search_data();
    void customer_search();
    void customer_save_rules();

private:
    // Created anew in init() and destroyed in cleanup(), so each test sees only the seeded rows.
    std::unique_ptr<TestStore> m_store;
};

void TestSalesController::init()
{
    // A fresh store per test resets ids, so the first checkout in any test is sale 1 and INV-0001.
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    // Starts the log window. log_messages() then returns only what was logged after this point, so
    // seeding noise never reaches the assertions.
    m_store->mark_log();
}

void TestSalesController::cleanup()
{
    // Resumes every held sale through the controller so that the next test starts with an empty
    // hold list, which held_sales_list_in_order_and_resume_once checks first. The list is read
    // again on each pass because resuming removes the front entry.
    while (!SalesController::list_held_sales().empty())
        SalesController::resume_sale(SalesController::list_held_sales().front().hold_id);
    m_store.reset();
}

void TestSalesController::first_sale_is_inv_0001_and_records_everything()
{
    // Two lines for customer 2: product 1 at 2.5 units and product 6 at 1 unit. The second line
    // gets a 4.00 discount.
    CheckoutRequest request = cart({line(1, 2.5, 2.5), line(6, 1, 39.99)}, 2);
    request.items[1].discount_amount = 4.0;
    const CheckoutResult result = SalesController::process_checkout(request);
    QVERIFY2(result.ok, qPrintable(result.message));
    const InvoiceRecord& inv = *result.invoice;
    QCOMPARE(inv.invoice_number, QStringLiteral("INV-0001"));
    // The sale id and the invoice number both start at 1 in a fresh store.
    QCOMPARE(inv.sale_id, 1);
    QCOMPARE(inv.cashier_name, QStringLiteral("System Administrator"));
    QCOMPARE(inv.customer_name, QStringLiteral("Maris Quell"));
    QCOMPARE(inv.customer_phone, std::optional<QString>(QStringLiteral("+1 555-0111")));
    // Creation time is kept in UTC. It is checked against the wall clock within a minute because
    // no fixed clock is set here.
    QCOMPARE(inv.created_at.timeSpec(), Qt::UTC);
    QVERIFY(qAbs(inv.created_at.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(inv.items.size(), size_t(2));
    QCOMPARE(inv.items[0].product_barcode, std::optional<QString>(QStringLiteral("1234567890128")));
    QCOMPARE(inv.items[0].product_sku, QStringLiteral("GROC-001"));
    QCOMPARE(inv.items[1].discount_amount, std::optional<double>(4.0));
    // The 18 % rate is not given in the request, so it comes from the product catalogue.
    QCOMPARE(inv.items[1].tax_rate, 18.0);

    // 47.5 is the seeded 50 less the 2.5 sold. Product 6 drops by its one unit.
    QCOMPARE(stock(1), 47.5);
    QCOMPARE(stock(6), 29.0);
    // Each sold line writes a stock_history row with a negative change that references the
    // invoice.
    QCOMPARE(
        probe::text(
            "SELECT quantity_changed || '|' || change_type || '|' || reference_id || '|' || notes "
            "FROM stock_history WHERE product_id = 1"),
        QStringLiteral("-2.5|Sale|INV-0001|Sold via Invoice INV-0001"));
    QCOMPARE(
        probe::text("SELECT invoice_number || '|' || payment_status || '|' || status FROM sales"),
        QStringLiteral("INV-0001|Paid|Completed"));
    QCOMPARE(probe::rows("sale_items"), 2);
    // The completion message is logged once the sale is kept.
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Transaction completed. Invoice: INV-0001")));
}

void TestSalesController::invoice_numbers_grow_past_four_digits()
{
    // A sale with id 9999 is planted directly, so the next sale must get id 10000.
    get_db_session([](Session& s) {
        s.exec("INSERT INTO sales (id, invoice_number, user_id, total_amount, discount_amount, "
               "tax_amount, net_amount, payment_method, payment_status, status) "
               "VALUES (9999, 'INV-9999', 1, 1, 0, 0, 1, 'Cash', 'Paid', 'Completed')");
    });
    const CheckoutResult result = SalesController::process_checkout(cart({line(2, 1, 3.2)}));
    QVERIFY(result.ok);
    // Four digits is a minimum padding, not a width limit. After INV-9999 the number grows to five
    // digits instead of wrapping or truncating.
    QCOMPARE(result.invoice->invoice_number, QStringLiteral("INV-10000"));
    QCOMPARE(result.invoice->sale_id, 10000);
}

void TestSalesController::missing_product_keeps_nothing()
{
    // The first line is valid and the second names a product that does not exist. The first line's
    // effects must still be rolled back.
    const CheckoutResult result =
        SalesController::process_checkout(cart({line(1, 2, 2.5), line(999, 1, 5)}, 1));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("Product ID 999 not found."));
    QVERIFY(!result.invoice);
    // Stock, history, sale rows and points are all unchanged. This shows the checkout is all or
    // nothing: the valid first line left no trace.
    QCOMPARE(stock(1), 50.0);
    QCOMPARE(probe::rows("stock_history"), 0);
    QCOMPARE(probe::rows("sales"), 0);
    QCOMPARE(probe::rows("sale_items"), 0);
    QCOMPARE(points(1), 150);
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Error executing checkout transaction: Product ID 999 not found.")));
}

// Two ways a non-finite amount reaches checkout: a NaN quantity on a line, and an infinite net on
// the request.
void TestSalesController::amounts_that_are_not_numbers_keep_nothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("quantity NaN") << "quantity";
    QTest::newRow("net infinite") << "net_amount";
}

void TestSalesController::amounts_that_are_not_numbers_keep_nothing()
{
    QFETCH(QString, field);
    CheckoutRequest request = cart({line(1, 1, 2.5)});
    if (field == QLatin1String("quantity"))
        request.items[0].quantity = std::numeric_limits<double>::quiet_NaN();
    else
        request.net_amount = std::numeric_limits<double>::infinity();
    const CheckoutResult result = SalesController::process_checkout(request);
    QVERIFY(!result.ok);
    // The refusal names the offending field, which is why the row data holds the field name as
    // written in the message.
    QCOMPARE(result.message, QStringLiteral("Checkout failed: %1 is not a number").arg(field));
    QCOMPARE(probe::rows("sales"), 0);
    QCOMPARE(stock(1), 50.0);
}

void TestSalesController::loyalty_points_round_down_data()
{
    QTest::addColumn<double>("net");
    QTest::addColumn<qint64>("earned");
    // One point per whole 10 of net, rounded down. For example, 99.99 earns 9, 100.00 earns 10,
    // and 9.99 earns none.
    QTest::newRow("99.99") << 99.99 << qint64(9);
    QTest::newRow("100.00") << 100.0 << qint64(10);
    QTest::newRow("250.75") << 250.75 << qint64(25);
    QTest::newRow("9.99") << 9.99 << qint64(0);
    // Four lines whose double sum lies just below 40 while the receipt shows 40.00.
    QTest::newRow("24.32 + 5.13 + 5.68 + 4.87") << 24.32 + 5.13 + 5.68 + 4.87 << qint64(4);
    // 49.999 prints as 50.00 and earns 5. This shows the net is taken to the paisa before points
    // are counted, as in the row above.
    QTest::newRow("49.999 shows as 50.00") << 49.999 << qint64(5);
    // A negative net earns nothing rather than taking points away. Neither does an amount under
    // one paisa.
    QTest::newRow("negative net") << -250.0 << qint64(0);
    QTest::newRow("a fraction of a cent") << 0.004 << qint64(0);
}

void TestSalesController::loyalty_points_round_down()
{
    QFETCH(double, net);
    QFETCH(qint64, earned);
    // A single line priced at the whole net, paid by card so that points are only earned here, not
    // spent.
    CheckoutRequest request = cart({line(3, 1, net)}, 1);
    request.net_amount = net;
    request.payment_method = QStringLiteral("Card");
    QVERIFY(SalesController::process_checkout(request).ok);
    QCOMPARE(points(1), 150 + earned);
    // Only the chosen customer's balance moves. Customer 2 keeps its seeded 50.
    QCOMPARE(points(2), 50);
}

void TestSalesController::loyalty_points_that_do_not_fit_are_refused_data()
{
    QTest::addColumn<double>("net");
    QTest::addColumn<qint64>("balance");
    // A net of 1e20 would earn 1e19 points, which exceeds the qint64 maximum of about 9.22e18.
    QTest::newRow("1e20 typed as a rate") << 1e20 << qint64(150);
    // 100 earns 10 points, and 10 added to max - 5 would overflow a qint64.
    QTest::newRow("balance at the top") << 100.0 << std::numeric_limits<qint64>::max() - 5;
}

void TestSalesController::loyalty_points_that_do_not_fit_are_refused()
{
    QFETCH(double, net);
    QFETCH(qint64, balance);
    // Sets customer 1's balance for this row before the sale is attempted.
    get_db_session([&](Session& s) {
        s.exec("UPDATE customers SET loyalty_points = ? WHERE id = 1", balance);
    });
    CheckoutRequest request = cart({line(3, 1, net)}, 1);
    // The request keeps its default cash payment, so points would be earned, not spent.
    const CheckoutResult result = SalesController::process_checkout(request);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(QStringLiteral("Checkout failed: ")),
             qPrintable(result.message));
    // Nothing of the sale is kept, and the balance never wraps round.
    QCOMPARE(points(1), balance);
    // The sale and its stock change are rolled back along with the points.
    QCOMPARE(probe::rows("sales"), qint64(0));
    QCOMPARE(stock(3), 25.0);
}

void TestSalesController::points_pay_only_what_the_balance_covers_data()
{
    // Each row gives the customer, the net paid with points, an optional point value setting, and
    // the expected balance afterwards or the refusal text.
    QTest::addColumn<qint64>("customer"); // -1: none chosen
    QTest::addColumn<double>("net");
    QTest::addColumn<QString>("point_value");  // the setting; empty: as seeded
    QTest::addColumn<qint64>("balance_after"); // -1: refused
    QTest::addColumn<QString>("refusal");
    // Seeded: Arlo Fenn (1) has 150 points, Maris Quell (2) has 50.
    const QString short_50 = QStringLiteral(
        "Maris Quell has 50 loyalty points (worth Rs.50.00); paying Rs.165.19 with points needs "
        "166 points. Choose another payment mode.");
    const QString no_customer = QStringLiteral(
        "Loyalty points pay only for a chosen customer's sale. Choose the customer in the till, "
        "or another payment mode.");
    // At the seeded value of 1 a point, 100.00 costs 100 of customer 1's 150 points, leaving 50. A
    // sale paid with points earns none back.
    QTest::newRow("covered, and nothing earned") << qint64(1) << 100.0 << "" << qint64(50) << "";
    // 99.01 needs 99.01 points, which rounds up to 100 whole points, so the balance again ends at
    // 50.
    QTest::newRow("part of a point takes a whole one")
        << qint64(1) << 99.01 << "" << qint64(50) << "";
    QTest::newRow("exactly the balance") << qint64(2) << 50.0 << "" << qint64(0) << "";
    // 165.19 needs 166 points, but customer 2 has 50, so the sale is refused with the shortfall
    // spelled out.
    QTest::newRow("short balance") << qint64(2) << 165.19 << "" << qint64(-1) << short_50;
    QTest::newRow("walk-in") << qint64(-1) << 10.0 << "" << qint64(-1) << no_customer;
    // Customer id 0 and an id with no record are refused the same way as no customer at all.
    QTest::newRow("customer 0") << qint64(0) << 10.0 << "" << qint64(-1) << no_customer;
    QTest::newRow("unknown customer") << qint64(777) << 10.0 << "" << qint64(-1) << no_customer;
    // At 0.50 a point, 50 points are worth 25.00, so a 25.00 sale uses them all.
    QTest::newRow("point worth 0.50") << qint64(2) << 25.0 << "0.5" << qint64(0) << "";
    // 25.01 / 0.5 is 50.02, which rounds up to 51 points, one more than the balance.
    QTest::newRow("point worth 0.50, a paisa short")
        << qint64(2) << 25.01 << "0.5" << qint64(-1)
        << QStringLiteral("Maris Quell has 50 loyalty points (worth Rs.25.00); paying Rs.25.01 "
                          "with points needs 51 points. Choose another payment mode.");
    // A setting that does not parse as a number is treated as 1 a point, so 50.00 takes all 50
    // points.
    QTest::newRow("a value that is no number counts as 1")
        << qint64(2) << 50.0 << "many" << qint64(0) << "";
}

void TestSalesController::points_pay_only_what_the_balance_covers()
{
    QFETCH(qint64, customer);
    QFETCH(double, net);
    QFETCH(QString, point_value);
    QFETCH(qint64, balance_after);
    QFETCH(QString, refusal);
    if (!point_value.isEmpty())
        TestStore::set_setting("loyalty_point_value", point_value);
    CheckoutRequest request =
        cart({line(3, 1, net)}, customer < 0 ? std::nullopt : std::optional<qint64>(customer));
    request.payment_method = QStringLiteral("Loyalty Points");
    const CheckoutResult result = SalesController::process_checkout(request);
    // A negative expected balance marks a refusal row. Nothing may be kept, and neither seeded
    // balance may move.
    if (balance_after < 0) {
        QVERIFY(!result.ok);
        QCOMPARE(result.message, refusal);
        QCOMPARE(probe::rows("sales"), qint64(0));
        QCOMPARE(stock(3), 25.0);
        QCOMPARE(points(1), 150);
        QCOMPARE(points(2), 50);
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(points(customer), balance_after);
    // The other customer's balance must stay at its seeded value.
    QCOMPARE(points(customer == 1 ? 2 : 1), customer == 1 ? 50 : 150);
    QCOMPARE(probe::text("SELECT payment_method FROM sales"), QStringLiteral("Loyalty Points"));
}

void TestSalesController::money_is_recorded_to_the_paisa_data()
{
    // Each line: quantity, rate, whole discount, tax, total (after discount,
    // plus tax), as a caller that rounds nothing computes them.
    QTest::addColumn<QList<QList<double>>>("lines");
    QTest::addColumn<QString>("net"); // as the receipt prints it: the sum of its lines
    // Computes a line with no rounding. The result is quantity, rate, discount, tax and total,
    // where the total is the amount after discount plus tax.
    auto raw = [](double quantity, double rate, double discount, double tax_rate) {
        const double amount = quantity * rate - discount;
        const double tax = amount * tax_rate / 100.0;
        return QList<double>{quantity, rate, discount, tax, amount + tax};
    };
    // 4.733 + 4.733 + 4.734 is 14.20 unrounded, but each line prints as 4.73, so the printed lines
    // sum to 14.19. The stored net must match that sum.
    QTest::newRow("lines of 14.19 whose unrounded sum shows 14.20")
        << QList<QList<double>>{raw(1, 4.733, 0, 0), raw(1, 4.733, 0, 0), raw(1, 4.734, 0, 0)}
        << "14.19";
    // 104.3946 and 93.966114 print as 104.39 and 93.97 (unrounded they sum to 198.36).
    QTest::newRow("18 % of odd amounts")
        << QList<QList<double>>{raw(3, 29.99, 1.5, 18), raw(0.75, 106.1764, 0, 18)} << "198.36";
    // 0.375 and 2.625 are exact in binary, so they are true halves. Rounding to the even paisa
    // gives 0.38 and 2.62.
    QTest::newRow("exact halves go to the even paisa")
        << QList<QList<double>>{raw(3, 0.125, 0, 0), raw(1, 2.625, 0, 0), raw(1, 0.375, 0, 0)}
        << "3.38"; // 0.38 + 2.62 + 0.38
    // 5 % of 3.20 is 0.16, so each line totals 3.36, and three of them make 10.08.
    QTest::newRow("5 % on 3.20 three times")
        << QList<QList<double>>{raw(1, 3.2, 0, 5), raw(1, 3.2, 0, 5), raw(1, 3.2, 0, 5)} << "10.08";
}

void TestSalesController::money_is_recorded_to_the_paisa()
{
    QFETCH(QList<QList<double>>, lines);
    QFETCH(QString, net);
    std::vector<CheckoutLine> items;
    qint64 product = 1;
    for (const auto& l : lines)
        items.push_back({product++, l[0], l[1], l[3], l[2], l[4]});
    CheckoutRequest request = cart(items);
    // Zeroes the sums that cart() filled from the line totals, then rebuilds them so the sale
    // total is pre-tax and tax is kept apart.
    request.total_amount = request.tax_amount = request.discount_amount = 0.0;
    for (const auto& l : items) {
        request.total_amount += l.total_amount - l.tax_amount;
        request.tax_amount += l.tax_amount;
        request.discount_amount += l.discount_amount;
    }
    // The request net is the unrounded sum. The controller is expected to store a net equal to the
    // sum of the rounded lines instead.
    request.net_amount = request.total_amount + request.tax_amount;
    const CheckoutResult result = SalesController::process_checkout(request);
    QVERIFY2(result.ok, qPrintable(result.message));

    // Every stored amount is exactly what is printed, and the printed lines add up.
    qint64 line_sum[4] = {0, 0, 0, 0}; // pre-tax, discount, tax, total, in paise
    // Converts an amount to whole paise only if the stored double equals its own two-decimal text.
    // For example, 14.19 gives 1419. Any value with more precision returns the qint64 minimum as a
    // marker.
    auto paise = [](double v) {
        QString shown = number_format::fixed(v, 2);
        if (shown.toDouble() != v)
            return std::numeric_limits<qint64>::min(); // not to the paisa
        return shown.remove(QLatin1Char('.')).toLongLong();
    };
    auto row = probe::rows_of("SELECT unit_price, discount_amount, tax_amount, total_amount FROM "
                              "sale_items ORDER BY id");
    QCOMPARE(row.size(), lines.size());
    for (int i = 0; i < row.size(); ++i) {
        for (int c = 0; c < 4; ++c)
            QVERIFY2(paise(row[i][c].toDouble()) != std::numeric_limits<qint64>::min(),
                     qPrintable(row[i][c].toString()));
        // The stored line total is compared with the raw total as printed to two decimals, so the
        // stored value is the rounded one.
        QCOMPARE(number_format::fixed(row[i][3].toDouble(), 2),
                 number_format::fixed(lines[i][4], 2));
        // The pre-tax part of each line is its total less its tax, in paise.
        line_sum[0] += paise(row[i][3].toDouble()) - paise(row[i][2].toDouble());
        line_sum[1] += paise(row[i][1].toDouble());
        line_sum[2] += paise(row[i][2].toDouble());
        line_sum[3] += paise(row[i][3].toDouble());
    }
    const auto sale =
        probe::rows_of("SELECT total_amount, discount_amount, tax_amount, net_amount FROM sales");
    for (int c = 0; c < 4; ++c)
        QCOMPARE(paise(sale[0][c].toDouble()), line_sum[c]);
    QCOMPARE(number_format::fixed(sale[0][3].toDouble(), 2), net);
    // The invoice returned to the caller carries the same stored net, not the unrounded request
    // net.
    QCOMPARE(result.invoice->net_amount, sale[0][3].toDouble());
}

void TestSalesController::stock_is_stored_to_six_decimals()
{
    // 5.3 - 0.1 - 0.1 - 0.1 is 4.999999999999999 in doubles.
    get_db_session([](Session& s) {
        s.exec("UPDATE products SET stock_qty = 5.3, min_stock_alert = 5.0 WHERE id = 3");
    });
    // Three sales of 0.1 each from product 3.
    for (int i = 0; i < 3; ++i)
        QVERIFY(SalesController::process_checkout(cart({line(3, 0.1, 7.99)})).ok);
    // Exactly 5.0 (QCOMPARE allows doubles a tolerance), so it counts as low stock.
    QCOMPARE(probe::integer("SELECT stock_qty = 5.0 FROM products WHERE id = 3"), qint64(1));
    // Only an exact 5.0 satisfies stock_qty <= min_stock_alert, so the product shows as low on
    // stock.
    QCOMPARE(probe::integer(
                 "SELECT COUNT(*) FROM products WHERE id = 3 AND stock_qty <= min_stock_alert"),
             qint64(1));

    // Ten sales of 0.1 from a stock of 1.0 must end at exactly 0.0. Each history row must record
    // exactly -0.1.
    get_db_session([](Session& s) { s.exec("UPDATE products SET stock_qty = 1.0 WHERE id = 4"); });
    for (int i = 0; i < 10; ++i)
        QVERIFY(SalesController::process_checkout(cart({line(4, 0.1, 1.99)})).ok);
    QCOMPARE(probe::integer("SELECT stock_qty = 0.0 FROM products WHERE id = 4"), qint64(1));
    QCOMPARE(
        probe::integer(
            "SELECT COUNT(*) FROM stock_history WHERE product_id = 4 AND quantity_changed = -0.1"),
        qint64(10));
}

void TestSalesController::unknown_customer_and_operator_still_sell()
{
    // Customer 777 does not exist and user 55 is also unknown to the seeded store.
    CheckoutRequest request = cart({line(4, 1, 1.99)}, 777);
    request.user_id = 55;
    const CheckoutResult result = SalesController::process_checkout(request);
    QVERIFY(result.ok);
    QCOMPARE(result.invoice->customer_name, QStringLiteral("Walk-in Customer"));
    // The phone is present but empty, rather than absent.
    QCOMPARE(result.invoice->customer_phone, std::optional<QString>(QString()));
    QCOMPARE(result.invoice->cashier_name, QStringLiteral("System"));
    // The unknown ids are stored on the sale as given.
    QCOMPARE(probe::integer("SELECT customer_id FROM sales"), 777);
    QCOMPARE(probe::integer("SELECT user_id FROM sales"), 55);
    // 200 is the seeded 150 + 50, so no customer earned points from this sale.
    QCOMPARE(probe::integer("SELECT SUM(loyalty_points) FROM customers"), 200);
}

void TestSalesController::line_keeps_the_catalogue_tax_rate_without_gstin()
{
    // Product 8's catalogue rate is 18 %. The request gives no rate and sets the line's tax to
    // zero.
    CheckoutRequest request = cart({line(8, 1, 79.99)});
    request.items[0].tax_amount = 0.0;
    QVERIFY(SalesController::process_checkout(request).ok);
    // The stored line keeps the catalogue rate even though no tax was charged and the shop has no
    // GSTIN set here.
    QCOMPARE(probe::text("SELECT tax_rate || '|' || tax_amount FROM sale_items"),
             QStringLiteral("18.0|0.0"));
}

void TestSalesController::reprint_is_exact_with_barcode_and_discount()
{
    // Two lines: product 5 with a 1.00 discount and 3.50 tax, and product 7 with neither.
    CheckoutRequest request = cart({line(5, 2, 29.99), line(7, 1, 14.99)});
    request.items[0].discount_amount = 1.0;
    request.items[0].tax_amount = 3.5;
    QVERIFY(SalesController::process_checkout(request).ok);
    // Restarts the log window so that only what the reprint attempts log is seen.
    m_store->mark_log();

    // Lookup is by exact invoice number. Lower case or a trailing space finds nothing, and a miss
    // logs nothing.
    QVERIFY(!SalesController::reprint_invoice(QStringLiteral("inv-0001")));
    QVERIFY(!SalesController::reprint_invoice(QStringLiteral("INV-0001 ")));
    QVERIFY(m_store->log_messages().isEmpty());

    const auto inv = SalesController::reprint_invoice(QStringLiteral("INV-0001"));
    QVERIFY(inv);
    QCOMPARE(inv->customer_name, QStringLiteral("Walk-in Customer"));
    QCOMPARE(inv->cashier_name, QStringLiteral("System Administrator"));
    QCOMPARE(inv->items.size(), size_t(2));
    const InvoiceItem& first = inv->items[0];
    // The reprint is built from the stored sale. Barcode and discount come back, and a line
    // without a discount reads 0.0 rather than absent.
    QCOMPARE(first.product_name, QStringLiteral("Lipitor Cholesterol 10mg"));
    QCOMPARE(first.product_sku, QStringLiteral("MED-002"));
    QCOMPARE(first.quantity, 2.0);
    QCOMPARE(first.tax_rate, 12.0);
    QCOMPARE(first.tax_amount, 3.5);
    QCOMPARE(first.product_barcode.value_or(QString()),
             probe::text("SELECT barcode FROM products WHERE id = 5"));
    QCOMPARE(first.discount_amount.value_or(-1.0), 1.0);
    QCOMPARE(inv->items[1].product_name, QStringLiteral("Classic Cotton T-Shirt"));
    QCOMPARE(inv->items[1].discount_amount.value_or(-1.0), 0.0);
}

void TestSalesController::checkout_records_what_the_document_prints_data()
{
    QTest::addColumn<QString>("buyer_gstin");
    QTest::addColumn<QString>("buyer_state");
    QTest::addColumn<bool>("same_state");
    // The shop is registered in Karnataka (29).
    QTest::newRow("buyer of the same state") << QString() << u"29"_s << true;
    QTest::newRow("buyer without a state") << QString() << QString() << true;
    QTest::newRow("unregistered buyer from Kerala") << QString() << u"32"_s << false;
    QTest::newRow("registered buyer in Maharashtra") << u"27AAPFU0939F1ZV"_s << u"27"_s << false;
    QTest::newRow("registered buyer in Karnataka") << u"29AAPFU0939F1ZR"_s << u"29"_s << true;
}

void TestSalesController::checkout_records_what_the_document_prints()
{
    QFETCH(QString, buyer_gstin);
    QFETCH(QString, buyer_state);
    QFETCH(bool, same_state);
    // Registers the shop under state 29 for this sale. The settings are changed again later to
    // prove the sale kept its own copy.
    TestStore::set_setting("store_gstin", u"29AAGCB7383J1Z4"_s);
    TestStore::set_setting("gst_registration", u"Regular"_s);
    get_db_session([&](Session& s) {
        // Product 6 gets an HSN code and unit. Product 1 becomes tax-exempt with a tax-inclusive
        // price. Product 5 is tax-inclusive with no unit set.
        s.exec("UPDATE products SET hsn_code = '6203', unit = 'PCS' WHERE id = 6");
        s.exec("UPDATE products SET hsn_code = '0401', unit = 'LTR', tax_exempt = 1, "
               "price_includes_tax = 1 WHERE id = 1");
        s.exec("UPDATE products SET price_includes_tax = 1 WHERE id = 5");
        // Empty strings in the row are stored as NULL rather than as empty text.
        s.exec("UPDATE customers SET gstin = ?, state_code = ? WHERE id = 2",
               buyer_gstin.isEmpty() ? std::nullopt : std::optional(buyer_gstin),
               buyer_state.isEmpty() ? std::nullopt : std::optional(buyer_state));
    });
    // The lines as the till makes them, through the same rules.
    std::vector<CheckoutLine> lines;
    std::vector<QString> names;
    // Three lines: 3 units of product 6, 2 of product 1 and 1.5 of product 5.
    for (const auto& [id, quantity] :
         std::vector<std::pair<qint64, double>>{{6, 3}, {1, 2}, {5, 1.5}}) {
        gst::LineInput input;
        input.unit_price = probe::real("SELECT selling_price FROM products WHERE id = ?", id);
        input.quantity = quantity;
        // Only product 6 gets a discount, 1.00 a unit, so 3.00 over its three units.
        input.discount = id == 6 ? 1.0 : 0.0;
        input.rate = probe::real("SELECT tax_rate FROM products WHERE id = ?", id);
        input.price_includes_tax =
            probe::integer("SELECT IFNULL(price_includes_tax, 0) FROM products WHERE id = ?", id);
        input.exempt =
            probe::integer("SELECT IFNULL(tax_exempt, 0) FROM products WHERE id = ?", id);
        // One registration context serves every row because the line's tax and total do not depend
        // on the buyer. The test expects only their split into CGST, SGST and IGST to change,
        // which the controller decides.
        const gst::LineTax money = gst::line_tax({gst::Registration::Regular, true}, input);
        CheckoutLine l;
        l.product_id = id;
        l.quantity = quantity;
        l.unit_price = input.unit_price;
        l.discount_amount = number_format::cents(input.discount * quantity);
        l.tax_amount = money.tax();
        l.total_amount = money.total;
        lines.push_back(l);
        names.push_back(probe::text("SELECT name FROM products WHERE id = ?", id));
    }
    CheckoutRequest request = cart(lines, 2);
    // Rebuilds the sale totals as pre-tax total plus tax, after cart() had summed the
    // tax-inclusive line totals.
    request.total_amount = request.tax_amount = 0.0;
    for (const auto& l : lines) {
        request.total_amount += l.total_amount - l.tax_amount;
        request.tax_amount += l.tax_amount;
    }
    request.net_amount = request.total_amount + request.tax_amount;
    const CheckoutResult result = SalesController::process_checkout(request);
    QVERIFY2(result.ok, qPrintable(result.message));

    // Reads one stored line's snapshot columns as a single text, amounts to two decimals, so whole
    // lines can be compared before and after the catalogue changes.
    auto stored = [](int line) {
        return probe::text(
            "SELECT product_name || '|' || IFNULL(hsn_code, '') || '|' || unit || '|' || "
            "printf('%.2f|%.2f|%.2f|%.2f|%.2f|', taxable_value, cgst_amount, sgst_amount, "
            "igst_amount, gst_rate) || tax_exempt FROM sale_items WHERE id = ?",
            line);
    };
    // Captured before any later change, to compare against after the products, settings and
    // customer are altered.
    const QStringList before = {stored(1), stored(2), stored(3)};
    for (int i = 0; i < 3; ++i) {
        const InvoiceItem& item = result.invoice->items[i];
        const CheckoutLine& l = lines[i];
        QCOMPARE(item.product_name, names[i]);
        // The heads are the line's tax, and taxable value plus tax is its total.
        QCOMPARE(qRound64(item.cgst_amount * 100) + qRound64(item.sgst_amount * 100) +
                     qRound64(item.igst_amount * 100),
                 qRound64(l.tax_amount * 100));
        QCOMPARE(qRound64(item.taxable_value * 100) + qRound64(l.tax_amount * 100),
                 qRound64(l.total_amount * 100));
        // IGST appears only on a taxed inter-state line, and CGST only on a taxed intra-state one.
        // Exempt lines carry neither.
        QCOMPARE(item.igst_amount != 0.0, !same_state && l.tax_amount != 0.0);
        QCOMPARE(item.cgst_amount != 0.0, same_state && l.tax_amount != 0.0);
        QCOMPARE(before[i], QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                                .arg(names[i], item.hsn_code, item.unit,
                                     number_format::fixed(item.taxable_value, 2),
                                     number_format::fixed(item.cgst_amount, 2),
                                     number_format::fixed(item.sgst_amount, 2),
                                     number_format::fixed(item.igst_amount, 2),
                                     number_format::fixed(item.gst_rate, 2))
                                .arg(item.tax_exempt ? 1 : 0));
    }
    // Jeans are taxed at their rate; the exempt milk at none, and its MRP is its total.
    QCOMPARE(result.invoice->items[0].hsn_code, u"6203"_s);
    QCOMPARE(result.invoice->items[0].unit, u"PCS"_s);
    QCOMPARE(result.invoice->items[0].gst_rate, 18.0);
    QVERIFY(result.invoice->items[1].tax_exempt);
    QCOMPARE(result.invoice->items[1].gst_rate, 0.0);
    // The tax-inclusive price is the final price, so the exempt line totals 2 units times its
    // price, to the paisa.
    QCOMPARE(lines[1].total_amount, number_format::cents(2 * lines[1].unit_price));
    // Product 5 had no unit set, and the line records NOS.
    QCOMPARE(result.invoice->items[2].unit, u"NOS"_s);
    QCOMPARE(lines[2].total_amount, number_format::cents(1.5 * lines[2].unit_price));

    // A later rename, new price, HSN code, unit and rate leave the sale as it was.
    get_db_session([](Session& s) {
        // Changes every product at once. The stored snapshot must stay identical.
        s.exec("UPDATE products SET name = 'Renamed', selling_price = selling_price * 2, "
               "hsn_code = '9999', unit = 'BOX', tax_rate = 5, tax_exempt = 0");
    });
    QCOMPARE((QStringList{stored(1), stored(2), stored(3)}), before);
    // So does a new registration of the shop, or a buyer who moved.
    TestStore::set_setting("store_gstin", u"27AAPFU0939F1ZV"_s);
    TestStore::set_setting("gst_registration", u"Composition"_s);
    get_db_session([](Session& s) {
        s.exec("UPDATE customers SET gstin = NULL, state_code = '07', name = 'Moved' "
               "WHERE id = 2");
    });
    // The reprint must use the registration, supplier GSTIN, place of supply and buyer captured at
    // sale time, not the changed settings and customer record.
    const auto reprint = SalesController::reprint_invoice(result.invoice->invoice_number);
    QVERIFY(reprint);
    QCOMPARE(reprint->registration, u"Regular"_s);
    QCOMPARE(reprint->supplier_gstin, u"29AAGCB7383J1Z4"_s);
    QCOMPARE(reprint->place_of_supply, result.invoice->place_of_supply);
    QCOMPARE(reprint->place_of_supply,
             same_state ? u"29"_s : gst::place_of_supply(u"29"_s, buyer_gstin, buyer_state));
    QCOMPARE(reprint->buyer_gstin, buyer_gstin);
    QCOMPARE(reprint->customer_name, result.invoice->customer_name);
    for (int i = 0; i < 3; ++i) {
        const InvoiceItem& was = result.invoice->items[i];
        const InvoiceItem& now = reprint->items[i];
        QCOMPARE(now.product_name, was.product_name);
        QCOMPARE(now.hsn_code, was.hsn_code);
        QCOMPARE(now.unit, was.unit);
        QCOMPARE(now.taxable_value, was.taxable_value);
        QCOMPARE(now.cgst_amount, was.cgst_amount);
        QCOMPARE(now.sgst_amount, was.sgst_amount);
        QCOMPARE(now.igst_amount, was.igst_amount);
        QCOMPARE(now.gst_rate, was.gst_rate);
        QCOMPARE(now.tax_exempt, was.tax_exempt);
        QCOMPARE(now.unit_price, was.unit_price);
        QCOMPARE(now.total_amount, was.total_amount);
    }
}

void TestSalesController::reprint_names_the_operator_who_sold_data()
{
    QTest::addColumn<QString>("full_name");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("named");
    QTest::newRow("full name") << u"Asha Rao"_s << false << u"Asha Rao"_s;
    QTest::newRow("no full name: the user name") << u" "_s << false << u"asha"_s;
    // A sale whose operator the store no longer knows still reprints, naming none.
    QTest::newRow("operator gone") << u"Asha Rao"_s << true << QString();
}

void TestSalesController::reprint_names_the_operator_who_sold()
{
    QFETCH(QString, full_name);
    QFETCH(bool, removed);
    QFETCH(QString, named);
    // Adds a cashier whose full name comes from the row. The returned id becomes the sale's user.
    const qint64 asha = get_db_session([&](Session& s) {
        return s.insert("INSERT INTO users (username, password_hash, role, full_name, is_active) "
                        "VALUES ('asha', 'x', 'Cashier', ?, 1)",
                        full_name);
    });
    CheckoutRequest request = cart({line(4, 1, 1.99)});
    request.user_id = asha;
    const CheckoutResult result = SalesController::process_checkout(request);
    QVERIFY(result.ok);
    // A full name that is blank after trimming falls back to the user name.
    QCOMPARE(result.invoice->cashier_name, full_name.trimmed().isEmpty() ? u"asha"_s : full_name);
    // Removes the operator after the sale but before the reprint.
    if (removed)
        get_db_session([&](Session& s) { s.exec("DELETE FROM users WHERE id = ?", asha); });

    // The administrator reprints it: the receipt names the one who sold.
    const auto reprint = SalesController::reprint_invoice(result.invoice->invoice_number);
    QVERIFY(reprint);
    // A removed operator reprints with an empty cashier name rather than failing the reprint.
    QCOMPARE(reprint->cashier_name, named);
}

void TestSalesController::older_lines_reprint_from_the_product()
{
    CheckoutRequest request = cart({line(5, 2, 29.99)});
    // 2 × 29.99 is 59.98. Adding 7.19 of tax gives a stored total of 67.17.
    request.items[0].tax_amount = 7.19;
    request.items[0].total_amount += 7.19;
    QVERIFY(SalesController::process_checkout(request).ok);
    // A line recorded before these columns were kept holds no value in them.
    get_db_session([](Session& s) {
        // Clears every snapshot column to mimic a line that never had them.
        s.exec("UPDATE sale_items SET product_name = NULL, hsn_code = NULL, unit = NULL, "
               "taxable_value = NULL, cgst_amount = NULL, sgst_amount = NULL, "
               "igst_amount = NULL, gst_rate = NULL, tax_exempt = NULL");
        // The doubled quote stores an apostrophe in the new name.
        s.exec("UPDATE products SET name = 'Today''s Name', hsn_code = '3004' WHERE id = 5");
    });
    const auto reprint = SalesController::reprint_invoice(QStringLiteral("INV-0001"));
    QVERIFY(reprint);
    const InvoiceItem& item = reprint->items[0];
    // With no snapshot, the name and HSN code are read from the product as it is now, and the unit
    // falls back to NOS.
    QCOMPARE(item.product_name, u"Today's Name"_s);
    QCOMPARE(item.hsn_code, u"3004"_s);
    QCOMPARE(item.unit, u"NOS"_s);
    QCOMPARE(item.tax_amount, 7.19);
    // Taxable value is the stored total less the stored tax: 67.17 - 7.19 = 59.98.
    QCOMPARE(item.taxable_value, 59.98);
    // Its tax, split as within the state.
    QCOMPARE(item.cgst_amount + item.sgst_amount, 7.19);
    QCOMPARE(item.igst_amount, 0.0);
    QCOMPARE(item.gst_rate, 12.0);
}

void TestSalesController::large_invoice_to_unregistered_buyer_names_them_data()
{
    QTest::addColumn<QString>("registration");
    QTest::addColumn<double>("value");
    // Row columns: the shop's registration, the sale value, the customer's GSTIN ("-" means no
    // customer, empty means unregistered), the buyer details typed at the till, the expected
    // refusal, and the name, address and state expected on the sale.
    QTest::addColumn<QString>("customer_gstin"); // "-": a walk-in sale
    QTest::addColumn<QStringList>("typed");      // name, address, state typed at the till
    QTest::addColumn<QString>("refused");        // empty: the sale goes through
    QTest::addColumn<QString>("named");          // name|address|state on the sale

    const QString refusal = u"An invoice of 50000.00 or more to a buyer without a GSTIN must "
                            "name the buyer: enter the buyer's name, address and state."_s;
    const QStringList full = {u"Asha Rao"_s, u"12 MG Road, Kochi"_s, u"32"_s};
    // 49999.99 stays below the 50000.00 threshold, so a walk-in needs no details.
    QTest::newRow("walk-in under the limit") << u"Regular"_s << 49999.99 << u"-"_s << QStringList()
                                             << QString() << u"Walk-in Customer||"_s;
    // At exactly 50000.00 a walk-in must give name, address and state. Missing any one of them is
    // refused.
    QTest::newRow("walk-in at the limit, nothing typed")
        << u"Regular"_s << 50000.0 << u"-"_s << QStringList() << refusal << QString();
    QTest::newRow("walk-in at the limit, no address")
        << u"Regular"_s << 50000.0 << u"-"_s << QStringList{u"Asha Rao"_s, QString(), u"32"_s}
        << refusal << QString();
    QTest::newRow("walk-in named in full") << u"Regular"_s << 70800.0 << u"-"_s << full << QString()
                                           << u"Asha Rao|12 MG Road, Kochi|32"_s;
    QTest::newRow("unregistered customer on record lacks a state")
        << u"Regular"_s << 70800.0 << QString() << QStringList() << refusal << QString();
    // The customer record supplies the name and address. Only the state, missing on the record, is
    // typed at the till.
    QTest::newRow("unregistered customer, state typed")
        << u"Regular"_s << 70800.0 << QString() << QStringList{QString(), QString(), u"29"_s}
        << QString() << u"Maris Quell|504 Maple Ave, Mountain View|29"_s;
    // A registered buyer needs no typed details. The stored state stays empty.
    QTest::newRow("registered customer")
        << u"Regular"_s << 70800.0 << u"27AAPFU0939F1ZV"_s << QStringList() << QString()
        << u"Maris Quell|504 Maple Ave, Mountain View|"_s;
    // Composition and unregistered shops are not held to the threshold rule.
    QTest::newRow("composition shop") << u"Composition"_s << 70800.0 << u"-"_s << QStringList()
                                      << QString() << u"Walk-in Customer||"_s;
    QTest::newRow("unregistered shop") << u"Unregistered"_s << 70800.0 << u"-"_s << QStringList()
                                       << QString() << u"Walk-in Customer||"_s;
    // A state code outside the GST list is refused whatever the value, even at 100.00.
    QTest::newRow("state that is no state")
        << u"Regular"_s << 100.0 << u"-"_s << QStringList{QString(), QString(), u"40"_s}
        << u"The buyer's state code 40 is not a GST state code."_s << QString();
}

void TestSalesController::large_invoice_to_unregistered_buyer_names_them()
{
    QFETCH(QString, registration);
    QFETCH(double, value);
    QFETCH(QString, customer_gstin);
    QFETCH(QStringList, typed);
    QFETCH(QString, refused);
    QFETCH(QString, named);
    TestStore::set_setting("store_gstin", u"29AAGCB7383J1Z4"_s);
    TestStore::set_setting("gst_registration", registration);
    std::optional<qint64> customer;
    // For customer rows, customer 2 gets the row's GSTIN (NULL when empty) and loses its state, so
    // the till must supply one where needed.
    if (customer_gstin != u"-"_s) {
        customer = 2;
        get_db_session([&](Session& s) {
            s.exec("UPDATE customers SET gstin = ?, state_code = NULL WHERE id = 2",
                   customer_gstin.isEmpty() ? std::nullopt : std::optional(customer_gstin));
        });
    }
    CheckoutRequest request = cart({line(6, 1, value)}, customer);
    if (!typed.isEmpty())
        request.buyer = BuyerDetails{typed[0], typed[1], typed[2]};
    const CheckoutResult result = SalesController::process_checkout(request);
    if (!refused.isEmpty()) {
        QVERIFY(!result.ok);
        QCOMPARE(result.message, refused);
        QCOMPARE(probe::integer("SELECT COUNT(*) FROM sales"), qint64(0));
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.message));
    // Missing address and state read as empty, so the expected text always has three parts.
    QCOMPARE(probe::text("SELECT buyer_name || '|' || IFNULL(buyer_address, '') || '|' || "
                         "IFNULL(buyer_state, '') FROM sales"),
             named);
    const QStringList parts = named.split(u'|');
    QCOMPARE(result.invoice->customer_name, parts[0]);
    QCOMPARE(result.invoice->customer_address.value_or(QString()), parts[1]);
    // The reprint must show the same buyer details as the sale, including the state.
    const auto reprint = SalesController::reprint_invoice(result.invoice->invoice_number);
    QVERIFY(reprint);
    QCOMPARE(reprint->customer_name, parts[0]);
    QCOMPARE(reprint->customer_address.value_or(QString()), parts[1]);
    QCOMPARE(reprint->buyer_state, parts[2]);
}

void TestSalesController::every_print_after_the_first_is_a_duplicate()
{
    const CheckoutResult sale = SalesController::process_checkout(cart({line(5, 1, 29.99)}));
    QVERIFY(sale.ok);
    InvoiceRecord first = *sale.invoice;
    // The first recorded print stamps first_printed_at and leaves the record as the original.
    QVERIFY(SalesController::record_print(first));
    QCOMPARE(first.copy, InvoiceRecord::Copy::Original);
    QVERIFY(!probe::text("SELECT first_printed_at FROM sales").isEmpty());

    // Every later reprint comes back as a duplicate, and recording its print keeps it a duplicate.
    for (int print = 0; print < 2; ++print) {
        auto again = SalesController::reprint_invoice(first.invoice_number);
        QVERIFY(again);
        QCOMPARE(again->copy, InvoiceRecord::Copy::Duplicate);
        QVERIFY(SalesController::record_print(*again));
        QCOMPARE(again->copy, InvoiceRecord::Copy::Duplicate);
        QVERIFY(again->printed_at.isValid());
    }
    // A sale not printed yet (its print failed) reprints as the original.
    const CheckoutResult unprinted = SalesController::process_checkout(cart({line(5, 1, 1.0)}));
    QVERIFY(unprinted.ok);
    auto original = SalesController::reprint_invoice(unprinted.invoice->invoice_number);
    QVERIFY(original);
    QCOMPARE(original->copy, InvoiceRecord::Copy::Original);
    QVERIFY(SalesController::record_print(*original));
    QCOMPARE(original->copy, InvoiceRecord::Copy::Original);
}

void TestSalesController::recent_sales_newest_first_in_local_time()
{
    // Saves the process time zone so it can be put back after the sales are made.
    const QByteArray old_tz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    // Two sales at fixed UTC times, 75 minutes apart, the later one for customer 1.
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(1, 30), Qt::UTC));
    QVERIFY(SalesController::process_checkout(cart({line(1, 1, 2.5)})).ok);
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(2, 45), Qt::UTC));
    QVERIFY(SalesController::process_checkout(cart({line(2, 1, 3.2)}, 1)).ok);
    const auto recent = SalesController::get_recent_sales(10);
    // A limit of 1 returns only the newest sale.
    const auto limited = SalesController::get_recent_sales(1);
    // The clock and time zone are restored before any assertion, because a failed QCOMPARE returns
    // early and would otherwise leave them changed for later tests.
    Clock::set_fixed(std::nullopt);
    qputenv("TZ", old_tz);
    tzset();

    QCOMPARE(recent.size(), size_t(2));
    QCOMPARE(limited.size(), size_t(1));
    // Newest first: the second sale comes back at index 0.
    QCOMPARE(recent[0].invoice_number, QStringLiteral("INV-0002"));
    QCOMPARE(recent[0].customer, QStringLiteral("Arlo Fenn"));
    // A sale with no customer lists as the walk-in customer.
    QCOMPARE(recent[1].customer, QStringLiteral("Walk-in Customer"));
    QCOMPARE(recent[0].cashier, QStringLiteral("System Administrator"));
    QCOMPARE(recent[0].status, QStringLiteral("Completed"));
    // 02:45 UTC is the evening before in New York.
    QCOMPARE(recent[0].created_at, QStringLiteral("2026-12-14 21:45"));
}

void TestSalesController::held_sales_list_in_order_and_resume_once()
{
    QVERIFY(SalesController::list_held_sales().empty());
    // The first hold has three lines for customer 2 with a 1.5 discount. The second has one line
    // and no customer.
    const HoldResult a =
        SalesController::hold_sale({cart_line(1, 2), cart_line(2, 1), cart_line(3, 2)}, 2, 1.5);
    const HoldResult b = SalesController::hold_sale({cart_line(4, 1)});
    QVERIFY(a.ok && b.ok);
    // Hold ids have the form HLD-, four digits, a dash, two digits.
    const QRegularExpression form(QStringLiteral("^HLD-\\d{4}-\\d{2}$"));
    QVERIFY(form.match(a.hold_id).hasMatch());

    const auto list = SalesController::list_held_sales();
    QCOMPARE(list.size(), size_t(2));
    QCOMPARE(list[0].hold_id, a.hold_id);
    // items_count counts lines, not units: quantities 2, 1 and 2 make 3, not 5.
    QCOMPARE(list[0].items_count, 3);
    QVERIFY(QTime::fromString(list[0].time, QStringLiteral("HH:mm:ss")).isValid());
    QCOMPARE(list[1].hold_id, b.hold_id);

    // Resuming returns the held cart and removes the hold, so a second resume of the same id finds
    // nothing.
    const auto resumed = SalesController::resume_sale(a.hold_id);
    QVERIFY(resumed);
    QCOMPARE(resumed->items.size(), size_t(3));
    QCOMPARE(resumed->items[2].quantity, 2.0);
    QCOMPARE(resumed->customer_id, std::optional<qint64>(2));
    QCOMPARE(resumed->discount_amount, 1.5);
    QVERIFY(!SalesController::resume_sale(a.hold_id));
    QCOMPARE(SalesController::list_held_sales().size(), size_t(1));
    // Exactly three log entries: two holds and one resume. The failed second resume logs nothing.
    QCOMPARE(m_store->log_messages(),
             (QStringList{QStringLiteral("Transaction placed on hold with ID: ") + a.hold_id,
                          QStringLiteral("Transaction placed on hold with ID: ") + b.hold_id,
                          QStringLiteral("Resumed sale ID: ") + a.hold_id}));
}

void TestSalesController::new_hold_never_replaces_a_held_sale()
{
    // Every hold in the same second: only the 90 suffixes 10..99 exist.
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(14, 5, 7), Qt::LocalTime));
    QSet<QString> ids;
    for (int i = 0; i < 90; ++i) {
        const HoldResult r = SalesController::hold_sale({cart_line(1, i + 1)});
        QVERIFY(r.ok);
        QVERIFY(r.hold_id.startsWith(QStringLiteral("HLD-0507-")));
        ids.insert(r.hold_id);
    }
    // All 90 ids are distinct, so no hold overwrote another.
    QCOMPARE(ids.size(), 90);
    // The 91st hold in the same second has no free suffix and is refused, and the list still holds
    // 90.
    const HoldResult refused = SalesController::hold_sale({cart_line(2, 1)});
    QVERIFY(!refused.ok);
    QVERIFY(!refused.message.isEmpty());
    QCOMPARE(SalesController::list_held_sales().size(), size_t(90));
    // The next second has room again.
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(14, 5, 8), Qt::LocalTime));
    QVERIFY(SalesController::hold_sale({cart_line(2, 1)}).ok);
    Clock::set_fixed(std::nullopt);
}

void TestSalesController::customer_search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("names");
    // The empty search lists every customer, ordered so that names starting in upper case come
    // before the lower-case one.
    QTest::newRow("empty lists all, by name")
        << "" << QStringList{u"ANNA Berg"_s,        u"Arlo Fenn"_s, u"Maris Quell"_s,
                             u"Walk-in Customer"_s, u"Zeta Shop"_s, u"alpha mart"_s};
    QTest::newRow("phone part") << "555" << QStringList{u"Arlo Fenn"_s, u"Maris Quell"_s};
    // Matching ignores case, and an underscore matches any single character.
    QTest::newRow("any case") << "ann" << QStringList{u"ANNA Berg"_s};
    QTest::newRow("underscore wildcard") << "Z_ta" << QStringList{u"Zeta Shop"_s};
}

void TestSalesController::customer_search()
{
    QFETCH(QString, search);
    QFETCH(QStringList, names);
    // Adds three customers with unusual case before each search row.
    for (const char* name : {"ANNA Berg", "Zeta Shop", "alpha mart"}) {
        CustomerSaveRequest r;
        r.name = QString::fromLatin1(name);
        QVERIFY(SalesController::save_customer(r).ok);
    }
    QStringList found;
    for (const auto& c : SalesController::get_customers(search))
        found << c.name;
    QCOMPARE(found, names);
}

void TestSalesController::customer_save_rules()
{
    CustomerSaveRequest walk_in_phone;
    walk_in_phone.name = QStringLiteral("Copycat");
    // This phone already belongs to a seeded customer, so the save is refused.
    walk_in_phone.phone = QStringLiteral("0000000000");
    QCOMPARE(SalesController::save_customer(walk_in_phone).message,
             QStringLiteral("Customer with this phone number already exists."));

    CustomerSaveRequest quick;
    quick.name = QStringLiteral("Quick Add");
    quick.phone = QStringLiteral("+1 555-0199");
    quick.address = QStringLiteral("1 Road");
    const OpResult saved = SalesController::save_customer(quick);
    QVERIFY(saved.ok);
    QCOMPARE(saved.message, QStringLiteral("Customer details saved successfully."));
    const auto found = SalesController::get_customers(QStringLiteral("Quick"));
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found[0].email, QString());
    QCOMPARE(found[0].loyalty_points, 0);
    // Exactly one customer has a NULL email. A missing email is stored as NULL, not as empty text.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM customers WHERE email IS NULL"), 1);

    CustomerSaveRequest edit = quick;
    edit.id = found[0].id;
    edit.loyalty_points = 40;
    // The duplicate-phone check ignores the customer being edited, so saving with its own phone
    // passes.
    QVERIFY(SalesController::save_customer(edit).ok); // keeps its own phone
    edit.phone = QStringLiteral("+1 555-0100");       // Arlo's
    // Taking another customer's phone is refused, and the stored phone stays as it was.
    QCOMPARE(SalesController::save_customer(edit).message,
             QStringLiteral("Customer with this phone number already exists."));
    QCOMPARE(probe::text("SELECT phone FROM customers WHERE id = ?", found[0].id),
             QStringLiteral("+1 555-0199"));

    CustomerSaveRequest ghost;
    // An id with no row cannot be updated.
    ghost.id = 4242;
    ghost.name = QStringLiteral("Ghost");
    QCOMPARE(SalesController::save_customer(ghost).message, QStringLiteral("Customer not found."));

    CustomerSaveRequest empty_phone;
    empty_phone.name = QStringLiteral("No Phone");
    empty_phone.phone = QString();
    // The first save of this customer succeeds. Saving the same request again breaks a UNIQUE
    // constraint in the store.
    QVERIFY(SalesController::save_customer(empty_phone).ok);
    m_store->mark_log();
    // The caller sees only a generic database error, while the log keeps the constraint message.
    QCOMPARE(SalesController::save_customer(empty_phone).message,
             QStringLiteral("Database error occurred."));
    QVERIFY(
        m_store->log_messages().last().startsWith(QStringLiteral("Error saving customer: UNIQUE")));

    CustomerSaveRequest nameless;
    // A request with no name is also refused by the store with the generic error.
    QCOMPARE(SalesController::save_customer(nameless).message,
             QStringLiteral("Database error occurred."));
}

// Runs the tests without a GUI application. The moc include supplies the Q_OBJECT code for the
// class defined in this file.
QTEST_GUILESS_MAIN(TestSalesController)
#include "test_sales_controller.moc"
