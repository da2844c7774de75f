/*
 * Tests StockController against a seeded TestStore that is rebuilt for every test, covering
 * purchase orders, manual adjustments, the stock ledger and suppliers. Each test calls the
 * controller's static methods as the administrator, then reads the tables back through probe
 * helpers and checks the captured log messages. Clock::set_fixed pins the time the controller
 * sees, and cleanup clears it before the store is dropped. The data-driven tests pair a _data
 * method that fills QTest rows with a body that fetches them, so one body runs once per row.
 */
#include "clock.h"
#include "controllers/stock_controller.h"
#include "local_days.h"
#include "operator_bed.h"
#include "store_probe.h"
#include "test_store.h"

#include <QRegularExpression>
#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Reads stock_qty as a double through the probe, so the tests check the controller's effect in the
// database itself rather than in its return value.
double stock(qint64 product)
{
    return probe::real("SELECT stock_qty FROM products WHERE id = ?", product);
}

// Reads purchase_price, which a received purchase line is expected to overwrite with that line's
// unit price.
double cost(qint64 product)
{
    return probe::real("SELECT purchase_price FROM products WHERE id = ?", product);
}

// Builds an order for supplier 1. The lines are written as {product, quantity, unit price}, which
// is how the assertions below read them, and the vector is moved into the request.
PurchaseOrderRequest order(std::vector<PurchaseLine> lines)
{
    PurchaseOrderRequest r;
    r.supplier_id = 1;
    r.items = std::move(lines);
    return r;
}

} // namespace

// Each slot runs against its own store. The seeded values the assertions rely on are stock 50 and
// cost 1.2 for product 1, stock 40 for product 2, stock 25 for product 3 and stock 8 for product
// 9.
class TestStockController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void purchase_order_receives_goods();
    void purchase_order_with_a_missing_product_keeps_nothing();
    void purchase_order_with_a_non_number_keeps_nothing();
    void purchase_order_numbers_never_collide();
    void adjustment_may_go_negative();
    void adjustment_of_a_missing_product();
    void stock_is_stored_to_six_decimals_data();
    void stock_is_stored_to_six_decimals();
    void ledger_is_capped_newest_first_and_searchable();
    void ledger_search_equals_the_plain_query_data();
    void ledger_search_equals_the_plain_query();
    void adjustment_keeps_its_reason_data();
    void adjustment_keeps_its_reason();
    void suppliers();

private:
    // Created in init and reset in cleanup, so no rows or log lines carry over from one test to
    // the next.
    std::unique_ptr<TestStore> m_store;
};

void TestStockController::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    m_store->mark_log();
}

void TestStockController::cleanup()
{
    // The fixed time is cleared first, so a moment pinned by one test never reaches the next one.
    Clock::set_fixed(std::nullopt);
    m_store.reset();
}

void TestStockController::purchase_order_receives_goods()
{
    // The clock is pinned to 15 March 2024, so the order number must carry 20240315 as its day
    // part.
    Clock::set_fixed(QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7), Qt::LocalTime));
    // 5 × 2.50 = 12.5 and 4 × 1.25 = 5.0, giving an order total of 17.5. Stock goes from 50 to 55
    // and from 40 to 44.
    const OpResult r = StockController::process_purchase_order(operator_bed::kAdministrator,
                                                               order({{1, 5, 2.50}, {2, 4, 1.25}}));
    QVERIFY2(r.ok, qPrintable(r.message));
    // This is the only purchase at this point, so the single value read is this order's number.
    const QString po = probe::text("SELECT purchase_order_number FROM purchases");
    QVERIFY2(QRegularExpression(QStringLiteral("^PO-20240315-\\d{4}$")).match(po).hasMatch(),
             qPrintable(po));
    QCOMPARE(r.message, QStringLiteral("Purchase order %1 recorded successfully.").arg(po));
    QCOMPARE(probe::real("SELECT total_amount FROM purchases"), 17.5);
    QCOMPARE(probe::text("SELECT group_concat(total_amount, ',') FROM (SELECT total_amount FROM "
                         "purchase_items ORDER BY id)"),
             QStringLiteral("12.5,5.0"));
    QCOMPARE(stock(1), 55.0);
    QCOMPARE(stock(2), 44.0);
    QCOMPARE(cost(1), 2.5);
    QCOMPARE(cost(2), 1.25);
    // Each line writes one Purchase row that uses the order number as its reference and inside its
    // notes, so two lines give 2 rows.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE change_type = 'Purchase' AND "
                            "reference_id = ? "
                            "AND notes = ?",
                            po, QStringLiteral("Stock Inward via Purchase Order ") + po),
             2);
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Purchase order processed successfully: ") + po));

    // The same product twice: both lines count, the last cost price wins.
    QVERIFY(StockController::process_purchase_order(operator_bed::kAdministrator,
                                                    order({{3, 1, 4.0}, {3, 2, 4.4}}))
                .ok);
    // 25 + 1 + 2 = 28, and the second line's price of 4.4 replaces the first's 4.0.
    QCOMPARE(stock(3), 28.0);
    QCOMPARE(cost(3), 4.4);
}

