/*
 * Drives the products screen through Qt Test. Each private slot builds a fixture in the test
 * database, through ProductController or raw SQL on a session, then opens a ProductView on its own
 * or inside the main window. It acts on the screen with simulated keys and mouse clicks and checks
 * the model, the dialog requests recorded by the ScreenTestBed and the stored rows. Answers to
 * message and file dialogs are queued on m_bed->dialogs before the click that raises them. Form
 * dialogs are handled by callbacks given to when_shown before the button is pressed. init gives
 * every test function a new bed, and cleanup tears down the window, the view and the bed in that
 * order.
 */
#include "controllers/product_controller.h"
#include "database/connection.h"
#include "document_tools.h"
#include "model_check.h"
#include "operator_bed.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/products/category_brand_dialog.h"
#include "views/products/product_form_dialog.h"
#include "views/products/product_table_model.h"
#include "views/products/product_view.h"
#include "views/shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <xlsxwriter.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Col = ProductTableModel::Column;

// Saves a product as the administrator and returns its new id, looked up again by SKU. The barcode
// is set equal to the SKU, so barcode lookups and the barcode column can be checked against the
// SKU. The selling price is always 10, and category defaults to none. A failed save ends the whole
// test run through qFatal, because every later check would depend on the missing fixture.
qint64 add_product(const QString& name, const QString& sku, double stock, double alert = 5.0,
                   std::optional<qint64> category = std::nullopt)
{
    ProductSaveRequest r;
    r.name = name;
    r.sku = sku;
    r.barcode = sku;
    r.stock_qty = stock;
    r.min_stock_alert = alert;
    r.selling_price = 10;
    r.category_id = category;
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
    // The id is read back by SKU because the save result is only checked for ok. This relies on
    // the SKU being unique in the products table.
    return probe::integer("SELECT id FROM products WHERE sku = ?", sku);
}

// Finds a descendant by object name and aborts the run with qFatal when it is absent. Callers can
// therefore use the pointer without a null check. A renamed widget fails loudly with its name
// instead of crashing later.
template <typename T> T* child(QObject* parent, const char* name)
{
    auto* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

} // namespace

// The answers of the import's first question.
const QString kAddNewOnly = QStringLiteral("Add New Only");
// These labels must match the choice texts the import offers exactly, because answer_text feeds
// them back as the chosen option and the request's suggestion is compared against them.
const QString kUpdateToo = QStringLiteral("Add New and Update Existing");

// Each slot is one scenario, and a slot ending in _data supplies the rows for the slot of the same
// name. Widget pointers are cached by open_view or open_in_window, so a test must call one of them
// before using m_table, m_search or m_filter.
class TestProductView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void form_saves_gst_fields_data();
    void form_saves_gst_fields();
    void table_shows_the_catalogue_with_currency_headers();
    void search_filters_on_every_keystroke();
    void search_finds_weighed_goods_by_their_plu_data();
    void search_finds_weighed_goods_by_their_plu();
    void category_filter_survives_refreshes();
    void low_stock_is_red_with_its_tooltip_data();
    void low_stock_is_red_with_its_tooltip();
    void add_without_categories_only_warns();
    void add_generates_a_free_sku_and_refuses_a_duplicate();
    void form_saves_weighed_goods_data();
    void form_saves_weighed_goods();
    void empty_name_is_refused_in_the_form();
    void untouched_fields_are_not_rewritten_data();
    void untouched_fields_are_not_rewritten();
    void edited_fields_follow_the_form_ranges();
    void delete_asks_and_reports();
    void barcode_button();
    void scrolling_reaches_the_last_of_5000_products();
    void category_and_brand_dialogs();
    void categories_and_brands_are_renamed_and_deleted_data();
    void categories_and_brands_are_renamed_and_deleted();
    void export_and_import_buttons();
    void default_widths_show_whole_texts_data();
    void default_widths_show_whole_texts();
    void dragged_widths_are_kept_between_visits();
    void import_can_update_existing_products();
    void a_long_result_keeps_its_box_on_screen_data();
    void a_long_result_keeps_its_box_on_screen();

private:
    // Opens a standalone ProductView at 1100 x 700 for the administrator and caches its table,
    // search box and category filter. It then runs check_model over the view's model.
    void open_view();
    // The products screen in the main window at 1280 x 800, as the owner opens it.
    void open_in_window();
    // Drags the right edge of a column's heading sideways by `by` pixels.
    void drag_column_edge(int column, int by);
    // The screen opened on its own, or in the main window.
    ProductView* screen() const { return m_screen ? m_screen : m_view.get(); }
    // Counts only the rows the model has fetched so far, which is why the paging test can see
    // fewer rows than the table holds.
    int rows() const { return screen()->model()->rowCount(); }
    // Reads the display text of one cell, so numbers come back already formatted, e.g. a price of
    // 10 reads "10.00".
    QString cell(int row, int column) const
    {
        return screen()->model()->data(screen()->model()->index(row, column)).toString();
    }
    // Linear scan of the fetched rows for an exact SKU match; returns -1 when the SKU is not among
    // them.
    int row_of(const QString& sku) const;
    // Clicks one of the buttons drawn in the Actions column of a row. It uses m_view, so it works
    // only after open_view and not with the window-hosted screen.
    void click_action(int row, ProductActionsDelegate::Action action);
    // Collects the Name column of every fetched row in model order, so comparisons against the
    // controller also check the ordering.
    QStringList all_names() const;

    // The bed must outlive the view and window, since they record their dialogs and opened files
    // through it; cleanup resets it last.
    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<ProductView> m_view;
    std::unique_ptr<MainWindow> m_window;
    // Points into m_window's widget tree and is not owned, so it is cleared before the window is
    // destroyed.
    ProductView* m_screen = nullptr;
    QTableView* m_table = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_filter = nullptr;
};

// Qt Test calls this before every test function and every data row, so no bed state leaks between
// rows.
void TestProductView::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
}

// The non-owning screen pointer is dropped first, then the owners are destroyed in reverse
// dependency order, ending with the bed.
void TestProductView::cleanup()
{
    m_screen = nullptr;
    m_window.reset();
    m_view.reset();
    m_bed.reset();
}

void TestProductView::open_view()
{
    // A null parent makes the view a top-level window, so it can be shown and exposed on its own.
    m_view = std::make_unique<ProductView>(nullptr, operator_bed::kAdministrator);
    m_view->resize(1100, 700);
    m_view->show();
    // Waits until the window is actually exposed, so geometry-based calls such as visualRect and
    // rowAt give real values.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_table = child<QTableView>(m_view.get(), "productTable");
    m_search = child<QLineEdit>(m_view.get(), "searchInput");
    m_filter = child<QComboBox>(m_view.get(), "categoryFilter");
    // check_model is handed the view's model before any test looks at its rows.
    check_model(m_view->model());
}

void TestProductView::open_in_window()
{
    // F3 is the key the main window is expected to switch to the products screen with. open_screen
    // fills m_window and returns the screen, or null on failure.
    m_screen = open_screen<ProductView>(m_window, Qt::Key_F3);
    QVERIFY(m_screen);
    // The width tests rely on this exact 1280 x 800 size, because column widths are judged against
    // the viewport it yields.
    QCOMPARE(m_window->size(), QSize(1280, 800));
    m_table = child<QTableView>(m_screen, "productTable");
    // Lets pending layout and resize events run, so header section sizes are final before a test
    // reads them.
    QCoreApplication::processEvents();
}

void TestProductView::drag_column_edge(int column, int by)
{
    QHeaderView* header = m_table->horizontalHeader();
    // The resize grip is the section's last pixel. For example, a column starting at x = 300 with
    // width 120 gives edge 419.
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    // The move is split in two steps so the header sees a drag in progress and not a single jump
    // before the release.
    QTest::mouseMove(header->viewport(), QPoint(edge + by / 2, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + by, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + by, y));
}

int TestProductView::row_of(const QString& sku) const
{
    for (int row = 0; row < rows(); ++row) {
        if (cell(row, Col::Sku) == sku)
            return row;
    }
    return -1;
}

