/*
 * Drives the stock screen and its adjustment, purchase order, purchase list and supplier dialogs
 * with simulated keys and clicks, then checks both the widgets and the database through probe
 * queries. Each test starts from a new ScreenTestBed, builds its data through the controllers or
 * plain SQL, and calls open_view to show the screen and find the ledger table, supplier table and
 * search box by object name. Message boxes are not shown on screen. They are recorded in
 * m_bed->dialogs.requests, so tests compare their kinds, titles and texts. Modal dialogs that a
 * screen button opens are driven from when_shown callbacks, which run while the dialog is up.
 */
#include "controllers/product_controller.h"
#include "controllers/sales_controller.h"
#include "controllers/stock_controller.h"
#include "local_days.h"
#include "long_ledger.h"
#include "model_check.h"
#include "number_format.h"
#include "operator_bed.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "timestamps.h"
#include "views/stock/inventory_view.h"
#include "views/stock/ledger_model.h"
#include "views/stock/product_picker.h"
#include "views/stock/purchase_order_dialog.h"
#include "views/stock/purchase_orders_dialog.h"
#include "views/stock/stock_adjustment_dialog.h"
#include "views/stock/supplier_form_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Column indices of the ledger model as the tests read them. Product through Notes must stay in
// this order, because one test walks them as a run and indexes its expected rows with the same
// numbers.
enum LedgerColumn { Product, Quantity, ChangeType, Reason, Reference, Notes, DateTime };

// Saves a product as the administrator with SKU "T-" plus the barcode, selling price 5.0, purchase
// price 3.0 and the given opening stock. It then looks the id up by barcode, so the barcodes
// within one test must differ. A refused save aborts the run, because no test can go on without
// its fixture. The opening stock later shows in the ledger as an "Initial stock seeding." row.
qint64 add_product(const QString& name, const QString& barcode, double stock)
{
    ProductSaveRequest r;
    r.name = name;
    r.sku = QStringLiteral("T-") + barcode;
    r.barcode = barcode;
    r.selling_price = 5.0;
    r.purchase_price = 3.0;
    r.stock_qty = stock;
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
    return probe::integer("SELECT id FROM products WHERE barcode = ?", barcode);
}

// Records a cash checkout of one line at 5.0 each, with the line, total and net amounts all 5.0 ×
// quantity. For example, quantity 2 gives 10.0. Stock falls by the quantity, and the ledger gains
// a "Sale" row.
void sell(qint64 product, double quantity)
{
    CheckoutRequest r;
    r.user_id = 1;
    r.payment_method = QStringLiteral("Cash");
    r.items.push_back({product, quantity, 5.0, 0.0, 0.0, 5.0 * quantity});
    r.total_amount = r.net_amount = 5.0 * quantity;
    if (!SalesController::process_checkout(r).ok)
        qFatal("fixture sale not recorded");
}

// Selecting all first makes the typed text replace whatever the picker shows, and Return commits
// the match the way a scanner ending in Enter would.
void pick(ProductPicker* picker, const QString& typed)
{
    picker->lineEdit()->setFocus();
    picker->lineEdit()->selectAll();
    QTest::keyClicks(picker->lineEdit(), typed);
    QTest::keyClick(picker->lineEdit(), Qt::Key_Return);
}

// The value is typed with two decimals, so 0.3 goes in as "0.30". The closing compare proves that
// the spin box took the typed value rather than clamping or rounding it.
void set_spin(QDoubleSpinBox* box, double value)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(value, 'f', 2));
    QCOMPARE(box->value(), value);
}

} // namespace

// One Qt Test class for the whole screen. Each slot below is a test, and a slot ending in _data
// feeds rows to the test of the same name.
class TestInventoryView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and before every data row of a data-driven
    // one.
    void init();
    // Runs after each test or data row and tears down in the reverse order of setup.
    void cleanup();
    void ledger_quantities_are_green_or_red();
    void weighed_goods_move_to_the_gram_data();
    void weighed_goods_move_to_the_gram();
    void ledger_search_runs_on_every_keystroke();
    void ledger_columns_fit_their_texts_and_keep_a_dragged_width();
    void adjustment_refusals_store_nothing_data();
    void adjustment_refusals_store_nothing();
    void adjustment_may_leave_negative_stock();
    void adjustment_is_recorded_once_data();
    void adjustment_is_recorded_once();
    void purchase_order_with_one_product_twice();
    void purchase_order_is_recorded_once();
    void purchase_order_lines_start_at_the_products_cost();
    void purchase_order_lines_can_be_removed_data();
    void purchase_order_lines_can_be_removed();
    void saved_purchase_orders_are_listed_per_supplier();
    void ledger_pages_as_it_scrolls_and_filters_by_dates();
    void a_long_ledger_is_searched_off_the_window();
    void purchase_order_without_lines_and_failure_keep_the_dialog();
    void cancelling_a_purchase_order_stores_nothing();
    void missing_products_or_suppliers_open_nothing_data();
    void missing_products_or_suppliers_open_nothing();
    void supplier_with_only_a_name();
    void editing_a_supplier();

private:
    // `checked`: the ledger's model is held to the model contract from the
    // start (the checker reads a second page at once).
    void open_view(bool checked = true);
    // Reads through the view's current model, so the value reflects whatever search, date range
    // and loaded pages are in force.
    QString ledger(int row, int column) const
    {
        return m_ledger->model()->index(row, column).data().toString();
    }
    int ledger_rows() const { return m_ledger->model()->rowCount(); }
    // The quantity cell's colour comes from the foreground role, not from the text.
    QColor ledger_colour(int row, int column) const
    {
        return m_ledger->model()->index(row, column).data(Qt::ForegroundRole).value<QColor>();
    }
    // Finds a push button anywhere under the screen by its exact caption, because the screen's
    // action buttons are looked up by what the user sees. Returns nullptr when no caption matches.
    QPushButton* button(const QString& text) const
    {
        for (auto* b : m_view->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    // Rebuilt for every test, so the database, the seeded suppliers and products and the recorded
    // message boxes start over each time.
    std::unique_ptr<ScreenTestBed> m_bed;
    // Filled by show_screen in open_view; the three pointers below are children of this view and
    // are only valid while it lives.
    std::unique_ptr<InventoryView> m_view;
    QTableView* m_ledger = nullptr;
    QTableWidget* m_suppliers = nullptr;
    QLineEdit* m_search = nullptr;
};

// The tests rely on this fresh bed for their counts, such as zero stock_history rows, product 1
// holding 50 and three suppliers.
void TestInventoryView::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
}

