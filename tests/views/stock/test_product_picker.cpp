/*
 * Exercises the product picker drop-down and the product search paging behind it, through real key
 * presses and mouse clicks on shown widgets. init gives every test function a freshly seeded
 * TestStore and a DialogRecorder, and cleanup drops both, so products added by one test are not
 * seen by the next. Fixtures go in either through ProductController (add_product) or through one
 * bulk SQL insert (add_many). Results are read back from the picker's suggestion model with shown,
 * and from the database with probe queries. Data functions supply the rows for the table-driven
 * tests, which QtTest runs once per row.
 */
#include "controllers/product_controller.h"
#include "dialog_recorder.h"
#include "model_check.h"
#include "operator_bed.h"
#include "store_probe.h"
#include "test_store.h"
#include "views/stock/product_picker.h"
#include "views/stock/stock_adjustment_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Saves one product as the administrator and returns its id, looked up by SKU, so callers must
// pass a SKU no other product has. A refused save stops the whole run with qFatal rather than
// letting a test go on against a catalogue without its fixture.
qint64 add_product(const QString& name, const QString& sku, const QString& barcode,
                   double stock = 0)
{
    ProductSaveRequest r;
    r.name = name;
    r.sku = sku;
    r.barcode = barcode;
    r.stock_qty = stock;
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
    return probe::integer("SELECT id FROM products WHERE sku = ?", sku);
}

// Many products in one statement: a catalogue larger than a picker shows.
void add_many(int count)
{
    // The recursive CTE counts i from 1 up to count and inserts one row per i, named 'Bulk Lentils
    // i' with SKU 'BULK-i' and barcode '77' followed by i, each holding 5 in stock. For example,
    // count 3 gives Bulk Lentils 1, 2 and 3.
    get_db_session([&](Session& s) {
        s.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO products (name, sku, barcode, purchase_price, selling_price, tax_rate, "
               "discount, "
               "stock_qty, min_stock_alert) SELECT 'Bulk Lentils ' || i, 'BULK-' || i, '77' || i, "
               "1, 2, 0, 0, 5, 1 "
               "FROM n",
               count);
    });
}

// Returns the display text of every suggestion row, top to bottom, so a test can compare the whole
// list at once; an empty model gives an empty list.
QStringList shown(const ProductPicker& picker)
{
    QStringList texts;
    const auto* model = picker.suggestion_model();
    for (int row = 0; row < model->count(); ++row)
        texts << model->data(model->index(row), Qt::DisplayRole).toString();
    return texts;
}

} // namespace

// QtTest runs each private slot as a test function, calling init before it and cleanup after it. A
// slot ending in _data supplies the rows for the slot whose name lacks that suffix.
class TestProductPicker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void find_products_pages_in_id_order_data();
    void find_products_pages_in_id_order();
    void starts_on_the_first_product_with_its_stock();
    void typing_lists_matches_by_name_sku_or_barcode_data();
    void typing_lists_matches_by_name_sku_or_barcode();
    void a_large_catalogue_shows_one_page();
    void scanned_barcode_and_enter_choose_exactly_that_product();
    void enter_takes_the_highlighted_match();
    void enter_in_the_picker_never_saves_the_dialog_data();
    void enter_in_the_picker_never_saves_the_dialog();
    void leaving_a_half_typed_search_shows_the_chosen_product();
    void arrow_lists_the_catalogue_from_its_start();

private:
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<DialogRecorder> m_dialogs;
};

void TestProductPicker::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    m_dialogs = std::make_unique<DialogRecorder>();
}

void TestProductPicker::cleanup()
{
    // Teardown runs in the reverse order of init: the recorder first, the store last.
    m_dialogs.reset();
    m_store.reset();
}

void TestProductPicker::find_products_pages_in_id_order_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("expected"); // matches among the 250 bulk products and the seeded ones
    // The 11 seeded products plus the 250 bulk ones give 261 for an empty search.
    QTest::newRow("everything") << QString() << 261;
    // All 250 bulk names contain 'ls' in 'Lentils', and the expected count leaves every seeded
    // product out.
    QTest::newRow("short text scans") << QStringLiteral("ls") << 250;
    QTest::newRow("indexed text") << QStringLiteral("lentils 1") << 111; // 1, 10-19, 100-199
    // 10 + 51 = 61. The character after 'BULK-2' may be any single one, so BULK-2 itself, which
    // has none, is not counted.
    QTest::newRow("wildcard") << QStringLiteral("BULK-2_") << 61; // BULK-20..29 and BULK-200..250
    QTest::newRow("barcode part") << QStringLiteral("7725") << 2; // 7725 and 77250
    QTest::newRow("nothing") << QStringLiteral("zzq") << 0;
}