void TestProductView::click_action(int row, ProductActionsDelegate::Action action)
{
    // Scrolls the row into view first; visualRect returns an empty rectangle for an index that is
    // off screen, and the button rectangles would then be wrong.
    m_table->scrollTo(m_view->model()->index(row, Col::Actions));
    const QRect rect = m_table->visualRect(m_view->model()->index(row, Col::Actions));
    // The delegate computes where each button sits inside the cell. The Action value indexes this
    // list, which is why it is cast to size_t below.
    const auto buttons = m_view->actions()->button_rects(rect);
    // The action runs after the click has been handled (queued); wait for it.
    bool handled = false;
    // The flag is set from the delegate's action_clicked signal. Because the action runs queued
    // after the click, waiting on the flag makes sure its effects (dialogs, refresh) have happened
    // before the test checks them.
    const auto connection = connect(m_view->actions(), &ProductActionsDelegate::action_clicked,
                                    this, [&handled] { handled = true; });
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                      buttons[static_cast<size_t>(action)].center());
    // Polls for up to 10 seconds while processing events, so the queued action gets a chance to
    // run.
    QTRY_VERIFY_WITH_TIMEOUT(handled, 10000);
    // Disconnected so the lambda, which captures a local by reference, cannot fire after this
    // function returns.
    disconnect(connection);
}

QStringList TestProductView::all_names() const
{
    QStringList names;
    for (int row = 0; row < rows(); ++row)
        names << cell(row, Col::Name);
    return names;
}

// The currency symbol is written into settings before the view opens, so the header texts read
// "Cost (Rs.)" and "Price (Rs.)". A product with no category or brand shows the fallback texts
// "Uncategorized" and "Generic", and a cost of 0 shows as "0.00".
void TestProductView::table_shows_the_catalogue_with_currency_headers()
{
    get_db_session([](Session& s) {
        s.exec(
            "INSERT OR REPLACE INTO settings (\"key\", value) VALUES ('currency_symbol', 'Rs.')");
    });
    const qint64 id =
        add_product(QStringLiteral("Plain Flour 1kg"), QStringLiteral("FL-1"), 12.25, 2);
    Q_UNUSED(id);
    open_view();
    const auto catalogue = ProductController::get_all_products();
    // The model is expected to hold exactly the rows the controller returns for an unfiltered
    // query.
    QCOMPARE(rows(), static_cast<int>(catalogue.size()));
    QCOMPARE(m_view->model()->headerData(Col::Cost, Qt::Horizontal).toString(),
             QStringLiteral("Cost (Rs.)"));
    QCOMPARE(m_view->model()->headerData(Col::Price, Qt::Horizontal).toString(),
             QStringLiteral("Price (Rs.)"));
    const int row = row_of(QStringLiteral("FL-1"));
    QVERIFY(row >= 0);
    QCOMPARE(cell(row, Col::Barcode), QStringLiteral("FL-1"));
    QCOMPARE(cell(row, Col::Name), QStringLiteral("Plain Flour 1kg"));
    QCOMPARE(cell(row, Col::Category), QStringLiteral("Uncategorized"));
    QCOMPARE(cell(row, Col::Brand), QStringLiteral("Generic"));
    QCOMPARE(cell(row, Col::Cost), QStringLiteral("0.00"));
    QCOMPARE(cell(row, Col::Price), QStringLiteral("10.00"));
    QCOMPARE(cell(row, Col::Stock), QStringLiteral("12.2")); // 12.25, half to even
    // The Actions column has a fixed width of 260 pixels and rows are 40 pixels high; row numbers
    // are hidden.
    QCOMPARE(m_table->horizontalHeader()->sectionSize(Col::Actions), 260);
    QCOMPARE(m_table->verticalHeader()->defaultSectionSize(), 40);
    QVERIFY(!m_table->verticalHeader()->isVisible());
}

// Types "mil" one key at a time. After each of "m", "mi" and "mil" the table must list exactly the
// names the controller returns for that text, in the same order, so filtering happens on each
// keystroke and not on Enter.
void TestProductView::search_filters_on_every_keystroke()
{
    open_view();
    const int everything = rows();
    QString typed;
    for (const QChar c : QStringLiteral("mil")) {
        QTest::keyClick(m_search, c.toLatin1());
        typed += c;
        QStringList expected;
        for (const auto& p : ProductController::get_all_products(typed))
            expected << p.name;
        QCOMPARE(all_names(), expected);
    }
    QVERIFY(rows() > 0);
    // The last prefix must narrow the list without emptying it, which depends on the seeded
    // catalogue holding some but not all products that match "mil".
    QVERIFY(rows() < everything);
    m_search->clear();
    // Clearing the box restores the full list, as the empty search filters nothing.
    QCOMPARE(rows(), everything);
}

void TestProductView::search_finds_weighed_goods_by_their_plu_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    // The bread is weighed with PLU 4711; no name, SKU or barcode holds "4711".
    QTest::newRow("the PLU") << u"4711"_s << QStringList{u"Whole Wheat Bread"_s};
    // A leading zero, e.g. "04711", still finds the PLU 4711, so the search compares the PLU as a
    // number and not as text.
    QTest::newRow("as the scale prints it") << u"04711"_s << QStringList{u"Whole Wheat Bread"_s};
    QTest::newRow("part of a PLU finds nothing") << u"471"_s << QStringList{};
    QTest::newRow("another PLU") << u"4712"_s << QStringList{};
    QTest::newRow("with a category it is not in") << u"4711 Medical"_s << QStringList{};
}

// The bread is turned into a weighed product with PLU 4711 before the view opens. A row whose text
// has a second word, such as "4711 Medical", sets the category filter to that word first. Only the
// first word is typed into the search.
void TestProductView::search_finds_weighed_goods_by_their_plu()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    get_db_session([](Session& s) {
        s.exec("UPDATE products SET unit = 'KGS', sold_by_weight = 1, plu = 4711, "
               "stock_qty = 12.25 WHERE name = 'Whole Wheat Bread'");
    });
    open_view();
    // section(' ', 1) gives the text after the first space, e.g. "Medical" for "4711 Medical", and
    // an empty string for a one-word row, which leaves the filter alone.
    const QString category = typed.section(u' ', 1);
    if (!category.isEmpty())
        m_filter->setCurrentIndex(m_filter->findText(category));
    QTest::keyClicks(m_search, typed.section(u' ', 0, 0));
    QCOMPARE(all_names(), names);
    if (!names.isEmpty())
        QCOMPARE(cell(0, Col::Stock), u"12.250"_s); // weighed stock to the gram
}

// A chosen category must stay selected and keep filtering when the view refreshes and while a
// search runs. Search and filter combine, so "zzzz" within Grocery gives no rows, and clearing the
// search brings back exactly the Grocery rows.
void TestProductView::category_filter_survives_refreshes()
{
    open_view();
    QCOMPARE(m_filter->currentText(), QStringLiteral("All Categories"));
    m_filter->setCurrentIndex(m_filter->findText(QStringLiteral("Grocery")));
    QVERIFY(rows() > 0);
    for (int row = 0; row < rows(); ++row)
        QCOMPARE(cell(row, Col::Category), QStringLiteral("Grocery"));
    const int grocery = rows();
    m_view->refresh_view();
    QCOMPARE(m_filter->currentText(), QStringLiteral("Grocery"));
    QCOMPARE(rows(), grocery);
    QTest::keyClicks(m_search, QStringLiteral("zzzz"));
    QCOMPARE(m_filter->currentText(), QStringLiteral("Grocery"));
    QCOMPARE(rows(), 0);
    m_search->clear();
    QCOMPARE(rows(), grocery);
}

void TestProductView::low_stock_is_red_with_its_tooltip_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("alert");
    QTest::addColumn<bool>("low");
    // Stock equal to the alert level counts as low, so the rule is stock <= alert.
    QTest::newRow("equal") << 5.0 << 5.0 << true;
    // A negative stock with an alert of 0 is also low; a zero alert does not switch the warning
    // off.
    QTest::newRow("below, negative") << -2.0 << 0.0 << true;
    // Any amount above the alert, even by 0.5, leaves the cell with no colour and no tooltip: both
    // roles return an invalid QVariant.
    QTest::newRow("above") << 5.5 << 5.0 << false;
}

void TestProductView::low_stock_is_red_with_its_tooltip()
{
    QFETCH(double, stock);
    QFETCH(double, alert);
    QFETCH(bool, low);
    add_product(QStringLiteral("Stocked"), QStringLiteral("ST-1"), stock, alert);
    open_view();
    // row_of gives -1 if the product is missing, and index(-1, ...) is an invalid index whose data
    // would not match the expected values.
    const QModelIndex index = m_view->model()->index(row_of(QStringLiteral("ST-1")), Col::Stock);
    const QVariant colour = m_view->model()->data(index, Qt::ForegroundRole);
    const QVariant tip = m_view->model()->data(index, Qt::ToolTipRole);
    if (low) {
        QCOMPARE(colour.value<QColor>(), QColor(QStringLiteral("#ef4444")));
        QCOMPARE(tip.toString(), QStringLiteral("Low Stock Warning!"));
    } else {
        QVERIFY(!colour.isValid());
        QVERIFY(!tip.isValid());
    }
    // Names show whole as the tooltip.
    QCOMPARE(m_view->model()->data(index.siblingAtColumn(Col::Name), Qt::ToolTipRole).toString(),
             QStringLiteral("Stocked"));
}