// The screen goes before the bed it was opened under.
void TestInventoryView::cleanup()
{
    m_view.reset();
    m_bed.reset();
}

// Shows the screen at 1100×700 as the administrator, then fails the test early if any of the three
// widgets is missing from the object tree.
void TestInventoryView::open_view(bool checked)
{
    QVERIFY(show_screen(m_view, 1100, 700, operator_bed::kAdministrator));
    m_ledger = m_view->findChild<QTableView*>(QStringLiteral("ledgerTable"));
    m_suppliers = m_view->findChild<QTableWidget*>(QStringLiteral("supplierTable"));
    m_search = m_view->findChild<QLineEdit*>(QStringLiteral("ledgerSearch"));
    QVERIFY(m_ledger && m_suppliers && m_search);
    if (checked)
        check_model(m_ledger->model());
}

// Each row sells a quantity out of 10 in stock and names the ledger texts expected for it. For
// example, 10 − 0.3123 leaves 9.6877 in the store, while the ledger shows −0.312 because weighed
// goods print three decimals. Goods sold by the piece print one decimal, as in −2.0.
void TestInventoryView::weighed_goods_move_to_the_gram_data()
{
    QTest::addColumn<bool>("weighed");
    QTest::addColumn<double>("sold");
    QTest::addColumn<QStringList>("quantities"); // in the ledger, newest first
    QTest::addColumn<double>("stock");           // what the store holds afterwards
    QTest::newRow("1.25 kg of rice")
        << true << 1.25 << QStringList{u"-1.250"_s, u"10.000"_s} << 8.75;
    QTest::newRow("the grams of a price label")
        << true << 0.3123 << QStringList{u"-0.312"_s, u"10.000"_s} << 9.6877;
    QTest::newRow("soap by the piece") << false << 2.0 << QStringList{u"-2.0"_s, u"10.0"_s} << 8.0;
}

// The barcode is fixed at 701 because every row builds the same single product, and a fresh bed
// per row keeps that barcode unique.
void TestInventoryView::weighed_goods_move_to_the_gram()
{
    QFETCH(bool, weighed);
    QFETCH(double, sold);
    QFETCH(QStringList, quantities);
    QFETCH(double, stock);
    ProductSaveRequest r;
    r.name = weighed ? u"Loose Rice"_s : u"Bath Soap"_s;
    r.sku = u"T-701"_s;
    r.barcode = u"701"_s;
    r.selling_price = 5.0;
    r.stock_qty = 10;
    // Only the weighed case sets the KGS unit and a weighing record; the piece product keeps the
    // plain one-decimal display.
    if (weighed) {
        ProductGst gst;
        gst.unit = u"KGS"_s;
        r.gst = gst;
        r.weighing = ProductWeighing{true, 701};
    }
    // The stored stock is checked before the screen opens, so a rounding loss in the sale is told
    // apart from a display fault.
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, r).ok);
    const qint64 id = probe::integer("SELECT id FROM products WHERE barcode = '701'");
    sell(id, sold);
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = ?", id), stock);
    open_view();
    QStringList shown;
    // Only this product's rows are collected, in ledger order, which puts the sale above the
    // opening stock.
    for (int row = 0; row < ledger_rows(); ++row) {
        if (ledger(row, Product) == r.name)
            shown << ledger(row, Quantity);
    }
    QCOMPARE(shown, quantities);
}

void TestInventoryView::ledger_quantities_are_green_or_red()
{
    // The zero adjustment goes straight through the controller, which accepts it, although the
    // adjustment dialog refuses zero.
    const qint64 id = add_product(QStringLiteral("Oat Flakes"), QStringLiteral("501"), 5);
    StockController::adjust_stock(operator_bed::kAdministrator, id, -2, QStringLiteral("Spilt"));
    StockController::adjust_stock(operator_bed::kAdministrator, id, 0, QStringLiteral("Counted"));
    open_view();
    QCOMPARE(ledger_rows(), 3);
    // Newest first: 0, -2, then the opening +5.
    const QStringList expected[] = {
        {QStringLiteral("Oat Flakes"), QStringLiteral("0.0"), QStringLiteral("Manual Adjustment"),
         QString(), QStringLiteral("-"), QStringLiteral("Counted")},
        {QStringLiteral("Oat Flakes"), QStringLiteral("-2.0"), QStringLiteral("Manual Adjustment"),
         QString(), QStringLiteral("-"), QStringLiteral("Spilt")},
        {QStringLiteral("Oat Flakes"), QStringLiteral("5.0"), QStringLiteral("Manual Adjustment"),
         QString(), QStringLiteral("-"), QStringLiteral("Initial stock seeding.")},
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = Product; column <= Notes; ++column)
            QCOMPARE(ledger(row, column), expected[row][column]);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(ledger(row, DateTime))
                    .hasMatch());
    }
    // Zero counts as a decrease for colour: both the 0 and the −2 rows are red, and only the +5
    // opening row is green.
    QCOMPARE(ledger_colour(0, Quantity), QColor(0xff, 0, 0));
    QCOMPARE(ledger_colour(1, Quantity), QColor(0xff, 0, 0));
    QCOMPARE(ledger_colour(2, Quantity), QColor(0, 0xff, 0));
    QCOMPARE(m_ledger->model()->headerData(Quantity, Qt::Horizontal).toString(),
             QStringLiteral("Qty Transchanged"));
    QCOMPARE(m_ledger->model()->headerData(Reason, Qt::Horizontal).toString(),
             QStringLiteral("Reason"));
    // Either the cells are not editable or the view offers no way to start an edit; both keep the
    // ledger read-only.
    QVERIFY(!(m_ledger->model()->index(0, 0).flags() & Qt::ItemIsEditable) ||
            m_ledger->editTriggers() == QAbstractItemView::NoEditTriggers);
}

