#include "clock.h"
#include "controllers/stock_controller.h"
#include "store_probe.h"
#include "test_store.h"

#include <QRegularExpression>
#include <QtTest>

#include <limits>

namespace {

double stock(qint64 product)
{
    return probe::real("SELECT stock_qty FROM products WHERE id = ?", product);
}

double cost(qint64 product)
{
    return probe::real("SELECT purchase_price FROM products WHERE id = ?", product);
}

PurchaseOrderRequest order(std::vector<PurchaseLine> lines)
{
    PurchaseOrderRequest r;
    r.supplier_id = 1;
    r.items = std::move(lines);
    return r;
}

} // namespace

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
    void suppliers();

private:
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
    Clock::set_fixed(std::nullopt);
    m_store.reset();
}

void TestStockController::purchase_order_receives_goods()
{
    Clock::set_fixed(QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7), Qt::LocalTime));
    const OpResult r = StockController::process_purchase_order(order({{1, 5, 2.50}, {2, 4, 1.25}}));
    QVERIFY2(r.ok, qPrintable(r.message));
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
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE change_type = 'Purchase' AND "
                            "reference_id = ? "
                            "AND notes = ?",
                            po, QStringLiteral("Stock Inward via Purchase Order ") + po),
             2);
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Purchase order processed successfully: ") + po));

    // The same product twice: both lines count, the last cost price wins.
    QVERIFY(StockController::process_purchase_order(order({{3, 1, 4.0}, {3, 2, 4.4}})).ok);
    QCOMPARE(stock(3), 28.0);
    QCOMPARE(cost(3), 4.4);
}

void TestStockController::purchase_order_with_a_missing_product_keeps_nothing()
{
    const OpResult r =
        StockController::process_purchase_order(order({{1, 5, 2.50}, {4242, 4, 1.25}}));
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
    const OpResult r = StockController::process_purchase_order(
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
    get_db_session([](Session& s) {
        for (int n = 1000; n <= 9999; ++n) {
            if (n == 4321)
                continue;
            s.exec("INSERT INTO purchases (purchase_order_number, total_amount, status) VALUES (?, "
                   "0, 'Received')",
                   QStringLiteral("PO-20240315-%1").arg(n));
        }
    });
    const OpResult r = StockController::process_purchase_order(order({{1, 1, 1.0}}));
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.message, QStringLiteral("Purchase order PO-20240315-4321 recorded successfully."));
    // The day is full now: the order is refused, nothing stored.
    const OpResult full = StockController::process_purchase_order(order({{1, 1, 1.0}}));
    QVERIFY(!full.ok);
    QCOMPARE(stock(1), 51.0);
}

void TestStockController::adjustment_may_go_negative()
{
    QVERIFY(StockController::adjust_stock(9, -6, QStringLiteral("Two broken in transit")).ok);
    QVERIFY(StockController::adjust_stock(9, -3, QStringLiteral("Damaged")).ok);
    QCOMPARE(stock(9), -1.0);
    QCOMPARE(probe::text("SELECT quantity_changed || '|' || change_type || '|' || notes || '|' || "
                         "IFNULL(reference_id, 'none') FROM stock_history ORDER BY id DESC"),
             QStringLiteral("-3.0|Manual Adjustment|Damaged|none"));
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Manual stock adjustment of -3.0 for product ID 9.")));
    QVERIFY(StockController::adjust_stock(9, 1.5, QStringLiteral("Found")).ok);
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Manual stock adjustment of 1.5 for product ID 9.")));
}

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
    for (const double quantity : {0.1, 0.2}) {
        if (how == QLatin1String("adjust"))
            QVERIFY(StockController::adjust_stock(9, quantity, QStringLiteral("count")).ok);
        else
            QVERIFY(StockController::process_purchase_order(order({{9, quantity, 1.0}})).ok);
    }
    // Exactly, not within QCOMPARE's tolerance for doubles.
    QCOMPARE(probe::integer("SELECT stock_qty = 0.3 FROM products WHERE id = 9"), qint64(1));
    get_db_session([](Session& s) { s.exec("UPDATE products SET stock_qty = 5.3 WHERE id = 9"); });
    if (how == QLatin1String("adjust")) {
        for (int i = 0; i < 3; ++i)
            QVERIFY(StockController::adjust_stock(9, -0.1, QStringLiteral("count")).ok);
        QCOMPARE(probe::integer("SELECT stock_qty = 5.0 FROM products WHERE id = 9"), qint64(1));
    }
}

void TestStockController::adjustment_of_a_missing_product()
{
    const OpResult r = StockController::adjust_stock(4242, 1, QStringLiteral("x"));
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("Product not found."));
    QCOMPARE(probe::rows("stock_history"), 0);
}