// With every category deleted, the Add button only warns and opens no form. Editing an existing
// product still opens the form.
void TestProductView::add_without_categories_only_warns()
{
    get_db_session([](Session& s) { s.exec("DELETE FROM categories"); });
    open_view();
    bool missing = false;
    // Watches for a second only, and is gone before the next dialog.
    when_shown<ProductFormDialog>([](ProductFormDialog& d) { d.reject(); }, &missing, 50);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "primaryButton"), Qt::LeftButton);
    // Waits long enough for the short-lived watcher to expire before checking that it never saw
    // the form.
    QTest::qWait(1500);
    // The flag is read as "the form never appeared". When the form does appear, as in the edit
    // below, the flag is expected to be false.
    QVERIFY(missing); // no form was opened
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Initial Data Missing")});
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Please create at least one Category and Brand first."));

    // Editing still opens the form.
    bool edit_missing = true;
    when_shown<ProductFormDialog>([](ProductFormDialog& d) { d.reject(); }, &edit_missing);
    click_action(0, ProductActionsDelegate::Edit);
    QVERIFY(!edit_missing);
}

void TestProductView::add_generates_a_free_sku_and_refuses_a_duplicate()
{
    open_view();
    const int before = rows();
    bool missing = true;
    when_shown<ProductFormDialog>(
        [](ProductFormDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Add New Product"));
            // The leading and trailing spaces must be trimmed, because the stored name is compared
            // with "Milk Shake".
            QTest::keyClicks(child<QLineEdit>(&d, "nameInput"), QStringLiteral("  Milk Shake "));
            auto* price = child<QDoubleSpinBox>(&d, "purchasePriceInput");
            // Selects the spin box text so the typed price replaces the current value and is not
            // appended to it.
            price->selectAll();
            QTest::keyClicks(price, QStringLiteral("1.80"));
            QTest::mouseClick(child<QPushButton>(&d, "primaryButton"), Qt::LeftButton);
        },
        &missing);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "primaryButton"), Qt::LeftButton);
    QVERIFY(!missing);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Success")});
    QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Product created successfully."));
    QCOMPARE(probe::text("SELECT name FROM products WHERE sku = 'SKU-MIL-18'"),
             QStringLiteral("Milk Shake"));
    QCOMPARE(probe::text("SELECT barcode FROM products WHERE sku = 'SKU-MIL-18'"),
             QStringLiteral("SKU-MIL-18"));
    QCOMPARE(probe::real("SELECT tax_rate FROM products WHERE sku = 'SKU-MIL-18'"), 5.0);
    QCOMPARE(probe::real("SELECT min_stock_alert FROM products WHERE sku = 'SKU-MIL-18'"), 5.0);
    // The view reloads after a successful save, so the new product appears without a manual
    // refresh.
    QCOMPARE(rows(), before + 1); // refreshed
    QVERIFY(row_of(QStringLiteral("SKU-MIL-18")) >= 0);

    // Another product, same three letters and price: the generated SKU is
    // taken, so it gets the next free number.
    bool other_missing = true;
    when_shown<ProductFormDialog>(
        [](ProductFormDialog& d) {
            QTest::keyClicks(child<QLineEdit>(&d, "nameInput"), QStringLiteral("Milky Bar"));
            auto* price = child<QDoubleSpinBox>(&d, "purchasePriceInput");
            price->selectAll();
            QTest::keyClicks(price, QStringLiteral("1.85"));
            QTest::mouseClick(child<QPushButton>(&d, "primaryButton"), Qt::LeftButton);
            if (d.isVisible()) // refused: the form would wait for the operator
                d.reject();
        },
        &other_missing);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "primaryButton"), Qt::LeftButton);
    QVERIFY(!other_missing);
    QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Product created successfully."));
    QCOMPARE(probe::text("SELECT name FROM products WHERE sku = 'SKU-MIL-19'"),
             QStringLiteral("Milky Bar"));
    QCOMPARE(probe::text("SELECT barcode FROM products WHERE sku = 'SKU-MIL-19'"),
             QStringLiteral("SKU-MIL-19"));
    QCOMPARE(rows(), before + 2);

    // The same product entered again: refused; the form stays open.
    bool stayed_open = false;
    QString kept_name;
    // No flag is passed here, because the assertions after the click check what the callback
    // recorded.
    when_shown<ProductFormDialog>([&](ProductFormDialog& d) {
        QTest::keyClicks(child<QLineEdit>(&d, "nameInput"), QStringLiteral("Milk Shake"));
        auto* price = child<QDoubleSpinBox>(&d, "purchasePriceInput");
        price->selectAll();
        QTest::keyClicks(price, QStringLiteral("1.80"));
        QTest::mouseClick(child<QPushButton>(&d, "primaryButton"), Qt::LeftButton);
        // Read right after the click: a refused save leaves the dialog visible with its typed name
        // kept, so the operator can correct it.
        stayed_open = d.isVisible();
        kept_name = child<QLineEdit>(&d, "nameInput")->text();
        d.reject();
    });
    QTest::mouseClick(child<QPushButton>(m_view.get(), "primaryButton"), Qt::LeftButton);
    QVERIFY(stayed_open);
    QCOMPARE(kept_name, QStringLiteral("Milk Shake"));
    // The duplicate is reported in a box titled "Error", with the SKU clash as its text.
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Error"));
    QCOMPARE(m_bed->dialogs.requests.back().text,
             QStringLiteral("A product with this SKU already exists."));
    QCOMPARE(rows(), before + 2);
}

void TestProductView::form_saves_gst_fields_data()
{
    // The shop's registration type, the setting for how many HSN digits are required, the HSN code
    // typed, and the expected refusal text.
    QTest::addColumn<QString>("registration"); // of the shop
    QTest::addColumn<QString>("digits");       // the HSN digits it needs
    QTest::addColumn<QString>("hsn");
    QTest::addColumn<QString>("refusal"); // empty: saved
    QTest::newRow("regular, 4 digits") << u"Regular"_s << u"4"_s << u"3401"_s << QString();
    // With 6 digits required, a 4-digit code from a regular shop is refused.
    QTest::newRow("regular, 4 of 6 digits")
        << u"Regular"_s << u"6"_s << u"3401"_s
        << u"A registered shop gives at least 6 digits of the HSN code."_s;
    // An empty HSN code is accepted even though the shop is registered, so the digit rule only
    // applies when a code is given.
    QTest::newRow("regular, none") << u"Regular"_s << u"4"_s << QString() << QString();
    QTest::newRow("composition, none") << u"Composition"_s << u"6"_s << QString() << QString();
    // An unregistered shop may give as few as 2 digits, even with the setting at 4.
    QTest::newRow("unregistered, 2 digits") << u"Unregistered"_s << u"4"_s << u"34"_s << QString();
}