// The long name makes the Product column wider than any default width. The test then checks that a
// width the user drags by hand survives the model being replaced by a search.
void TestInventoryView::ledger_columns_fit_their_texts_and_keep_a_dragged_width()
{
    const QString name = QStringLiteral("Organic Cold Pressed Virgin Coconut Oil 1 Ltr");
    const qint64 id = add_product(name, QStringLiteral("701"), 5);
    StockController::adjust_stock(operator_bed::kAdministrator, id, -1, QStringLiteral("Shelf 4"),
                                  QStringLiteral("Damaged"));
    open_view();
    auto* header = m_ledger->horizontalHeader();
    // Widths are compared with the table's own font, because that is the font the cells render in.
    const QFontMetrics metrics(m_ledger->font());
    // Every text is shown whole: the name, the type, the reason and the time.
    for (const int column : {Product, ChangeType, Reason, DateTime}) {
        const QString text = ledger(0, column);
        // Strictly greater, so the text fits with room to spare and is not clipped at the edge.
        QVERIFY2(header->sectionSize(column) > metrics.horizontalAdvance(text), qPrintable(text));
    }
    QCOMPARE(header->sectionResizeMode(Product), QHeaderView::Interactive);
    // The notes take what is left, so the table fills its width.
    QCOMPARE(header->length(), m_ledger->viewport()->width());

    // A width set by hand outlives the next search.
    header->resizeSection(Product, 150);
    // "oil" matches both of this product's rows, the opening and the adjustment, so the model
    // changes while the column width must not.
    QTest::keyClicks(m_search, QStringLiteral("oil"));
    QCOMPARE(ledger_rows(), 2);
    QCOMPARE(header->sectionSize(Product), 150);
}

void TestInventoryView::ledger_search_runs_on_every_keystroke()
{
    // Salt is here only for its name: "Wholesale" holds the letters "sale". Its id is otherwise
    // unused.
    const qint64 salt = add_product(QStringLiteral("Wholesale Salt"), QStringLiteral("601"), 10);
    const qint64 rice = add_product(QStringLiteral("Basmati Rice"), QStringLiteral("602"), 10);
    // Rice gets three rows: its opening, the sale of 2 and the +1 adjustment.
    sell(rice, 2);
    StockController::adjust_stock(operator_bed::kAdministrator, rice, 1,
                                  QStringLiteral("Found a bag"));
    open_view();
    QCOMPARE(ledger_rows(), 4); // two openings, a sale and an adjustment
    // The leading spaces are typed on purpose. Matching "Sale" and "Wholesale" shows that the
    // search is trimmed and ignores case, and that it filters on each keystroke with no Enter
    // pressed.
    QTest::keyClicks(m_search, QStringLiteral("  sale"));
    // The rows of type "Sale" and those of products whose name holds the letters.
    QCOMPARE(ledger_rows(), 2);
    QStringList seen;
    for (int row = 0; row < ledger_rows(); ++row)
        seen << ledger(row, Product) + QLatin1Char('/') + ledger(row, ChangeType);
    seen.sort();
    QCOMPARE(seen, (QStringList{QStringLiteral("Basmati Rice/Sale"),
                                QStringLiteral("Wholesale Salt/Manual Adjustment")}));
    // The rice sale row carries −2.0, whichever of the two sorted rows it ends up in.
    QCOMPARE(ledger(0, Quantity) == QStringLiteral("-2.0") ||
                 ledger(1, Quantity) == QStringLiteral("-2.0"),
             true);
    // The reference and the notes are searched too.
    m_search->clear();
    // Only the sale has a reference starting with "INV-"; adjustments show "-" there.
    QTest::keyClicks(m_search, QStringLiteral("INV-"));
    QCOMPARE(ledger_rows(), 1);
    QCOMPARE(ledger(0, ChangeType), QStringLiteral("Sale"));
    m_search->clear();
    QTest::keyClicks(m_search, QStringLiteral("a bag"));
    QCOMPARE(ledger_rows(), 1);
    QCOMPARE(ledger(0, Notes), QStringLiteral("Found a bag"));
    m_search->clear();
    // Clearing the search brings back all four rows without any other action.
    QCOMPARE(ledger_rows(), 4);
    Q_UNUSED(salt);
}

// Two refusals: a zero quantity, and notes made only of spaces, which count as no reason. Each row
// names the warning box it expects.
void TestInventoryView::adjustment_refusals_store_nothing_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << QStringLiteral("Recount") << QStringLiteral("Invalid Quantity")
                          << QStringLiteral("Adjustment quantity cannot be zero.");
    QTest::newRow("no reason") << 3.0 << QStringLiteral("   ") << QStringLiteral("Validation Error")
                               << QStringLiteral(
                                      "Please provide a reason/note for this stock adjustment.");
}

// The dialog is shown on its own, without the screen, so only its own checks stand between the
// click and the database.
void TestInventoryView::adjustment_refusals_store_nothing()
{
    QFETCH(double, quantity);
    QFETCH(QString, notes);
    QFETCH(QString, title);
    QFETCH(QString, text);
    StockAdjustmentDialog dialog(operator_bed::kAdministrator);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    set_spin(dialog.findChild<QDoubleSpinBox*>(QStringLiteral("adjustQuantity")), quantity);
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("adjustNotes")), notes);
    auto* apply = dialog.findChild<QPushButton*>(QStringLiteral("primaryButton"));
    QTest::mouseClick(apply, Qt::LeftButton);
    // Exactly one warning is raised. The dialog stays open with Apply still enabled, so the user
    // can correct the entry, and neither the history nor product 1's stock of 50 changes.
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_bed->dialogs.requests[0].title, title);
    QCOMPARE(m_bed->dialogs.requests[0].text, text);
    QVERIFY(dialog.isVisible());
    QVERIFY(apply->isEnabled());
    QCOMPARE(probe::rows("stock_history"), qint64(0));
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = 1"), 50.0);
}