// Walks the keyset pages: each call asks for at most 40 products after the last id of the previous
// page, and a short page ends the walk. With 261 matches that is six full pages (240) and then a
// page of 21; with no matches the first page is empty and the loop stops at once. The joined ids
// must equal, in order, what get_all_products returns for the same search.
void TestProductPicker::find_products_pages_in_id_order()
{
    QFETCH(QString, search);
    QFETCH(int, expected);
    add_many(250);
    // Paged 40 at a time, the pages join up to exactly what the full listing finds.
    std::vector<qint64> paged;
    qint64 after = 0;
    for (;;) {
        const auto page = ProductController::find_products(search, 40, after);
        QVERIFY(page.size() <= 40);
        for (const auto& p : page)
            paged.push_back(p.id);
        // A page of exactly 40 may not be the last one, so only a shorter page, including an empty
        // one, stops the loop; otherwise after moves on to the last id seen.
        if (page.size() < 40)
            break;
        after = page.back().id;
    }
    std::vector<qint64> listed;
    for (const auto& p : ProductController::get_all_products(search))
        listed.push_back(p.id);
    QCOMPARE(static_cast<int>(paged.size()), expected);
    QVERIFY(paged == listed);
}

void TestProductPicker::starts_on_the_first_product_with_its_stock()
{
    // choose_first picks the lowest-id seeded product, and the NameAndStock label appends its
    // stock with one decimal. currentData carries the same id that product_id reports.
    ProductPicker picker(ProductLabel::NameAndStock);
    QVERIFY(picker.choose_first());
    QCOMPARE(picker.currentText(), QStringLiteral("Whole Wheat Bread (Stock: 50.0)"));
    QCOMPARE(picker.currentData().toLongLong(), picker.product_id());
    QCOMPARE(picker.product_id(), qint64(1));

    // The Name label is the bare product name, with no stock.
    ProductPicker names(ProductLabel::Name);
    QVERIFY(names.choose_first());
    QCOMPARE(names.currentText(), QStringLiteral("Whole Wheat Bread"));

    // With every product deleted there is nothing to choose: choose_first reports failure and
    // product_id stays 0.
    get_db_session([](Session& s) { s.exec("DELETE FROM products"); });
    ProductPicker empty(ProductLabel::Name);
    QVERIFY(!empty.choose_first());
    QCOMPARE(empty.product_id(), qint64(0));
}

void TestProductPicker::typing_lists_matches_by_name_sku_or_barcode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // Matching ignores case: 'MILK' finds 'Organic Milk 1L'.
    QTest::newRow("name, any case")
        << QStringLiteral("MILK") << QStringList{QStringLiteral("Organic Milk 1L (Stock: 40.0)")};
    // Part of a SKU is enough: 'med-' lists two products, in the order given.
    QTest::newRow("sku part") << QStringLiteral("med-")
                              << QStringList{
                                     QStringLiteral("Paracetamol 500mg 10s (Stock: 100.0)"),
                                     QStringLiteral("Lipitor Cholesterol 10mg (Stock: 15.0)")};
    QTest::newRow("barcode part") << QStringLiteral("890203")
                                  << QStringList{
                                         QStringLiteral("Samsung 24\" LED Monitor (Stock: 8.0)")};
    // No match gives an empty list, and the test then expects the suggestion list to be closed.
    QTest::newRow("nothing") << QStringLiteral("qqqq") << QStringList{};
}

void TestProductPicker::typing_lists_matches_by_name_sku_or_barcode()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    ProductPicker picker(ProductLabel::NameAndStock);
    check_model(picker.suggestion_model());
    // A product is chosen first so the test can show that typing leaves that choice alone.
    // selectAll makes the typed text replace the label instead of being added to it.
    picker.choose_first();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.lineEdit()->selectAll();
    QTest::keyClicks(picker.lineEdit(), typed);
    QCOMPARE(shown(picker), expected);
    // The suggestion list opens only when something matches.
    QCOMPARE(picker.suggestions()->isVisible(), !expected.isEmpty());
    // Typing alone chooses nothing.
    QCOMPARE(picker.product_id(), qint64(1));
}