// Sets the shop's GST settings, fills a new form with a name, an HSN code, the unit BOX and a
// tax-inclusive price, and saves it. The test then checks either the refusal or the stored GST
// fields. On success it reopens the product in an edit form, which must show those fields. Ticking
// "tax exempt" there and saving must keep the others unchanged.
void TestProductView::form_saves_gst_fields()
{
    QFETCH(QString, registration);
    QFETCH(QString, digits);
    QFETCH(QString, hsn);
    QFETCH(QString, refusal);
    TestStore::set_setting("store_gstin", u"29AAGCB7383J1Z4"_s);
    TestStore::set_setting("gst_registration", registration);
    TestStore::set_setting("gst_hsn_digits", digits);
    ProductFormDialog dialog(operator_bed::kAdministrator, ProductController::get_categories(),
                             ProductController::get_brands(), std::nullopt, QStringLiteral("$"));
    // A new product: no HSN code, NOS, price before tax, taxable.
    QCOMPARE(child<QLineEdit>(&dialog, "hsnInput")->text(), QString());
    QCOMPARE(child<QComboBox>(&dialog, "unitInput")->currentData().toString(), u"NOS"_s);
    QVERIFY(!child<QCheckBox>(&dialog, "priceIncludesTaxInput")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "taxExemptInput")->isChecked());
    QTest::keyClicks(child<QLineEdit>(&dialog, "nameInput"), u"Soap Bar 100g"_s);
    // Only digits go into the HSN field.
    QTest::keyClicks(child<QLineEdit>(&dialog, "hsnInput"), QStringLiteral("x") + hsn);
    QCOMPARE(child<QLineEdit>(&dialog, "hsnInput")->text(), hsn);
    auto* unit = child<QComboBox>(&dialog, "unitInput");
    unit->setCurrentIndex(unit->findData(u"BOX"_s));
    child<QCheckBox>(&dialog, "priceIncludesTaxInput")->setChecked(true);
    // save_product is called directly rather than through the button, because the dialog is never
    // shown modally here.
    dialog.save_product();
    const qint64 saved =
        probe::integer("SELECT COUNT(*) FROM products WHERE name = 'Soap Bar 100g'");
    if (!refusal.isEmpty()) {
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Error"_s});
        QCOMPARE(m_bed->dialogs.requests[0].text, refusal);
        QCOMPARE(saved, qint64(0));
        return;
    }
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    QCOMPARE(saved, qint64(1));
    const qint64 id = probe::integer("SELECT id FROM products WHERE name = 'Soap Bar 100g'");
    const auto stored = ProductController::get_product_gst(id);
    QVERIFY(stored);
    QCOMPARE(stored->hsn_code, hsn);
    QCOMPARE(stored->unit, u"BOX"_s);
    QVERIFY(stored->price_includes_tax);
    QVERIFY(!stored->tax_exempt);

    // The edit form shows them, and an edit of another field keeps them.
    const auto product = ProductController::get_all_products(u"Soap Bar"_s);
    QCOMPARE(product.size(), size_t(1));
    ProductFormDialog edit(operator_bed::kAdministrator, ProductController::get_categories(),
                           ProductController::get_brands(), product.front(), QStringLiteral("$"));
    QCOMPARE(child<QLineEdit>(&edit, "hsnInput")->text(), hsn);
    QCOMPARE(child<QComboBox>(&edit, "unitInput")->currentData().toString(), u"BOX"_s);
    QVERIFY(child<QCheckBox>(&edit, "priceIncludesTaxInput")->isChecked());
    child<QCheckBox>(&edit, "taxExemptInput")->setChecked(true);
    edit.save_product();
    const auto after = ProductController::get_product_gst(id);
    QCOMPARE(after->hsn_code, hsn);
    QCOMPARE(after->unit, u"BOX"_s);
    QVERIFY(after->price_includes_tax);
    QVERIFY(after->tax_exempt);
}

void TestProductView::form_saves_weighed_goods_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("plu_typed");
    QTest::addColumn<QString>("refusal");
    // The "x" is dropped and the leading zero is lost once the digits are stored as a number, so
    // "x0123" becomes PLU 123.
    QTest::newRow("rice by the kilo") << u"KGS"_s << u"x0123"_s << QString();
    // No PLU is allowed; the product is saved with none, read back as 0 through value_or.
    QTest::newRow("no PLU") << u"GMS"_s << QString() << QString();
    // Sold by weight together with the unit NOS is refused with the list of weight and volume
    // units.
    QTest::newRow("in pieces")
        << u"NOS"_s << u"55"_s
        << u"A product sold by weight is sold in KGS, GMS, LTR or MLT: choose one of those "
           "units."_s;
}

// Ticking "sold by weight" raises the stock box from 2 to 3 decimals, so 12.345 is kept to the
// gram. The test checks the stored flag, stock and PLU. The edit form must show the same values,
// and a rename must not change them.
void TestProductView::form_saves_weighed_goods()
{
    QFETCH(QString, unit);
    QFETCH(QString, plu_typed);
    QFETCH(QString, refusal);
    ProductFormDialog dialog(operator_bed::kAdministrator, ProductController::get_categories(),
                             ProductController::get_brands(), std::nullopt, QStringLiteral("$"));
    QVERIFY(!child<QCheckBox>(&dialog, "soldByWeightInput")->isChecked());
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "stockInput")->decimals(), 2);
    QTest::keyClicks(child<QLineEdit>(&dialog, "nameInput"), u"Sona Masoori Rice"_s);
    auto* units = child<QComboBox>(&dialog, "unitInput");
    units->setCurrentIndex(units->findData(unit));
    child<QCheckBox>(&dialog, "soldByWeightInput")->setChecked(true);
    // Stock is then kept to the gram.
    auto* stock = child<QDoubleSpinBox>(&dialog, "stockInput");
    QCOMPARE(stock->decimals(), 3);
    // Cleared before typing, so the typed text is the whole value rather than being added to the
    // default.
    stock->clear();
    QTest::keyClicks(stock, u"12.345"_s);
    // Only digits go into the PLU field.
    QTest::keyClicks(child<QLineEdit>(&dialog, "pluInput"), plu_typed);
    dialog.save_product();
    // IFNULL(MAX(id), 0) yields 0 when no product of that name was saved, which the refusal branch
    // expects.
    const qint64 id =
        probe::integer("SELECT IFNULL(MAX(id), 0) FROM products WHERE name = 'Sona Masoori Rice'");
    if (!refusal.isEmpty()) {
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Error"_s});
        QCOMPARE(m_bed->dialogs.requests[0].text, refusal);
        QCOMPARE(id, qint64(0));
        return;
    }
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    const auto saved = ProductController::get_product(id);
    QVERIFY(saved);
    QVERIFY(saved->sold_by_weight);
    QCOMPARE(saved->stock_qty, 12.345);
    QCOMPARE(saved->plu.value_or(0), plu_typed.isEmpty() ? qint64(0) : qint64(123));

    // The edit form shows them to the gram; a rename keeps them.
    ProductFormDialog edit(operator_bed::kAdministrator, ProductController::get_categories(),
                           ProductController::get_brands(),
                           ProductController::get_all_products(u"Sona Masoori"_s).front(),
                           QStringLiteral("$"));
    QVERIFY(child<QCheckBox>(&edit, "soldByWeightInput")->isChecked());
    QCOMPARE(child<QDoubleSpinBox>(&edit, "stockInput")->text(), u"12.345"_s);
    QCOMPARE(child<QLineEdit>(&edit, "pluInput")->text(),
             plu_typed.isEmpty() ? QString() : u"123"_s);
    // keyClicks appends to the name already in the field, so the result is "Sona Masoori Rice
    // 5kg".
    QTest::keyClicks(child<QLineEdit>(&edit, "nameInput"), u" 5kg"_s);
    edit.save_product();
    const auto renamed = ProductController::get_product(id);
    QCOMPARE(renamed->name, u"Sona Masoori Rice 5kg"_s);
    QCOMPARE(renamed->stock_qty, 12.345);
    QVERIFY(renamed->sold_by_weight);
}

// A name of only spaces counts as empty. The form reports a validation error and its result stays
// 0, that is, not accepted.
void TestProductView::empty_name_is_refused_in_the_form()
{
    ProductFormDialog dialog(operator_bed::kAdministrator, ProductController::get_categories(),
                             ProductController::get_brands(), std::nullopt, QStringLiteral("$"));
    QTest::keyClicks(child<QLineEdit>(&dialog, "nameInput"), QStringLiteral("   "));
    dialog.save_product();
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Validation Error")});
    QCOMPARE(m_bed->dialogs.requests[0].text, QStringLiteral("Product Name cannot be empty."));
    QCOMPARE(dialog.result(), 0);
}

void TestProductView::untouched_fields_are_not_rewritten_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("alert");
    // Stock and prices above what the form's spin boxes allow.
    QTest::newRow("large stock and price") << 150000.0 << 250000.0 << 5.0;
    // Values with three decimals, where the form shows fewer.
    QTest::newRow("three decimals") << 10.125 << 0.005 << 2.345;
    // A negative stock below the form's range and an alert above it.
    QTest::newRow("below the ranges") << -150000.0 << 12.5 << 12000.0;
}