void TestStockController::purchase_order_with_a_missing_product_keeps_nothing()
{
    // The first line is valid and only the second names an unknown product. The whole order must
    // therefore leave no purchase, no items and no history, and product 1 keeps stock 50 and cost
    // 1.2.
    const OpResult r = StockController::process_purchase_order(
        operator_bed::kAdministrator, order({{1, 5, 2.50}, {4242, 4, 1.25}}));
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("Product ID 4242 not found."));
    QCOMPARE(probe::rows("purchases"), 0);
    QCOMPARE(probe::rows("purchase_items"), 0);
    QCOMPARE(probe::rows("stock_history"), 0);
    QCOMPARE(stock(1), 50.0);
    QCOMPARE(cost(1), 1.2);
}

void TestStockController::purchase_order_with_a_non_number_keeps_nothing()
{
    // A NaN quantity on the second line fails the order with a database error, and the valid first
    // line is not kept either.
    const OpResult r = StockController::process_purchase_order(
        operator_bed::kAdministrator,
        order({{1, 5, 2.50}, {2, std::numeric_limits<double>::quiet_NaN(), 1.0}}));
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("Database error: quantity is not a number"));
    QCOMPARE(probe::rows("purchases"), 0);
    QCOMPARE(stock(1), 50.0);
}

void TestStockController::purchase_order_numbers_never_collide()
{
    // Fill all but one of the day's 9000 numbers: the next order still finds the free one.
    Clock::set_fixed(QDateTime(QDate(2024, 3, 15), QTime(12, 0), Qt::LocalTime));
    // Inserts every number from 1000 to 9999 for that day except 4321, which is 8999 rows, so
    // exactly one number is left free.
    get_db_session([](Session& s) {
        for (int n = 1000; n <= 9999; ++n) {
            if (n == 4321)
                continue;
            s.exec("INSERT INTO purchases (purchase_order_number, total_amount, status) VALUES (?, "
                   "0, 'Received')",
                   QStringLiteral("PO-20240315-%1").arg(n));
        }
    });
    const OpResult r =
        StockController::process_purchase_order(operator_bed::kAdministrator, order({{1, 1, 1.0}}));
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.message, QStringLiteral("Purchase order PO-20240315-4321 recorded successfully."));
    // The day is full now: the order is refused, nothing stored.
    const OpResult full =
        StockController::process_purchase_order(operator_bed::kAdministrator, order({{1, 1, 1.0}}));
    QVERIFY(!full.ok);
    QCOMPARE(stock(1), 51.0);
}

void TestStockController::adjustment_may_go_negative()
{
    // Product 9 starts at 8, and 8 − 6 − 3 = −1, so an adjustment may take stock below zero.
    QVERIFY(StockController::adjust_stock(operator_bed::kAdministrator, 9, -6,
                                          QStringLiteral("Two broken in transit"))
                .ok);
    QVERIFY(StockController::adjust_stock(operator_bed::kAdministrator, 9, -3,
                                          QStringLiteral("Damaged"))
                .ok);
    QCOMPARE(stock(9), -1.0);
    // The rows are ordered newest first, so the text read comes from the −3 row. A manual
    // adjustment has no reference, which IFNULL shows as 'none'.
    QCOMPARE(probe::text("SELECT quantity_changed || '|' || change_type || '|' || notes || '|' || "
                         "IFNULL(reference_id, 'none') FROM stock_history ORDER BY id DESC"),
             QStringLiteral("-3.0|Manual Adjustment|Damaged|none"));
    // The log shows the quantity with at least one decimal: −3 appears as "-3.0" and 1.5 as "1.5".
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Manual stock adjustment of -3.0 for product ID 9.")));
    QVERIFY(
        StockController::adjust_stock(operator_bed::kAdministrator, 9, 1.5, QStringLiteral("Found"))
            .ok);
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Manual stock adjustment of 1.5 for product ID 9.")));
}