// Taking 3 from a stock of 2 is allowed and leaves −1.
void TestInventoryView::adjustment_may_leave_negative_stock()
{
    const qint64 id = add_product(QStringLiteral("Two Left"), QStringLiteral("702"), 2);
    open_view();
    bool seen = false;
    when_shown<StockAdjustmentDialog>([&](StockAdjustmentDialog& dialog) {
        seen = true;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Manual Stock Adjustment"));
        QCOMPARE(dialog.size(), QSize(360, 320));
        // The picker matches on a prefix of the name and shows the stock beside it.
        pick(dialog.picker(), QStringLiteral("Two Le"));
        QCOMPARE(dialog.picker()->currentText(), QStringLiteral("Two Left (Stock: 2.0)"));
        set_spin(dialog.findChild<QDoubleSpinBox*>(QStringLiteral("adjustQuantity")), -3);
        auto* reason = dialog.findChild<QComboBox*>(QStringLiteral("adjustReason"));
        // The reason list has five entries, and typing "Dam" selects "Damaged" by keyboard search.
        QCOMPARE(reason->count(), 5);
        reason->setFocus();
        QTest::keyClicks(reason, QStringLiteral("Dam"));
        QCOMPARE(reason->currentText(), QStringLiteral("Damaged"));
        // The notes are typed with spaces around them; the ledger shows "Broken jars", so they are
        // trimmed before they are stored.
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("adjustNotes")),
                         QStringLiteral("  Broken jars "));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                          Qt::LeftButton);
    });
    // The dialog runs modally inside this click, so by the time it returns the callback has
    // finished and the screen has reloaded.
    button(QStringLiteral("Execute Stock Adjustment"))->click();
    QVERIFY(seen);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Success")});
    QCOMPARE(m_bed->dialogs.requests[0].text, QStringLiteral("Stock adjusted successfully."));
    // 2 − 3 = −1, with no floor at zero.
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = ?", id), -1.0);
    // The screen was refreshed: the new row is on top.
    QCOMPARE(ledger(0, Product), QStringLiteral("Two Left"));
    QCOMPARE(ledger(0, Quantity), QStringLiteral("-3.0"));
    QCOMPARE(ledger(0, Notes), QStringLiteral("Broken jars"));
    QCOMPARE(ledger(0, Reason), QStringLiteral("Damaged"));
    // The chosen reason is stored in the history as well as shown on screen.
    QCOMPARE(probe::text("SELECT reason FROM stock_history WHERE quantity_changed = -3"),
             QStringLiteral("Damaged"));
}

// The two ways a second save could slip in: extra clicks and Enter right after the first, or
// presses while the success box is still open.
void TestInventoryView::adjustment_is_recorded_once_data()
{
    QTest::addColumn<bool>("during_the_message");
    QTest::newRow("double click") << false;
    QTest::newRow("press while the success box is open") << true;
}

// The quantity is left as the dialog starts it. Product 1 going from 50 to 51 shows that the
// starting value is +1 and that the dialog opens on product 1.
void TestInventoryView::adjustment_is_recorded_once()
{
    QFETCH(bool, during_the_message);
    StockAdjustmentDialog dialog(operator_bed::kAdministrator);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("adjustNotes")),
                     QStringLiteral("Recount"));
    auto* apply = dialog.findChild<QPushButton*>(QStringLiteral("primaryButton"));
    if (during_the_message) {
        // The callback runs while the success box is open. By then Apply must already be disabled,
        // and a direct handle_save and an Enter key must add nothing.
        m_bed->dialogs.while_open(QStringLiteral("Success"), [&] {
            QVERIFY(!apply->isEnabled());
            // What a queued second click or a repeated Enter would do.
            dialog.handle_save();
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        QTest::mouseClick(apply, Qt::LeftButton);
    } else {
        // A double click, another click and Enter, all after the first press has saved.
        QTest::mouseDClick(apply, Qt::LeftButton);
        QTest::mouseClick(apply, Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Return);
    }
    // One history row, one success box and an accepted dialog in both cases prove that the save
    // ran only once.
    QCOMPARE(probe::rows("stock_history"), qint64(1));
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = 1"), 51.0);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Success")});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Two lines for the same product must stay two separate lines, each with its own quantity and
// cost, rather than being merged.
void TestInventoryView::purchase_order_with_one_product_twice()
{
    const qint64 id = add_product(QStringLiteral("Jasmine Tea 250g"), QStringLiteral("801"), 10);
    open_view();
    bool seen = false;
    when_shown<PurchaseOrderDialog>([&](PurchaseOrderDialog& dialog) {
        seen = true;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Record Purchase Order Inward"));
        auto* total = dialog.findChild<QLabel*>(QStringLiteral("orderTotal"));
        QCOMPARE(total->text(), QStringLiteral("Total Invoice Cost: Rs.0.00"));
        // Suppliers by name.
        auto* suppliers = dialog.findChild<QComboBox*>(QStringLiteral("supplierSelect"));
        // The suppliers are listed by name, so index 1 is the second name, which the stored
        // supplier_id below shows to be Global Garments Inc.
        QCOMPARE(suppliers->itemText(0), QStringLiteral("Apex Distributors"));
        suppliers->setCurrentIndex(1);
        pick(dialog.picker(), QStringLiteral("801")); // the barcode, as a scanner types it
        QCOMPARE(dialog.picker()->currentText(), QStringLiteral("Jasmine Tea 250g"));
        auto* quantity = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("lineQuantity"));
        auto* cost = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("lineCost"));
        // The line starts at the product's cost as it stands.
        QCOMPARE(cost->value(),
                 probe::real("SELECT purchase_price FROM products WHERE id = ?", id));
        auto* add = dialog.findChild<QPushButton*>(QStringLiteral("addLineButton"));
        // Line totals are 2 × 10 = 20 and 3 × 12 = 36, so the invoice total is 56.00.
        set_spin(quantity, 2);
        set_spin(cost, 10);
        QTest::mouseClick(add, Qt::LeftButton);
        set_spin(quantity, 3);
        set_spin(cost, 12);
        QTest::mouseClick(add, Qt::LeftButton);
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("orderLinesTable"));
        QCOMPARE(table->rowCount(), 2);
        const QStringList rows[] = {
            {QStringLiteral("Jasmine Tea 250g"), QStringLiteral("2.0"), QStringLiteral("Rs.10.00"),
             QStringLiteral("Rs.20.00")},
            {QStringLiteral("Jasmine Tea 250g"), QStringLiteral("3.0"), QStringLiteral("Rs.12.00"),
             QStringLiteral("Rs.36.00")},
        };
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 4; ++column)
                QCOMPARE(table->item(row, column)->text(), rows[row][column]);
        }
        QCOMPARE(total->text(), QStringLiteral("Total Invoice Cost: Rs.56.00"));
        // The picker keeps its values for the next line.
        QCOMPARE(quantity->value(), 3.0);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                          Qt::LeftButton);
    });
    button(QStringLiteral("Record PO Inward (Stock In)"))->click();
    QVERIFY(seen);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Inward Completed")});
    const QString number = probe::text("SELECT purchase_order_number FROM purchases");
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Purchase order %1 recorded successfully.").arg(number));
    // 10 + 2 + 3 = 15 in stock. The product's purchase price becomes 12.0, the cost of the later
    // line.
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = ?", id), 15.0);
    QCOMPARE(probe::real("SELECT purchase_price FROM products WHERE id = ?", id), 12.0);
    QCOMPARE(probe::real("SELECT total_amount FROM purchases"), 56.0);
    QCOMPARE(probe::integer("SELECT supplier_id FROM purchases"),
             probe::integer("SELECT id FROM suppliers WHERE name = 'Global Garments Inc.'"));
    // Refreshed: two "Purchase" rows with the same number on top of the ledger.
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(ledger(row, ChangeType), QStringLiteral("Purchase"));
        QCOMPARE(ledger(row, Reference), number);
        QCOMPARE(ledger(row, Product), QStringLiteral("Jasmine Tea 250g"));
    }
}