// Stores a product through the controller with values the form cannot show exactly, plus an image
// path and no category or brand. It opens the edit form and saves without touching anything. Every
// stored value must be unchanged, with no clamping to the spin box ranges, no rounding to their
// decimals and no category or brand filled in. No stock history row may be written.
void TestProductView::untouched_fields_are_not_rewritten()
{
    QFETCH(double, stock);
    QFETCH(double, price);
    QFETCH(double, alert);
    ProductSaveRequest r;
    r.name = QStringLiteral("Bulk Cement");
    r.sku = QStringLiteral("CEM-1");
    r.barcode = QStringLiteral("CEM-1");
    r.stock_qty = stock;
    r.selling_price = price;
    r.purchase_price = price;
    r.min_stock_alert = alert;
    r.image_path = QStringLiteral("images/cement.png");
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, r).ok);
    const qint64 id = probe::integer("SELECT id FROM products WHERE sku = 'CEM-1'");
    // The stock history row count before the edit; an unchanged stock must not add a ledger entry.
    const qint64 ledger = probe::rows("stock_history");
    open_view();

    bool missing = true;
    when_shown<ProductFormDialog>(
        [](ProductFormDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Edit Product"));
            QTest::mouseClick(child<QPushButton>(&d, "primaryButton"), Qt::LeftButton);
        },
        &missing);
    click_action(row_of(QStringLiteral("CEM-1")), ProductActionsDelegate::Edit);
    QVERIFY(!missing);
    QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Product updated successfully."));
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = ?", id), stock);
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE id = ?", id), price);
    QCOMPARE(probe::real("SELECT purchase_price FROM products WHERE id = ?", id), price);
    QCOMPARE(probe::real("SELECT min_stock_alert FROM products WHERE id = ?", id), alert);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE id = ? AND category_id IS NULL "
                            "AND brand_id IS NULL",
                            id),
             qint64(1));
    QCOMPARE(probe::text("SELECT image_path FROM products WHERE id = ?", id),
             QStringLiteral("images/cement.png"));
    QCOMPARE(probe::rows("stock_history"), ledger);
}

// Edits a product whose stored stock is 10.125. The selling price typed as 300000 must be stored
// at or below 100000, the form's upper bound. Changing the stock to 7.5 adds one ledger row.
void TestProductView::edited_fields_follow_the_form_ranges()
{
    const qint64 id = add_product(QStringLiteral("Edited"), QStringLiteral("ED-1"), 10.125);
    const qint64 ledger = probe::rows("stock_history");
    open_view();
    when_shown<ProductFormDialog>([](ProductFormDialog& d) {
        auto* price = child<QDoubleSpinBox>(&d, "sellingPriceInput");
        price->selectAll();
        QTest::keyClicks(price, QStringLiteral("300000"));
        auto* stock = child<QDoubleSpinBox>(&d, "stockInput");
        QCOMPARE(stock->value(), 10.13); // shown rounded
        stock->selectAll();
        QTest::keyClicks(stock, QStringLiteral("7.5"));
        auto* category = child<QComboBox>(&d, "categoryInput");
        // The product was saved with no category, and the form is expected to show index 0 in its
        // category box for it.
        QCOMPARE(category->currentIndex(), 0);
        QTest::mouseClick(child<QPushButton>(&d, "primaryButton"), Qt::LeftButton);
    });
    click_action(row_of(QStringLiteral("ED-1")), ProductActionsDelegate::Edit);
    QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Product updated successfully."));
    QVERIFY(probe::real("SELECT selling_price FROM products WHERE id = ?", id) <= 100000.0);
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = ?", id), 7.5);
    QCOMPARE(probe::rows("stock_history"), ledger + 1);
    // The change is measured from the stored 10.125, not the 10.13 the form showed: 7.5 - 10.125 =
    // -2.625.
    QCOMPARE(
        probe::real(
            "SELECT quantity_changed FROM stock_history WHERE product_id = ? ORDER BY id DESC", id),
        7.5 - 10.125);
}

// A "No" to the confirmation leaves the table alone. Deleting "Moved Stock" is refused with a
// critical box whose text starts "Database error: ", and the product stays. Deleting "Never Moved"
// succeeds and removes one row.
void TestProductView::delete_asks_and_reports()
{
    add_product(QStringLiteral("Moved Stock"), QStringLiteral("MV-1"), 3);
    add_product(QStringLiteral("Never Moved"), QStringLiteral("NM-1"), 0);
    open_view();
    const int before = rows();

    // The queued answer is consumed by the confirmation question that the next click raises.
    m_bed->dialogs.answer_no();
    click_action(row_of(QStringLiteral("NM-1")), ProductActionsDelegate::Delete);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Confirm Delete")});
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Question);
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Are you sure you want to delete \"Never Moved\"? This action cannot "
                            "be undone."));
    QCOMPARE(rows(), before);

    m_bed->dialogs.answer_yes();
    click_action(row_of(QStringLiteral("MV-1")), ProductActionsDelegate::Delete);
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Error"));
    QCOMPARE(m_bed->dialogs.requests.back().kind, dialogs::Kind::Critical);
    QVERIFY(m_bed->dialogs.requests.back().text.startsWith(QStringLiteral("Database error: ")));
    QVERIFY(row_of(QStringLiteral("MV-1")) >= 0);

    m_bed->dialogs.answer_yes();
    click_action(row_of(QStringLiteral("NM-1")), ProductActionsDelegate::Delete);
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Deleted"));
    QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Product deleted successfully."));
    QCOMPARE(row_of(QStringLiteral("NM-1")), -1);
    QCOMPARE(rows(), before - 1);
}

// A product without a barcode makes the Barcode button do nothing, neither opening a file nor
// showing a box. "AB/12" gives one Code 128 image that is opened, with the slash percent-encoded
// in the file name, and reading the image back yields the code. "CAFÉ" cannot be encoded and shows
// an error box without opening anything.
void TestProductView::barcode_button()
{
    ProductSaveRequest r;
    r.name = QStringLiteral("No Barcode");
    r.sku = QStringLiteral("NB-1");
    r.barcode = QString();
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, r).ok);
    add_product(QStringLiteral("Coded"), QStringLiteral("AB/12"), 1);
    open_view();

    click_action(row_of(QStringLiteral("NB-1")), ProductActionsDelegate::Barcode);
    QVERIFY(m_bed->desktop.opened.isEmpty());
    QVERIFY(m_bed->dialogs.requests.empty());

    click_action(row_of(QStringLiteral("AB/12")), ProductActionsDelegate::Barcode);
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    QVERIFY(m_bed->dialogs.requests.empty());
    QCOMPARE(QFileInfo(m_bed->desktop.opened[0]).fileName(),
             QStringLiteral("code128_AB%2F12_raw.png"));
    QCOMPARE(document_tools::decode(m_bed->desktop.opened[0]),
             QStringList{QStringLiteral("CODE-128:AB/12")});

    // A code Code 128 cannot carry: the error box, nothing opened.
    add_product(QStringLiteral("Accented"), QStringLiteral("CAFÉ"), 1);
    // The product was added after the view opened, so the view is reloaded to list it.
    m_view->refresh_view();
    click_action(row_of(QStringLiteral("CAFÉ")), ProductActionsDelegate::Barcode);
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Barcode Error")});
    QVERIFY(
        m_bed->dialogs.requests[0].text.startsWith(QStringLiteral("Failed to generate barcode: ")));
}