// Runs the rounding check once through adjustments and once through purchase orders.
void TestStockController::stock_is_stored_to_six_decimals_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("adjustments") << "adjust";
    QTest::newRow("purchase orders") << "purchase";
}

void TestStockController::stock_is_stored_to_six_decimals()
{
    QFETCH(QString, how);
    // 0.1 + 0.2 is 0.30000000000000004 and 5.3 - 0.3 is 4.999999999999999 in doubles.
    get_db_session([](Session& s) { s.exec("UPDATE products SET stock_qty = 0.0 WHERE id = 9"); });
    // Adds 0.1 and then 0.2 to a stock of zero, and the stored result must compare equal to 0.3 in
    // SQL.
    for (const double quantity : {0.1, 0.2}) {
        if (how == QLatin1String("adjust"))
            QVERIFY(StockController::adjust_stock(operator_bed::kAdministrator, 9, quantity,
                                                  QStringLiteral("count"))
                        .ok);
        else
            QVERIFY(StockController::process_purchase_order(operator_bed::kAdministrator,
                                                            order({{9, quantity, 1.0}}))
                        .ok);
    }
    // Exactly, not within QCOMPARE's tolerance for doubles.
    QCOMPARE(probe::integer("SELECT stock_qty = 0.3 FROM products WHERE id = 9"), qint64(1));
    // Adjustments only: 5.3 minus 0.1 three times must land on exactly 5.0.
    get_db_session([](Session& s) { s.exec("UPDATE products SET stock_qty = 5.3 WHERE id = 9"); });
    if (how == QLatin1String("adjust")) {
        for (int i = 0; i < 3; ++i)
            QVERIFY(StockController::adjust_stock(operator_bed::kAdministrator, 9, -0.1,
                                                  QStringLiteral("count"))
                        .ok);
        QCOMPARE(probe::integer("SELECT stock_qty = 5.0 FROM products WHERE id = 9"), qint64(1));
    }
}

void TestStockController::adjustment_of_a_missing_product()
{
    // The message differs from the purchase order's wording, which names the missing product's id.
    const OpResult r =
        StockController::adjust_stock(operator_bed::kAdministrator, 4242, 1, QStringLiteral("x"));
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("Product not found."));
    QCOMPARE(probe::rows("stock_history"), 0);
}

void TestStockController::ledger_is_capped_newest_first_and_searchable()
{
    // TZ is switched to Asia/Kolkata (UTC+5:30) so that the listing's date shows local time. tzset
    // makes the C library read the new value, and the old value is restored at the end.
    const QByteArray old_tz = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    QDateTime moment(QDate(2024, 3, 15), QTime(22, 0), Qt::UTC);
    // Makes 105 adjustments one second apart from 22:00:00 UTC. Even i goes to product 6 and odd i
    // to product 1, each with the notes "count i".
    for (int i = 0; i < 105; ++i) {
        Clock::set_fixed(moment.addSecs(i));
        QVERIFY(StockController::adjust_stock(operator_bed::kAdministrator, i % 2 ? 1 : 6, 1,
                                              QStringLiteral("count %1").arg(i))
                    .ok);
    }
    // The purchase is 500 seconds after the start, so it is the newest row of all.
    Clock::set_fixed(moment.addSecs(500));
    QVERIFY(
        StockController::process_purchase_order(operator_bed::kAdministrator, order({{2, 3, 1.0}}))
            .ok);

    const auto all = StockController::get_stock_history();
    // The listing is capped at 100 rows, newest first, out of the 106 written.
    QCOMPARE(all.size(), size_t(100));
    QCOMPARE(all[0].change_type, QStringLiteral("Purchase"));
    QCOMPARE(all[0].product_name, QStringLiteral("Organic Milk 1L"));
    QVERIFY(all[0].reference.startsWith(QStringLiteral("PO-")));
    // Row 1 is the last adjustment, i = 104, made at 22:01:44 UTC. A missing reference is shown as
    // "-".
    QCOMPARE(all[1].notes, QStringLiteral("count 104"));
    QCOMPARE(all[1].reference, QStringLiteral("-"));
    // 22:01:44 UTC is 03:31:44 the next day in India.
    QCOMPARE(all[1].date, QStringLiteral("2024-03-16 03:31:44"));

    // Uppercase "PURCH" still finds the single purchase row, so the search ignores case here.
    QCOMPARE(StockController::get_stock_history(QStringLiteral("PURCH")).size(), size_t(1));
    // The order's number finds its row, as the notes do.
    const auto by_number = StockController::get_stock_history(all[0].reference);
    QCOMPARE(by_number.size(), size_t(1));
    QCOMPARE(by_number[0].id, all[0].id);
    // "count 10" matches count 10 and count 100 to 104, which is 6 rows.
    QCOMPARE(StockController::get_stock_history(QStringLiteral("count 10")).size(), size_t(6));
    const auto jeans = StockController::get_stock_history(QStringLiteral("jeans"));
    // The even i from 0 to 104 are 53 rows, all for product 6, so the matches come from that
    // product's name.
    QCOMPARE(jeans.size(), size_t(53));
    qputenv("TZ", old_tz);
    tzset();
}