// Built directly with the supplier list and the "Rs." currency prefix, without the screen.
void TestInventoryView::purchase_order_is_recorded_once()
{
    PurchaseOrderDialog dialog(operator_bed::kAdministrator, StockController::get_suppliers(),
                               QStringLiteral("Rs."));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // add_item adds a line for the product the dialog opened on, product 1, at its starting
    // quantity. The stock going from 50 to 51 shows that quantity is 1.
    dialog.add_item();
    QCOMPARE(dialog.lines().size(), size_t(1));
    auto* record = dialog.findChild<QPushButton*>(QStringLiteral("primaryButton"));
    // While the completion box is open, Record must be disabled, and a direct handle_save must
    // store no second order.
    m_bed->dialogs.while_open(QStringLiteral("Inward Completed"), [&] {
        QVERIFY(!record->isEnabled());
        dialog.handle_save();
    });
    // Further clicks after the save must not record again; one purchase row and one line row prove
    // it.
    QTest::mouseDClick(record, Qt::LeftButton);
    QTest::mouseClick(record, Qt::LeftButton);
    QCOMPARE(probe::rows("purchases"), qint64(1));
    QCOMPARE(probe::rows("purchase_items"), qint64(1));
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = 1"), 51.0);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Inward Completed")});
}

// Two refusals that must leave the dialog open: an order with no lines, and a save that fails in
// the controller.
void TestInventoryView::purchase_order_without_lines_and_failure_keep_the_dialog()
{
    PurchaseOrderDialog dialog(operator_bed::kAdministrator, StockController::get_suppliers(),
                               QStringLiteral("Rs."));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* record = dialog.findChild<QPushButton*>(QStringLiteral("primaryButton"));
    QTest::mouseClick(record, Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("No Items")});
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Please add at least one product to the purchase order."));
    QVERIFY(dialog.isVisible());

    // The product vanishes before the order is recorded: the error keeps the lines.
    dialog.add_item();
    // The total follows the new line: one unit at product 1's purchase price, printed with two
    // decimals after "Rs.".
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("orderTotal"))->text(),
             QStringLiteral("Total Invoice Cost: Rs.") +
                 number_format::fixed(
                     probe::real("SELECT purchase_price FROM products WHERE id = 1"), 2));
    // Deleting product 1 behind the dialog's back makes the controller's save fail.
    get_db_session([](Session& s) { s.exec("DELETE FROM products WHERE id = 1"); });
    QTest::mouseClick(record, Qt::LeftButton);
    // The failure comes as a critical box naming the missing id. The line stays, Record is enabled
    // again and no purchase row exists, so nothing of the order was kept.
    QCOMPARE(m_bed->dialogs.requests.back().kind, dialogs::Kind::Critical);
    QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Product ID 1 not found."));
    QVERIFY(dialog.isVisible());
    QVERIFY(record->isEnabled());
    QCOMPARE(dialog.lines().size(), size_t(1));
    QCOMPARE(probe::rows("purchases"), qint64(0));
}

// Cancel after adding two lines must store nothing and show no message at all.
void TestInventoryView::cancelling_a_purchase_order_stores_nothing()
{
    open_view();
    when_shown<PurchaseOrderDialog>([](PurchaseOrderDialog& dialog) {
        dialog.add_item();
        dialog.add_item();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
    });
    button(QStringLiteral("Record PO Inward (Stock In)"))->click();
    QCOMPARE(probe::rows("purchases"), qint64(0));
    QCOMPARE(probe::rows("stock_history"), qint64(0));
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = 1"), 50.0);
    QVERIFY(m_bed->dialogs.requests.empty());
}

// Each row empties one table, then presses a screen button that needs that data; the button must
// warn instead of opening its dialog.
void TestInventoryView::missing_products_or_suppliers_open_nothing_data()
{
    QTest::addColumn<QString>("emptied");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("adjustment, no products")
        << QStringLiteral("products") << QStringLiteral("Execute Stock Adjustment")
        << QStringLiteral("No Products")
        << QStringLiteral("Please create at least one product first.");
    QTest::newRow("order, no products")
        << QStringLiteral("products") << QStringLiteral("Record PO Inward (Stock In)")
        << QStringLiteral("Data Incomplete")
        << QStringLiteral("Please register at least one Supplier and one Product.");
    QTest::newRow("order, no suppliers")
        << QStringLiteral("suppliers") << QStringLiteral("Record PO Inward (Stock In)")
        << QStringLiteral("Data Incomplete")
        << QStringLiteral("Please register at least one Supplier and one Product.");
}