// Inserts 5000 products in one session, so the view has to page. It then scrolls to the bottom
// repeatedly until every row is fetched, checks that the last row shows "Bulk item 4999", and
// checks that scrolling back to the top shows the first product again.
void TestProductView::scrolling_reaches_the_last_of_5000_products()
{
    get_db_session([](Session& s) {
        for (int i = 0; i < 5000; ++i)
            s.exec("INSERT INTO products (name, sku, barcode, purchase_price, selling_price, "
                   "tax_rate, discount, "
                   "stock_qty, min_stock_alert) VALUES (?, ?, ?, 1, 2, 0, 0, 10, 5)",
                   QStringLiteral("Bulk item %1").arg(i), QStringLiteral("BULK-%1").arg(i),
                   QStringLiteral("B%1").arg(i));
    });
    open_view();
    const int total = static_cast<int>(probe::rows("products"));
    QVERIFY(rows() < total); // only the first page to begin with
    // Each scroll to the bottom fetches more rows. The guard stops after 200 rounds, so the test
    // fails on the count below instead of looping forever.
    for (int guard = 0; guard < 200 && rows() < total; ++guard) {
        m_table->verticalScrollBar()->setValue(m_table->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    QCOMPARE(rows(), total);
    m_table->scrollToBottom();
    QCoreApplication::processEvents();
    // The row two pixels above the viewport's bottom edge is the last one fully in view.
    const int last_visible = m_table->rowAt(m_table->viewport()->height() - 2);
    QCOMPARE(last_visible, total - 1);
    QCOMPARE(cell(last_visible, Col::Name), QStringLiteral("Bulk item 4999"));
    // Only a window of pages is kept; the first rows come back when scrolled to.
    QVERIFY(m_view->model()->pages_in_memory() <= static_cast<int>(ProductTableModel::kPagesKept));
    m_table->scrollToTop();
    QCoreApplication::processEvents();
    QCOMPARE(cell(0, Col::Name), ProductController::get_all_products().front().name);
}

// In the categories dialog, creating with an empty name is refused. " Bakery " is saved trimmed
// with its description, and the name box is cleared. "Bakery" again is refused as a duplicate and
// the typed name is kept. After the dialog closes, the filter lists Bakery. A brand is then
// created through the brands dialog.
void TestProductView::category_and_brand_dialogs()
{
    open_view();
    bool missing = true;
    when_shown<CategoryBrandDialog>(
        [this](CategoryBrandDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Manage Categories"));
            auto* table = child<QTableWidget>(&d, "namedTable");
            const int before = table->rowCount();
            QCOMPARE(before, static_cast<int>(ProductController::get_categories().size()));
            auto* create = child<QPushButton>(&d, "primaryButton");
            QCOMPARE(create->text(), QStringLiteral("Create Category"));
            QTest::mouseClick(create, Qt::LeftButton);
            QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Input Error")});
            QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Name is required."));
            QTest::keyClicks(child<QLineEdit>(&d, "nameInput"), QStringLiteral(" Bakery "));
            QTest::keyClicks(child<QLineEdit>(&d, "descriptionInput"),
                             QStringLiteral("Bread and cakes"));
            QTest::mouseClick(create, Qt::LeftButton);
            QCOMPARE(m_bed->dialogs.requests.back().text,
                     QStringLiteral("Category saved successfully."));
            QCOMPARE(table->rowCount(), before + 1);
            QVERIFY(child<QLineEdit>(&d, "nameInput")->text().isEmpty());
            QTest::keyClicks(child<QLineEdit>(&d, "nameInput"), QStringLiteral("Bakery"));
            QTest::mouseClick(create, Qt::LeftButton);
            QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Error"));
            QCOMPARE(m_bed->dialogs.requests.back().text,
                     QStringLiteral("Category name already exists."));
            QCOMPARE(child<QLineEdit>(&d, "nameInput")->text(), QStringLiteral("Bakery"));
            QTest::mouseClick(child<QPushButton>(&d, "closeButton"), Qt::LeftButton);
        },
        &missing);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "categoriesButton"), Qt::LeftButton);
    QVERIFY(!missing);
    // Index 0 of the filter is "All Categories", so a real category is found at an index above 0.
    QVERIFY(m_filter->findText(QStringLiteral("Bakery")) > 0);
    QCOMPARE(probe::text("SELECT description FROM categories WHERE name = 'Bakery'"),
             QStringLiteral("Bread and cakes"));

    when_shown<CategoryBrandDialog>([](CategoryBrandDialog& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Manage Brands"));
        QCOMPARE(child<QPushButton>(&d, "primaryButton")->text(), QStringLiteral("Create Brand"));
        QTest::keyClicks(child<QLineEdit>(&d, "nameInput"), QStringLiteral("Fresh Farms"));
        QTest::mouseClick(child<QPushButton>(&d, "primaryButton"), Qt::LeftButton);
        // The brand is saved by the button, and the dialog is then dismissed so the test can
        // continue.
        d.reject();
    });
    QTest::mouseClick(child<QPushButton>(m_view.get(), "brandsButton"), Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Brand saved successfully."));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM brands WHERE name = 'Fresh Farms'"), qint64(1));
}

void TestProductView::categories_and_brands_are_renamed_and_deleted_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("kind");
    QTest::newRow("categories") << u"categoriesButton"_s << u"categories"_s << u"category_id"_s
                                << u"category"_s;
    QTest::newRow("brands") << u"brandsButton"_s << u"brands"_s << u"brand_id"_s << u"brand"_s;
}

// Runs once for categories and once for brands. It creates one entry used by two products and one
// entry used by none, then renames the used one. Renaming it to the other's name is refused,
// deleting it is refused with the count of products using it, and deleting the unused one after a
// "Yes" succeeds.
void TestProductView::categories_and_brands_are_renamed_and_deleted()
{
    QFETCH(QString, button);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, kind);
    // Two in use by one product, and one in use by none.
    const auto insert = [&](const QString& name) {
        get_db_session([&](Session& s) {
            s.exec(QStringLiteral("INSERT INTO %1 (name, description) VALUES (?, 'kept')")
                       .arg(table)
                       .toUtf8()
                       .constData(),
                   name);
        });
        return probe::integer(
            QStringLiteral("SELECT id FROM %1 WHERE name = ?").arg(table).toUtf8().constData(),
            name);
    };
    const qint64 used = insert(QStringLiteral("Zeta Used"));
    const qint64 unused = insert(QStringLiteral("Zeta Spare"));
    add_product(QStringLiteral("Zeta Product One"), QStringLiteral("ZP-1"), 1);
    add_product(QStringLiteral("Zeta Product Two"), QStringLiteral("ZP-2"), 1);
    // Points both ZP products at the "used" entry, so the refusal text must report 2 products.
    get_db_session([&](Session& s) {
        s.exec(QStringLiteral("UPDATE products SET %1 = ? WHERE sku LIKE 'ZP-%'")
                   .arg(column)
                   .toUtf8()
                   .constData(),
               used);
    });
    const char* name_of = "SELECT name FROM %1 WHERE id = ?";
    auto name = [&](qint64 id) {
        return probe::text(QString::fromLatin1(name_of).arg(table).toUtf8().constData(), id);
    };
    open_view();
    bool missing = true;
    when_shown<CategoryBrandDialog>(
        [&](CategoryBrandDialog& d) {
            auto* list = child<QTableWidget>(&d, "namedTable");
            auto* rename = child<QPushButton>(&d, "renameButton");
            auto* remove = child<QPushButton>(&d, "deleteButton");
            // With no row selected, both rename and delete start disabled.
            QVERIFY(!rename->isEnabled() && !remove->isEnabled());
            auto choose = [&](const QString& wanted) {
                const auto found = list->findItems(wanted, Qt::MatchExactly);
                QCOMPARE(found.size(), 1);
                list->selectRow(found.first()->row());
            };

            // Renamed: the products keep it under its new name; its description stays.
            choose(QStringLiteral("Zeta Used"));
            QVERIFY(rename->isEnabled());
            // The new name's surrounding spaces are trimmed before it is stored.
            m_bed->dialogs.answer_text(QStringLiteral("  Zeta Renamed "));
            QTest::mouseClick(rename, Qt::LeftButton);
            QCOMPARE(name(used), QStringLiteral("Zeta Renamed"));
            QCOMPARE(list->findItems(QStringLiteral("Zeta Renamed"), Qt::MatchExactly).size(), 1);
            // A name another entry has is refused.
            choose(QStringLiteral("Zeta Renamed"));
            m_bed->dialogs.answer_text(QStringLiteral("Zeta Spare"));
            QTest::mouseClick(rename, Qt::LeftButton);
            QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Error"));
            QCOMPARE(name(used), QStringLiteral("Zeta Renamed"));

            // In use: refused, naming how many products use it.
            choose(QStringLiteral("Zeta Renamed"));
            m_bed->dialogs.answer_yes();
            QTest::mouseClick(remove, Qt::LeftButton);
            QCOMPARE(m_bed->dialogs.requests.back().kind, dialogs::Kind::Critical);
            QCOMPARE(m_bed->dialogs.requests.back().text,
                     QStringLiteral("The %1 \"Zeta Renamed\" cannot be deleted: 2 products use "
                                    "it. Give them another %1 first.")
                         .arg(kind));
            QCOMPARE(name(used), QStringLiteral("Zeta Renamed"));

            // Not in use: asked, then gone.
            choose(QStringLiteral("Zeta Spare"));
            // A "No" to the confirmation leaves the unused entry in place.
            m_bed->dialogs.answer_no();
            QTest::mouseClick(remove, Qt::LeftButton);
            QCOMPARE(name(unused), QStringLiteral("Zeta Spare"));
            choose(QStringLiteral("Zeta Spare"));
            m_bed->dialogs.answer_yes();
            QTest::mouseClick(remove, Qt::LeftButton);
            QCOMPARE(m_bed->dialogs.requests.back().text,
                     QStringLiteral("The %1 \"Zeta Spare\" was deleted.").arg(kind));
            QVERIFY(list->findItems(QStringLiteral("Zeta Spare"), Qt::MatchExactly).isEmpty());
            d.reject();
        },
        &missing);
    QTest::mouseClick(child<QPushButton>(m_view.get(), qPrintable(button)), Qt::LeftButton);
    QVERIFY(!missing);
    // The deleted entry is gone from the database as well as from the list.
    QCOMPARE(
        probe::integer(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?").arg(table).toUtf8().constData(),
            unused),
        qint64(0));
}

