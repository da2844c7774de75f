/*
 * Checks that the till judges each add against the stock the store holds at that moment, not the
 * figure it had when it was shown. init saves one product with a stock of 1 and opens the till
 * with F2. Each data row then changes that stock elsewhere, by a purchase order, an adjustment, a
 * sale at another till or a product edit. The row adds the product twice, by suggestion or by
 * scan, and compares the cart line and any Out of Stock boxes with its own figures. The add
 * helpers type into the search field, which must be empty again before the next add.
 */
#include "controllers/product_controller.h"
#include "controllers/sales_controller.h"
#include "controllers/stock_controller.h"
#include "operator_bed.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/shell/main_window.h"
#include "views/till/pos_view.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

// The till is open while the product's stock changes somewhere else; adding
// the product then checks the stock the store holds now, without leaving the
// till and coming back.
class TestPosFreshStock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stock_changed_elsewhere_is_what_adding_checks_data();
    void stock_changed_elsewhere_is_what_adding_checks();

private:
    void add_by_suggestion();
    void add_by_scan();

    // m_pos and m_search point into the window that m_window owns. They go stale once cleanup
    // resets the window, so each test gets fresh ones from init.
    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<MainWindow> m_window;
    PosView* m_pos = nullptr;
    QLineEdit* m_search = nullptr;
    qint64 m_product = 0;
};

void TestPosFreshStock::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
    ProductSaveRequest r;
    r.name = QStringLiteral("Fresh Tea Leaves");
    r.sku = QStringLiteral("FRESH-1");
    r.barcode = QStringLiteral("7700001");
    r.selling_price = 4.5;
    r.stock_qty = 1;
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, r).ok);
    // Read back by barcode so that the stock change in the test names the same row the till shows.
    m_product = probe::integer("SELECT id FROM products WHERE barcode = '7700001'");

    m_pos = open_screen<PosView>(m_window, Qt::Key_F2);
    QVERIFY(m_pos);
    m_search = m_pos->findChild<QLineEdit*>(QStringLiteral("searchInput"));
}

void TestPosFreshStock::cleanup()
{
    // The two are reset in the reverse order of their creation, so the window goes while the bed
    // it was built on still exists.
    m_window.reset();
    m_bed.reset();
}

void TestPosFreshStock::add_by_suggestion()
{
    m_search->setFocus();
    QTest::keyClicks(m_search, QStringLiteral("fresh tea"));
    // The suggestions come from the only completer under the till. QTRY retries until the popup is
    // shown, because it may appear only after the typed keys have been handled.
    QAbstractItemView* popup = m_pos->findChild<QCompleter*>()->popup();
    QTRY_VERIFY(popup->isVisible());
    // There must be exactly one suggestion, so that Down followed by Return picks this product and
    // no other.
    QCOMPARE(popup->model()->rowCount(), 1);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    // The search field is emptied once the add has been handled. Waiting for that keeps the second
    // add from typing onto the first one's text.
    QTRY_VERIFY(m_search->text().isEmpty());
}

void TestPosFreshStock::add_by_scan()
{
    m_search->setFocus();
    QTest::keyClicks(m_search, QStringLiteral("7700001"));
    // With the popup hidden, Return belongs to the search field itself, so the whole typed barcode
    // is looked up instead of a suggestion being chosen.
    m_pos->findChild<QCompleter*>()->popup()->hide();
    QTest::keyClick(m_search, Qt::Key_Return);
}