// The adjustment button needs products only, while the order button needs both suppliers and
// products.
void TestInventoryView::missing_products_or_suppliers_open_nothing()
{
    QFETCH(QString, emptied);
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, text);
    get_db_session([&](Session& s) {
        s.exec(emptied == QLatin1String("products") ? "DELETE FROM products"
                                                    : "DELETE FROM suppliers");
    });
    open_view();
    // Were a dialog opened, this would close it and say so.
    bool opened = false;
    // A zero timer fires once an event loop runs. A modal dialog opened by the click would run
    // one, find itself as the active modal widget and be rejected, so the test cannot hang on it.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    this->button(button)->click();
    QVERIFY(!opened);
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_bed->dialogs.requests[0].title, title);
    QCOMPARE(m_bed->dialogs.requests[0].text, text);
}

// The supplier list starts with the three seeded suppliers.
void TestInventoryView::supplier_with_only_a_name()
{
    open_view();
    QCOMPARE(m_suppliers->rowCount(), 3);
    bool seen = false;
    when_shown<SupplierFormDialog>([&](SupplierFormDialog& dialog) {
        seen = true;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Supplier Details"));
        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("primaryButton"));
        // A name of spaces only counts as empty and is refused, with the form left open.
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("supplierName")),
                         QStringLiteral("   "));
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Validation Error")});
        QCOMPARE(m_bed->dialogs.requests[0].text, QStringLiteral("Supplier Name is required."));
        QVERIFY(dialog.isVisible());
        // This typing adds to the three spaces already there. The stored name is "Bazaar Foods",
        // so both ends are trimmed.
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("supplierName")),
                         QStringLiteral("Bazaar Foods "));
        QTest::mouseClick(save, Qt::LeftButton);
    });
    button(QStringLiteral("+ Create Supplier Profile"))->click();
    QVERIFY(seen);
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Success"));
    QCOMPARE(probe::rows("suppliers"), qint64(4));
    const char* const fields[] = {"contact_person", "phone", "email", "address"};
    // Each optional field is stored as an empty string; a NULL would not compare equal to '' and
    // the check would not give 1.
    for (const char* field : fields) {
        const std::string sql =
            std::string("SELECT ") + field + " = '' FROM suppliers WHERE name = 'Bazaar Foods'";
        QCOMPARE(probe::integer(sql.c_str()), qint64(1));
    }
    // Listed in name order: Apex, Bazaar, Global, Tech.
    QCOMPARE(m_suppliers->rowCount(), 4);
    // The new supplier sorts second by name, and its contact column shows blank.
    QCOMPARE(m_suppliers->item(1, 0)->text(), QStringLiteral("Bazaar Foods"));
    QCOMPARE(m_suppliers->item(1, 1)->text(), QString());
}

// The Edit button sits in a cell widget in column 4 of row 0, which is the first supplier by name,
// Apex Distributors.
void TestInventoryView::editing_a_supplier()
{
    open_view();
    QWidget* cell = m_suppliers->cellWidget(0, 4);
    QVERIFY(cell);
    auto* edit = cell->findChild<QPushButton*>(QStringLiteral("actionBtn"));
    QCOMPARE(edit->text(), QStringLiteral("Edit"));
    when_shown<SupplierFormDialog>([&](SupplierFormDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Supplier"));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("supplierName"));
        QCOMPARE(name->text(), QStringLiteral("Apex Distributors"));
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Zenith Distributors"));
        // Enter in the name field saves, with no click on the save button.
        QTest::keyClick(name, Qt::Key_Return); // Enter saves
    });
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Success")});
    QCOMPARE(probe::rows("suppliers"), qint64(3));
    // The renamed supplier sorts to the last of the three rows, and its contact is left as it was.
    QCOMPARE(m_suppliers->item(2, 0)->text(), QStringLiteral("Zenith Distributors"));
    QCOMPARE(m_suppliers->item(2, 1)->text(), QStringLiteral("Tavi Renwick"));
}

// The product's cost is set to 61.35 in SQL, a value no fixture default would give.
void TestInventoryView::purchase_order_lines_start_at_the_products_cost()
{
    const qint64 id = add_product(QStringLiteral("Cardamom 100g"), QStringLiteral("811"), 4);
    get_db_session(
        [&](Session& s) { s.exec("UPDATE products SET purchase_price = 61.35 WHERE id = ?", id); });
    PurchaseOrderDialog dialog(operator_bed::kAdministrator, StockController::get_suppliers(),
                               QStringLiteral("Rs."));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* cost = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("lineCost"));
    // The first product, chosen when the dialog opens, brings its own cost.
    QCOMPARE(cost->value(), probe::real("SELECT purchase_price FROM products WHERE id = ?",
                                        dialog.picker()->product_id()));
    pick(dialog.picker(), QStringLiteral("Cardamom"));
    QCOMPARE(dialog.picker()->product_id(), id);
    // Picking another product replaces the cost with that product's price.
    QCOMPARE(cost->value(), 61.35);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("addLineButton")),
                      Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                      Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Inward Completed")});
    // Received at the cost it had: the product's cost is what it was.
    QCOMPARE(probe::real("SELECT purchase_price FROM products WHERE id = ?", id), 61.35);
    QCOMPARE(probe::real("SELECT cost_price FROM purchase_items"), 61.35);
}

void TestInventoryView::purchase_order_lines_can_be_removed_data()
{
    QTest::addColumn<bool>("by_key");
    QTest::newRow("Delete key") << true;
    QTest::newRow("Remove Line button") << false;
}