void TestProductPicker::a_large_catalogue_shows_one_page()
{
    // 600 bulk products match 'lentils', far more than one page. Even so, the model holds exactly
    // ProductChoiceModel::kShown rows, starting at the lowest id.
    add_many(600);
    ProductPicker picker(ProductLabel::Name);
    check_model(picker.suggestion_model());
    picker.choose_first();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.lineEdit()->selectAll();
    QTest::keyClicks(picker.lineEdit(), QStringLiteral("lentils"));
    QCOMPARE(picker.suggestion_model()->count(), ProductChoiceModel::kShown);
    QCOMPARE(shown(picker).first(), QStringLiteral("Bulk Lentils 1"));
    // A few more letters narrow it to what is wanted.
    QTest::keyClicks(picker.lineEdit(), QStringLiteral(" 599"));
    // 'lentils 599' matches only Bulk Lentils 599, since no other name contains that text.
    QCOMPARE(shown(picker), QStringList{QStringLiteral("Bulk Lentils 599")});
}

void TestProductPicker::scanned_barcode_and_enter_choose_exactly_that_product()
{
    // The earlier product's barcode contains the later one's: the exact code still wins.
    const qint64 wider = add_product(QStringLiteral("Wide Code"), QStringLiteral("W-1"),
                                     QStringLiteral("9555000111"), 4);
    const qint64 exact = add_product(QStringLiteral("Exact Code"), QStringLiteral("E-1"),
                                     QStringLiteral("555000111"), 7);
    // The wider code's product has the lower id, so in id order it is listed before the exact one.
    // Enter must still choose the exact barcode.
    QVERIFY(wider < exact);
    ProductPicker picker(ProductLabel::NameAndStock);
    check_model(picker.suggestion_model());
    picker.choose_first();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // Counts product_chosen signals: a single Enter must emit exactly one.
    QSignalSpy chosen(&picker, &ProductPicker::product_chosen);
    picker.lineEdit()->selectAll();
    QTest::keyClicks(picker.lineEdit(), QStringLiteral("555000111"));
    QTest::keyClick(picker.lineEdit(), Qt::Key_Return);
    QCOMPARE(picker.product_id(), exact);
    QCOMPARE(picker.currentText(), QStringLiteral("Exact Code (Stock: 7.0)"));
    QCOMPARE(chosen.count(), 1);
    // Choosing a product closes the suggestion list.
    QVERIFY(!picker.suggestions()->isVisible());

    // A scanner is faster than the list: the list never opened.
    picker.lineEdit()->selectAll();
    // insert puts the whole code in at once rather than as key clicks. Enter alone must then
    // resolve it to the seeded product with that barcode.
    picker.lineEdit()->insert(QStringLiteral("1234567890135"));
    QTest::keyClick(picker.lineEdit(), Qt::Key_Return);
    QCOMPARE(picker.currentText(), QStringLiteral("Organic Milk 1L (Stock: 40.0)"));
}

void TestProductPicker::enter_takes_the_highlighted_match()
{
    ProductPicker picker(ProductLabel::Name);
    check_model(picker.suggestion_model());
    picker.choose_first();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.lineEdit()->selectAll();
    QTest::keyClicks(picker.lineEdit(), QStringLiteral("samsung"));
    // 'samsung' matches two seeded products, with the monitor listed first.
    QCOMPARE(picker.suggestion_model()->count(), 2);
    // The first Down marks the first match, the second moves on.
    QTest::keyClick(picker.suggestions(), Qt::Key_Down);
    QTest::keyClick(picker.suggestions(), Qt::Key_Down);
    // Return on the list takes the row that the second Down reached, the earbuds.
    QTest::keyClick(picker.suggestions(), Qt::Key_Return);
    QCOMPARE(picker.currentText(), QStringLiteral("Samsung Galaxy Buds"));

    // Without moving in the list, Enter takes the first match.
    picker.lineEdit()->selectAll();
    QTest::keyClicks(picker.lineEdit(), QStringLiteral("samsung"));
    QTest::keyClick(picker.suggestions(), Qt::Key_Return);
    QCOMPARE(picker.currentText(), QStringLiteral("Samsung 24\" LED Monitor"));
}