void TestPosFreshStock::stock_changed_elsewhere_is_what_adding_checks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("by_suggestion");
    QTest::addColumn<double>("quantity");   // in the cart after two adds
    QTest::addColumn<double>("line_stock"); // the line's ceiling for edits
    QTest::addColumn<QString>("warning");
    const QString none_left = QStringLiteral(
        "Cannot add more of 'Fresh Tea Leaves'. Only 0.0 units are available in stock.");
    for (const bool suggestion : {true, false}) {
        const char* how = suggestion ? "suggestion" : "scan";
        // A purchase of 3 makes 1 + 3 = 4 in stock. Both adds fit, so the line ends at quantity 2
        // with a ceiling of 4 and no box is shown.
        QTest::addRow("purchase order received, by %s", how)
            << "purchase" << suggestion << 2.0 << 4.0 << QString();
        // An adjustment of -1 leaves 0 in stock. Both adds are refused, each with the same Out of
        // Stock text, and no line is made.
        QTest::addRow("adjusted to nothing, by %s", how)
            << "adjustment" << suggestion << 0.0 << 0.0 << none_left;
        // The other till's sale of the only unit also leaves 0, so the outcome matches the
        // adjustment row.
        QTest::addRow("sold at another till, by %s", how)
            << "sale" << suggestion << 0.0 << 0.0 << none_left;
        // The edit sets the stock to 3, so two adds fit and the line's ceiling is 3 rather than
        // the 1 loaded when the till was shown.
        QTest::addRow("stock edited on the product, by %s", how)
            << "edit" << suggestion << 2.0 << 3.0 << QString();
    }
}

void TestPosFreshStock::stock_changed_elsewhere_is_what_adding_checks()
{
    QFETCH(QString, change);
    QFETCH(bool, by_suggestion);
    QFETCH(double, quantity);
    QFETCH(double, line_stock);
    QFETCH(QString, warning);

    // The till has been shown (and its suggestions filled) with a stock of 1.
    QVERIFY(!m_pos->findChild<QCompleter*>()->popup()->isVisible());
    // Each branch goes through the same controller call the program uses, so the store's stock
    // changes exactly as it would from another screen.
    if (change == QLatin1String("purchase")) {
        PurchaseOrderRequest order;
        order.supplier_id = 1;
        // The line adds 3 units to the product, which is why line_stock is 4 (1 + 3) in the
        // purchase rows.
        order.items.push_back({m_product, 3.0, 2.0});
        QVERIFY(StockController::process_purchase_order(operator_bed::kAdministrator, order).ok);
    } else if (change == QLatin1String("adjustment")) {
        QVERIFY(StockController::adjust_stock(operator_bed::kAdministrator, m_product, -1.0,
                                              QStringLiteral("Broken jar"))
                    .ok);
    } else if (change == QLatin1String("sale")) {
        CheckoutRequest sale;
        sale.user_id = 1;
        sale.payment_method = QStringLiteral("Cash");
        sale.total_amount = sale.net_amount = 4.5;
        sale.items.push_back({m_product, 1.0, 4.5, 0.0, 0.0, 4.5});
        QVERIFY(SalesController::process_checkout(sale).ok);
    } else {
        ProductSaveRequest edit;
        edit.id = m_product;
        edit.name = QStringLiteral("Fresh Tea Leaves");
        edit.sku = QStringLiteral("FRESH-1");
        edit.barcode = QStringLiteral("7700001");
        edit.selling_price = 4.5;
        edit.stock_qty = 3;
        QVERIFY(ProductController::save_product(operator_bed::kAdministrator, edit).ok);
    }
    // Confirms the till stayed the current screen throughout. The adds below then reach the same
    // PosView that was shown before the change, without a reload.
    QCOMPARE(m_window->findChild<QStackedWidget*>(QStringLiteral("screenStack"))->currentWidget(),
             m_pos);

    // Two adds are needed: the first shows the stock was read again, and the second shows the line
    // grows against the new ceiling, not the old one.
    for (int i = 0; i < 2; ++i) {
        if (by_suggestion)
            add_by_suggestion();
        else
            add_by_scan();
    }
    if (quantity == 0.0) {
        QVERIFY(m_pos->cart().lines().empty());
    } else {
        QCOMPARE(m_pos->cart().lines().size(), size_t(1));
        QCOMPARE(m_pos->cart().lines().front().quantity, quantity);
        QCOMPARE(m_pos->cart().lines().front().stock_qty, line_stock);
    }
    if (warning.isEmpty()) {
        QVERIFY(m_bed->dialogs.requests.empty());
    } else {
        // One box per refused add, so two in all. Only the first box's text is compared, since
        // both carry the same words.
        QCOMPARE(m_bed->dialogs.titles(),
                 (QStringList{QStringLiteral("Out of Stock"), QStringLiteral("Out of Stock")}));
        QCOMPARE(m_bed->dialogs.requests.front().text, warning);
    }
}

QTEST_MAIN(TestPosFreshStock)
#include "test_pos_fresh_stock.moc"