// Cancelling does nothing: export asks for a save path, and import asks first whether to only add
// or also update, then for a file. A real export writes the file. A workbook from another writer
// is imported with a report of refused rows. A file lacking a selling price column asks before
// importing. A file that is not a workbook gives an import error.
void TestProductView::export_and_import_buttons()
{
    open_view();
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("out.xlsx"));

    // Cancelled dialogs do nothing: the import first asks what becomes of
    // the products the store already has, then for the file.
    QTest::mouseClick(child<QPushButton>(m_view.get(), "exportButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "importButton"), Qt::LeftButton);
    // The second import gets past the choice and is cancelled at the file dialog, which is the
    // fourth request.
    m_bed->dialogs.answer_text(kAddNewOnly);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "importButton"), Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles(),
             QStringList({QStringLiteral("Export Excel"), QStringLiteral("Import Excel"),
                          QStringLiteral("Import Excel"), QStringLiteral("Import Excel")}));
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::SaveFile);
    QCOMPARE(m_bed->dialogs.requests[0].suggestion, QStringLiteral("products.xlsx"));
    QCOMPARE(m_bed->dialogs.requests[0].text, QStringLiteral("Excel Files (*.xlsx)"));
    QCOMPARE(m_bed->dialogs.requests[1].kind, dialogs::Kind::Choice);
    // The choice dialog carries its options in suggestion, separated by newlines, with Cancel
    // last.
    QCOMPARE(m_bed->dialogs.requests[1].suggestion.split(QLatin1Char('\n')),
             QStringList({kAddNewOnly, kUpdateToo, QStringLiteral("Cancel")}));
    QCOMPARE(m_bed->dialogs.requests[3].kind, dialogs::Kind::OpenFile);
    QVERIFY(!QFileInfo::exists(path));

    // Earlier requests are cleared so the checks below read only this export's dialogs.
    m_bed->dialogs.requests.clear();
    m_bed->dialogs.answer_text(path);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "exportButton"), Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Export Success"));
    QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Export successful."));
    QVERIFY(QFileInfo::exists(path));

    // A workbook of another writer with values the form would not take: the
    // owner is told which rows were refused and why.
    const int before = rows();
    m_bed->dialogs.answer_text(kAddNewOnly);
    m_bed->dialogs.answer_text(QStringLiteral(TILLORA_FIXTURES "/xlsx/openpyxl_products.xlsx"));
    QTest::mouseClick(child<QPushButton>(m_view.get(), "importButton"), Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Import Success"));
    // The report counts inserted, skipped, refused and blank rows and lists unused columns by
    // heading and letter. Each refused row is listed with every bad value in it, e.g. row 4 with
    // two reasons. Nothing is added to the table.
    QCOMPARE(m_bed->dialogs.requests.back().text,
             QStringLiteral("Import complete.\nSuccessfully Inserted: 0\nSkipped (Existing): 0\n"
                            "Refused (bad values): 3\nBlank rows (no name): 1\n"
                            "Columns not used: Unused (I)\n"
                            "Refused rows:\n"
                            "Row 2: Discount \"12,5\" is not a number.\n"
                            "Row 4: Tax Rate TRUE is not a number; Min Alert \"low\" is not a "
                            "number.\n"
                            "Row 5: Selling Price is blank."));
    QCOMPARE(rows(), before);

    // No selling price column: asked first; No imports nothing and says no more.
    const QString unpriced = files.filePath(QStringLiteral("unpriced.xlsx"));
    {
        // A libxlsxwriter workbook with only Name and MRP columns, so no selling price column is
        // found.
        lxw_workbook* book = workbook_new(QFile::encodeName(unpriced).constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Products");
        worksheet_write_string(sheet, 0, 0, "Name", nullptr);
        worksheet_write_string(sheet, 0, 1, "MRP", nullptr);
        worksheet_write_string(sheet, 1, 0, "Unpriced Tea", nullptr);
        worksheet_write_number(sheet, 1, 1, 45, nullptr);
        QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    }
    m_bed->dialogs.requests.clear();
    m_bed->dialogs.answer_text(kAddNewOnly);
    m_bed->dialogs.answer_text(unpriced);
    m_bed->dialogs.answer_no();
    QTest::mouseClick(child<QPushButton>(m_view.get(), "importButton"), Qt::LeftButton);
    // Three requests: the choice, the file, and the question about the missing price, which is
    // answered No; no result box follows.
    QCOMPARE(m_bed->dialogs.titles(),
             QStringList({QStringLiteral("Import Excel"), QStringLiteral("Import Excel"),
                          QStringLiteral("Import Excel")}));
    QCOMPARE(m_bed->dialogs.requests.back().kind, dialogs::Kind::Question);
    // The question names the unused column with its letter, here "MRP (B)".
    QVERIFY2(m_bed->dialogs.requests.back().text.contains(QStringLiteral("MRP (B)")),
             qPrintable(m_bed->dialogs.requests.back().text));
    QCOMPARE(rows(), before);

    const QString broken = files.filePath(QStringLiteral("broken.xlsx"));
    // A file with an .xlsx name but plain text content, so opening it as a workbook fails.
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    m_bed->dialogs.answer_text(kAddNewOnly);
    m_bed->dialogs.answer_text(broken);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "importButton"), Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Import Error"));
    QVERIFY(m_bed->dialogs.requests.back().text.startsWith(QStringLiteral("Failed to import: ")));
}

// A workbook raises the price of an existing product from 8.0 to 9.5. "Add New Only" skips that
// product. "Add New and Update Existing" first asks with the number of products that would change,
// and a No leaves the price. A Yes applies it and reports one updated product.
void TestProductView::import_can_update_existing_products()
{
    open_view();
    ProductSaveRequest tea;
    tea.name = QStringLiteral("Import Tea");
    tea.sku = QStringLiteral("IMP-TEA");
    tea.barcode = QStringLiteral("IMP-TEA");
    tea.selling_price = 8.0;
    tea.stock_qty = 10.0;
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, tea).ok);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("prices.xlsx"));
    {
        lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Products");
        worksheet_write_string(sheet, 0, 0, "Name", nullptr);
        worksheet_write_string(sheet, 0, 1, "SKU", nullptr);
        worksheet_write_string(sheet, 0, 2, "Selling Price", nullptr);
        worksheet_write_string(sheet, 1, 0, "Import Tea", nullptr);
        worksheet_write_string(sheet, 1, 1, "IMP-TEA", nullptr);
        worksheet_write_number(sheet, 1, 2, 9.5, nullptr);
        QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    }
    const auto price = [] {
        return probe::real("SELECT selling_price FROM products WHERE sku = 'IMP-TEA'");
    };

    // Adding new products only: the changed price is left as it was.
    m_bed->dialogs.answer_text(kAddNewOnly);
    m_bed->dialogs.answer_text(path);
    QTest::mouseClick(child<QPushButton>(m_view.get(), "importButton"), Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Import Success"));
    QCOMPARE(price(), 8.0);

    // Updating: asked first with the number of products that change; No
    // changes nothing and says no more.
    m_bed->dialogs.requests.clear();
    m_bed->dialogs.answer_text(kUpdateToo);
    m_bed->dialogs.answer_text(path);
    m_bed->dialogs.answer_no();
    QTest::mouseClick(child<QPushButton>(m_view.get(), "importButton"), Qt::LeftButton);
    // The choice, the file and the confirmation; a No shows nothing further.
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(3));
    QCOMPARE(m_bed->dialogs.requests.back().kind, dialogs::Kind::Question);
    QVERIFY2(m_bed->dialogs.requests.back().text.startsWith(
                 QStringLiteral("1 product already in the store will be updated")),
             qPrintable(m_bed->dialogs.requests.back().text));
    QCOMPARE(price(), 8.0);

    m_bed->dialogs.requests.clear();
    m_bed->dialogs.answer_text(kUpdateToo);
    m_bed->dialogs.answer_text(path);
    m_bed->dialogs.answer_yes();
    QTest::mouseClick(child<QPushButton>(m_view.get(), "importButton"), Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Import Success"));
    // With updating chosen, the report has an "Updated (Existing)" line, and it shows no
    // refused-row section when none were refused.
    QCOMPARE(m_bed->dialogs.requests.back().text,
             QStringLiteral("Import complete.\nSuccessfully Inserted: 0\nUpdated (Existing): 1\n"
                            "Skipped (Existing): 0"));
    QCOMPARE(price(), 9.5);
}