// Three lines with quantity n and cost 10n give line totals of 10, 40 and 90, a total of 140.
// Removing the middle one leaves 10 + 90 = 100.
void TestInventoryView::purchase_order_lines_can_be_removed()
{
    QFETCH(bool, by_key);
    PurchaseOrderDialog dialog(operator_bed::kAdministrator, StockController::get_suppliers(),
                               QStringLiteral("Rs."));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* quantity = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("lineQuantity"));
    auto* cost = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("lineCost"));
    auto* add = dialog.findChild<QPushButton*>(QStringLiteral("addLineButton"));
    for (int n = 1; n <= 3; ++n) {
        set_spin(quantity, n);
        set_spin(cost, 10.0 * n);
        QTest::mouseClick(add, Qt::LeftButton);
    }
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("orderLinesTable"));
    auto* total = dialog.findChild<QLabel*>(QStringLiteral("orderTotal"));
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(total->text(), QStringLiteral("Total Invoice Cost: Rs.140.00"));

    // The middle line, a careless entry, goes.
    table->setFocus();
    // Clicking a cell in row 1 makes it the current row, which both the Delete key and the Remove
    // Line button act on.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, 1)).center());
    QCOMPARE(table->currentRow(), 1);
    if (by_key)
        QTest::keyClick(table, Qt::Key_Delete);
    else
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("removeLineButton")),
                          Qt::LeftButton);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(dialog.lines().size(), size_t(2));
    // The rows close up after the removal: the former third line, quantity 3.0, moves to row 1.
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("1.0"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("3.0"));
    QCOMPARE(total->text(), QStringLiteral("Total Invoice Cost: Rs.100.00"));

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                      Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Inward Completed")});
    QCOMPARE(probe::rows("purchase_items"), qint64(2));
    QCOMPARE(probe::real("SELECT total_amount FROM purchases"), 100.0);
    // Only the remaining lines reach the stock: 1 + 3 = 4. This sum also shows that no history
    // rows existed before the order.
    QCOMPARE(probe::real("SELECT SUM(quantity_changed) FROM stock_history"), 4.0);
}