// An invalid QDate means no date range. The rows cover plain text, LIKE wildcards such as _ in
// "M_nual", a quote, rare and single products, references, notes, reasons, and date ranges with
// and without rows.
void TestStockController::ledger_search_equals_the_plain_query_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QDate>("from"); // invalid: no date range
    QTest::addColumn<QDate>("to");
    const QDate none;
    QTest::newRow("every row") << "" << none << none;
    QTest::newRow("many products (dense)") << "item" << none << none;
    QTest::newRow("few products") << "Item 11" << none << none;
    QTest::newRow("a change type") << "sale" << none << none;
    QTest::newRow("type and products") << "a" << none << none;
    QTest::newRow("wildcard") << "M_nual" << none << none;
    QTest::newRow("nothing") << "zzq" << none << none;
    QTest::newRow("quote") << "\"Item" << none << none;
    QTest::newRow("many products that hardly sell") << "Shelf" << none << none;
    QTest::newRow("one product") << "Item 1111" << none << none;
    QTest::newRow("an order's number") << "PO-20240103" << none << none;
    QTest::newRow("invoices by reference") << "INV-00" << none << none;
    QTest::newRow("a word of the notes") << "spilt" << none << none;
    QTest::newRow("a reason") << "Expired" << none << none;
    QTest::newRow("notes and products") << "ite" << none << none;
    QTest::newRow("days, every row") << "" << QDate(2024, 1, 3) << QDate(2024, 1, 5);
    QTest::newRow("one day, a type") << "Purchase" << QDate(2024, 1, 4) << QDate(2024, 1, 4);
    QTest::newRow("days, products") << "Item 1" << QDate(2024, 1, 2) << QDate(2024, 1, 7);
    QTest::newRow("days, notes") << "spilt" << QDate(2024, 1, 6) << QDate(2024, 1, 9);
    QTest::newRow("days without rows") << "" << QDate(2023, 6, 1) << QDate(2023, 6, 30);
}