void TestStockController::ledger_is_capped_newest_first_and_searchable()
{
    const QByteArray old_tz = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    QDateTime moment(QDate(2024, 3, 15), QTime(22, 0), Qt::UTC);
    for (int i = 0; i < 105; ++i) {
        Clock::set_fixed(moment.addSecs(i));
        QVERIFY(
            StockController::adjust_stock(i % 2 ? 1 : 6, 1, QStringLiteral("count %1").arg(i)).ok);
    }
    Clock::set_fixed(moment.addSecs(500));
    QVERIFY(StockController::process_purchase_order(order({{2, 3, 1.0}})).ok);

    const auto all = StockController::get_stock_history();
    QCOMPARE(all.size(), size_t(100));
    QCOMPARE(all[0].change_type, QStringLiteral("Purchase"));
    QCOMPARE(all[0].product_name, QStringLiteral("Organic Milk 1L"));
    QVERIFY(all[0].reference.startsWith(QStringLiteral("PO-")));
    QCOMPARE(all[1].notes, QStringLiteral("count 104"));
    QCOMPARE(all[1].reference, QStringLiteral("-"));
    // 22:01:44 UTC is 03:31:44 the next day in India.
    QCOMPARE(all[1].date, QStringLiteral("2024-03-16 03:31:44"));

    QCOMPARE(StockController::get_stock_history(QStringLiteral("PURCH")).size(), size_t(1));
    QCOMPARE(StockController::get_stock_history(all[0].reference).size(), size_t(0));
    const auto jeans = StockController::get_stock_history(QStringLiteral("jeans"));
    QCOMPARE(jeans.size(), size_t(53));
    qputenv("TZ", old_tz);
    tzset();
}

void TestStockController::ledger_search_equals_the_plain_query_data()
{
    QTest::addColumn<QString>("search");
    QTest::newRow("many products (dense)") << "item";
    QTest::newRow("few products") << "Item 11";
    QTest::newRow("a change type") << "sale";
    QTest::newRow("type and products") << "a";
    QTest::newRow("wildcard") << "M_nual";
    QTest::newRow("nothing") << "zzq";
    QTest::newRow("quote") << "\"Item";
    QTest::newRow("many products that hardly sell") << "Shelf";
    QTest::newRow("one product") << "Item 1111";
}

void TestStockController::ledger_search_equals_the_plain_query()
{
    QFETCH(QString, search);
    // 1200 products, rows of three types spread over them and over time;
    // 600 more of which only one was ever sold, first of all.
    get_db_session([](Session& s) {
        for (int i = 1; i <= 600; ++i) {
            s.exec("INSERT INTO products (id, name, purchase_price, selling_price, tax_rate, "
                   "discount, "
                   "stock_qty, min_stock_alert) VALUES (?, ?, 1, 2, 0, 0, 5, 5)",
                   qint64(5000 + i), QStringLiteral("Shelf %1").arg(i));
        }
        s.exec("INSERT INTO stock_history (product_id, quantity_changed, change_type, created_at) "
               "VALUES (5300, -1, 'Sale', '2023-01-01 00:00:00')");
        for (int i = 1; i <= 1200; ++i) {
            s.exec("INSERT INTO products (id, name, purchase_price, selling_price, tax_rate, "
                   "discount, "
                   "stock_qty, min_stock_alert) VALUES (?, ?, 1, 2, 0, 0, 5, 5)",
                   qint64(100 + i), QStringLiteral("Item %1").arg(i));
        }
        const char* types[] = {"Sale", "Sale", "Purchase", "Manual Adjustment", "Sale"};
        for (int i = 0; i < 3000; ++i) {
            s.exec(
                "INSERT INTO stock_history (product_id, quantity_changed, change_type, created_at) "
                "VALUES (?, -1, ?, ?)",
                qint64(i % 7 == 0 ? 1 + i % 11 : 101 + (i * 37) % 1200), types[i % 5],
                QStringLiteral("2024-01-01 00:00:%1.%2")
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i, 6, 10, QLatin1Char('0')));
        }
    });
    std::vector<qint64> expected;
    get_db_session([&](Session& s) {
        auto row =
            s.query("SELECT h.id FROM stock_history h JOIN products p ON p.id = h.product_id "
                    "WHERE p.name LIKE ?1 OR h.change_type LIKE ?1 "
                    "ORDER BY h.created_at DESC, h.id DESC LIMIT 100",
                    QStringLiteral("%") + search + QStringLiteral("%"));
        while (row.executeStep())
            expected.push_back(column::integer(row.getColumn(0)));
    });
    std::vector<qint64> found;
    for (const auto& r : StockController::get_stock_history(search))
        found.push_back(r.id);
    QCOMPARE(found, expected);
}

void TestStockController::suppliers()
{
    SupplierSaveRequest r;
    r.name = QStringLiteral("Bharat Traders");
    r.phone = QStringLiteral("+91 98000 00000");
    QCOMPARE(StockController::save_supplier(r).message,
             QStringLiteral("Supplier details saved successfully."));
    QStringList names;
    for (const auto& s : StockController::get_suppliers())
        names << s.name;
    QCOMPARE(names,
             (QStringList{QStringLiteral("Apex Distributors"), QStringLiteral("Bharat Traders"),
                          QStringLiteral("Global Garments Inc."),
                          QStringLiteral("Tech Source Wholesalers")}));
    QCOMPARE(StockController::get_suppliers()[1].contact_person, QString());

    r.id = 4242;
    QCOMPARE(StockController::save_supplier(r).message, QStringLiteral("Supplier not found."));
    QCOMPARE(probe::rows("suppliers"), 4);
    SupplierSaveRequest nameless;
    QCOMPARE(StockController::save_supplier(nameless).message,
             QStringLiteral("Database error occurred."));
}

QTEST_GUILESS_MAIN(TestStockController)
#include "test_stock_controller.moc"