// Apex gets two orders: 2 × 10 + 1 × 4.5 = 24.50 and then 3 × 12 = 36.00. The other supplier gets
// one order, which must not appear in Apex's list.
void TestInventoryView::saved_purchase_orders_are_listed_per_supplier()
{
    const qint64 tea = add_product(QStringLiteral("Jasmine Tea 250g"), QStringLiteral("821"), 10);
    const qint64 apex = probe::integer("SELECT id FROM suppliers WHERE name = 'Apex Distributors'");
    // The other supplier is the one with the highest id that is not Apex.
    const qint64 other = probe::integer("SELECT MAX(id) FROM suppliers WHERE id <> ?", apex);
    auto record = [](qint64 supplier, std::vector<PurchaseLine> lines) {
        PurchaseOrderRequest r;
        r.supplier_id = supplier;
        r.items = std::move(lines);
        QVERIFY(StockController::process_purchase_order(operator_bed::kAdministrator, r).ok);
    };
    record(apex, {{tea, 2, 10.0}, {1, 1, 4.5}});
    record(other, {{tea, 7, 11.0}});
    record(apex, {{tea, 3, 12.0}});
    const QString newest = probe::text(
        "SELECT purchase_order_number FROM purchases WHERE supplier_id = ? ORDER BY id DESC", apex);
    const QString older = probe::text(
        "SELECT purchase_order_number FROM purchases WHERE supplier_id = ? ORDER BY id", apex);
    // The two Apex order numbers must differ, or the row checks below could not tell the orders
    // apart.
    QVERIFY(newest != older);
    open_view();
    // Apex is the first supplier by name.
    auto* orders_button =
        m_suppliers->cellWidget(0, 4)->findChild<QPushButton*>(QStringLiteral("infoButton"));
    QVERIFY(orders_button);
    QCOMPARE(orders_button->text(), QStringLiteral("Orders"));
    bool seen = false;
    when_shown<PurchaseOrdersDialog>([&](PurchaseOrdersDialog& dialog) {
        seen = true;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Purchase Orders: Apex Distributors"));
        QTableWidget* orders = dialog.orders_table();
        QTableWidget* lines = dialog.lines_table();
        // Only this supplier's orders, newest first, the newest shown.
        QCOMPARE(orders->rowCount(), 2);
        QCOMPARE(orders->item(0, 0)->text(), newest);
        QCOMPARE(orders->item(1, 0)->text(), older);
        // Column 2 counts the order's lines and column 3 shows its total, here 1 line and
        // Rs.36.00.
        QCOMPARE(orders->item(0, 2)->text(), QStringLiteral("1"));
        QCOMPARE(orders->item(0, 3)->text(), QStringLiteral("Rs.36.00"));
        QCOMPARE(lines->rowCount(), 1);
        QCOMPARE(lines->item(0, 0)->text(), QStringLiteral("Jasmine Tea 250g"));
        // The older order's two lines, in the order they were entered.
        QTest::mouseClick(orders->viewport(), Qt::LeftButton, {},
                          orders->visualRect(orders->model()->index(1, 0)).center());
        QCOMPARE(lines->rowCount(), 2);
        const QStringList first = {QStringLiteral("Jasmine Tea 250g"), QStringLiteral("2.0"),
                                   QStringLiteral("Rs.10.00"), QStringLiteral("Rs.20.00")};
        for (int column = 0; column < 4; ++column)
            QCOMPARE(lines->item(0, column)->text(), first[column]);
        // The second line of the older order is product 1, at the 4.50 it was ordered at.
        QCOMPARE(lines->item(1, 0)->text(), probe::text("SELECT name FROM products WHERE id = 1"));
        QCOMPARE(lines->item(1, 2)->text(), QStringLiteral("Rs.4.50"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
    });
    QTest::mouseClick(orders_button, Qt::LeftButton);
    QVERIFY(seen);
    QVERIFY(m_bed->dialogs.requests.empty());
}

// With the long ledger filled, a search runs on a worker thread. The keystroke returns at once,
// and the "searching" label shows until the rows arrive.
void TestInventoryView::a_long_ledger_is_searched_off_the_window()
{
    fill_long_ledger();
    // The model check is skipped on opening, since it would read a second page of this long ledger
    // at once. It runs later on the search result instead.
    open_view(false);
    auto* searching = m_view->findChild<QLabel*>(QStringLiteral("ledgerSearching"));
    QVERIFY(searching);
    QVERIFY(!searching->isVisible());
    // Only old notes hold it: the keystroke returns with the window saying
    // what it reads, and the rows arrive when the read is done.
    QTest::keyClicks(m_search, QStringLiteral("Spilt"));
    QVERIFY(searching->isVisible());
    // The keystroke has returned but the read has not: the table is empty, and QTRY_COMPARE polls
    // the event loop until the three rows arrive.
    QCOMPARE(ledger_rows(), 0);
    QTRY_COMPARE(ledger_rows(), 3);
    QVERIFY(!searching->isVisible());
    QCOMPARE(ledger(0, Notes), QStringLiteral("Spilt on the floor"));
    check_model(m_ledger->model());

    // A search changed before its read ends: only the last one's rows show.
    m_search->setText(QStringLiteral("Spilt on"));
    m_search->setText(QStringLiteral("Recount"));
    QTRY_VERIFY(!searching->isVisible());
    // Waiting for every pooled read to end and then processing events delivers any stale result.
    // The row check after this proves such results are thrown away.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(ledger_rows(), LedgerModel::kPage);
    QCOMPARE(ledger(0, Notes), QStringLiteral("Recount"));
    // The search result pages in as well: scrolling to the bottom loads more until all 150
    // matching rows are there.
    m_ledger->scrollToBottom();
    QTRY_COMPARE(ledger_rows(), 150);

    // Cleared: the newest rows at once, nothing being read.
    m_search->clear();
    QVERIFY(!searching->isVisible());
    QCOMPARE(ledger(0, Reference), QStringLiteral("INV-059999"));
}

// Seeds 250 history rows one hour apart, going back from today's local noon. Row 180 is a purchase
// with a reference; the others carry notes "count i" for their index i.
void TestInventoryView::ledger_pages_as_it_scrolls_and_filters_by_dates()
{
    const qint64 oil = add_product(QStringLiteral("Mustard Oil 1L"), QStringLiteral("831"), 0);
    // 250 rows, one an hour back from today's noon; one of them a purchase.
    const QDateTime noon(local_days::today(), QTime(12, 0), Qt::LocalTime);
    get_db_session([&](Session& s) {
        for (int i = 0; i < 250; ++i) {
            const bool order = i == 180;
            s.exec("INSERT INTO stock_history (product_id, quantity_changed, change_type, "
                   "reference_id, notes, created_at) VALUES (?, 1, ?, ?, ?, ?)",
                   oil, order ? "Purchase" : "Manual Adjustment",
                   order ? std::optional<QString>(u"PO-20261215-4821"_s) : std::nullopt,
                   order ? u"Stock Inward via Purchase Order PO-20261215-4821"_s
                         : QStringLiteral("count %1").arg(i),
                   timestamps::to_stored(noon.addSecs(-3600 * i)));
        }
    });
    // The model check is skipped on opening and run after the second page has loaded.
    open_view(false);
    // Only the newest page at first; scrolling to the end brings the next.
    QCOMPARE(ledger_rows(), LedgerModel::kPage);
    QCOMPARE(ledger(0, Notes), QStringLiteral("count 0"));
    QCOMPARE(ledger(99, Notes), QStringLiteral("count 99"));
    m_ledger->scrollToBottom();
    // Each scroll to the bottom fetches one more page until all 250 rows are loaded.
    QTRY_COMPARE(ledger_rows(), 2 * LedgerModel::kPage);
    check_model(m_ledger->model());
    for (int expected : {250}) {
        m_ledger->scrollToBottom();
        QTRY_COMPARE(ledger_rows(), expected);
    }
    // The last row shown is the oldest.
    QCOMPARE(ledger(249, Notes), QStringLiteral("count 249"));
    QCOMPARE(probe::rows("stock_history"), qint64(250));

    // Found by its reference, far down the ledger.
    QTest::keyClicks(m_search, QStringLiteral("PO-20261215"));
    QCOMPARE(ledger_rows(), 1);
    QCOMPARE(ledger(0, Reference), QStringLiteral("PO-20261215-4821"));
    m_search->clear();

    // Two local days: yesterday and the day before, 48 rows.
    auto* filter = m_view->findChild<QCheckBox*>(QStringLiteral("ledgerDateFilter"));
    auto* from = m_view->findChild<QDateEdit*>(QStringLiteral("ledgerFrom"));
    auto* to = m_view->findChild<QDateEdit*>(QStringLiteral("ledgerTo"));
    QVERIFY(filter && from && to);
    // The date edits start disabled, and changing one while the box is unticked leaves the ledger
    // unfiltered.
    QVERIFY(!from->isEnabled());
    from->setDate(local_days::today().addDays(-2));
    QCOMPARE(ledger_rows(), LedgerModel::kPage); // unticked: no range
    QTest::mouseClick(filter, Qt::LeftButton);
    QVERIFY(from->isEnabled() && to->isEnabled());
    // From two days ago to yesterday covers two whole local days. Rows i = 13 to 36 fall on
    // yesterday (23:00 down to 00:00) and rows i = 37 to 60 on the day before, 48 rows in all. Row
    // i = 12 is today at 00:00, so it is left out.
    to->setDate(local_days::today().addDays(-1));
    QCOMPARE(ledger_rows(), 48);
    // The top row's stored time, converted back to local time, falls on yesterday, which shows the
    // range is applied in local days.
    const auto first = timestamps::from_stored(
        m_ledger->model()->index(0, 0).isValid()
            ? static_cast<LedgerModel*>(m_ledger->model())->record(0)->stored_at
            : QString());
    QVERIFY(first);
    QCOMPARE(first->toLocalTime().date(), local_days::today().addDays(-1));
    QCOMPARE(static_cast<LedgerModel*>(m_ledger->model())->record(47)->date.left(10),
             local_days::today().addDays(-2).toString(QStringLiteral("yyyy-MM-dd")));
    // Search and range together.
    QTest::keyClicks(m_search, QStringLiteral("count 3"));
    for (int row = 0; row < ledger_rows(); ++row)
        QVERIFY(ledger(row, Notes).startsWith(QStringLiteral("count 3")));
    QVERIFY(ledger_rows() > 0);
    QTest::mouseClick(filter, Qt::LeftButton);
    // Unticking the range widens the match to count 3 and counts 30 to 39, 11 rows.
    QCOMPARE(ledger_rows(), 11); // count 3, 30..39
}

// Creates the application object the widgets need and runs every slot in order, each _data row as
// its own case.
QTEST_MAIN(TestInventoryView)
#include "test_inventory_view.moc"