// Builds a large ledger, computes the expected ids with a plain LIKE query, and then pages through
// get_stock_history_page. The pages must give the same ids in the same order.
void TestStockController::ledger_search_equals_the_plain_query()
{
    QFETCH(QString, search);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // 1200 products, rows of three types spread over them and over time;
    // 600 more of which only one was ever sold, first of all.
    get_db_session([](Session& s) {
        // Creates 600 Shelf products with ids 5001 to 5600. Only product 5300 gets a row, dated
        // 2023, which is older than every other row.
        for (int i = 1; i <= 600; ++i) {
            s.exec("INSERT INTO products (id, name, purchase_price, selling_price, tax_rate, "
                   "discount, "
                   "stock_qty, min_stock_alert) VALUES (?, ?, 1, 2, 0, 0, 5, 5)",
                   qint64(5000 + i), QStringLiteral("Shelf %1").arg(i));
        }
        s.exec("INSERT INTO stock_history (product_id, quantity_changed, change_type, created_at) "
               "VALUES (5300, -1, 'Sale', '2023-01-01 00:00:00')");
        // Creates 1200 Item products with ids 101 to 1300.
        for (int i = 1; i <= 1200; ++i) {
            s.exec("INSERT INTO products (id, name, purchase_price, selling_price, tax_rate, "
                   "discount, "
                   "stock_qty, min_stock_alert) VALUES (?, ?, 1, 2, 0, 0, 5, 5)",
                   qint64(100 + i), QStringLiteral("Item %1").arg(i));
        }
        // Over nine days, with the references, notes and reasons each
        // writer gives its rows; some rows share a time.
        const char* types[] = {"Sale", "Sale", "Purchase", "Manual Adjustment", "Sale"};
        const char* reasons[] = {"Damaged", "Expired", "Count correction"};
        // Writes 3000 rows whose types cycle through Sale, Sale, Purchase, Manual Adjustment,
        // Sale.
        for (int i = 0; i < 3000; ++i) {
            const QString type = QLatin1String(types[i % 5]);
            std::optional<QString> reference;
            QString notes;
            std::optional<QString> reason;
            // Every tenth row shares the time of the one before it.
            const int t = i % 10 == 1 ? i - 1 : i;
            // The day runs from 1 to 9, taken from t.
            const int day = 1 + t % 9;
            if (type == QLatin1String("Sale")) {
                reference = QStringLiteral("INV-%1").arg(i, 4, 10, QLatin1Char('0'));
                notes = QStringLiteral("Sold via Invoice ") + *reference;
            } else if (type == QLatin1String("Purchase")) {
                // For example, i = 2 gives day 3 and the reference PO-20240103-1002.
                reference = QStringLiteral("PO-202401%1-%2")
                                .arg(day, 2, 10, QLatin1Char('0'))
                                .arg(1000 + i % 50);
                notes = QStringLiteral("Stock Inward via Purchase Order ") + *reference;
            } else {
                notes =
                    i % 4 == 0 ? QStringLiteral("Spilt on the floor") : QStringLiteral("Recount");
                reason = QLatin1String(reasons[i % 3]);
            }
            // Every seventh row goes to one of the seeded products 1 to 11, and the rest go to
            // Items. For example, t = 25 is stored as "2024-01-08 01:00:25.000025".
            s.exec("INSERT INTO stock_history (product_id, quantity_changed, change_type, "
                   "reference_id, notes, reason, created_at) VALUES (?, -1, ?, ?, ?, ?, ?)",
                   qint64(i % 7 == 0 ? 1 + i % 11 : 101 + (i * 37) % 1200), type, reference, notes,
                   reason,
                   QStringLiteral("2024-01-%1 %2:00:%3.%4")
                       .arg(day, 2, 10, QLatin1Char('0'))
                       .arg(t % 24, 2, 10, QLatin1Char('0'))
                       .arg(t % 60, 2, 10, QLatin1Char('0'))
                       .arg(t, 6, 10, QLatin1Char('0')));
        }
    });
    std::vector<qint64> expected;
    get_db_session([&](Session& s) {
        // Text bounds: a bare number would be compared as a number (the
        // column has numeric affinity) and order before every text.
        QString first = QStringLiteral("");
        // This upper bound is later than any stored timestamp.
        QString past = QStringLiteral("9999-12-31 23:59:59");
        if (from.isValid()) {
            // Gives text bounds for the stored times of the days from to to. The past bound is
            // exclusive and is used with <.
            const auto range = local_days::stored_range(from, to);
            first = range.first;
            past = range.past;
        }
        // The reference query matches the search in any of five fields and orders by created_at
        // and then by id, both descending.
        auto row = s.query(
            "SELECT h.id FROM stock_history h JOIN products p ON p.id = h.product_id "
            "WHERE (p.name LIKE ?1 OR h.change_type LIKE ?1 OR h.reference_id LIKE ?1 "
            "OR h.notes LIKE ?1 OR h.reason LIKE ?1) AND h.created_at >= ?2 AND h.created_at < ?3 "
            "ORDER BY h.created_at DESC, h.id DESC",
            QStringLiteral("%") + search + QStringLiteral("%"), first, past);
        while (row.executeStep())
            expected.push_back(column::integer(row.getColumn(0)));
    });
    // Page after page, each going on from where the last one ended.
    std::vector<qint64> found;
    StockHistoryQuery query;
    query.search = search;
    if (from.isValid()) {
        query.from = from;
        query.to = to;
    }
    // Each page holds at most 100 rows, and a short page ends the loop. The 100-page limit stops a
    // cursor that never advances.
    for (int page = 0; page < 100; ++page) {
        const auto rows = StockController::get_stock_history_page(query);
        QVERIFY(rows.size() <= size_t(100));
        for (const auto& r : rows)
            found.push_back(r.id);
        if (rows.size() < size_t(100))
            break;
        // The next page continues strictly after the last row's stored time and id.
        query.after = StockHistoryCursor{rows.back().stored_at, rows.back().id};
    }
    QCOMPARE(found, expected);
    // The first page alone is what the listing of the newest rows gives.
    if (!from.isValid()) {
        std::vector<qint64> newest;
        for (const auto& r : StockController::get_stock_history(search))
            newest.push_back(r.id);
        // The newest-rows listing is capped at 100, so only the first 100 expected ids are
        // compared.
        expected.resize(std::min<size_t>(expected.size(), 100));
        QCOMPARE(newest, expected);
    }
}