// Supplies two rows for the test below: keys sent to the picker's line edit, and keys sent to the
// picker widget itself.
void TestProductPicker::enter_in_the_picker_never_saves_the_dialog_data()
{
    QTest::addColumn<bool>("to_the_combo");
    QTest::newRow("keys to the entry") << false;
    // A keyboard or scanner types into the focus widget: the entry's focus
    // proxy, the drop-down itself, which hands unused keys on to its parent.
    QTest::newRow("keys to the focused drop-down") << true;
}

void TestProductPicker::enter_in_the_picker_never_saves_the_dialog()
{
    QFETCH(bool, to_the_combo);
    StockAdjustmentDialog dialog(operator_bed::kAdministrator);
    check_model(dialog.picker()->suggestion_model());
    dialog.findChild<QLineEdit*>(QStringLiteral("adjustNotes"))->setText(QStringLiteral("Recount"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Baseline of stock_history rows. A saved adjustment would add to it, which the last check
    // would catch.
    const qint64 rows = probe::rows("stock_history");
    QLineEdit* entry = dialog.picker()->lineEdit();
    entry->setFocus();
    entry->selectAll();
    // The picker pointer is cast to QWidget* because the conditional operator needs one common
    // pointer type for the picker and the line edit.
    QWidget* keys = to_the_combo ? static_cast<QWidget*>(dialog.picker()) : entry;
    QTest::keyClicks(keys, QStringLiteral("1234567890142"));
    QTest::keyClick(keys, Qt::Key_Return);
    QCOMPARE(dialog.picker()->currentText(),
             QStringLiteral("Nescafe Instant Coffee 200g (Stock: 25.0)"));
    // Enter again on the chosen product still only chooses.
    QTest::keyClick(keys, Qt::Key_Return);
    // Three signs that nothing was saved: the dialog is still open, no message was requested, and
    // stock_history has the same row count.
    QVERIFY(dialog.isVisible());
    QVERIFY(m_dialogs->requests.empty());
    QCOMPARE(probe::rows("stock_history"), rows);
}

void TestProductPicker::leaving_a_half_typed_search_shows_the_chosen_product()
{
    // The picker sits in a window beside a second line edit, so focus has somewhere to go when the
    // search is abandoned.
    QWidget window;
    auto* picker = new ProductPicker(ProductLabel::NameAndStock, &window);
    check_model(picker->suggestion_model());
    auto* other = new QLineEdit(&window);
    other->move(0, 60);
    picker->choose_first();
    window.show();
    // Focus changes only take effect in the active window, so the window is activated and awaited
    // before focus is moved.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    picker->setFocus();
    picker->lineEdit()->selectAll();
    // 'qqqq' matches nothing, leaving the entry holding text that names no product.
    QTest::keyClicks(picker->lineEdit(), QStringLiteral("qqqq"));
    other->setFocus();
    // Moving focus away puts back the label of the product chosen before typing, id 1, instead of
    // the half-typed text.
    QCOMPARE(picker->currentText(), QStringLiteral("Whole Wheat Bread (Stock: 50.0)"));
    QCOMPARE(picker->product_id(), qint64(1));
}

void TestProductPicker::arrow_lists_the_catalogue_from_its_start()
{
    ProductPicker picker(ProductLabel::Name);
    check_model(picker.suggestion_model());
    picker.choose_first();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // Opening the list with no search shows the whole seeded catalogue, 11 products, starting from
    // the lowest id.
    picker.showPopup();
    QVERIFY(picker.suggestions()->isVisible());
    QCOMPARE(picker.suggestion_model()->count(), 11);
    QCOMPARE(shown(picker).first(), QStringLiteral("Whole Wheat Bread"));
    // A click on a listed product chooses it.
    const QModelIndex third = picker.suggestions()->model()->index(2, 0);
    const QRect rect = picker.suggestions()->visualRect(third);
    QTest::mouseClick(picker.suggestions()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(picker.currentText(), QStringLiteral("Nescafe Instant Coffee 200g"));
    // The third listed product has id 3, in line with the list's id order.
    QCOMPARE(picker.product_id(), qint64(3));
}

// QTEST_MAIN supplies main, which builds the application object and runs this test class. The moc
// include is needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestProductPicker)
#include "test_product_picker.moc"