// A short result and a long one whose refused rows would make the box taller than the screen.
void TestProductView::a_long_result_keeps_its_box_on_screen_data()
{
    QTest::addColumn<int>("refused"); // rows listed in the result
    QTest::addColumn<bool>("clipped");
    QTest::newRow("a few refused rows") << 3 << false;
    QTest::newRow("a page of refused rows") << 20 << true;
}

// Builds an import result with the given number of refused rows and shows it through a real
// QMessageBox, with the recording handler switched off. It checks that the box stays under 700
// pixels high. A long result must show its first lines in the box, with the whole text moved into
// the details.
void TestProductView::a_long_result_keeps_its_box_on_screen()
{
    QFETCH(int, refused);
    QFETCH(bool, clipped);
    QStringList lines{u"Import complete."_s, u"Successfully Inserted: 0"_s,
                      u"Refused (bad values): %1"_s.arg(refused), u"Refused rows:"_s};
    // Refused rows are numbered from 2, the first data row below the heading row.
    for (int row = 2; row < refused + 2; ++row)
        lines << u"Row %1: Purchase Price 125000.5 is outside 0 to 100000; Selling Price "
                 u"189999.75 is outside 0 to 100000."_s.arg(row);
    const QString text = lines.join(QLatin1Char('\n'));

    QString shown;
    QString details;
    int height = 0;
    // A zero timer fires inside the message box's own modal event loop, so the box is active when
    // it runs. It records the box's text, details and height and accepts it, letting the blocking
    // call return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        details = box->detailedText();
        height = box->sizeHint().height();
        box->accept();
    });
    // With no handler, dialogs::information shows a real box instead of recording a request. The
    // bed's handler is set again right after, so later tests record their dialogs.
    dialogs::set_handler(nullptr);
    dialogs::information(nullptr, u"Import Success"_s, text);
    dialogs::set_handler(&m_bed->dialogs);

    // Its button stays within a 1280 x 800 screen, and nothing is lost.
    QVERIFY2(height > 0 && height < 700, qPrintable(QString::number(height)));
    if (clipped) {
        // The clipped text starts with the four summary lines, so the counts stay visible.
        QVERIFY(shown.startsWith(lines.mid(0, 4).join(QLatin1Char('\n'))));
        // Fewer than 14 line breaks keeps the visible text short enough for the box to fit.
        QVERIFY(shown.count(QLatin1Char('\n')) < 14);
        QCOMPARE(details, text);
    } else {
        QCOMPARE(shown, text);
        QVERIFY(details.isEmpty());
    }
}

// QTEST_MAIN creates the application and runs the private slots in declaration order, calling init
// and cleanup around each.
QTEST_MAIN(TestProductView)
#include "test_product_view.moc"

void TestProductView::default_widths_show_whole_texts_data()
{
    // A short name and SKU, and long ones, to check the columns widen for whichever texts are in
    // view.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sku");
    QTest::newRow("short") << u"Tea"_s << u"TEA-1"_s;
    QTest::newRow("long codes and name")
        << u"Nescafe Classic Instant Coffee Jar 200 g"_s << u"TLR-GRC-2024-0001234"_s;
}

// Gives product 1 large prices and stock, adds one product, and opens the screen in the 1280 x 800
// window. Every column but Actions must be at least as wide as its visible texts need, and all
// columns can be resized by the user. On a 1920 x 1080 window the columns must exactly fill the
// viewport, with the Name column taking the extra room.
void TestProductView::default_widths_show_whole_texts()
{
    QFETCH(QString, name);
    QFETCH(QString, sku);
    // Large numbers make the price and stock columns need wide sections, so their widths are
    // tested against long texts.
    get_db_session([](Session& s) {
        s.exec("UPDATE products SET purchase_price = 125000.5, selling_price = 189999.75, "
               "stock_qty = 12345.5 WHERE id = 1");
    });
    add_product(name, sku, 99999.5);
    open_in_window();
    const int row = row_of(sku);
    QVERIFY(row >= 0);
    // The row stands among those in view, which the widths are measured on.
    QVERIFY(m_table->viewport()->rect().contains(
        m_table->visualRect(m_table->model()->index(row, Col::Sku)).center()));

    // Every text of the rows in view is drawn whole: no column is narrower
    // than its widest text there needs.
    QHeaderView* header = m_table->horizontalHeader();
    // sizeHintForColumn is protected in QTableView but public in QAbstractItemView, so the call
    // goes through the base class pointer.
    const auto* view = static_cast<const QAbstractItemView*>(m_table);
    auto check_whole = [&] {
        // The Actions column is left out; it has a fixed width and is not resized interactively.
        for (int column = 0; column < Col::Actions; ++column) {
            // The failure message names the column by its header text.
            QVERIFY2(header->sectionSize(column) >= view->sizeHintForColumn(column),
                     qPrintable(m_table->model()->headerData(column, Qt::Horizontal).toString()));
        }
    };
    check_whole();
    QCOMPARE(cell(row, Col::Sku), sku);
    QCOMPARE(cell(row, Col::Name), name);
    // The columns reach the view's right edge, and past it (scrolling
    // sideways) only when they need more room than a 1280 px screen has.
    QVERIFY(header->length() >= m_table->viewport()->width());
    // The person can widen every column but the buttons'.
    for (int column = 0; column < Col::Actions; ++column)
        QCOMPARE(header->sectionResizeMode(column), QHeaderView::Interactive);

    // On a wider screen the name takes the room left over: no gap, no scrolling.
    const int name_width = header->sectionSize(Col::Name);
    m_window->resize(1920, 1080);
    // QTRY_COMPARE waits while the resize and the relayout of the columns are processed.
    QTRY_COMPARE(header->length(), m_table->viewport()->width());
    // No horizontal scroll range means nothing runs past the right edge.
    QCOMPARE(m_table->horizontalScrollBar()->maximum(), 0);
    QVERIFY(header->sectionSize(Col::Name) > name_width);
    check_whole();
}

// Drags the SKU column 90 pixels wider and Price 40 wider. Those widths must survive a search that
// refills the table, a switch to another screen and back, and destroying and reopening the main
// window. The Name column keeps its width, and SKU stays user-resizable.
void TestProductView::dragged_widths_are_kept_between_visits()
{
    open_in_window();
    QHeaderView* header = m_table->horizontalHeader();
    const int sku_width = header->sectionSize(Col::Sku);
    const int price_width = header->sectionSize(Col::Price);
    drag_column_edge(Col::Sku, 90);
    // A precise drag of the section's last pixel widens it by exactly the distance moved.
    QCOMPARE(header->sectionSize(Col::Sku), sku_width + 90);
    drag_column_edge(Col::Price, 40);
    QCOMPARE(header->sectionSize(Col::Price), price_width + 40);
    const int name_width = header->sectionSize(Col::Name);

    // A search refills the table; the person's widths stay.
    QTest::keyClicks(child<QLineEdit>(m_screen, "searchInput"), u"Bread"_s);
    QCOMPARE(header->sectionSize(Col::Sku), sku_width + 90);

    // Another screen and back, then the program closed and started again.
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    QTest::keyClick(m_window.get(), Qt::Key_F3);
    QCOMPARE(header->sectionSize(Col::Sku), sku_width + 90);
    // Destroying the window and opening a new one stands for closing and restarting the program,
    // so the widths must come from stored state.
    m_window.reset();
    open_in_window();
    // The old header belonged to the destroyed window, so the new table's header is fetched before
    // reading widths.
    header = m_table->horizontalHeader();
    QCOMPARE(header->sectionSize(Col::Sku), sku_width + 90);
    QCOMPARE(header->sectionSize(Col::Price), price_width + 40);
    QCOMPARE(header->sectionSize(Col::Name), name_width);
    QCOMPARE(header->sectionResizeMode(Col::Sku), QHeaderView::Interactive);
}