// Each listed reason is stored, no reason is stored, and "Gift" is refused because it is not among
// the reasons.
void TestStockController::adjustment_keeps_its_reason_data()
{
    QTest::addColumn<QString>("given"); // empty: no reason
    QTest::addColumn<bool>("stored");
    for (const QString& reason : StockController::adjustment_reasons())
        QTest::newRow(qPrintable(reason)) << reason << true;
    QTest::newRow("none") << QString() << true;
    QTest::newRow("not one of the reasons") << u"Gift"_s << false;
}

void TestStockController::adjustment_keeps_its_reason()
{
    QFETCH(QString, given);
    QFETCH(bool, stored);
    // An empty string in the data row stands for no reason at all.
    const std::optional<QString> reason =
        given.isEmpty() ? std::nullopt : std::optional<QString>(given);
    const double before = stock(1);
    const OpResult r = StockController::adjust_stock(operator_bed::kAdministrator, 1, -2,
                                                     QStringLiteral("shelf fell"), reason);
    // A refused reason changes nothing: there is no history row and the stock stays as it was.
    QCOMPARE(r.ok, stored);
    QCOMPARE(probe::rows("stock_history"), qint64(stored ? 1 : 0));
    QCOMPARE(stock(1), stored ? before - 2 : before);
    if (!stored) {
        QCOMPARE(r.message, QStringLiteral("Unknown adjustment reason."));
        return;
    }
    // The reason has a column of its own; the notes stay the operator's words.
    QCOMPARE(probe::text("SELECT notes FROM stock_history"), QStringLiteral("shelf fell"));
    // The reason column is NULL exactly when no reason was given.
    QCOMPARE(probe::integer("SELECT reason IS NULL FROM stock_history"), qint64(!reason));
    const auto rows = StockController::get_stock_history();
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].reason, reason.value_or(QString()));
    if (reason) {
        // The reason alone finds the row through the search.
        QCOMPARE(StockController::get_stock_history(*reason).size(), size_t(1));
    }
}

void TestStockController::suppliers()
{
    // The request has only a name and a phone, so the other fields stay empty.
    SupplierSaveRequest r;
    r.name = QStringLiteral("Bharat Traders");
    r.phone = QStringLiteral("+91 98000 00000");
    QCOMPARE(StockController::save_supplier(operator_bed::kAdministrator, r).message,
             QStringLiteral("Supplier details saved successfully."));
    QStringList names;
    for (const auto& s : StockController::get_suppliers())
        names << s.name;
    // The names come back in alphabetical order. The new supplier sits at index 1 with an empty
    // contact person.
    QCOMPARE(names,
             (QStringList{QStringLiteral("Apex Distributors"), QStringLiteral("Bharat Traders"),
                          QStringLiteral("Global Garments Inc."),
                          QStringLiteral("Tech Source Wholesalers")}));
    QCOMPARE(StockController::get_suppliers()[1].contact_person, QString());

    // An id that matches no supplier is reported and adds no row, so the count stays at the three
    // seeded suppliers plus the new one.
    r.id = 4242;
    QCOMPARE(StockController::save_supplier(operator_bed::kAdministrator, r).message,
             QStringLiteral("Supplier not found."));
    QCOMPARE(probe::rows("suppliers"), 4);
    // A default request without a name fails with the generic database message.
    SupplierSaveRequest nameless;
    QCOMPARE(StockController::save_supplier(operator_bed::kAdministrator, nameless).message,
             QStringLiteral("Database error occurred."));
}

QTEST_GUILESS_MAIN(TestStockController)
#include "test_stock_controller.moc"
