/*
 * Drives the till screen through the real main window. ScreenTestBed records every message box,
 * text prompt and opened document, and probe queries read back what reached the store. Each test
 * opens the till with F2 through open_till, feeds it codes with scan or wedge_scan, then checks
 * cart cells, total labels, the dialogs in the order they were asked and what checkout, hold or
 * reprint wrote. when_shown queues a handler before the key or click that opens a dialog, because
 * that key does not return until the dialog has closed. cleanup drops waits still pending and
 * resumes every held cart, so nothing reaches the next test.
 */
#include "config.h"
#include "controllers/product_controller.h"
#include "controllers/sales_controller.h"
#include "document_tools.h"
#include "number_format.h"
#include "operator_bed.h"
#include "platform/desktop.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/shell/main_window.h"
#include "views/till/fit_label.h"
#include "views/till/pos_checkout_dialog.h"
#include "views/till/pos_view.h"
#include "views/till/quick_add_customer_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Indices of the cart table's columns, in the order they are shown. A hidden column keeps its
// index, so cell(row, Total) still works when TaxRate is hidden.
enum Column { Barcode, Name, Rate, Qty, Discount, TaxRate, Total };

// Keys this far apart come from a person: no scanner is this slow.
constexpr int kPersonKeyGapMs = 80;

qint64 add_product(const QString& name, const QString& barcode, double price, double stock,
                   double tax = 0, double discount = 0)
{
    ProductSaveRequest r;
    r.name = name;
    r.sku = QStringLiteral("T-") + barcode;
    r.barcode = barcode;
    r.selling_price = price;
    r.tax_rate = tax;
    r.discount = discount;
    r.stock_qty = stock;
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
    return probe::integer("SELECT id FROM products WHERE barcode = ?", barcode);
}

} // namespace

// Tests grouped by what a cashier relies on. Each slot ending in _data feeds rows to the slot of
// the same name without it, which QtTest runs once per row.
class TestPosView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unknown_barcode_warns_and_leaves_an_empty_focused_field();
    void repeated_scans_grow_one_line_up_to_the_stock();
    void product_without_stock_cannot_be_added();
    void catalogue_discount_and_tax_make_the_line_total();
    void without_gstin_tax_is_hidden_and_not_charged();
    void gst_of_a_line_follows_the_registration_data();
    void gst_of_a_line_follows_the_registration();
    void cell_edits_data();
    void cell_edits();
    void chosen_suggestion_is_added_once();
    void f5_on_an_empty_cart_warns_and_stays();
    void exact_cash_payment_completes();
    void cash_change_and_insufficient_cash();
    void card_pays_at_most_what_remains();
    void a_payment_opened_again_pays_once();
    void split_payment_by_keyboard_data();
    void split_payment_by_keyboard();
    void hold_then_resume_brings_back_lines_and_customer();
    void reprint_data();
    void reprint();
    void quick_add_customer();
    void the_whole_road_of_one_sale();
    void receipt_failure_still_clears_the_recorded_sale();
    void failed_checkout_keeps_the_cart();
    void store_text_is_shown_as_text_never_as_markup();

    // Money: what the payment dialog asks for is what the store records.
    void open_cell_edit_counts_at_payment_and_hold_data();
    void open_cell_edit_counts_at_payment_and_hold();
    void payable_is_prefilled_as_shown_data();
    void payable_is_prefilled_as_shown();
    void points_pay_only_with_a_covering_balance_data();
    void points_pay_only_with_a_covering_balance();
    void a_scan_never_becomes_the_amount_received_data();
    void a_scan_never_becomes_the_amount_received();
    void printed_lines_add_up_and_are_stored_as_shown_data();
    void printed_lines_add_up_and_are_stored_as_shown();
    void large_payables_show_every_digit_and_are_paid_data();
    void large_payables_show_every_digit_and_are_paid();

    // Scans: the scanner always types into the search field.
    void scale_labels_add_weighed_lines_data();
    void scale_labels_add_weighed_lines();
    void a_weight_typed_before_the_product_data();
    void a_weight_typed_before_the_product();
    void the_selected_line_is_weighed_data();
    void the_selected_line_is_weighed();
    void a_held_cart_keeps_its_weighed_lines();
    void a_plu_typed_at_the_till_finds_its_product();
    void scans_land_in_the_cart_after_data();
    void scans_land_in_the_cart_after();
    void the_touched_line_is_scrolled_into_view();
    void enter_looks_up_what_was_typed_not_the_first_suggestion();
    void customer_field_shows_only_the_selected_customer_data();
    void customer_field_shows_only_the_selected_customer();
    void customer_chosen_from_the_suggestions();
    void customer_field_tells_a_scan_from_a_person_data();
    void customer_field_tells_a_scan_from_a_person();

    // Readable on a real screen.
    void message_boxes_show_their_whole_text_data();
    void message_boxes_show_their_whole_text();
    void long_names_leave_figures_and_headers_whole_data();
    void long_names_leave_figures_and_headers_whole();

    // Keyboard only.
    void cart_cells_are_edited_from_the_keyboard();
    void quick_add_and_reprint_keys();

    // Nothing swallows a scan.
    void a_scan_is_never_swallowed_data();
    void a_scan_is_never_swallowed();
    void typed_search_and_enter_data();
    void typed_search_and_enter();

    // A cart is emptied only on purpose.
    void escape_delete_and_cancel_data();
    void escape_delete_and_cancel();
    void the_cancel_key_data();
    void the_cancel_key();
    void resume_over_a_cart_data();
    void resume_over_a_cart();
    void resume_rechecks_the_stock_data();
    void resume_rechecks_the_stock();
    void held_carts_outlive_the_window_and_are_counted_at_exit_data();
    void held_carts_outlive_the_window_and_are_counted_at_exit();
    void quick_add_chooses_the_customer_data();
    void quick_add_chooses_the_customer();

    // Small but daily.
    void the_window_is_active_after_a_dialog_data();
    void the_window_is_active_after_a_dialog();
    void the_cart_and_held_list_show_where_one_is();

private:
    void wedge_scan(const QString& code, int gap_ms = 0);
    void reactivate();
    void double_click_cell(int row, int column);
    void open_till();
    void scan(const QString& code);
    void edit_cell(int row, int column, const QString& text);
    QString cell(int row, int column) const
    {
        return m_table->item(row, column) ? m_table->item(row, column)->text() : QString();
    }
    QString label(const char* name) const
    {
        return m_pos->findChild<QLabel*>(QLatin1String(name))->text();
    }
    void press(Qt::Key key) { QTest::keyClick(m_search, key); }
    void pay_by_card();
    void double_click_held(int row);

    // The bed owns the test store and the dialog and desktop recorders that every check reads. It
    // is made fresh in init and dropped last in cleanup.
    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<MainWindow> m_window;
    // Set only by open_till. They point into the window m_window owns, so a test that resets the
    // window must call open_till again before using them, as the exit test does.
    PosView* m_pos = nullptr;
    QLineEdit* m_search = nullptr;
    QTableWidget* m_table = nullptr;
};

// Only the bed is made here. Each test opens the till itself, after it has changed settings or
// products, so the till opens on them.
void TestPosView::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
}

void TestPosView::cleanup()
{
    // A wait for a dialog that never came must not act on a later test's dialog.
    for (QTimer* waiting : qApp->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        delete waiting;
    // Drops any dialog handler still queued by a test that failed before its dialog opened.
    cancel_when_shown();
    m_window.reset();
    // Held carts are kept in the store and outlast the window. Each one is resumed until the list
    // is empty, because resuming is what takes a cart off the list and so ends the loop.
    while (!SalesController::list_held_sales().empty())
        SalesController::resume_sale(SalesController::list_held_sales().front().hold_id);
    // The bed goes last, after the window and the held carts that used its store are gone.
    m_bed.reset();
}

void TestPosView::open_till()
{
    // F2 is the till's key in the main window. open_screen fills m_window and returns the till, or
    // null, which the QVERIFY catches.
    m_pos = open_screen<PosView>(m_window, Qt::Key_F2);
    QVERIFY(m_pos);
    m_search = m_pos->findChild<QLineEdit*>(QStringLiteral("searchInput"));
    // The search field and cart table are found by object name. Every helper below relies on these
    // two pointers.
    m_table = m_pos->findChild<QTableWidget*>(QStringLiteral("cartTable"));
}

void TestPosView::scan(const QString& code)
{
    // Focus goes to the search field first, so the keys arrive there whatever had the keyboard
    // before. This stands for a scanner whose text always lands in the search field.
    m_search->setFocus();
    QTest::keyClicks(m_search, code);
    m_pos->findChild<QCompleter*>()->popup()->hide(); // a scanner types too fast for the popup
    // Return on the field itself looks up the whole typed text: barcode, SKU or PLU. It does not
    // choose a suggestion.
    QTest::keyClick(m_search, Qt::Key_Return);
}

void TestPosView::edit_cell(int row, int column, const QString& text)
{
    // Marked, so that the rebuilt table (new items) can be told from this one.
    {
        const QSignalBlocker quiet(m_table); // not an edit of the cashier's
        m_table->item(row, column)->setData(Qt::UserRole + 1, true);
    }
    // The table needs focus and a current cell before editItem, so that the editor that opens
    // takes the keyboard.
    m_table->setFocus();
    m_table->setCurrentCell(row, column);
    m_table->editItem(m_table->item(row, column));
    // The delegate's line editor is found as whatever now has focus. If nothing opened, the
    // QVERIFY stops this helper.
    auto* editor = qobject_cast<QLineEdit*>(m_window->focusWidget());
    QVERIFY(editor);
    // Selecting all makes the typed text replace the cell's value instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Waits for the edit to be applied. The till builds new items after an edit, so the mark is
    // gone, or the row itself is gone when the edit removed the line, as a quantity of 0 does.
    QTRY_VERIFY(m_table->rowCount() <= row ||
                !m_table->item(row, column)->data(Qt::UserRole + 1).isValid());
}

// A keyboard-wedge scanner: each key goes to whatever has the keyboard at
// that moment, then Enter. With a gap between the keys, a person typing.
void TestPosView::wedge_scan(const QString& code, int gap_ms)
{
    // A popup list holds the keyboard while it is open, as on a real display.
    auto target = [this] {
        // A popup open at that moment, such as the completer list, takes the key ahead of the
        // focused widget.
        QWidget* popup = QApplication::activePopupWidget();
        return popup ? popup : m_window->focusWidget();
    };
    // The target is found again for each key, because one key can open the suggestion popup, which
    // then takes the next key, or close it and hand the keyboard back.
    for (const QChar ch : code) {
        QVERIFY(target());
        // gap_ms waits before each key. 0 is a scanner's pace and kPersonKeyGapMs a person's;
        // widgets that tell the two apart judge by these gaps.
        QTest::keyClick(target(), ch.toLatin1(), Qt::NoModifier, gap_ms);
        // What the key set off (a popup shown or hidden) happens before the
        // next key, as between a real scanner's keys.
        QCoreApplication::processEvents();
    }
    QVERIFY(target());
    // Enter goes to whatever holds the keyboard after the last key, just as a scanner's own Enter
    // would.
    QTest::keyClick(target(), Qt::Key_Return, Qt::NoModifier, gap_ms);
    // A short wait lets the lookup, focus moves and any popups that Enter set off finish before
    // the caller checks the result.
    QTest::qWait(10);
}

// The offscreen platform leaves a closed popup or dialog the active window;
// a window manager gives the activation back to the main window.
void TestPosView::reactivate()
{
    // activateWindow only asks to be activated; the wait makes sure keyboard focus checks are made
    // against an active window.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestPosView::double_click_cell(int row, int column)
{
    // The cell's rectangle on screen gives the point to click, so the click lands on that exact
    // cell.
    const QRect rect = m_table->visualItemRect(m_table->item(row, column));
    // The single click makes the cell current before the double click opens its editor, as a
    // person's clicks would.
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(m_table->viewport(), Qt::LeftButton, {}, rect.center());
    // The cell's editor must now hold the keyboard, or callers would type into the wrong widget.
    QVERIFY(qobject_cast<QLineEdit*>(m_window->focusWidget()));
}

// Each row sets the scale rules, scans one or more codes, then checks the one line, or the single
// box shown instead of it.
void TestPosView::scale_labels_add_weighed_lines_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("name"); // of the one line; empty: none
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("warning"); // title|text; empty: none

    // Two rule entries separated by a semicolon, one for each label kind the rows use. Every row
    // gives the same rules except the last, which gives none.
    const QString rules = u"21,5,weight,0;22,5,price,1"_s;
    // 1.250 kg at 64.00 a kilo makes 1.250 x 64.00 = 80.00 on the line.
    QTest::newRow("weight label: 1.250 kg at 64.00")
        << rules << QStringList{u"2100123012503"_s} << u"Basmati Rice"_s << u"1.250"_s << u"80.00"_s
        << QString();
    // The second label adds 0.500 kg to the same line instead of making a new one: 1.250 + 0.500 =
    // 1.750, and 1.750 x 64.00 = 112.00.
    QTest::newRow("two labels of the same rice")
        << rules << QStringList{u"2100123012503"_s, u"2100123005000"_s} << u"Basmati Rice"_s
        << u"1.750"_s << u"112.00"_s << QString();
    // The quantity is 19.99 / 64.00 = 0.3123, shown as 0.312. The total stays the printed 19.99,
    // not 0.312 x 64.00 = 19.97.
    QTest::newRow("price label: the line is the printed 19.99")
        << rules << QStringList{u"2200123119995"_s} << u"Basmati Rice"_s << u"0.312"_s << u"19.99"_s
        << QString();
    // The same code as the weight label, with its last digit changed. It is refused before any
    // product is looked up.
    QTest::newRow("wrong check digit adds nothing")
        << rules << QStringList{u"2100123012504"_s} << QString() << QString() << QString()
        << u"Invalid Barcode|Not a valid barcode: 2100123012504"_s;
    // The label is well formed, but no product has its item code, so the box names both the item
    // code and the whole barcode.
    QTest::newRow("unknown item code")
        << rules << QStringList{u"2100999012508"_s} << QString() << QString() << QString()
        << u"Product Not Found|No product has the scale's item code 00999 (barcode "
           "2100999012508)."_s;
    // A product's own barcode is looked up first, whatever it starts with.
    QTest::newRow("ordinary barcode that reads as a label")
        << rules << QStringList{u"2100123012503"_s, u"+own"_s} << u"Men's Slim Fit Jeans"_s
        << u"1.0"_s << QString() << QString();
    // Without rules the label is just an unknown barcode, so the usual Product Not Found text is
    // shown.
    QTest::newRow("no scale in the settings")
        << QString() << QStringList{u"2100123012503"_s} << QString() << QString() << QString()
        << u"Product Not Found|No product matches: 2100123012503"_s;
}

namespace {

// Product 1 becomes loose rice: 64.00 a kilo, 100 kg in stock, PLU 123.
void make_rice()
{
    // Raw SQL sets fields the save request does not carry, such as unit, sold_by_weight and plu,
    // on the store's first product.
    get_db_session([](Session& s) {
        s.exec("UPDATE products SET name = 'Basmati Rice', selling_price = 64, tax_rate = 0, "
               "discount = 0, unit = 'KGS', sold_by_weight = 1, plu = 123, stock_qty = 100 "
               "WHERE id = 1");
    });
}

// Rows name products by id. The barcode is read back so each scan uses whatever code the store
// holds for that id.
QString barcode_of(qint64 id)
{
    return probe::text("SELECT barcode FROM products WHERE id = ?", id);
}

} // namespace

// A weight typed and taken with Ctrl+W applies to the next product scanned. Each row checks the
// note shown, the line made and any box.
void TestPosView::a_weight_typed_before_the_product_data()
{
    QTest::addColumn<QString>("typed");   // before the weight key
    QTest::addColumn<bool>("escape");     // Esc pressed before the scan
    QTest::addColumn<qint64>("product");  // scanned: 1 the rice, 6 the jeans
    QTest::addColumn<QString>("qty");     // of the one line; empty: none
    QTest::addColumn<QString>("warning"); // title|text; empty: none

    // The weight is used as typed: one line of 1.250 of the rice.
    QTest::newRow("1.250 then the rice")
        << u"1.250"_s << false << qint64(1) << u"1.250"_s << QString();
    // ".5" is read as 0.5 and shown to three decimals as 0.500.
    QTest::newRow("grams without trailing zeros")
        << u".5"_s << false << qint64(1) << u"0.500"_s << QString();
    // A whole number is taken as 2 kg and shown as 2.000.
    QTest::newRow("a whole number") << u"2"_s << false << qint64(1) << u"2.000"_s << QString();
    // Esc forgets the weight, so the scan adds the rice's single unit, shown to three decimals as
    // 1.000.
    QTest::newRow("Esc drops the weight")
        << u"1.5"_s << true << qint64(1) << u"1.000"_s << QString();
    // The jeans are refused when scanned. Nothing is added, and the weight is used up all the
    // same.
    QTest::newRow("not sold by weight: refused, nothing added")
        << u"2"_s << false << qint64(6) << QString()
        << u"Not Sold by Weight|'Men's Slim Fit Jeans' is sold by the piece, not by weight: the "
           "weight 2.000 was not used and nothing was added."_s;
    // 150 is more than the 100 in stock. Unlike a cell edit, the line is not cut down to the
    // stock: nothing is added at all.
    QTest::newRow("more than in stock")
        << u"150"_s << false << qint64(1) << QString()
        << u"Out of Stock|Cannot add more of 'Basmati Rice'. Only 100.000 units are available "
           "in stock."_s;
    const QString invalid = u"Invalid Weight|A weight is a number above 0 with up to 3 decimals, "
                            "such as 1.250 (up to 100000.000): %1 is not one."_s;
    // A refused weight is forgotten: the scan then adds one unit.
    QTest::newRow("four decimals")
        << u"1.2505"_s << false << qint64(1) << u"1.000"_s << invalid.arg(u"1.2505"_s);
    // A comma is not taken as a decimal point, so "1,25" is refused like any other text that is
    // not a weight.
    QTest::newRow("a comma") << u"1,25"_s << false << qint64(1) << u"1.000"_s
                             << invalid.arg(u"1,25"_s);
    // Zero is not above 0, so it is refused too.
    QTest::newRow("zero") << u"0"_s << false << qint64(1) << u"1.000"_s << invalid.arg(u"0"_s);
    // 100001 is over the 100000.000 ceiling that the message names.
    QTest::newRow("too heavy") << u"100001"_s << false << qint64(1) << u"1.000"_s
                               << invalid.arg(u"100001"_s);
}

void TestPosView::a_weight_typed_before_the_product()
{
    QFETCH(QString, typed);
    QFETCH(bool, escape);
    QFETCH(qint64, product);
    QFETCH(QString, qty);
    QFETCH(QString, warning);
    make_rice();
    open_till();
    // The note label is what tells the cashier a weight is waiting for a product. It starts
    // hidden.
    auto* note = m_pos->findChild<QLabel*>(u"pendingWeightLabel"_s);
    QVERIFY(note);
    QVERIFY(!note->isVisible());
    m_search->setFocus();
    QTest::keyClicks(m_search, typed);
    m_pos->findChild<QCompleter*>()->popup()->hide();
    // Ctrl+W takes the search field's text as the weight, so the field is emptied instead of being
    // searched.
    QTest::keyClick(m_search, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(m_search->text(), QString()); // taken as the weight, not searched for
    // Every row whose box is not Invalid Weight had its weight taken at Ctrl+W, including the
    // jeans and out-of-stock rows, which are refused only at the scan.
    const bool accepted = !warning.startsWith(u"Invalid Weight|"_s);
    QCOMPARE(note->isVisible(), accepted);
    if (accepted) {
        // The note shows the weight to three decimals, for example ".5" as 0.500.
        QCOMPARE(note->text(),
                 u"Weight %1 for the next product: scan or choose it (Esc cancels)."_s.arg(
                     number_format::fixed(typed.toDouble(), 3)));
    }
    if (escape) {
        QTest::keyClick(m_search, Qt::Key_Escape);
        QVERIFY(!note->isVisible());
    }
    // The scan uses the same helper as a normal scan. The note must be gone afterwards, whether or
    // not the weight was used.
    scan(barcode_of(product));
    QVERIFY(!note->isVisible()); // a weight is for one product only

    QStringList shown;
    for (const auto& r : m_bed->dialogs.requests)
        shown << r.title + u'|' + r.text;
    // Each recorded box is compared as title|text. A row without a warning expects no box at all.
    QCOMPARE(shown, warning.isEmpty() ? QStringList{} : QStringList{warning});
    QCOMPARE(m_table->rowCount(), qty.isEmpty() ? 0 : 1);
    if (!qty.isEmpty())
        QCOMPARE(cell(0, Qty), qty);
    // The next scan is one unit again.
    if (qty.isEmpty()) {
        // Earlier boxes are cleared so that the second scan is judged by itself.
        m_bed->dialogs.requests.clear();
        scan(barcode_of(product));
        QVERIFY(m_bed->dialogs.requests.empty());
        // A product sold by weight shows its quantity to three decimals and one sold by the piece
        // to one, so one unit reads 1.000 for the rice and 1.0 for the jeans.
        QCOMPARE(cell(0, Qty), product == 1 ? u"1.000"_s : u"1.0"_s);
    }
}

// Ctrl+W, or the Weight button, on a selected line asks for a new weight for that line. Each row
// gives the answer and the boxes that follow.
void TestPosView::the_selected_line_is_weighed_data()
{
    QTest::addColumn<qint64>("product"); // in the cart: 1 the rice, 6 the jeans
    QTest::addColumn<bool>("selected");  // its line selected
    QTest::addColumn<QString>("answer"); // typed into the weight box; empty: no box
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QStringList>("boxes"); // title|text of each box after the weight box

    // The new weight replaces the quantity: 1.000 becomes 0.750.
    QTest::newRow("rice weighed again")
        << qint64(1) << true << u"0.750"_s << u"0.750"_s << QStringList{};
    // A bad answer leaves the line at its 1.000.
    QTest::newRow("rice, not a weight")
        << qint64(1) << true << u"abc"_s << u"1.000"_s
        << QStringList{u"Invalid Weight|A weight is a number above 0 with up to 3 decimals, "
                       "such as 1.250 (up to 100000.000): abc is not one."_s};
    // Unlike a weight typed before the scan, an answer above the stock is cut down to it: 120
    // becomes the 100.000 in stock.
    QTest::newRow("rice, more than in stock")
        << qint64(1) << true << u"120"_s << u"100.000"_s
        << QStringList{u"Out of Stock|Only 100.000 units are available in stock for "
                       "'Basmati Rice'."_s};
    // A piece product is not asked for a weight at all, so no answer is queued for this row.
    QTest::newRow("jeans are not weighed")
        << qint64(6) << true << QString() << u"1.0"_s
        << QStringList{u"Not Sold by Weight|'Men's Slim Fit Jeans' is sold by the piece, not "
                       "by weight: its quantity stays a whole number."_s};
    // With no line selected, the button explains the two ways to use a weight instead of asking
    // for one.
    QTest::newRow("no line selected")
        << qint64(1) << false << QString() << u"1.000"_s
        << QStringList{u"Weight|Type the weight (such as 1.250) in the search field, press "
                       "Ctrl+W, then scan the product. To weigh a line already in the cart, "
                       "select it and press Ctrl+W."_s};
}

void TestPosView::the_selected_line_is_weighed()
{
    QFETCH(qint64, product);
    QFETCH(bool, selected);
    QFETCH(QString, answer);
    QFETCH(QString, qty);
    QFETCH(QStringList, boxes);
    make_rice();
    open_till();
    scan(barcode_of(product));
    QCOMPARE(m_table->rowCount(), 1);
    // setCurrentItem(nullptr) leaves no current line, which is what the last row needs.
    if (selected)
        m_table->setCurrentCell(0, Name);
    else
        m_table->setCurrentItem(nullptr);
    // The queued answer is given to the next text prompt the recorder sees.
    if (!answer.isEmpty())
        m_bed->dialogs.answer_text(answer);
    auto* weigh = m_pos->findChild<QPushButton*>(u"weightButton"_s);
    QVERIFY(weigh);
    // The button's text names its shortcut, as the till's other buttons do.
    QCOMPARE(weigh->text(), u"Weight (Ctrl+W)"_s);
    QTest::mouseClick(weigh, Qt::LeftButton);

    QStringList shown;
    for (const auto& r : m_bed->dialogs.requests)
        shown << r.title + u'|' + r.text;
    if (!answer.isEmpty()) {
        QVERIFY(!shown.isEmpty());
        // The prompt, when there is one, comes first and names the line's product.
        QCOMPARE(shown.takeFirst(), u"Weight|Weight of Basmati Rice:"_s);
    }
    QCOMPARE(shown, boxes);
    QCOMPARE(cell(0, Qty), qty);
    // The cart's own figure must agree with the shown cell, so later totals use the same quantity.
    QCOMPARE(m_pos->cart().lines().front().quantity, qty.toDouble());
    // Whatever the outcome, the search field has the keyboard again, ready for the next scan.
    QVERIFY(m_search->hasFocus()); // back to the scanner
}

void TestPosView::a_held_cart_keeps_its_weighed_lines()
{
    // Only the weight label rule is set here, which is enough for the one label scanned.
    TestStore::set_setting("scale_barcode_rules", u"21,5,weight,0"_s);
    make_rice();
    open_till();
    // The label gives the rice's line a weighed 1.250, next to a jeans line of one piece.
    scan(u"2100123012503"_s); // 1.250 kg of PLU 123
    scan(barcode_of(6));
    QCOMPARE(cell(0, Qty), u"1.250"_s);
    QCOMPARE(cell(1, Qty), u"1.0"_s);
    // F9 holds the cart and empties the till.
    press(Qt::Key_F9);
    QCOMPARE(m_table->rowCount(), 0);
    // Kept in the store: weighed after a restart of the program too.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM held_sale_items WHERE sold_by_weight = 1"),
             qint64(1));
    // The held cart is listed once and resumed below with a click followed by a double click on
    // its entry.
    auto* held = m_pos->findChild<QListWidget*>(QStringLiteral("heldList"));
    QCOMPARE(held->count(), 1);
    const QRect entry = held->visualItemRect(held->item(0));
    QTest::mouseClick(held->viewport(), Qt::LeftButton, {}, entry.center());
    QTest::mouseDClick(held->viewport(), Qt::LeftButton, {}, entry.center());
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(cell(0, Qty), u"1.250"_s);
    QCOMPARE(cell(1, Qty), u"1.0"_s);
    // The weighed flag comes back per line, so only the rice keeps its three-decimal quantity.
    QVERIFY(m_pos->cart().lines()[0].sold_by_weight);
    QVERIFY(!m_pos->cart().lines()[1].sold_by_weight);
}

void TestPosView::a_plu_typed_at_the_till_finds_its_product()
{
    make_rice();
    // A PLU of four digits replaces the 123 that make_rice set.
    get_db_session([](Session& s) { s.exec("UPDATE products SET plu = 4711 WHERE id = 1"); });
    open_till();
    m_search->setFocus();
    QTest::keyClicks(m_search, u"0.750"_s);
    // The weight is taken first, so the PLU scan that follows must add 0.750 rather than one unit.
    QTest::keyClick(m_search, Qt::Key_W, Qt::ControlModifier);
    // The PLU is typed like a barcode and looked up when no barcode matches.
    scan(u"4711"_s);
    QVERIFY(m_bed->dialogs.requests.empty());
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Name), u"Basmati Rice"_s);
    QCOMPARE(cell(0, Qty), u"0.750"_s);
}

void TestPosView::scale_labels_add_weighed_lines()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, codes);
    QFETCH(QString, name);
    QFETCH(QString, qty);
    QFETCH(QString, total);
    QFETCH(QString, warning);
    if (!rules.isEmpty())
        TestStore::set_setting("scale_barcode_rules", rules);
    // The same change as make_rice, made inline here.
    get_db_session([](Session& s) {
        s.exec("UPDATE products SET name = 'Basmati Rice', selling_price = 64, tax_rate = 0, "
               "discount = 0, unit = 'KGS', sold_by_weight = 1, plu = 123, stock_qty = 100 "
               "WHERE id = 1");
    });
    // removeAll returns how many "+own" markers it removed. One is enough to give product 6 the
    // label's code as its own barcode.
    if (codes.removeAll(u"+own"_s) > 0) {
        get_db_session([](Session& s) {
            s.exec("UPDATE products SET barcode = '2100123012503' WHERE id = 6");
        });
    }
    open_till();
    for (const QString& code : codes)
        scan(code);
    if (warning.isEmpty()) {
        // A row without a warning expects no box at all, not merely no error.
        QVERIFY(m_bed->dialogs.requests.empty());
    } else {
        QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
        QCOMPARE(m_bed->dialogs.requests[0].title + u'|' + m_bed->dialogs.requests[0].text,
                 warning);
    }
    // A refused code leaves the cart empty, and the checks stop there.
    QCOMPARE(m_table->rowCount(), name.isEmpty() ? 0 : 1);
    if (name.isEmpty())
        return;
    QCOMPARE(cell(0, Name), name);
    QCOMPARE(cell(0, Qty), qty);
    // The "+own" row has no total to compare, since the jeans are added by their own barcode.
    if (total.isEmpty())
        return;
    QCOMPARE(cell(0, Total), total);
    // The sale records the printed amount to the paisa.
    const CheckoutRequest sale =
        m_pos->cart().checkout_request(1, std::nullopt, u"Cash"_s, m_pos->charges_tax());
    // The request the till would send is built from the cart, for user 1, with no customer and
    // Cash. Its first line must record the printed 19.99, not a total worked back from 0.312 kg.
    QCOMPARE(number_format::fixed(sale.items[0].total_amount, 2), total);
}

void TestPosView::unknown_barcode_warns_and_leaves_an_empty_focused_field()
{
    open_till();
    // The spaces around the code are trimmed: the box shows 999000 alone, the field is emptied and
    // keeps the keyboard.
    scan(QStringLiteral("  999000 "));
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_bed->dialogs.requests[0].title, QStringLiteral("Product Not Found"));
    QCOMPARE(m_bed->dialogs.requests[0].text, QStringLiteral("No product matches: 999000"));
    QVERIFY(m_search->text().isEmpty());
    QCOMPARE(m_window->focusWidget(), m_search);
    QCOMPARE(m_table->rowCount(), 0);
    // A SKU typed without choosing a suggestion names its product.
    scan(QStringLiteral("GROC-001"));
    // The count is still 1, so the SKU raised no box of its own.
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(cell(0, Name), QStringLiteral("Whole Wheat Bread"));
}

void TestPosView::repeated_scans_grow_one_line_up_to_the_stock()
{
    add_product(QStringLiteral("Three Left"), QStringLiteral("333"), 5.0, 3);
    open_till();
    // Each scan of the same barcode grows the one line by one unit: three scans give 3.0, all of
    // the stock.
    for (int i = 0; i < 3; ++i)
        scan(QStringLiteral("333"));
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Qty), QStringLiteral("3.0"));
    QVERIFY(m_bed->dialogs.requests.empty());
    // The fourth scan is refused, the box names the stock, and the line stays at 3.0.
    scan(QStringLiteral("333"));
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Out of Stock"_s});
    QCOMPARE(
        m_bed->dialogs.requests[0].text,
        QStringLiteral("Cannot add more of 'Three Left'. Only 3.0 units are available in stock."));
    QCOMPARE(cell(0, Qty), QStringLiteral("3.0"));
}

void TestPosView::product_without_stock_cannot_be_added()
{
    add_product(QStringLiteral("Sold Out"), QStringLiteral("000"), 5.0, 0);
    open_till();
    // With a stock of 0 even the first scan is refused, so no line is made.
    scan(QStringLiteral("000"));
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Out of Stock"_s});
    QCOMPARE(m_table->rowCount(), 0);
}

void TestPosView::catalogue_discount_and_tax_make_the_line_total()
{
    // 10 % off 39.99 is 3.999, shown as 4.00. 18 % tax on 35.99 is 6.4782, shown as 6.48, which
    // makes a line of 35.99 + 6.48 = 42.47.
    add_product(QStringLiteral("Discounted Jeans"), QStringLiteral("4242"), 39.99, 5, 18, 10);
    // The registration number has spaces around it and still counts as set, since tax is shown.
    TestStore::set_setting("store_gstin", QStringLiteral(" 29ABCDE1234F1Z5 "));
    open_till();
    scan(QStringLiteral("4242"));
    QCOMPARE(cell(0, Rate), QStringLiteral("39.99"));
    QCOMPARE(cell(0, Discount), QStringLiteral("4.00"));
    QCOMPARE(cell(0, TaxRate), QStringLiteral("18.0%"));
    QCOMPARE(cell(0, Total), QStringLiteral("42.47"));
    QVERIFY(!m_table->isColumnHidden(TaxRate));
    QVERIFY(!m_pos->findChild<QLabel*>(QStringLiteral("taxValue"))->isHidden());
    QCOMPARE(label("subtotalValue"), QStringLiteral("Rs.35.99"));
    QCOMPARE(label("taxValue"), QStringLiteral("Rs.6.48"));
    QCOMPARE(label("discountValue"), QStringLiteral("Rs.4.00"));
    QCOMPARE(label("netValue"), QStringLiteral("Rs.42.47"));
}

void TestPosView::without_gstin_tax_is_hidden_and_not_charged()
{
    open_till();
    // Without a registration number the jeans' 18 % is neither shown nor charged: the line is just
    // the 39.99 rate.
    scan(QStringLiteral("1234567890173")); // jeans, 18 %
    QVERIFY(m_table->isColumnHidden(TaxRate));
    QVERIFY(m_pos->findChild<QLabel*>(QStringLiteral("taxValue"))->isHidden());
    QCOMPARE(cell(0, Total), QStringLiteral("39.99"));
    QCOMPARE(label("netValue"), QStringLiteral("Rs.39.99"));
}

void TestPosView::gst_of_a_line_follows_the_registration_data()
{
    QTest::addColumn<QString>("registration");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<bool>("exempt");
    QTest::addColumn<QString>("rate_cell");
    // Each row scans a 118.00 product twice, so the line is 2 x 118.00 = 236.00 before any tax.
    QTest::addColumn<QString>("total");    // of 2 x 118.00 at 18 %
    QTest::addColumn<QString>("subtotal"); // the taxable value
    QTest::addColumn<QString>("tax");
    // Tax is added to the 236.00: 18 % is 42.48, making 278.48.
    QTest::newRow("regular, price before tax") << u"Regular"_s << false << false << u"18.0%"_s
                                               << u"278.48"_s << u"Rs.236.00"_s << u"Rs.42.48"_s;
    // The 236.00 already includes tax: 236.00 / 1.18 = 200.00 taxable, and the remaining 36.00 is
    // tax.
    QTest::newRow("regular, MRP") << u"Regular"_s << true << false << u"18.0%"_s << u"236.00"_s
                                  << u"Rs.200.00"_s << u"Rs.36.00"_s;
    // The line is marked Exempt and charges no tax, yet the tax column and label stay shown with
    // 0.00.
    QTest::newRow("regular, exempt") << u"Regular"_s << false << true << u"Exempt"_s << u"236.00"_s
                                     << u"Rs.236.00"_s << u"Rs.0.00"_s;
    // A composition registration charges no tax per line, so the tax column and label are hidden
    // and the line stays 236.00.
    QTest::newRow("composition, MRP") << u"Composition"_s << true << false << QString()
                                      << u"236.00"_s << u"Rs.236.00"_s << QString();
    // The registration setting decides, not the number: with Unregistered nothing is taxed even
    // though the number is set.
    QTest::newRow("unregistered, GSTIN kept") << u"Unregistered"_s << false << false << QString()
                                              << u"236.00"_s << u"Rs.236.00"_s << QString();
}

void TestPosView::gst_of_a_line_follows_the_registration()
{
    QFETCH(QString, registration);
    QFETCH(bool, inclusive);
    QFETCH(bool, exempt);
    QFETCH(QString, rate_cell);
    QFETCH(QString, total);
    QFETCH(QString, subtotal);
    QFETCH(QString, tax);
    const qint64 id =
        add_product(QStringLiteral("Shampoo 340ml"), QStringLiteral("8901"), 118.0, 10, 18);
    // The product flags are set with raw SQL because add_product does not carry them.
    get_db_session([&](Session& s) {
        s.exec("UPDATE products SET price_includes_tax = ?, tax_exempt = ? WHERE id = ?", inclusive,
               exempt, id);
    });
    TestStore::set_setting("store_gstin", QStringLiteral("29AAGCB7383J1Z4"));
    TestStore::set_setting("gst_registration", registration);
    open_till();
    scan(QStringLiteral("8901"));
    // Two scans make one line of quantity 2, which the totals in each row assume.
    scan(QStringLiteral("8901"));
    const bool taxed = !tax.isEmpty();
    QCOMPARE(m_table->isColumnHidden(TaxRate), !taxed);
    QCOMPARE(m_pos->findChild<QLabel*>(QStringLiteral("taxValue"))->isHidden(), !taxed);
    if (taxed) {
        QCOMPARE(cell(0, TaxRate), rate_cell);
        QCOMPARE(label("taxValue"), tax);
    }
    QCOMPARE(cell(0, Total), total);
    QCOMPARE(label("subtotalValue"), subtotal);
    QCOMPARE(label("netValue"), QStringLiteral("Rs.") + total);

    // A held cart comes back taxed the same way, and lists what it would pay.
    const auto request =
        m_pos->cart().checkout_request(1, std::nullopt, u"Cash"_s, m_pos->charges_tax());
    // The cart is held straight through the controller with no customer. The listed total must
    // match what the till shows.
    const auto held = SalesController::hold_sale(m_pos->cart().lines(), std::nullopt, 0.0);
    QVERIFY(held.ok);
    const auto listed = SalesController::list_held_sales();
    QCOMPARE(listed.size(), size_t(1));
    QCOMPARE(number_format::fixed(listed[0].total, 2), total);
    // Resuming returns the lines with both tax flags as they were held, so a resumed cart is taxed
    // the same way.
    const auto resumed = SalesController::resume_sale(held.hold_id);
    QVERIFY(resumed);
    QCOMPARE(resumed->items.size(), size_t(1));
    QCOMPARE(resumed->items[0].price_includes_tax, inclusive);
    QCOMPARE(resumed->items[0].tax_exempt, exempt);
    // The request built before the hold records the same net and line total the till showed.
    QCOMPARE(number_format::fixed(request.net_amount, 2), total);
    QCOMPARE(number_format::fixed(request.items[0].total_amount, 2), total);
}

void TestPosView::cell_edits_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("warning");
    // Starting line: 2 x 39.99 with a 4.00 discount (10 % in the catalogue), no GSTIN.
    QTest::newRow("letters in the rate") << int(Rate) << "abc" << 1 << "39.99"
                                         << "2.0"
                                         << "4.00"
                                         << "71.98"
                                         << "";
    QTest::newRow("letters in the quantity") << int(Qty) << "x1" << 1 << "39.99"
                                             << "2.0"
                                             << "4.00"
                                             << "71.98"
                                             << "";
    // A quantity of 0 takes the line out of the cart, leaving nothing to compare.
    QTest::newRow("quantity 0 removes the line") << int(Qty) << "0" << 0 << ""
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "";
    // A negative quantity takes the line out, as 0 does.
    QTest::newRow("negative quantity removes the line") << int(Qty) << "-2" << 0 << ""
                                                        << ""
                                                        << ""
                                                        << ""
                                                        << "";
    // 1.5 x 39.99 = 59.985, less 1.5 x 4.00 = 6.00, gives 53.985, shown as 53.98.
    QTest::newRow("fractional quantity") << int(Qty) << "1.5" << 1 << "39.99"
                                         << "1.5"
                                         << "4.00"
                                         << "53.98"
                                         << "";
    // 9 is more than the 5 in stock, so the quantity is cut to 5.0: 5 x 39.99 - 5 x 4.00 = 179.95,
    // with a box naming the stock.
    QTest::newRow("quantity above stock")
        << int(Qty) << "9" << 1 << "39.99"
        << "5.0"
        << "4.00"
        << "179.95"
        << "Only 5.0 units are available in stock for 'Discounted Jeans'.";
    // A rate of 3 is below the 4.00 discount, so the discount is cut to 3.00 and the line comes to
    // 0.00.
    QTest::newRow("rate below the discount") << int(Rate) << "3" << 1 << "3.00"
                                             << "2.0"
                                             << "3.00"
                                             << "0.00"
                                             << "";
    // A negative rate is taken as 0, which takes the discount down to 0.00 with it.
    QTest::newRow("negative rate becomes 0") << int(Rate) << "-5" << 1 << "0.00"
                                             << "2.0"
                                             << "0.00"
                                             << "0.00"
                                             << "";
    QTest::newRow("discount equal to the rate") << int(Discount) << "39.99" << 1 << "39.99"
                                                << "2.0"
                                                << "39.99"
                                                << "0.00"
                                                << "";
    // A discount above the rate is refused with a box. The line's discount becomes 0.00, so the
    // total is the full 2 x 39.99 = 79.98.
    QTest::newRow("discount above the rate") << int(Discount) << "50" << 1 << "39.99"
                                             << "2.0"
                                             << "0.00"
                                             << "79.98"
                                             << "Discount cannot exceed the product rate.";
    // Text that is not a finite number is ignored like letters.
    QTest::newRow("nan in the quantity") << int(Qty) << "nan" << 1 << "39.99"
                                         << "2.0"
                                         << "4.00"
                                         << "71.98"
                                         << "";
    // NaN in the rate is ignored just as in the quantity, whatever its letter case.
    QTest::newRow("nan in the rate") << int(Rate) << "NaN" << 1 << "39.99"
                                     << "2.0"
                                     << "4.00"
                                     << "71.98"
                                     << "";
    QTest::newRow("inf in the quantity") << int(Qty) << "inf" << 1 << "39.99"
                                         << "2.0"
                                         << "4.00"
                                         << "71.98"
                                         << "";
    QTest::newRow("-inf in the discount") << int(Discount) << "-inf" << 1 << "39.99"
                                          << "2.0"
                                          << "4.00"
                                          << "71.98"
                                          << "";
    // Above what a cell can show: refused with a warning, never recorded.
    QTest::newRow("barcode scanned into the rate")
        << int(Rate) << "1234567890128" << 1 << "39.99"
        << "2.0"
        << "4.00"
        << "71.98"
        << "The rate cannot be more than 1000000.00; 1234567890128 was not recorded.";
    // 250000 is above the quantity ceiling of 100000.0, so it is refused rather than cut down to
    // the stock.
    QTest::newRow("huge quantity")
        << int(Qty) << "250000" << 1 << "39.99"
        << "2.0"
        << "4.00"
        << "71.98"
        << "The quantity cannot be more than 100000.0; 250000 was not recorded.";
    QTest::newRow("huge discount")
        << int(Discount) << "1e9" << 1 << "39.99"
        << "2.0"
        << "4.00"
        << "71.98"
        << "The discount cannot be more than 1000000.00; 1e9 was not recorded.";
    // The ceiling itself is accepted: 2 x 1000000.00 - 2 x 4.00 = 1999992.00.
    QTest::newRow("largest rate taken") << int(Rate) << "1000000" << 1 << "1000000.00"
                                        << "2.0"
                                        << "4.00"
                                        << "1999992.00"
                                        << "";
}

void TestPosView::cell_edits()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(int, rows);
    QFETCH(QString, rate);
    QFETCH(QString, qty);
    QFETCH(QString, discount);
    QFETCH(QString, total);
    QFETCH(QString, warning);
    // The jeans carry 18 % tax and a 10 % discount, but no registration number is set, so the
    // lines in the rows are untaxed.
    add_product(QStringLiteral("Discounted Jeans"), QStringLiteral("4242"), 39.99, 5, 18, 10);
    open_till();
    scan(QStringLiteral("4242"));
    // Two scans make the starting line of quantity 2 that every row is worked from.
    scan(QStringLiteral("4242"));
    edit_cell(0, column, typed);
    QCOMPARE(m_table->rowCount(), rows);
    if (rows) {
        QCOMPARE(cell(0, Rate), rate);
        QCOMPARE(cell(0, Qty), qty);
        QCOMPARE(cell(0, Discount), discount);
        QCOMPARE(cell(0, Total), total);
    } else {
        // With the line gone, the net total goes back to 0.00.
        QCOMPARE(label("netValue"), QStringLiteral("Rs.0.00"));
    }
    if (warning.isEmpty())
        QVERIFY(m_bed->dialogs.requests.empty());
    else
        QCOMPARE(m_bed->dialogs.requests.back().text, warning);
}

void TestPosView::chosen_suggestion_is_added_once()
{
    open_till();
    m_search->setFocus();
    // Mixed case still finds the milk: suggestions ignore letter case.
    QTest::keyClicks(m_search, QStringLiteral("mIlK"));
    QAbstractItemView* popup = m_pos->findChild<QCompleter*>()->popup();
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->model()->rowCount(), 1);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    // The add may land only after the popup's activation has been handled, so the count is
    // retried.
    QTRY_COMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Name), QStringLiteral("Organic Milk 1L"));
    QCOMPARE(cell(0, Qty), QStringLiteral("1.0"));
    // The search field is emptied after the add, and the chosen suggestion is not added a second
    // time.
    QVERIFY(m_search->text().isEmpty());
    QVERIFY(m_bed->dialogs.requests.empty());
}

void TestPosView::f5_on_an_empty_cart_warns_and_stays()
{
    open_till();
    // F5 on an empty cart shows a box and stays on the till instead of opening the payment dialog.
    press(Qt::Key_F5);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Empty Cart"_s});
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("No items added in cart to checkout."));
    QCOMPARE(m_window->findChild<QStackedWidget*>(QStringLiteral("screenStack"))->currentWidget(),
             m_pos);
    // F9 on an empty cart is refused too, with its own box.
    press(Qt::Key_F9);
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Hold Failure"));
    // Elsewhere F5 is the Inventory screen's key again.
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QCOMPARE(m_window->findChild<QStackedWidget*>(QStringLiteral("screenStack"))->currentIndex(),
             4);
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(2));
}

void TestPosView::exact_cash_payment_completes()
{
    TestStore::set_setting("store_gstin", QStringLiteral("29ABCDE1234F1Z5"));
    open_till();
    scan(QStringLiteral("1234567890135")); // milk 3.20 with 5 % tax: 3.36
    QCOMPARE(label("netValue"), QStringLiteral("Rs.3.36"));
    QString payable;
    // The handler reads the payable and pays exactly that amount in cash.
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        payable = d.findChild<QLabel*>(QStringLiteral("amountPayable"))->text();
        auto* received = d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
        received->selectAll();
        // At a person's pace: keys as fast as a scanner's are refused as a scan.
        QTest::keyClicks(received, QStringLiteral("3.36"), Qt::NoModifier, 60);
        // Return is sent at the same person's pace as the digits.
        QTest::keyClick(received, Qt::Key_Return, Qt::NoModifier,
                        60); // the default button completes
    });
    press(Qt::Key_F5);
    QCOMPARE(payable, QStringLiteral("Rs.3.36"));
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Invoice INV-0001 processed successfully!"));
    // The stored net is compared with the unrounded 3.2 x 1.05 by QCOMPARE's fuzzy check for
    // doubles.
    QCOMPARE(probe::real("SELECT net_amount FROM sales WHERE invoice_number = 'INV-0001'"),
             3.2 * 1.05);
    QCOMPARE(probe::text("SELECT payment_method FROM sales"), QStringLiteral("Cash"));
}

void TestPosView::cash_change_and_insufficient_cash()
{
    // One item at 463.20, with stock for two.
    add_product(QStringLiteral("Big Ticket"), QStringLiteral("4632"), 463.20, 2);
    open_till();
    scan(QStringLiteral("4632"));
    QString change;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        auto* received = d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
        auto* complete = d.findChild<QPushButton*>(QStringLiteral("successButton"));
        // 400 is below 463.20, so completing shows Insufficient Cash and the dialog stays open.
        received->setValue(400.0);
        QTest::mouseClick(complete, Qt::LeftButton);
        // If the dialog closed on 400 after all, nothing more is done, and the checks below then
        // fail on the titles.
        if (!d.isVisible())
            return;
        // 500 covers the payable, and the change shown is 500.00 - 463.20 = 36.80.
        received->setValue(500.0);
        change = d.findChild<QLabel*>(QStringLiteral("changeReturn"))->text();
        QTest::mouseClick(complete, Qt::LeftButton);
    });
    press(Qt::Key_F5);
    QCOMPARE(m_bed->dialogs.titles(), (QStringList{u"Insufficient Cash"_s, u"Success"_s}));
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Amount received is less than the net payable amount."));
    QCOMPARE(change, QStringLiteral("Rs.36.80"));
    // The refused first try recorded nothing, so there is one sale in all.
    QCOMPARE(probe::rows("sales"), 1);
}

void TestPosView::card_pays_at_most_what_remains()
{
    // The dialog is built directly with a payable and a currency symbol, with no till behind it.
    POSCheckoutDialog dialog(463.2, QStringLiteral("Rs."));
    DialogRecorder recorder;
    auto* received = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
    auto* mode = dialog.findChild<QComboBox*>(QStringLiteral("paymentMode"));
    // Five payment modes. Cash is first and is the default; the keyboard rows elsewhere reach Card
    // with Ctrl+2 and UPI with Ctrl+3.
    QCOMPARE(mode->count(), 5);
    QCOMPARE(dialog.payment_method(), QStringLiteral("Cash"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("changeReturn"))->text(),
             QStringLiteral("Rs.0.00"));
    // Cash received of 10 is left in the field before the mode changes.
    received->setValue(10);
    // A new mode starts from what remains.
    mode->setCurrentText(QStringLiteral("Card"));
    // Switching to Card replaces the 10 with the whole 463.20 still to pay.
    QCOMPARE(received->value(), 463.2);
    QCOMPARE(dialog.payment_method(), QStringLiteral("Card"));
    // A card pays no change.
    received->setValue(500);
    // The 500 typed is above what remains, which a card may not pay.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("successButton")),
                      Qt::LeftButton);
    // A box says only cash gives change, and the dialog is not accepted.
    QCOMPARE(recorder.titles(), QStringList{u"Change From Cash Only"_s});
    QVERIFY(dialog.result() != int(QDialog::Accepted));
    // After the refusal the received amount goes back to what remains.
    QCOMPARE(received->value(), 463.2);
    // Above a million: the field holds the whole payable, so cash pays it as a card does.
    for (const QString& method : {QStringLiteral("Cash"), QStringLiteral("UPI")}) {
        // A payable of 2,000,000 is above a million. The received field still holds all of it, so
        // Cash and UPI complete without a box, as Card does.
        POSCheckoutDialog huge(2000000.0, QStringLiteral("Rs."));
        DialogRecorder quiet;
        huge.findChild<QComboBox*>(QStringLiteral("paymentMode"))->setCurrentText(method);
        QCOMPARE(huge.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"))->value(),
                 2000000.0);
        QTest::mouseClick(huge.findChild<QPushButton*>(QStringLiteral("successButton")),
                          Qt::LeftButton);
        QVERIFY(quiet.requests.empty());
        QCOMPARE(huge.result(), int(QDialog::Accepted));
    }
}

void TestPosView::a_payment_opened_again_pays_once()
{
    // The till opens the payment again when the buyer's particulars are not
    // given: what it then takes replaces the last payment, and a part taken
    // before stays.
    POSCheckoutDialog dialog(463.2, QStringLiteral("Rs."));
    // The recorder catches any box. None is expected in the whole flow.
    DialogRecorder recorder;
    auto* received = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
    auto* complete = dialog.findChild<QPushButton*>(QStringLiteral("successButton"));
    // 63.20 taken as the first part, so UPI is left with 463.20 - 63.20 = 400.00.
    received->setValue(63.2);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("addTender")), Qt::LeftButton);
    dialog.findChild<QComboBox*>(QStringLiteral("paymentMode"))->setCurrentText(u"UPI"_s);
    for (int opened = 0; opened < 2; ++opened) {
        // The result is cleared before each completion so the dialog's second acceptance can be
        // seen.
        dialog.setResult(0);
        QTest::mouseClick(complete, Qt::LeftButton);
        // Both openings must end with the same two parts: the second completion replaces the last
        // part instead of adding a third.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.tenders().size(), std::size_t(2));
        QCOMPARE(dialog.tenders()[0].amount, 63.2);
        QCOMPARE(dialog.tenders()[1].amount, 400.0);
        QCOMPARE(dialog.payment_method(), u"Split"_s);
    }
    QVERIFY(recorder.requests.empty());
}

void TestPosView::split_payment_by_keyboard_data()
{
    // Steps are separated by "|". An amount is typed at a person's pace; a name beginning with
    // "Ctrl+" is that key with Control; Enter is Return.
    QTest::addColumn<QString>("keys"); // per step: an amount, or a key name
    // Each stored part reads mode:amount:received, in the order the parts were taken.
    QTest::addColumn<QString>("payments");
    QTest::addColumn<QString>("method");
    // 463.20 to pay.
    QTest::newRow("cash part, UPI the rest")
        << u"400|Ctrl+Enter|Ctrl+3|Enter"_s << u"Cash:400.0:400.0 UPI:63.2:63.2"_s << u"Split"_s;
    // First row: 400 in cash, Ctrl+Enter keeps it as a part, and UPI is filled with the remaining
    // 63.20. This row: a card part of 100, then cash for the remaining 363.20 with 500 handed
    // over, since change comes only from cash.
    QTest::newRow("card part, cash the rest with change")
        << u"Ctrl+2|100|Ctrl+Enter|Ctrl+1|500|Enter"_s << u"Card:100.0:100.0 Cash:363.2:500.0"_s
        << u"Split"_s;
    // Ctrl+Backspace takes back the cash part, so UPI alone pays 463.20 and the sale is recorded
    // as UPI, not Split.
    QTest::newRow("a part taken back")
        << u"400|Ctrl+Enter|Ctrl+Backspace|Ctrl+3|Enter"_s << u"UPI:463.2:463.2"_s << u"UPI"_s;
    // Enter on a card amount below the remainder keeps it as a part instead of completing. Cash is
    // then filled with the remaining 400.00.
    QTest::newRow("Enter on a card part below the rest keeps it")
        << u"Ctrl+2|63.2|Enter|Ctrl+1|Enter"_s << u"Card:63.2:63.2 Cash:400.0:400.0"_s
        << u"Split"_s;
}

void TestPosView::split_payment_by_keyboard()
{
    QFETCH(QString, keys);
    QFETCH(QString, payments);
    QFETCH(QString, method);
    add_product(QStringLiteral("Big Ticket"), QStringLiteral("4632"), 463.20, 2);
    open_till();
    scan(QStringLiteral("4632"));
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        auto* received = d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
        for (const QString& step : keys.split(QLatin1Char('|'))) {
            // Keys go to whatever has the keyboard in the dialog, falling back to the received
            // field.
            QWidget* target = d.focusWidget() ? d.focusWidget() : received;
            if (step == QLatin1String("Enter")) {
                QTest::keyClick(target, Qt::Key_Return, Qt::NoModifier, 60);
            } else if (step.startsWith(QLatin1String("Ctrl+"))) {
                const QString key = step.mid(5);
                // "Enter" and "Backspace" map to their keys. A digit maps to the Qt key with the
                // same code, since Qt numbers the digit keys by their character codes.
                const Qt::Key code = key == QLatin1String("Enter") ? Qt::Key_Return
                                     : key == QLatin1String("Backspace")
                                         ? Qt::Key_Backspace
                                         : Qt::Key(key[0].unicode());
                QTest::keyClick(target, code, Qt::ControlModifier, 60);
            } else {
                // The field's old amount is selected so that the typed amount replaces it.
                received->selectAll();
                // At a person's pace: keys as fast as a scanner's are refused as a scan.
                QTest::keyClicks(target, step, Qt::NoModifier, 60);
            }
        }
    });
    press(Qt::Key_F5);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    QCOMPARE(probe::text("SELECT payment_method FROM sales"), method);
    // The parts are joined in id order, which is the order they were taken in.
    QCOMPARE(probe::text("SELECT group_concat(tender || ':' || amount || ':' || received, ' ') "
                         "FROM (SELECT * FROM sale_payments ORDER BY id)"),
             payments);
}

void TestPosView::hold_then_resume_brings_back_lines_and_customer()
{
    open_till();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    // The first entry is the walk-in customer, shown without a phone number.
    QCOMPARE(customers->itemText(0), QStringLiteral("Walk-in Customer"));
    QCOMPARE(customers->findText(QStringLiteral("Walk-in Customer (0000000000)")), -1);
    // The customer with 150 loyalty points is chosen, and the label shows that balance.
    customers->setCurrentIndex(customers->findText(QStringLiteral("Arlo Fenn (+1 555-0100)")));
    QCOMPARE(label("loyaltyLabel"), QStringLiteral("Loyalty Points Available: 150"));
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890135"));
    // The milk's rate is edited to 3 before the hold, to show the edit is held too.
    edit_cell(1, Rate, QStringLiteral("3"));
    press(Qt::Key_F9);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Held"_s});
    QVERIFY(m_bed->dialogs.requests[0].text.startsWith(
        QStringLiteral("Transaction saved on hold with code: HLD-")));
    QCOMPARE(m_table->rowCount(), 0);
    // The hold empties the cart and goes back to the walk-in customer.
    QCOMPARE(customers->currentIndex(), 0);
    auto* held = m_pos->findChild<QListWidget*>(QStringLiteral("heldList"));
    QCOMPARE(held->count(), 1);
    QVERIFY(held->item(0)->text().contains(QStringLiteral("| Items: 2 | Time: ")));
    // The entry's text colour is the light shade the held list uses.
    QCOMPARE(held->item(0)->foreground().color(), QColor(QStringLiteral("#f3f4f6")));

    scan(QStringLiteral("1234567890142")); // a cart being built, discarded when asked
    // The till asks what to do with the cart being built; the queued Discard answer drops it.
    m_bed->dialogs.answer_text(QStringLiteral("Discard"));
    const QRect entry = held->visualItemRect(held->item(0));
    QTest::mouseClick(held->viewport(), Qt::LeftButton, {}, entry.center());
    // A click followed by a double click on the entry resumes it, as a person would.
    QTest::mouseDClick(held->viewport(), Qt::LeftButton, {}, entry.center());
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(cell(0, Name), QStringLiteral("Whole Wheat Bread"));
    // The edited rate of 3.00 came back with the resumed cart, and the held entry is gone.
    QCOMPARE(cell(1, Rate), QStringLiteral("3.00"));
    QCOMPARE(customers->currentText(), QStringLiteral("Arlo Fenn (+1 555-0100)"));
    QCOMPARE(held->count(), 0);
}

void TestPosView::reprint_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("width_setting");
    QTest::addColumn<QString>("warning");
    // The page width in points: 58 mm is about 164 points and 80 mm about 226, at 72 points an
    // inch.
    QTest::addColumn<double>("page_width");
    // The spaces around the typed number are trimmed before the message names it.
    QTest::newRow("unknown number") << " INV-9999 "
                                    << "58"
                                    << "No sale invoice found with number: INV-9999" << 0.0;
    QTest::newRow("known, 58 mm") << "INV-0001"
                                  << "58"
                                  << "" << 164.0;
    // A width setting that is not a number prints at 80 mm.
    QTest::newRow("width with letters prints at 80 mm") << " INV-0001"
                                                        << "8O"
                                                        << "" << 226.0;
    // Only spaces searches for nothing: no box and no document opened.
    QTest::newRow("only spaces") << "   "
                                 << "58"
                                 << "" << 0.0;
    // The number as a cashier reads it off a receipt or says it.
    QTest::newRow("the number alone") << "1"
                                      << "58"
                                      << "" << 164.0;
    // "0001", "inv-0001" and " Inv 1 " all name the one recorded invoice, INV-0001.
    QTest::newRow("with its zeros") << "0001"
                                    << "58"
                                    << "" << 164.0;
    QTest::newRow("in small letters") << "inv-0001"
                                      << "58"
                                      << "" << 164.0;
    QTest::newRow("with a space and no zeros") << " Inv 1 "
                                               << "58"
                                               << "" << 164.0;
    // Only one sale exists, so the number 2 names no invoice.
    QTest::newRow("another number alone") << "2"
                                          << "58"
                                          << "No sale invoice found with number: 2" << 0.0;
}

void TestPosView::reprint()
{
    QFETCH(QString, typed);
    QFETCH(QString, width_setting);
    QFETCH(QString, warning);
    QFETCH(double, page_width);
    CheckoutRequest sale;
    sale.user_id = 1;
    sale.payment_method = QStringLiteral("Cash");
    // One unit of product 1 at 2.50 makes INV-0001 exist before the till opens.
    sale.items.push_back({1, 1, 2.5, 0, 0, 2.5});
    sale.total_amount = sale.net_amount = 2.5;
    QVERIFY(SalesController::process_checkout(sale).ok);
    // The width is read when the receipt is printed, so it is set before the reprint.
    TestStore::set_setting("receipt_printer_width", width_setting);
    open_till();
    m_bed->dialogs.answer_text(typed);
    QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("reprintButton")),
                      Qt::LeftButton);
    // The first request is always the prompt for the number; a warning, when there is one, is the
    // last.
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::TextInput);
    QCOMPARE(m_bed->dialogs.requests[0].title, QStringLiteral("Reprint Receipt"));
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Enter Bill/Invoice or Credit Note Number:"));
    if (!warning.isEmpty()) {
        QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Not Found"));
        QCOMPARE(m_bed->dialogs.requests.back().text, warning);
    }
    if (page_width > 0) {
        QCOMPARE(m_bed->desktop.opened.size(), 1);
        // The reprint opens one document, and its page is as wide as the row expects.
        QCOMPARE(document_tools::page_size(m_bed->desktop.opened[0]).width(), page_width);
    } else {
        QVERIFY(m_bed->desktop.opened.isEmpty());
    }
}

void TestPosView::quick_add_customer()
{
    open_till();
    when_shown<QuickAddCustomerDialog>([this](QuickAddCustomerDialog& d) {
        auto* save = d.findChild<QPushButton*>(QStringLiteral("primaryButton"));
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("customerName")),
                         QStringLiteral("Nia Okafor"));
        // Saving with no phone shows Required fields, and the dialog stays open.
        QTest::mouseClick(save, Qt::LeftButton); // no phone yet
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("customerPhone")),
                         QStringLiteral("0000000000"));
        // A phone that another customer already has is refused with Error, and the dialog stays
        // open.
        QTest::mouseClick(save, Qt::LeftButton); // the walk-in row's phone
        auto* phone = d.findChild<QLineEdit*>(QStringLiteral("customerPhone"));
        phone->clear();
        // The spaces around the phone are trimmed before it is saved and shown.
        QTest::keyClicks(phone, QStringLiteral(" +1 555-0177 "));
        QTest::mouseClick(save, Qt::LeftButton);
    });
    QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("quickAddCustomer")),
                      Qt::LeftButton);
    // The three boxes, in the order of the three saves.
    QCOMPARE(m_bed->dialogs.titles(), (QStringList{u"Required fields"_s, u"Error"_s, u"Saved"_s}));
    QCOMPARE(m_bed->dialogs.requests[1].text,
             QStringLiteral("Customer with this phone number already exists."));
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    // The customer added is the one being served.
    QVERIFY(customers->findText(QStringLiteral("Nia Okafor (+1 555-0177)")) > 0);
    // The new customer is added to the list and becomes the one being served.
    QCOMPARE(customers->currentText(), QStringLiteral("Nia Okafor (+1 555-0177)"));
    // No email was given and points start at 0; IFNULL turns the missing email into "none".
    QCOMPARE(probe::text("SELECT IFNULL(email, 'none') || '|' || loyalty_points FROM customers "
                         "WHERE name = 'Nia Okafor'"),
             QStringLiteral("none|0"));
}

void TestPosView::the_whole_road_of_one_sale()
{
    // An 80 mm roll, so the receipt's page is 226 points wide.
    TestStore::set_setting("receipt_printer_width", QStringLiteral("80"));
    open_till();
    // Two scans of the bread grow one line; the third code adds a second line.
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890203"));
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    // The customer with id 2 and 50 points, whose name must appear on the receipt.
    customers->setCurrentIndex(customers->findText(QStringLiteral("Maris Quell (+1 555-0111)")));
    QStringList order;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        d.findChild<QComboBox*>(QStringLiteral("paymentMode"))
            ->setCurrentText(QStringLiteral("UPI"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")),
                          Qt::LeftButton);
    });
    // The PAY button does what F5 does.
    QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("successButton")),
                      Qt::LeftButton);

    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    // 144.99 is 2 x 2.50 for the bread plus the second line's 139.99, bought by customer 2 and
    // paid by UPI.
    QCOMPARE(probe::text("SELECT invoice_number || '|' || payment_method || '|' || customer_id || "
                         "'|' || net_amount "
                         "FROM sales"),
             QStringLiteral("INV-0001|UPI|2|144.99"));
    // Two lines are stored, and the bread's stock drops from 50 to 48.
    QCOMPARE(probe::rows("sale_items"), 2);
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE barcode = '1234567890128'"), 48.0);
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE barcode = '1234567890203'"), 7.0);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE change_type = 'Sale' AND "
                            "reference_id = 'INV-0001' "
                            "AND ? = 1",
                            1),
             2);
    // The 50 points held before plus the 14 this sale earns.
    QCOMPARE(probe::integer("SELECT loyalty_points FROM customers WHERE id = 2"), 50 + 14);
    const QString receipt =
        QDir(config::paths().INVOICES_DIR).filePath(QStringLiteral("receipt_INV-0001.pdf"));
    // The receipt is saved under the invoice number and opened once.
    QCOMPARE(m_bed->desktop.opened, QStringList{receipt});
    // The 80 mm roll, one page as long as the receipt.
    QCOMPARE(document_tools::page_count(receipt), 1);
    QCOMPARE(document_tools::page_size(receipt).width(), 226.0);
    QVERIFY(document_tools::text(receipt).contains(QStringLiteral("Maris Quell")));
    // After the sale the till is empty again, back on the walk-in customer, with a net of 0.00.
    QCOMPARE(m_table->rowCount(), 0);
    QCOMPARE(customers->currentIndex(), 0);
    QCOMPARE(label("netValue"), QStringLiteral("Rs.0.00"));
}

void TestPosView::receipt_failure_still_clears_the_recorded_sale()
{
    m_bed->desktop.accepts = false; // no PDF viewer on this PC
    open_till();
    scan(QStringLiteral("1234567890128"));
    when_shown<POSCheckoutDialog>([](POSCheckoutDialog& d) {
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")),
                          Qt::LeftButton);
    });
    press(Qt::Key_F5);
    // The sale is recorded first, and the failure to open the receipt comes after it, naming the
    // invoice and the way to print it again.
    QCOMPARE(m_bed->dialogs.titles(), (QStringList{u"Success"_s, u"Receipt Not Printed"_s}));
    QVERIFY(m_bed->dialogs.requests[1].text.contains(QStringLiteral("INV-0001")));
    QVERIFY(m_bed->dialogs.requests[1].text.contains(QStringLiteral("Reprint Old Bill")));
    // The sale was recorded, so the cart is cleared even though no receipt was opened.
    QCOMPARE(m_table->rowCount(), 0);
    QCOMPARE(probe::rows("sales"), 1);
}

void TestPosView::failed_checkout_keeps_the_cart()
{
    // Stock put in by hand, so no ledger row keeps it from being deleted.
    const qint64 doomed = get_db_session([](Session& s) {
        // The product's id is kept so the error text can be checked.
        return s.insert("INSERT INTO products (name, barcode, purchase_price, selling_price, "
                        "tax_rate, discount, "
                        "stock_qty, min_stock_alert) VALUES ('Doomed', '5151', 1, 2, 0, 0, 5, 5)");
    });
    open_till();
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("5151"));
    // Removed from the catalogue while it sits in the cart.
    QVERIFY(ProductController::delete_product(operator_bed::kAdministrator, doomed).ok);
    when_shown<POSCheckoutDialog>([](POSCheckoutDialog& d) {
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")),
                          Qt::LeftButton);
    });
    press(Qt::Key_F5);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Checkout Error"_s});
    // The checkout names the missing product by id. Both lines stay in the cart and no sale is
    // stored.
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Product ID %1 not found.").arg(doomed));
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(probe::rows("sales"), 0);
}

// ---- money: what the dialog asks for is what the store records ----

void TestPosView::open_cell_edit_counts_at_payment_and_hold_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("payable"); // shown by the payment dialog; empty: no dialog
    // The quantity read back from the sale or from the held cart.
    QTest::addColumn<double>("recorded"); // quantity sold or held; 0: nothing
    QTest::addColumn<QString>("warning");
    // One unit at 2.625 in the cart; the Qty cell is open with 5 typed, no Enter.
    // A catalogue price of 2.625 is charged as the 2.62 the cart shows: 5 x 2.62.
    QTest::newRow("F5") << "F5"
                        << "5"
                        << "Rs.13.10" << 5.0 << "";
    // The PAY button, like F5, takes the open edit into the payment: 5 x 2.62 = 13.10.
    QTest::newRow("PAY button") << "pay"
                                << "5"
                                << "Rs.13.10" << 5.0 << "";
    // F9 holds the cart with the open edit's 5. No payment dialog opens.
    QTest::newRow("F9") << "F9"
                        << "5"
                        << "" << 5.0 << "";
    QTest::newRow("Hold button") << "hold"
                                 << "5"
                                 << "" << 5.0 << "";
    // The refused quantity stops the payment before the dialog opens, and nothing is recorded.
    QTest::newRow("F5 with a refused quantity stops")
        << "F5"
        << "1234567890128"
        << "" << 0.0
        << "The quantity cannot be more than 100000.0; 1234567890128 was not recorded.";
    // 50 is more than the 10 in stock, so the hold stops and the cashier sees the corrected line
    // first.
    QTest::newRow("F9 above the stock stops")
        << "F9"
        << "50"
        << "" << 0.0 << "Only 10.0 units are available in stock for 'Loose Tea'.";
}

void TestPosView::open_cell_edit_counts_at_payment_and_hold()
{
    QFETCH(QString, trigger);
    QFETCH(QString, typed);
    QFETCH(QString, payable);
    QFETCH(double, recorded);
    QFETCH(QString, warning);
    add_product(QStringLiteral("Loose Tea"), QStringLiteral("2625"), 2.625, 10);
    open_till();
    scan(QStringLiteral("2625"));
    // 2.625 is shown as 2.62, and the net charged follows the shown figure.
    QCOMPARE(label("netValue"), QStringLiteral("Rs.2.62"));
    // The editor stays open with 5 typed and no Enter, so the trigger must take the value from the
    // editor.
    double_click_cell(0, Qty);
    auto* editor = qobject_cast<QLineEdit*>(m_window->focusWidget());
    editor->selectAll();
    QTest::keyClicks(editor, typed);

    QString shown;
    bool dialog_opened = false;
    if (trigger == QLatin1String("F5") || trigger == QLatin1String("pay")) {
        when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
            dialog_opened = true;
            shown = d.findChild<QLabel*>(QStringLiteral("amountPayable"))->text();
            QTest::keyClick(d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived")),
                            Qt::Key_Return);
        });
    }
    // F5 and F9 go to the open editor, which passes them on to the till.
    if (trigger == QLatin1String("F5"))
        QTest::keyClick(editor, Qt::Key_F5);
    else if (trigger == QLatin1String("F9"))
        QTest::keyClick(editor, Qt::Key_F9);
    else if (trigger == QLatin1String("pay"))
        QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("successButton")),
                          Qt::LeftButton);
    else
        QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("holdButton")),
                          Qt::LeftButton);
    // A short wait lets the queued work from the key or click finish.
    QTest::qWait(20);
    if (!payable.isEmpty()) {
        QCOMPARE(shown, payable);
        // The stored quantity is the edited 5, and the stored net is exactly the payable shown.
        QCOMPARE(probe::real("SELECT quantity FROM sale_items"), recorded);
        // Recorded as shown.
        QCOMPARE(QStringLiteral("Rs.") +
                     number_format::fixed(probe::real("SELECT net_amount FROM sales"), 2),
                 payable);
    } else {
        // Hold and refused rows open no payment dialog and record no sale.
        QVERIFY(!dialog_opened);
        QCOMPARE(probe::rows("sales"), 0);
    }
    const auto held = SalesController::list_held_sales();
    // A held cart is resumed to read its quantity, which also takes it off the list.
    if (payable.isEmpty() && recorded > 0) {
        QCOMPARE(held.size(), size_t(1));
        const auto resumed = SalesController::resume_sale(held.front().hold_id);
        QVERIFY(resumed);
        QCOMPARE(resumed->items.front().quantity, recorded);
    } else {
        QVERIFY(held.empty());
    }
    if (warning.isEmpty()) {
        QVERIFY(!m_bed->dialogs.titles().contains(QStringLiteral("Out of Stock")));
    } else {
        // Nothing was paid or held: the cashier sees the corrected cart first.
        QCOMPARE(m_bed->dialogs.requests.back().text, warning);
        QCOMPARE(m_table->rowCount(), 1);
        // The line is left either at 1.0 or at the 10.0 in stock, but never at the refused figure.
        QVERIFY(cell(0, Qty) == QLatin1String("1.0") || cell(0, Qty) == QLatin1String("10.0"));
    }
}

void TestPosView::payable_is_prefilled_as_shown_data()
{
    QTest::addColumn<double>("net");
    QTest::addColumn<QString>("shown");
    // 2.625 is exactly halfway and goes to the even cent, 2.62.
    QTest::newRow("exact half goes to the even cent") << 2.625 << "2.62";
    // 0.125 likewise goes to the even cent, 0.12.
    QTest::newRow("exact half, even below") << 0.125 << "0.12";
    // As a double, 2.675 is slightly below the half, so it shows as 2.67.
    QTest::newRow("double just below a half") << 2.675 << "2.67";
    // 3.2 x 1.05 as a double is not exactly 3.36, yet it is shown and prefilled as 3.36.
    QTest::newRow("tax makes three decimals") << 3.2 * 1.05 << "3.36";
}

void TestPosView::payable_is_prefilled_as_shown()
{
    QFETCH(double, net);
    QFETCH(QString, shown);
    POSCheckoutDialog dialog(net, QStringLiteral("Rs."));
    auto* received = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("amountPayable"))->text(),
             QStringLiteral("Rs.") + shown);
    // The received field is prefilled with the same figure the payable label shows.
    QCOMPARE(received->text(), shown);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("changeReturn"))->text(),
             QStringLiteral("Rs.0.00"));
    // Taking exactly what is shown completes; a cent less does not.
    DialogRecorder recorder;
    // One cent below the shown figure is refused as Insufficient Cash.
    received->setValue(received->value() - 0.01);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("successButton")),
                      Qt::LeftButton);
    QCOMPARE(recorder.titles(), QStringList{u"Insufficient Cash"_s});
    // Exactly the shown figure completes, even where the unrounded net is higher, as 2.625 is than
    // 2.62.
    received->setValue(shown.toDouble());
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("successButton")),
                      Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Card takes the payable as shown too.
    POSCheckoutDialog card(net, QStringLiteral("Rs."));
    card.findChild<QComboBox*>(QStringLiteral("paymentMode"))
        ->setCurrentText(QStringLiteral("Card"));
    // Card mode also prefills the figure as shown.
    QCOMPARE(card.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"))->text(), shown);
}

void TestPosView::points_pay_only_with_a_covering_balance_data()
{
    QTest::addColumn<QString>("customer"); // empty: walk-in
    QTest::addColumn<QStringList>("scans");
    QTest::addColumn<QString>("refusal"); // empty: paid
    QTest::addColumn<qint64>("balance_after");
    const QString walk_in = QStringLiteral(
        "Loyalty points pay only for a chosen customer's sale. Choose the customer in the till, "
        "or another payment mode.");
    // The walk-in customer cannot pay with points at all.
    QTest::newRow("walk-in") << "" << QStringList{u"1234567890128"_s} << walk_in << qint64(0);
    // The jeans at 39.99 and a 79.99 item make 119.98, which needs 120 points; the customer has
    // 50, so the balance stays 50.
    QTest::newRow("50 points against 119.98")
        << "Maris Quell (+1 555-0111)" << QStringList{u"1234567890173"_s, u"1234567890197"_s}
        << QStringLiteral("Maris Quell has 50 loyalty points (worth Rs.50.00); paying Rs.119.98 "
                          "with points needs 120 points. Choose another payment mode.")
        << qint64(50);
    // 39.99 takes 40 whole points, and a sale paid with points earns none.
    QTest::newRow("50 points pay 39.99")
        << "Maris Quell (+1 555-0111)" << QStringList{u"1234567890173"_s} << "" << qint64(10);
    // 79.99 takes 80 points: 150 - 80 = 70 left, and nothing is earned on the sale.
    QTest::newRow("150 points pay 79.99")
        << "Arlo Fenn (+1 555-0100)" << QStringList{u"1234567890197"_s} << "" << qint64(70);
}

void TestPosView::points_pay_only_with_a_covering_balance()
{
    QFETCH(QString, customer);
    QFETCH(QStringList, scans);
    QFETCH(QString, refusal);
    QFETCH(qint64, balance_after);
    open_till();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    if (!customer.isEmpty())
        customers->setCurrentIndex(customers->findText(customer));
    for (const QString& code : scans)
        scan(code);
    bool open_after_enter = false;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        auto* mode = d.findChild<QComboBox*>(QStringLiteral("paymentMode"));
        mode->setFocus();
        // Three steps down from Cash reach Loyalty Points.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(mode, Qt::Key_Down);
        QCOMPARE(d.payment_method(), QStringLiteral("Loyalty Points"));
        QTest::keyClick(mode, Qt::Key_Return);
        // A dialog still open after Enter means the points were refused. Escape then closes it
        // without paying.
        open_after_enter = d.isVisible();
        if (open_after_enter)
            QTest::keyClick(mode, Qt::Key_Escape);
    });
    press(Qt::Key_F5);
    // The customer's id is read from the list entry's data. The walk-in customer, with id 0, has
    // no balance to check.
    const qint64 id =
        customer.isEmpty() ? 0 : customers->itemData(customers->findText(customer)).toLongLong();
    if (!refusal.isEmpty()) {
        QVERIFY(open_after_enter); // the cashier can choose another mode
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Loyalty Points"_s});
        QCOMPARE(m_bed->dialogs.requests[0].text, refusal);
        QCOMPARE(probe::rows("sales"), 0);
        // A refused payment keeps every scanned line in the cart.
        QCOMPARE(m_table->rowCount(), scans.size());
    } else {
        QVERIFY(!open_after_enter);
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
        QCOMPARE(probe::text("SELECT payment_method FROM sales"), QStringLiteral("Loyalty Points"));
        QCOMPARE(m_table->rowCount(), 0);
    }
    if (id > 0)
        QCOMPARE(probe::integer("SELECT loyalty_points FROM customers WHERE id = ?", id),
                 balance_after);
}

void TestPosView::a_scan_never_becomes_the_amount_received_data()
{
    QTest::addColumn<QString>("keys");
    // The wait before each key, and before Enter.
    QTest::addColumn<int>("gap_ms"); // between keys, Enter included
    QTest::addColumn<bool>("card_first");
    QTest::addColumn<QString>("answer"); // to a confirmation, if one is asked
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("sold");
    // One loaf at 2.50 in the cart; the amount received is selected when the dialog opens.
    QTest::newRow("a person types 500")
        << "500" << 90 << false << "" << QStringList{u"Success"_s} << true;
    // Two quick keys are too few to be taken as a scan, so 20 is accepted as cash.
    QTest::newRow("a person's quick pair of keys")
        << "20" << 0 << false << "" << QStringList{u"Success"_s} << true;
    // Thirteen digits at a scanner's pace are refused as a scan.
    QTest::newRow("a scanner types a barcode")
        << "1234567890180" << 0 << false << "" << QStringList{u"Scan Not Taken"_s} << false;
    // A short code at 2 ms between keys is still a scanner's pace.
    QTest::newRow("a short code from a scanner")
        << "8801" << 2 << false << "" << QStringList{u"Scan Not Taken"_s} << false;
    // With the payment mode holding the keyboard, the scan is still refused.
    QTest::newRow("a scan with the payment mode in hand")
        << "1234567890180" << 0 << true << "" << QStringList{u"Scan Not Taken"_s} << false;
    // 5000 against a payable of 2.50 asks for confirmation; Yes completes the sale.
    QTest::newRow("far above the payable, confirmed")
        << "5000" << 90 << false << "yes" << QStringList{u"Confirm Amount Received"_s, u"Success"_s}
        << true;
    // With No the dialog stays open, and 5000 is left in the field.
    QTest::newRow("far above the payable, not confirmed")
        << "5000" << 90 << false << "no" << QStringList{u"Confirm Amount Received"_s} << false;
    // 2002.50 is the 2.50 payable plus 2000, and it is taken without a question.
    QTest::newRow("the payable plus the largest note")
        << "2002.50" << 90 << false << "" << QStringList{u"Success"_s} << true;
}

void TestPosView::a_scan_never_becomes_the_amount_received()
{
    QFETCH(QString, keys);
    QFETCH(int, gap_ms);
    QFETCH(bool, card_first);
    QFETCH(QString, answer);
    QFETCH(QStringList, titles);
    QFETCH(bool, sold);
    open_till();
    scan(QStringLiteral("1234567890128"));
    // The answer is queued before F5, for the confirmation the dialog may ask.
    if (answer == QLatin1String("yes"))
        m_bed->dialogs.answer_yes();
    else if (answer == QLatin1String("no"))
        m_bed->dialogs.answer_no();
    bool still_open = false;
    double received_after = -1;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        auto* received = d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
        if (card_first) {
            auto* mode = d.findChild<QComboBox*>(QStringLiteral("paymentMode"));
            mode->setFocus();
            // Down on the mode list moves to Card and leaves the keyboard there for the keys that
            // follow.
            QTest::keyClick(mode, Qt::Key_Down, Qt::NoModifier, 100);
            QTest::qWait(100);
        }
        // Keys go to whatever has the keyboard in the dialog, at that pace.
        auto target = [&d, received] { return d.focusWidget() ? d.focusWidget() : received; };
        for (const QChar ch : keys)
            QTest::keyClick(target(), ch.toLatin1(), Qt::NoModifier, gap_ms);
        QTest::keyClick(target(), Qt::Key_Return, Qt::NoModifier, gap_ms);
        still_open = d.isVisible();
        received_after = received->value();
        // A dialog still open is closed with Escape, so F5 returns.
        if (still_open)
            QTest::keyClick(target(), Qt::Key_Escape, Qt::NoModifier, 100);
    });
    press(Qt::Key_F5);
    QCOMPARE(m_bed->dialogs.titles(), titles);
    QCOMPARE(probe::rows("sales"), sold ? 1 : 0);
    QCOMPARE(still_open, !sold);
    if (titles.contains(QStringLiteral("Scan Not Taken"))) {
        // The box names the refused keys, and the received amount goes back to the 2.50 payable.
        QVERIFY(m_bed->dialogs.requests[0].text.contains(keys));
        QCOMPARE(received_after, 2.5); // the payable, as before the scan
        QCOMPARE(m_table->rowCount(), 1);
    }
    if (answer == QLatin1String("no"))
        QCOMPARE(received_after, 5000.0);
}

void TestPosView::printed_lines_add_up_and_are_stored_as_shown_data()
{
    QTest::addColumn<bool>("gstin");
    QTest::addColumn<int>("column"); // the loaf's cell typed into
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("rate");       // as the loaf's line shows it then
    QTest::addColumn<QString>("line_total"); // what a person makes of the shown figures
    // The cart: three loaves at 2.50 (5 % tax), a milk at 3.20 (5 %) and jeans
    // at 39.99 less 4.00 (18 %).
    QTest::newRow("rate 0.125 x 3") << false << int(Rate) << "0.125"
                                    << "0.12"
                                    << "0.36";
    QTest::newRow("rate 0.125 x 3 with 5 % tax") << true << int(Rate) << "0.125"
                                                 << "0.12"
                                                 << "0.38"; // 0.36 + 0.02
    // 4.733 is shown as 4.73, so 3 x 4.73 = 14.19, not 14.199.
    QTest::newRow("rate 4.733 x 3") << false << int(Rate) << "4.733"
                                    << "4.73"
                                    << "14.19";
    QTest::newRow("rate 106.1764 x 3 with 5 % tax") << true << int(Rate) << "106.1764"
                                                    << "106.18"
                                                    << "334.47"; // 318.54 + 15.93
    // The discount is shown as 0.56, so each loaf is 2.50 - 0.56 = 1.94.
    QTest::newRow("discount 0.555 x 3") << false << int(Discount) << "0.555"
                                        << "2.50"
                                        << "5.82"; // 3 x 1.94
    // 0.75 x 2.50 = 1.875 is shown as 1.88, and 5 % of that, 0.094, as 0.09.
    QTest::newRow("quantity 0.75 with 5 % tax") << true << int(Qty) << "0.75"
                                                << "2.50"
                                                << "1.97"; // 1.88 + 0.09
}

void TestPosView::printed_lines_add_up_and_are_stored_as_shown()
{
    QFETCH(bool, gstin);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, rate);
    QFETCH(QString, line_total);
    if (gstin)
        TestStore::set_setting("store_gstin", QStringLiteral("29ABCDE1234F1Z5"));
    open_till();
    for (const char* code :
         {"1234567890128", "1234567890128", "1234567890128", "1234567890135", "1234567890173"})
        scan(QLatin1String(code));
    // Row 0 is the line of three loaves, since the first scan made it.
    edit_cell(0, column, typed);
    QCOMPARE(cell(0, Rate), rate);
    QCOMPARE(cell(0, Total), line_total);
    // Turns a shown figure into paise by dropping "Rs." and the point: "0.36" becomes 36. This
    // works only because every figure has two decimals.
    auto paise = [](QString shown) {
        return shown.remove(QStringLiteral("Rs.")).remove(QLatin1Char('.')).toLongLong();
    };
    qint64 lines = 0;
    QStringList shown_totals;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        lines += paise(cell(row, Total));
        shown_totals << cell(row, Total);
    }
    // The net shown is the sum of the shown line totals, to the paisa.
    QCOMPARE(paise(label("netValue")), lines);
    // Subtotal plus tax, when tax is charged, also makes that sum.
    QCOMPARE(paise(label("subtotalValue")) + (gstin ? paise(label("taxValue")) : 0), lines);
    const QString net = label("netValue");
    when_shown<POSCheckoutDialog>([](POSCheckoutDialog& d) {
        QTest::keyClick(d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived")),
                        Qt::Key_Return);
    });
    press(Qt::Key_F5);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    // What was shown is what is stored, to the last digit.
    QStringList stored_totals;
    for (const auto& row : probe::rows_of("SELECT total_amount FROM sale_items ORDER BY id")) {
        const double v = row[0].toDouble();
        // Each stored line total is already whole cents, so rounding it changes nothing.
        QCOMPARE(number_format::cents(v), v);
        stored_totals << number_format::fixed(v, 2);
    }
    QCOMPARE(stored_totals, shown_totals);
    QCOMPARE(number_format::fixed(probe::real("SELECT unit_price FROM sale_items ORDER BY id"), 2),
             rate);
    // The stored unit price is the shown rate itself, not the typed one, such as 0.12 rather than
    // 0.125.
    QCOMPARE(probe::real("SELECT unit_price FROM sale_items ORDER BY id"), rate.toDouble());
    const double stored_net = probe::real("SELECT net_amount FROM sales");
    QCOMPARE(stored_net, number_format::cents(stored_net));
    QCOMPARE(QStringLiteral("Rs.") + number_format::fixed(stored_net, 2), net);
    // The stored lines add up to the same paise the till showed.
    QCOMPARE(probe::integer("SELECT ROUND(SUM(total_amount) * 100) FROM sale_items"), lines);
}

void TestPosView::large_payables_show_every_digit_and_are_paid_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("net");
    QTest::newRow("117999.99") << 117999.99 << "1"
                               << "Rs.117999.99";
    // 118 x 999999.90 = 117999988.20, which needs every one of its digits in the net label.
    QTest::newRow("118 x 999999.90") << 999999.90 << "118"
                                     << "Rs.117999988.20";
}

void TestPosView::large_payables_show_every_digit_and_are_paid()
{
    QFETCH(double, price);
    QFETCH(QString, quantity);
    QFETCH(QString, net);
    // 500 in stock, enough for 118.
    add_product(QStringLiteral("Gold Bar"), QStringLiteral("9990"), price, 500);
    open_till();
    scan(QStringLiteral("9990"));
    if (quantity != QLatin1String("1"))
        edit_cell(0, Qty, quantity);
    // The net label is a FitLabel, which picks a font small enough to fit the text.
    auto* shown = qobject_cast<FitLabel*>(m_pos->findChild<QLabel*>(QStringLiteral("netValue")));
    QVERIFY(shown);
    QCOMPARE(shown->text(), net);
    // Every digit is drawn inside the label, in a font that is still readable.
    QVERIFY(QFontMetrics(shown->fitted_font()).horizontalAdvance(net) <=
            shown->contentsRect().width());
    // The fitted font is still at least 12 pixels.
    QVERIFY(shown->fitted_font().pixelSize() >= 12);
    QString received_text;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        auto* received = d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
        received_text = received->text();
        QTest::keyClick(received, Qt::Key_Return);
        // A dialog still open after Return is rejected, so F5 returns and the titles show what
        // went wrong.
        if (d.isVisible())
            d.reject();
    });
    press(Qt::Key_F5);
    // Cash covers it: the received field holds the whole payable.
    QCOMPARE(QStringLiteral("Rs.") + received_text, net);
    // The whole payable is taken and stored to the paisa.
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    QCOMPARE(QStringLiteral("Rs.") +
                 number_format::fixed(probe::real("SELECT net_amount FROM sales"), 2),
             net);
}

// ---- scans: the scanner always types into the search field ----

void TestPosView::scans_land_in_the_cart_after_data()
{
    QTest::addColumn<QString>("step");
    // Each row leaves the keyboard somewhere after an action. A scan must still land in the cart.
    QTest::newRow("a finished cell edit") << "edit";
    QTest::newRow("a line removed by a 0 quantity") << "remove";
    QTest::newRow("a click on a rate cell") << "click rate";
    QTest::newRow("an out-of-stock warning from a cell") << "warned edit";
    QTest::newRow("choosing a customer") << "customer";
    QTest::newRow("hold") << "hold";
    QTest::newRow("resume with Enter") << "resume";
    QTest::newRow("reprint") << "reprint";
    QTest::newRow("the quick-add dialog closed") << "quick add";
    QTest::newRow("a click in the held list") << "held click";
}

void TestPosView::scans_land_in_the_cart_after()
{
    QFETCH(QString, step);
    // The product the final scan adds, with plenty in stock.
    add_product(QStringLiteral("Scan Target"), QStringLiteral("777001"), 1.5, 50);
    open_till();
    reactivate();
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890135"));
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    auto* held = m_pos->findChild<QListWidget*>(QStringLiteral("heldList"));
    if (step == QLatin1String("edit")) {
        double_click_cell(0, Qty);
        QTest::keyClicks(m_window->focusWidget(), QStringLiteral("2"));
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Return);
        // The bread's quantity becomes 2.0 once the edit is applied.
        QTRY_COMPARE(cell(0, Qty), QStringLiteral("2.0"));
    } else if (step == QLatin1String("remove")) {
        // A 0 quantity takes the milk's line out.
        double_click_cell(1, Qty);
        QTest::keyClicks(m_window->focusWidget(), QStringLiteral("0"));
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(m_table->rowCount(), 1);
    } else if (step == QLatin1String("click rate")) {
        // A click on a rate cell leaves the keyboard on the table.
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualItemRect(m_table->item(0, Rate)).center());
    } else if (step == QLatin1String("warned edit")) {
        double_click_cell(0, Qty);
        QTest::keyClicks(m_window->focusWidget(), QStringLiteral("900"));
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Return);
        // 900 is more than the bread's 50 in stock, so the line is cut to 50.0 with a box.
        QTRY_COMPARE(cell(0, Qty), QStringLiteral("50.0"));
    } else if (step == QLatin1String("customer")) {
        customers->lineEdit()->setFocus();
        customers->lineEdit()->selectAll();
        // Typed at a person's pace, so the field takes it as a name rather than a scan.
        QTest::keyClicks(customers->lineEdit(), QStringLiteral("Arlo Fenn (+1 555-0100)"),
                         Qt::NoModifier, kPersonKeyGapMs);
        customers->completer()->popup()->hide();
        QTest::keyClick(customers->lineEdit(), Qt::Key_Return);
        QCOMPARE(m_pos->selected_customer_id(), std::optional<qint64>(1));
    } else if (step == QLatin1String("hold") || step == QLatin1String("resume")) {
        // The hold is made with F9 from the table, after a click on a cell.
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualItemRect(m_table->item(0, Rate)).center());
        QTest::keyClick(m_window->focusWidget(), Qt::Key_F9);
        QCOMPARE(held->count(), 1);
        if (step == QLatin1String("resume")) {
            held->setFocus();
            held->setCurrentRow(0);
            // Enter on the selected held entry resumes it.
            QTest::keyClick(held, Qt::Key_Return);
            QCOMPARE(held->count(), 0);
            QCOMPARE(m_table->rowCount(), 2);
        }
    } else if (step == QLatin1String("reprint")) {
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualItemRect(m_table->item(0, Rate)).center());
        // The answer names no invoice, so the reprint ends with Not Found.
        m_bed->dialogs.answer_text(QStringLiteral("INV-0404"));
        QTest::keyClick(m_window->focusWidget(), Qt::Key_F12);
        QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Not Found"));
    } else if (step == QLatin1String("quick add")) {
        // The quick-add dialog is closed without saving. The window then has to be made active
        // again.
        when_shown<QuickAddCustomerDialog>([](QuickAddCustomerDialog& d) { d.reject(); });
        QTest::keyClick(m_window->focusWidget(), Qt::Key_F11);
        reactivate();
    } else if (step == QLatin1String("held click")) {
        QTest::keyClick(m_search, Qt::Key_F9);
        QTest::mouseClick(held->viewport(), Qt::LeftButton, {},
                          held->visualItemRect(held->item(0)).center());
        // The click leaves the keyboard on the held list.
        QCOMPARE(m_window->focusWidget(), held);
    }
    // A click leaves the keyboard where it clicked; the scan's first key
    // takes it back to the search field.
    if (!step.contains(QLatin1String("click")))
        QTRY_COMPARE(m_window->focusWidget(), m_search);
    // The line count before the scan, so the new line is looked for at its end.
    const int before = m_table->rowCount();
    // A scanner's keys go to whatever has the keyboard, and then Enter.
    wedge_scan(QStringLiteral("777001"));
    QCOMPARE(m_table->rowCount(), before + 1);
    QCOMPARE(cell(before, Name), QStringLiteral("Scan Target"));
    QVERIFY(m_search->text().isEmpty());
    QVERIFY(!m_bed->dialogs.titles().contains(QStringLiteral("Product Not Found")));
}

void TestPosView::enter_looks_up_what_was_typed_not_the_first_suggestion()
{
    open_till();
    reactivate();
    // Part of several barcodes: the suggestions are open, none chosen.
    m_search->setFocus();
    // A prefix of several barcodes, at a scanner's pace.
    wedge_scan(QStringLiteral("1234567890"));
    // Enter looks up exactly what was typed, which matches nothing, instead of taking the first
    // suggestion.
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Product Not Found"_s});
    QCOMPARE(m_bed->dialogs.requests[0].text, QStringLiteral("No product matches: 1234567890"));
    QCOMPARE(m_table->rowCount(), 0);
    // A whole barcode with its suggestion open adds that product, once.
    wedge_scan(QStringLiteral("1234567890135"));
    // A whole barcode typed while its suggestion is open adds the product once, not once for the
    // field and again for the suggestion.
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Name), QStringLiteral("Organic Milk 1L"));
    QCOMPARE(cell(0, Qty), QStringLiteral("1.0"));
}

void TestPosView::the_touched_line_is_scrolled_into_view()
{
    // 25 products with the barcodes 88000 to 88024, more than the table shows at once.
    for (int i = 0; i < 25; ++i)
        add_product(QStringLiteral("Shelf Item %1").arg(i),
                    QStringLiteral("88%1").arg(i, 3, 10, QLatin1Char('0')), 1.0, 50);
    open_till();
    auto in_sight = [this](int row) {
        const QRect rect = m_table->visualItemRect(m_table->item(row, Name));
        return m_table->viewport()->rect().contains(rect);
    };
    for (int i = 0; i < 25; ++i) {
        scan(QStringLiteral("88%1").arg(i, 3, 10, QLatin1Char('0')));
        // Each new line is scrolled into view as it is added.
        QVERIFY2(in_sight(i), qPrintable(QStringLiteral("line %1 out of sight").arg(i)));
    }
    // After 25 lines the first one is out of sight.
    QVERIFY(!in_sight(0));
    // Scanning it again grows its quantity and scrolls it back into view.
    scan(QStringLiteral("88000")); // the first line grows by one
    QCOMPARE(cell(0, Qty), QStringLiteral("2.0"));
    QVERIFY(in_sight(0));
}

void TestPosView::customer_field_shows_only_the_selected_customer_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("leave"); // the key that leaves the field
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("loyalty");
    // Only one customer matches, and Tab selects that customer.
    QTest::newRow("part of one name, Tab")
        << "maris" << int(Qt::Key_Tab) << "Maris Quell (+1 555-0111)"
        << "Loyalty Points Available: 50";
    QTest::newRow("part of one name, Enter")
        << "Arlo" << int(Qt::Key_Return) << "Arlo Fenn (+1 555-0100)"
        << "Loyalty Points Available: 150";
    // No customer matches, so the field goes back to the walk-in customer.
    QTest::newRow("no such customer, Tab") << "Zed" << int(Qt::Key_Tab) << "Walk-in Customer"
                                           << "Loyalty Points Available: 0";
    // Several customers match, so none is chosen and the field shows the walk-in customer.
    QTest::newRow("several match, Enter") << "r" << int(Qt::Key_Return) << "Walk-in Customer"
                                          << "Loyalty Points Available: 0";
}

void TestPosView::customer_field_shows_only_the_selected_customer()
{
    QFETCH(QString, typed);
    QFETCH(int, leave);
    QFETCH(QString, shown);
    QFETCH(QString, loyalty);
    open_till();
    reactivate();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    QLineEdit* field = customers->lineEdit();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed, Qt::NoModifier, kPersonKeyGapMs);
    // The popup is hidden so that the leaving key goes to the field.
    customers->completer()->popup()->hide();
    QTest::keyClick(field, Qt::Key(leave), Qt::NoModifier, kPersonKeyGapMs);
    QCOMPARE(customers->currentText(), shown);
    QCOMPARE(field->text(), shown);
    QCOMPARE(label("loyaltyLabel"), loyalty);
    // The selected id must match the list's current entry, whose data is 0 for the walk-in
    // customer.
    const qint64 expected = customers->currentData().toLongLong();
    QCOMPARE(m_pos->selected_customer_id().value_or(0), expected);
}

void TestPosView::customer_chosen_from_the_suggestions()
{
    open_till();
    reactivate();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    customers->lineEdit()->setFocus();
    customers->lineEdit()->selectAll();
    // Part of a surname opens the suggestions.
    QTest::keyClicks(customers->lineEdit(), QStringLiteral("quell"));
    QAbstractItemView* popup = customers->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_COMPARE(customers->currentText(), QStringLiteral("Maris Quell (+1 555-0111)"));
    // Customer 2 is chosen, and the keyboard goes back to the search field.
    QCOMPARE(m_pos->selected_customer_id(), std::optional<qint64>(2));
    QTRY_COMPARE(m_window->focusWidget(), m_search);
    // A scan made right after choosing lands in the cart.
    wedge_scan(QStringLiteral("1234567890128"));
    QCOMPARE(m_table->rowCount(), 1);
}

void TestPosView::customer_field_tells_a_scan_from_a_person_data()
{
    QTest::addColumn<QString>("start");    // how the field was reached, or what was typed first
    QTest::addColumn<bool>("scanner");     // typed at a scanner's pace, else a person's
    QTest::addColumn<QString>("typed");    // then Enter
    QTest::addColumn<QString>("added");    // the cart's line afterwards, if any
    QTest::addColumn<QString>("customer"); // the customer afterwards
    QTest::addColumn<QStringList>("asked");
    const QString shirt = QStringLiteral("Classic Cotton T-Shirt");
    const QString arlo = QStringLiteral("Arlo Fenn (+1 555-0100)");
    const QString maris = QStringLiteral("Maris Quell (+1 555-0111)");
    // The customer's name is selected by Tab, yet a scan must neither replace it nor type into it.
    QTest::newRow("scan, the name selected by Tab")
        << u"tab"_s << true << u"1234567890180"_s << shirt << arlo << QStringList();
    QTest::newRow("scan, the cursor before the name")
        << u"home"_s << true << u"1234567890180"_s << shirt << arlo << QStringList();
    QTest::newRow("scan, the cursor after the name")
        << u"end"_s << true << u"1234567890180"_s << shirt << arlo << QStringList();
    // A name half typed, with its suggestions open.
    QTest::newRow("scan over a name half typed, suggestions open")
        << u"mar"_s << true << u"1234567890180"_s << shirt << arlo << QStringList();
    // An unknown code gives Product Not Found, and the customer chosen before stays.
    QTest::newRow("scan of a code no product has") << u"tab"_s << true << u"999000"_s << QString()
                                                   << arlo << QStringList{u"Product Not Found"_s};
    // A SKU scanned into the customer field adds its product.
    QTest::newRow("scan of a SKU") << u"tab"_s << true << u"GROC-003"_s
                                   << u"Nescafe Instant Coffee 200g"_s << arlo << QStringList();
    // Part of a name typed at a person's pace chooses that customer.
    QTest::newRow("a person types part of a name")
        << u"tab"_s << false << u"quell"_s << QString() << maris << QStringList();
    // "mar" then "is" at a person's pace make "maris", which chooses that customer.
    QTest::newRow("a person types a name's start over one half typed")
        << u"mar"_s << false << u"is"_s << QString() << maris << QStringList();
    // No customer name matches a barcode, so one typed at a person's pace still adds the product.
    QTest::newRow("a person types a product's barcode")
        << u"tab"_s << false << u"1234567890180"_s << shirt << arlo << QStringList();
}

void TestPosView::customer_field_tells_a_scan_from_a_person()
{
    QFETCH(QString, start);
    QFETCH(bool, scanner);
    QFETCH(QString, typed);
    QFETCH(QString, added);
    QFETCH(QString, customer);
    QFETCH(QStringList, asked);
    open_till();
    reactivate();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    QLineEdit* field = customers->lineEdit();
    // Customer 1 is chosen before the field is reached.
    customers->setCurrentIndex(customers->findText(QStringLiteral("Arlo Fenn (+1 555-0100)")));
    QCOMPARE(m_pos->selected_customer_id(), std::optional<qint64>(1));
    if (start == QLatin1String("tab")) {
        // Tab focus makes the field select its whole text, as the QVERIFY below confirms.
        field->setFocus(Qt::TabFocusReason);
        QVERIFY(field->hasSelectedText());
    } else {
        // Focus by mouse leaves nothing selected; the cursor is then moved to the start or the
        // end.
        field->setFocus(Qt::MouseFocusReason);
        field->deselect();
        if (start == QLatin1String("home"))
            field->home(false);
        else
            field->end(false);
    }
    QVERIFY(field->hasFocus());
    // "mar" is typed at a person's pace, the suggestions are waited for, and then a person's gap
    // passes, so the next keys are judged by themselves.
    if (start == QLatin1String("mar")) {
        field->selectAll();
        for (const QChar ch : start)
            QTest::keyClick(field, ch.toLatin1(), Qt::NoModifier, kPersonKeyGapMs);
        QTRY_VERIFY(customers->completer()->popup()->isVisible());
        QTest::qWait(kPersonKeyGapMs);
    }
    // The same keys at a scanner's pace or at a person's.
    wedge_scan(typed, scanner ? 0 : kPersonKeyGapMs);
    QTRY_COMPARE(m_table->rowCount(), added.isEmpty() ? 0 : 1);
    if (!added.isEmpty())
        QCOMPARE(cell(0, Name), added);
    QCOMPARE(m_bed->dialogs.titles(), asked);
    QCOMPARE(customers->currentText(), customer);
    QCOMPARE(field->text(), customer);
    QCOMPARE(m_pos->selected_customer_id(),
             std::optional<qint64>(customers->currentData().toLongLong()));
    // The suggestions close either way, and the field shows the chosen customer in full.
    QVERIFY(!customers->completer()->popup()->isVisible());
    // Either way the scanner's next code finds the search field.
    QTRY_COMPARE(m_window->focusWidget(), m_search);
}

// ---- readable on a real screen ----

void TestPosView::message_boxes_show_their_whole_text_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Each row opens a real message box and checks that the whole text is shown.
    QTest::newRow("hold code") << "Held"
                               << "Transaction saved on hold with code: HLD-4821-07";
    QTest::newRow("log-in refused") << "Login Failed"
                                    << "Invalid username or password. Please try again.";
    QTest::newRow("stock of a long name") << "Out of Stock"
                                          << "Only 40.0 units are available in stock for 'Dettol "
                                             "Original Germ Protection Liquid Handwash Refill "
                                             "Pouch 750ml'.";
    // The repeated name is cut to 200 characters.
    QTest::newRow("200-character name")
        << "Out of Stock"
        << QStringLiteral("Cannot add more of '%1'. Only 3.0 units are available in stock.")
               .arg(QString(QStringLiteral("Extra Long Product Name ")).repeated(8).left(200));
    // A single word of 90 digits, longer than the box is wide.
    QTest::newRow("one long word")
        << "Product Not Found"
        << QStringLiteral("No product matches: ") + QString(90, QLatin1Char('7'));
}

void TestPosView::message_boxes_show_their_whole_text()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    open_till();
    // A real box, styled by the theme as every box of the program is.
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_pos);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // qt_msgbox_label is the object name of the message box's own text label.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    const QRect room = label->contentsRect();
    // A wrapping label must have the height its text needs at its width.
    if (label->wordWrap()) {
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("needs %1 px, has %2")
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->height())));
        // A word longer than the box is broken by the label, never cut.
        for (const QString& word : text.split(QLatin1Char(' ')))
            QVERIFY(label->fontMetrics().horizontalAdvance(word) <= room.width() ||
                    word.size() > 60);
    } else {
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= room.width(),
                 qPrintable(QStringLiteral("needs %1 px, has %2")
                                .arg(label->fontMetrics().horizontalAdvance(text))
                                .arg(room.width())));
    }
    // The box is never wider than the screen's available area.
    QVERIFY(box.width() <= box.screen()->availableGeometry().width());
}

void TestPosView::long_names_leave_figures_and_headers_whole_data()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("total");
    // The name column's smallest width once elided.
    QTest::addColumn<int>("name_width"); // at least, elided
    // 12 x 12345.50 = 148146.00, and with the 28 % tax that makes 189626.88. The next row has
    // 100000 x 1000000 = 100000000000, taxed to 128000000000.00.
    QTest::newRow("internal code, shop figures") << "INTERNAL-0000123456"
                                                 << "12"
                                                 << "12345.50"
                                                 << "189626.88" << 80;
    // The largest a cell takes, in every column at once: the name still shows its start.
    QTest::newRow("EAN-13, largest figures") << "8909999000017"
                                             << "100000"
                                             << "1000000"
                                             << "128000000000.00" << 60;
}

void TestPosView::long_names_leave_figures_and_headers_whole()
{
    QFETCH(QString, barcode);
    QFETCH(QString, qty);
    QFETCH(QString, rate);
    QFETCH(QString, total);
    QFETCH(int, name_width);
    const QString name66 =
        QStringLiteral("Dettol Original Germ Protection Liquid Handwash Refill Pouch 750ml");
    // The first name has 66 characters, and the second is cut to 200.
    QCOMPARE(name66.size(), 66);
    const QString name200 =
        QString(QStringLiteral("Premium Assorted Dry Fruit Gift Hamper ")).repeated(6).left(200);
    // Taxed at 18 % with a 10 % discount, and plenty in stock.
    add_product(name66, QStringLiteral("8901396384712"), 1018.25, 5000, 18, 10);
    // Taxed at 28 % with no discount; the rows' totals are worked from that.
    add_product(name200, barcode, 99999.99, 100000, 28);
    TestStore::set_setting("store_gstin", QStringLiteral("29ABCDE1234F1Z5"));
    open_till();
    reactivate();
    // Every width below is measured at 1280 x 800.
    QCOMPARE(m_window->size(), QSize(1280, 800));
    scan(QStringLiteral("8901396384712"));
    scan(barcode);
    edit_cell(1, Qty, qty);
    edit_cell(1, Rate, rate);
    QCOMPARE(cell(1, Total), total);
    // A short wait lets the columns be laid out again after the edits.
    QTest::qWait(20);
    QHeaderView* header = m_table->horizontalHeader();
    const QAbstractItemView* view = m_table;
    // Every column but Name is at least as wide as its widest cell and its header.
    for (int column :
         {int(Barcode), int(Rate), int(Qty), int(Discount), int(TaxRate), int(Total)}) {
        const int width = m_table->columnWidth(column);
        QVERIFY2(width >= view->sizeHintForColumn(column),
                 qPrintable(QStringLiteral("column %1: %2 < %3")
                                .arg(column)
                                .arg(width)
                                .arg(view->sizeHintForColumn(column))));
        QVERIFY2(width >= header->sectionSizeHint(column),
                 qPrintable(QStringLiteral("header %1: %2 < %3")
                                .arg(column)
                                .arg(width)
                                .arg(header->sectionSizeHint(column))));
    }
    // The columns fit without a horizontal scroll bar, and their total width fits the viewport.
    QVERIFY(!m_table->horizontalScrollBar()->isVisible());
    QString widths;
    for (int c = 0; c < 7; ++c)
        widths += QString::number(m_table->columnWidth(c)) + QLatin1Char(' ');
    QVERIFY2(header->length() <= m_table->viewport()->width(),
             qPrintable(widths + QString::number(m_table->viewport()->width())));
    // Name takes what is left, never less than name_width, and is elided at the right.
    QVERIFY2(m_table->columnWidth(Name) >= name_width, qPrintable(widths));
    // Each name's tooltip holds the whole name.
    QCOMPARE(m_table->item(0, Name)->toolTip(), name66);
    QCOMPARE(m_table->item(1, Name)->toolTip(), name200);
    QCOMPARE(m_table->textElideMode(), Qt::ElideRight);
}

// ---- keyboard only ----

void TestPosView::cart_cells_are_edited_from_the_keyboard()
{
    open_till();
    reactivate();
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890135"));
    // Tab from the search field into the cart, walk to the second line's Qty.
    QTest::keyClick(m_search, Qt::Key_Tab);
    QCOMPARE(m_window->focusWidget(), m_table);
    // The bread's barcode cell; Down moves to the milk, and three steps right reach Qty.
    m_table->setCurrentCell(0, Barcode);
    QTest::keyClick(m_table, Qt::Key_Down);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_table, Qt::Key_Right);
    QCOMPARE(m_table->currentColumn(), int(Qty));
    // Typed digits are no edit: they go to the search field.
    QTest::keyClick(m_table, Qt::Key_7);
    // A digit typed on the table goes to the search field, not into the cell.
    QCOMPARE(m_window->focusWidget(), m_search);
    QCOMPARE(m_search->text(), QStringLiteral("7"));
    m_search->clear();
    // Enter on the cell edits it, Enter again keeps the value.
    m_table->setFocus();
    // Enter opens the current cell's editor.
    QTest::keyClick(m_table, Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(m_window->focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("3"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(m_window->focusWidget(), m_search);
    // The milk's quantity is now 3.0, and the keyboard is back in the search field.
    QCOMPARE(cell(1, Qty), QStringLiteral("3.0"));
    // The current cell stays where it was and is marked.
    QCOMPARE(m_table->currentRow(), 1);
    QCOMPARE(m_table->currentColumn(), int(Qty));
    // The current cell stays current and stays marked as selected.
    QVERIFY(m_table->selectionModel()->isSelected(m_table->currentIndex()));
    // F2 edits too.
    m_table->setFocus();
    // F2 opens the editor too; Escape leaves it without changing the value.
    QTest::keyClick(m_table, Qt::Key_F2);
    QVERIFY(qobject_cast<QLineEdit*>(m_window->focusWidget()));
    QTest::keyClick(m_window->focusWidget(), Qt::Key_Escape);
}

void TestPosView::quick_add_and_reprint_keys()
{
    open_till();
    auto* add = m_pos->findChild<QPushButton*>(QStringLiteral("quickAddCustomer"));
    auto* reprint = m_pos->findChild<QPushButton*>(QStringLiteral("reprintButton"));
    // Both buttons name their keys.
    QVERIFY(add->text().contains(QStringLiteral("F11")));
    QVERIFY(reprint->text().contains(QStringLiteral("F12")));
    // The form is filled and saved without the mouse: Enter saves.
    when_shown<QuickAddCustomerDialog>([](QuickAddCustomerDialog& d) {
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("customerName")),
                         QStringLiteral("Nia Okafor"));
        QTest::keyClick(d.findChild<QLineEdit*>(QStringLiteral("customerName")), Qt::Key_Tab);
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("customerPhone")),
                         QStringLiteral("+1 555-0177"));
        QTest::keyClick(d.findChild<QLineEdit*>(QStringLiteral("customerPhone")), Qt::Key_Return);
    });
    press(Qt::Key_F11);
    reactivate();
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Saved"_s});
    // The seeded customers plus the one saved makes four.
    QCOMPARE(probe::rows("customers"), 4);
    // F12 asks for a number to reprint.
    press(Qt::Key_F12);
    QCOMPARE(m_bed->dialogs.requests.back().kind, dialogs::Kind::TextInput);
    QCOMPARE(m_bed->dialogs.requests.back().title, QStringLiteral("Reprint Receipt"));
}

void TestPosView::store_text_is_shown_as_text_never_as_markup()
{
    // Texts from imported workbooks and restored stores that look like HTML.
    const QString name = QStringLiteral("<a href=\"file:///home/shop/run.sh\">CLICK HERE</a>");
    // Text typed at the search field and at the reprint prompt, which the till repeats in its
    // boxes.
    const QString typed = QStringLiteral("<img src=photo.png width=2000>");
    const QString symbol = QStringLiteral("<span style=\"font-size:90px\">X</span>");
    // The currency symbol is shown next to every amount.
    TestStore::set_setting("currency_symbol", symbol);
    add_product(name, QStringLiteral("777"), 5.0, 1);
    open_till();

    // Every message the till shows about the product, a typed code or a number.
    scan(QStringLiteral("777"));
    // The product has one unit, so the second scan and the edit to 3 each show Out of Stock.
    scan(QStringLiteral("777"));
    edit_cell(0, Qty, QStringLiteral("3"));
    scan(typed);
    // The reprint prompt is answered with the markup, which names no invoice.
    m_bed->dialogs.answer_text(typed);
    QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("reprintButton")),
                      Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles(),
             (QStringList{u"Out of Stock"_s, u"Out of Stock"_s, u"Product Not Found"_s,
                          u"Reprint Receipt"_s, u"Not Found"_s}));

    // The totals and the payment dialog show the symbol as it is written.
    for (const char* value :
         {"subtotalValue", "taxValue", "discountValue", "netValue", "loyaltyLabel"})
        QCOMPARE(m_pos->findChild<QLabel*>(QLatin1String(value))->textFormat(), Qt::PlainText);
    // The net shows the symbol's markup as text, followed by the amount.
    QCOMPARE(label("netValue"), symbol + QStringLiteral("5.00"));
    QStringList payment_labels;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        for (const char* shown : {"amountPayable", "changeReturn"}) {
            auto* l = d.findChild<QLabel*>(QLatin1String(shown));
            payment_labels << (l->textFormat() == Qt::PlainText ? l->text()
                                                                : QStringLiteral("rich text"));
        }
        // The payment dialog is closed without paying.
        d.reject();
    });
    press(Qt::Key_F5);
    QCOMPARE(payment_labels,
             (QStringList{symbol + QStringLiteral("5.00"), symbol + QStringLiteral("0.00")}));

    // Each message through the real message box: the label holds the literal
    // text as plain text, and the box stays the size of a message.
    std::vector<dialogs::Request> shown_to_cashier;
    // The prompts are left out; every other box is shown again below.
    for (const auto& request : m_bed->dialogs.requests) {
        if (request.kind != dialogs::Kind::TextInput)
            shown_to_cashier.push_back(request);
    }
    // At least one box names the product by its markup name.
    QVERIFY(std::any_of(shown_to_cashier.begin(), shown_to_cashier.end(),
                        [&](const dialogs::Request& r) { return r.text.contains(name); }));
    // With no handler the dialog functions show real message boxes.
    dialogs::set_handler(nullptr);
    for (const auto& request : shown_to_cashier) {
        QString read_back;
        QSize size;
        // The timer runs inside the modal box's own event loop. It reads the box's label and size,
        // then closes it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            read_back =
                text->textFormat() == Qt::PlainText ? text->text() : QStringLiteral("rich text");
            size = box->sizeHint();
            box->reject();
        });
        // The box kind is the same as the one recorded.
        if (request.kind == dialogs::Kind::Warning)
            dialogs::warning(m_pos, request.title, request.text);
        else if (request.kind == dialogs::Kind::Critical)
            dialogs::critical(m_pos, request.title, request.text);
        else
            dialogs::information(m_pos, request.title, request.text);
        // The label holds the literal text, and the box stays the size of an ordinary message.
        QCOMPARE(read_back, request.text);
        QVERIFY2(size.width() < 1000 && size.height() < 400, qPrintable(request.text));
    }
    // The recorder is set back for the rest of the test and for cleanup.
    dialogs::set_handler(&m_bed->dialogs);
}

// ---- nothing swallows a scan ----

namespace {

// Real message boxes instead of the recorder, for as long as it lives.
struct RealBoxes
{
    // While an object of this type lives, the dialog functions show real boxes instead of
    // recording them. The destructor hands the recorder back, and copying is deleted so it is
    // handed back exactly once.
    explicit RealBoxes(dialogs::Handler* recorder) : m_recorder(recorder)
    {
        dialogs::set_handler(nullptr);
    }
    ~RealBoxes() { dialogs::set_handler(m_recorder); }
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;
    dialogs::Handler* m_recorder;
};

// The barcode of the Classic Cotton T-Shirt, the line each test of this group expects.
const QString kShirt = QStringLiteral("1234567890180");

} // namespace

// Pays the cart by card, so no amount has to be typed.
void TestPosView::pay_by_card()
{
    when_shown<POSCheckoutDialog>([](POSCheckoutDialog& d) {
        d.findChild<QComboBox*>(QStringLiteral("paymentMode"))
            ->setCurrentText(QStringLiteral("Card"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")),
                          Qt::LeftButton);
    });
    press(Qt::Key_F5);
}

// Resumes the held entry at that row with a click and a double click, as a person would.
void TestPosView::double_click_held(int row)
{
    auto* held = m_pos->findChild<QListWidget*>(QStringLiteral("heldList"));
    const QRect entry = held->visualItemRect(held->item(row));
    QTest::mouseClick(held->viewport(), Qt::LeftButton, {}, entry.center());
    QTest::mouseDClick(held->viewport(), Qt::LeftButton, {}, entry.center());
}

void TestPosView::a_scan_is_never_swallowed_data()
{
    // Each row names the place a scan arrives while a box or a field holds the keyboard.
    QTest::addColumn<QString>("where");
    QTest::newRow("the success box after a sale") << "success";
    QTest::newRow("the success box, then the receipt not printed") << "success, no receipt";
    QTest::newRow("the Product Not Found box") << "not found";
    QTest::newRow("the Out of Stock box") << "out of stock";
    QTest::newRow("a box the test's stand-in answers") << "recorded";
    QTest::newRow("the customer field") << "customer";
}

void TestPosView::a_scan_is_never_swallowed()
{
    QFETCH(QString, where);
    // A product with no stock, for the out-of-stock row.
    add_product(QStringLiteral("Sold Out"), QStringLiteral("000"), 5.0, 0);
    open_till();
    reactivate();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    // The scanner types into the real box as it types anywhere: fast, then Enter.
    bool missing = false;
    // Types the shirt's code and Enter into the box, at a scanner's pace.
    auto scan_into_box = [](QMessageBox& box) {
        QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
        for (const QChar ch : kShirt)
            QTest::keyClick(target, ch.toLatin1());
        QTest::keyClick(target, Qt::Key_Return);
    };
    if (where == QLatin1String("success")) {
        scan(QStringLiteral("1234567890128"));
        // Real boxes for this branch only; the recorder comes back when the branch ends.
        RealBoxes real(&m_bed->dialogs);
        when_shown<POSCheckoutDialog>([](POSCheckoutDialog& d) {
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")),
                              Qt::LeftButton);
        });
        // The flag is set when no box was shown for the handler.
        when_shown<QMessageBox>(scan_into_box, &missing);
        press(Qt::Key_F5);
        QTRY_COMPARE(m_table->rowCount(), 1);
        // The sale before holds only its own line; the scan is the next sale's.
        QCOMPARE(probe::text("SELECT group_concat(product_id) FROM sale_items"),
                 QStringLiteral("1"));
    } else if (where == QLatin1String("success, no receipt")) {
        // The scan closes the first box; the sale's next box (no PDF viewer
        // here) is the cashier's to read, and the scan is the next sale's.
        m_bed->desktop.accepts = false;
        // The sale goes through with the bread.
        scan(QStringLiteral("1234567890128"));
        RealBoxes real(&m_bed->dialogs);
        when_shown<POSCheckoutDialog>([](POSCheckoutDialog& d) {
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")),
                              Qt::LeftButton);
        });
        bool receipt_missing = false;
        QStringList boxes;
        // The first box is scanned into. A second handler then waits for the Receipt Not Printed
        // box, which is closed by a click.
        when_shown<QMessageBox>(
            [&](QMessageBox& box) {
                boxes << box.windowTitle();
                scan_into_box(box);
                when_shown<QMessageBox>(
                    [&](QMessageBox& receipt) {
                        boxes << receipt.windowTitle();
                        QTest::qWait(50);                 // the cashier reads it
                        // While that box is shown, the cart still holds the sale's own line.
                        QCOMPARE(m_table->rowCount(), 1); // the sale's own line, still shown
                        QTest::mouseClick(receipt.button(QMessageBox::Ok), Qt::LeftButton);
                    },
                    &receipt_missing);
            },
            &missing);
        press(Qt::Key_F5);
        QVERIFY(!receipt_missing);
        QCOMPARE(boxes, (QStringList{u"Success"_s, u"Receipt Not Printed"_s}));
        QTRY_COMPARE(m_table->rowCount(), 1);
        QCOMPARE(probe::text("SELECT group_concat(product_id) FROM sale_items"),
                 QStringLiteral("1"));
    } else if (where == QLatin1String("not found") || where == QLatin1String("out of stock")) {
        RealBoxes real(&m_bed->dialogs);
        when_shown<QMessageBox>(scan_into_box, &missing);
        // An unknown code or the product with no stock brings up the box the scan goes into.
        scan(where == QLatin1String("not found") ? QStringLiteral("999000")
                                                 : QStringLiteral("000"));
        QTRY_COMPARE(m_table->rowCount(), 1);
    } else if (where == QLatin1String("recorded")) {
        // The recorder answers the Product Not Found box with the shirt's code, as a scan typed
        // into it would.
        m_bed->dialogs.answer_scan(kShirt);
        scan(QStringLiteral("999000"));
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Product Not Found"_s});
        QTRY_COMPARE(m_table->rowCount(), 1);
    } else {
        // The scan goes into the customer field, and the customer stays chosen.
        customers->setCurrentIndex(customers->findText(QStringLiteral("Arlo Fenn (+1 555-0100)")));
        customers->lineEdit()->setFocus();
        wedge_scan(kShirt);
        QCOMPARE(m_table->rowCount(), 1);
        QCOMPARE(customers->currentText(), QStringLiteral("Arlo Fenn (+1 555-0100)"));
        QCOMPARE(customers->lineEdit()->text(), QStringLiteral("Arlo Fenn (+1 555-0100)"));
        QCOMPARE(m_pos->selected_customer_id(), std::optional<qint64>(1));
        QCOMPARE(label("loyaltyLabel"), QStringLiteral("Loyalty Points Available: 150"));
    }
    // Every branch leaves the shirt alone in the cart and the search field empty.
    QVERIFY(!missing);
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Name), QStringLiteral("Classic Cotton T-Shirt"));
    QCOMPARE(cell(0, Qty), QStringLiteral("1.0"));
    QVERIFY(m_search->text().isEmpty());
    // The next scan goes to the cart as ever.
    QTRY_COMPARE(m_window->focusWidget(), m_search);
    // A second scan grows the same line to 2.0.
    wedge_scan(kShirt);
    QCOMPARE(cell(0, Qty), QStringLiteral("2.0"));
}

void TestPosView::typed_search_and_enter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("added"); // empty: "No product matches"
    // "Tea" (SKU T-5001) and "Tea Masala" (SKU T-50011): each text below
    // brings up both suggestions unless said otherwise.
    QTest::newRow("one suggestion, part of a name") << "milk"
                                                    << "Organic Milk 1L";
    // A SKU typed in full, with a single suggestion.
    QTest::newRow("one suggestion, exact SKU") << "GROC-003"
                                               << "Nescafe Instant Coffee 200g";
    // "T-5001" is also the start of "T-50011", but the exact SKU names Tea.
    QTest::newRow("exact SKU among several") << "T-5001"
                                             << "Tea";
    // The SKU matches whatever its letter case.
    QTest::newRow("SKU in another case") << "t-50011"
                                         << "Tea Masala";
    // A whole name, in any case, picks that product from among several.
    QTest::newRow("whole name, case ignored, among several") << "TEA"
                                                             << "Tea";
    QTest::newRow("barcode") << "1234567890135"
                             << "Organic Milk 1L";
    // Several suggestions and none named exactly, so nothing is added.
    QTest::newRow("several suggestions, none named") << "samsung"
                                                     << "";
    QTest::newRow("nothing at all") << "zzz-none"
                                    << "";
}

void TestPosView::typed_search_and_enter()
{
    QFETCH(QString, typed);
    QFETCH(QString, added);
    // The two tea products that the rows' suggestions are built from.
    add_product(QStringLiteral("Tea"), QStringLiteral("5001"), 2.0, 10);
    add_product(QStringLiteral("Tea Masala"), QStringLiteral("50011"), 3.0, 10);
    open_till();
    reactivate();
    m_search->setFocus();
    // Typed as a person types: the suggestions open as the text grows.
    wedge_scan(typed);
    // No product named: the box quotes the typed text and the cart stays empty.
    if (added.isEmpty()) {
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Product Not Found"_s});
        QCOMPARE(m_bed->dialogs.requests[0].text, QStringLiteral("No product matches: ") + typed);
        QCOMPARE(m_table->rowCount(), 0);
    } else {
        QVERIFY(m_bed->dialogs.requests.empty());
        QCOMPARE(m_table->rowCount(), 1);
        QCOMPARE(cell(0, Name), added);
    }
    // The search field is emptied either way.
    QVERIFY(m_search->text().isEmpty());
}

// ---- a cart is emptied only on purpose ----

void TestPosView::escape_delete_and_cancel_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("left"); // the lines left, by name
    QTest::addColumn<QStringList>("asked");
    const QStringList both{u"Whole Wheat Bread"_s, u"Organic Milk 1L"_s};
    // The first Escape closes the suggestions and the second empties the field; the cart stays.
    QTest::newRow("Esc twice after typing a search") << "esc" << both << QStringList();
    // Escape out of the payment dialog, and again on the till, keeps the cart.
    QTest::newRow("Esc out of the payment dialog") << "esc payment" << both << QStringList();
    // Cancel answered No keeps the cart as it was.
    QTest::newRow("Cancel, answered No") << "cancel no" << both << QStringList{u"Cancel Sale"_s};
    // Cancel answered Yes empties the cart.
    QTest::newRow("Cancel, answered Yes")
        << "cancel yes" << QStringList() << QStringList{u"Cancel Sale"_s};
    // Delete takes out only the current line, the milk.
    QTest::newRow("Delete on the current line")
        << "delete" << QStringList{u"Whole Wheat Bread"_s} << QStringList();
}

void TestPosView::escape_delete_and_cancel()
{
    QFETCH(QString, action);
    QFETCH(QStringList, left);
    QFETCH(QStringList, asked);
    open_till();
    reactivate();
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890135"));
    if (action == QLatin1String("esc")) {
        m_search->setFocus();
        // "co" opens the suggestions.
        for (const QChar ch : QStringLiteral("co"))
            QTest::keyClick(m_search, ch.toLatin1());
        QAbstractItemView* popup = m_pos->findChild<QCompleter*>()->popup();
        QTRY_VERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_Escape);
        QVERIFY(!popup->isVisible());
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Escape);
        QVERIFY(m_search->text().isEmpty());
    } else if (action == QLatin1String("esc payment")) {
        when_shown<POSCheckoutDialog>([](POSCheckoutDialog& d) {
            QTest::keyClick(d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived")),
                            Qt::Key_Escape);
        });
        // F5 opens the payment dialog, Escape closes it, and one more Escape on the till must not
        // empty the cart.
        press(Qt::Key_F5);
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Escape);
    } else if (action.startsWith(QLatin1String("cancel"))) {
        if (action.endsWith(QLatin1String("yes")))
            m_bed->dialogs.answer_yes();
        // The cancel button asks first; No is the recorder's answer unless Yes was queued.
        QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("dangerButton")),
                          Qt::LeftButton);
    } else {
        // Tab into the cart, down to the second line, Delete.
        QTest::keyClick(m_search, Qt::Key_Tab);
        QCOMPARE(m_window->focusWidget(), m_table);
        QTest::keyClick(m_table, Qt::Key_Down);
        QCOMPARE(m_table->currentRow(), 1);
        // Delete on the second line takes out the milk alone.
        QTest::keyClick(m_table, Qt::Key_Delete);
    }
    QCOMPARE(m_bed->dialogs.titles(), asked);
    QStringList names;
    for (int row = 0; row < m_table->rowCount(); ++row)
        names << cell(row, Name);
    QCOMPARE(names, left);
    QCOMPARE(probe::rows("sales"), 0);
    // The window stays open in every row.
    QVERIFY(m_window->isVisible());
}

void TestPosView::the_cancel_key_data()
{
    QTest::addColumn<QString>("where"); // what has the keyboard
    // The number of lines scanned before the key.
    QTest::addColumn<int>("lines");     // in the cart before the key
    QTest::addColumn<bool>("yes");      // the answer to the question, if asked
    QTest::newRow("search field, confirmed") << u"search"_s << 2 << true;
    QTest::newRow("search field, refused") << u"search"_s << 2 << false;
    QTest::newRow("cart, confirmed") << u"cart"_s << 2 << true;
    // The cart row is refused here with a single line in the cart.
    QTest::newRow("cart, refused") << u"cart"_s << 1 << false;
    QTest::newRow("customer field, confirmed") << u"customer"_s << 1 << true;
    QTest::newRow("customer field, refused") << u"customer"_s << 2 << false;
    // An empty cart is cleared without a question.
    QTest::newRow("empty cart") << u"search"_s << 0 << true;
}

void TestPosView::the_cancel_key()
{
    QFETCH(QString, where);
    QFETCH(int, lines);
    QFETCH(bool, yes);
    open_till();
    reactivate();
    const QStringList codes{u"1234567890128"_s, u"1234567890135"_s};
    for (int i = 0; i < lines; ++i)
        scan(codes.at(i));
    QCOMPARE(m_table->rowCount(), lines);
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    customers->setCurrentIndex(customers->findText(QStringLiteral("Arlo Fenn (+1 555-0100)")));
    // The button names its key, as the others do.
    auto* cancel = m_pos->findChild<QPushButton*>(QStringLiteral("dangerButton"));
    QVERIFY2(cancel->text().endsWith(QStringLiteral("(Ctrl+Del)")), qPrintable(cancel->text()));
    // The widget the key is sent to, which must hold the keyboard.
    QWidget* target = m_search;
    if (where == QLatin1String("search")) {
        // A text field's own Ctrl+Delete (delete a word) gives way to the till's.
        m_search->setFocus();
        QTest::keyClicks(m_search, QStringLiteral("co"));
        m_pos->findChild<QCompleter*>()->popup()->hide();
        // The cursor is moved to the start, so a field's own Ctrl+Delete would delete "co".
        m_search->home(false);
    } else if (where == QLatin1String("cart")) {
        QTest::keyClick(m_search, Qt::Key_Tab);
        target = m_table;
    } else {
        customers->lineEdit()->setFocus(Qt::TabFocusReason);
        target = customers;
    }
    QVERIFY(target->hasFocus());
    if (yes)
        m_bed->dialogs.answer_yes();
    QTest::keyClick(target, Qt::Key_Delete, Qt::ControlModifier);
    // The question is asked only when the cart has lines, and its text gives their number.
    const bool asked = lines > 0;
    QCOMPARE(m_bed->dialogs.titles(), asked ? QStringList{u"Cancel Sale"_s} : QStringList());
    if (asked) {
        QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Question);
        QVERIFY2(m_bed->dialogs.requests[0].text.contains(QString::number(lines)),
                 qPrintable(m_bed->dialogs.requests[0].text));
    }
    // The cart is emptied when the answer is Yes or when nothing was asked.
    const bool emptied = yes || !asked;
    QCOMPARE(m_table->rowCount(), emptied ? 0 : lines);
    if (where == QLatin1String("search") && !emptied)
        QCOMPARE(m_search->text(), QStringLiteral("co"));
    // A sale started again is a walk-in's; a refused cancel keeps the customer.
    QCOMPARE(m_pos->selected_customer_id(),
             emptied ? std::optional<qint64>() : std::optional<qint64>(1));
    // A cancel never records a sale, and the keyboard goes back to the search field.
    QCOMPARE(probe::rows("sales"), 0);
    QVERIFY(m_window->isVisible());
    QTRY_COMPARE(m_window->focusWidget(), m_search);
}

void TestPosView::resume_over_a_cart_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("cart");     // the line in the till afterwards
    QTest::addColumn<QStringList>("held"); // the carts held afterwards, by their customer
    // Hold: the cart being built, customer 2's milk, is held in its place, and customer 1's bread
    // comes back.
    QTest::newRow("hold it, the default") << "Hold"
                                          << "Whole Wheat Bread" << QStringList{u"Maris Quell"_s};
    // Discard: the milk is dropped, and only the bread is in the till.
    QTest::newRow("discard it") << "Discard"
                                << "Whole Wheat Bread" << QStringList();
    // Cancel: nothing changes; the milk stays in the till, and customer 1's cart stays held.
    QTest::newRow("cancel") << "Cancel"
                            << "Organic Milk 1L" << QStringList{u"Arlo Fenn"_s};
}

void TestPosView::resume_over_a_cart()
{
    QFETCH(QString, answer);
    QFETCH(QString, cart);
    QFETCH(QStringList, held);
    open_till();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    customers->setCurrentIndex(customers->findText(QStringLiteral("Arlo Fenn (+1 555-0100)")));
    scan(QStringLiteral("1234567890128"));
    // Customer 1's bread cart is held first.
    press(Qt::Key_F9);
    customers->setCurrentIndex(customers->findText(QStringLiteral("Maris Quell (+1 555-0111)")));
    scan(QStringLiteral("1234567890135"));
    m_bed->dialogs.answer_text(answer);
    // The queued answer is given to the question the resume asks.
    double_click_held(0);
    QCOMPARE(m_bed->dialogs.titles(), (QStringList{u"Held"_s, u"Resume Held Sale"_s}));
    const dialogs::Request& question = m_bed->dialogs.requests[1];
    QCOMPARE(question.kind, dialogs::Kind::Choice);
    QVERIFY2(question.text.startsWith(QStringLiteral("The cart holds 1 line. Hold it before")),
             qPrintable(question.text));
    // The choices come one per line, and Hold, the default, is first.
    QCOMPARE(question.suggestion.split(QLatin1Char('\n')),
             (QStringList{u"Hold"_s, u"Discard"_s, u"Cancel"_s}));
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Name), cart);
    QStringList customers_held;
    for (const HeldSaleSummary& h : SalesController::list_held_sales())
        customers_held << h.customer;
    // The held list matches the store's held carts.
    QCOMPARE(customers_held, held);
    QCOMPARE(m_pos->findChild<QListWidget*>(QStringLiteral("heldList"))->count(), int(held.size()));
}

void TestPosView::resume_rechecks_the_stock_data()
{
    QTest::addColumn<double>("sold"); // elsewhere, while 7 of 10 were held
    QTest::addColumn<QString>("qty"); // of the resumed line; empty: removed
    QTest::addColumn<QString>("warning");
    // 3 sold of 10 leaves 7, enough for the 7 held.
    QTest::newRow("enough left") << 3.0 << "7.0"
                                 << "";
    // 8 sold leaves 2, so the line comes back as 2.0, with a box naming the hold.
    QTest::newRow("some left") << 8.0 << "2.0"
                               << "Stock has changed since %1 was held:\n"
                                  "Loose Tea: 7.0 held, only 2.0 in stock";
    // All 10 sold leaves none, so the line is taken out.
    QTest::newRow("none left") << 10.0 << ""
                               << "Stock has changed since %1 was held:\n"
                                  "Loose Tea: 7.0 held, none in stock; removed";
}

void TestPosView::resume_rechecks_the_stock()
{
    QFETCH(double, sold);
    QFETCH(QString, qty);
    QFETCH(QString, warning);
    // Ten in stock, at 2.00 each.
    const qint64 tea = add_product(QStringLiteral("Loose Tea"), QStringLiteral("2625"), 2.0, 10);
    open_till();
    scan(QStringLiteral("2625"));
    scan(QStringLiteral("1234567890128"));
    // The tea line becomes 7, and the cart is held with the bread.
    edit_cell(0, Qty, QStringLiteral("7"));
    press(Qt::Key_F9);
    const QString hold_id = SalesController::list_held_sales().front().hold_id;
    // Sold at another till meanwhile.
    CheckoutRequest other;
    other.user_id = 1;
    other.payment_method = QStringLiteral("Cash");
    other.items.push_back({tea, sold, 2.0, 0, 0, 2.0 * sold});
    other.total_amount = other.net_amount = 2.0 * sold;
    // The sale is made at another till, while the cart is held.
    QVERIFY(SalesController::process_checkout(other).ok);
    m_bed->dialogs.requests.clear();
    double_click_held(0);
    if (warning.isEmpty()) {
        QVERIFY(m_bed->dialogs.requests.empty());
    } else {
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Stock Changed"_s});
        QCOMPARE(m_bed->dialogs.requests[0].text, warning.arg(hold_id));
    }
    // The bread is always the last row, whatever happened to the tea line.
    QCOMPARE(cell(m_table->rowCount() - 1, Name), QStringLiteral("Whole Wheat Bread"));
    QCOMPARE(m_table->rowCount(), qty.isEmpty() ? 1 : 2);
    if (!qty.isEmpty())
        QCOMPARE(cell(0, Qty), qty);
    // Paid now, the stock never goes below nothing.
    pay_by_card();
    // The held cart is paid as it came back, and the tea's stock is never below 0.
    QCOMPARE(probe::rows("sales"), 2);
    QVERIFY(probe::real("SELECT stock_qty FROM products WHERE id = ?", tea) >= 0.0);
    // A line the resume took back to the stock keeps that stock as its ceiling.
}

void TestPosView::held_carts_outlive_the_window_and_are_counted_at_exit_data()
{
    QTest::addColumn<bool>("open"); // a cart being built at exit
    QTest::addColumn<QString>("said");
    // The exit question counts the held carts and says they are kept.
    QTest::newRow("one held") << false
                              << "Are you sure you want to close the retail terminal?\n\n"
                                 "1 cart is on hold; held carts are kept for the next start.";
    // An open cart is counted too, and its lines are lost at exit.
    QTest::newRow("one held, one open")
        << true
        << "Are you sure you want to close the retail terminal?\n\n"
           "1 cart is open at the till; its lines are lost at exit.\n\n"
           "1 cart is on hold; held carts are kept for the next start.";
}

void TestPosView::held_carts_outlive_the_window_and_are_counted_at_exit()
{
    QFETCH(bool, open);
    QFETCH(QString, said);
    open_till();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    customers->setCurrentIndex(customers->findText(QStringLiteral("Arlo Fenn (+1 555-0100)")));
    // Two breads and a milk make 2 lines: 2 x 2.50 + 3.20 = 8.20.
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890135"));
    press(Qt::Key_F9);
    // A cart is being built when the exit is asked.
    if (open)
        scan(QStringLiteral("1234567890142"));
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    // Escape on the main window asks to exit, and the recorder answers No.
    QTest::keyClick(m_window.get(), Qt::Key_Escape); // answered No
    QCOMPARE(m_bed->dialogs.titles().last(), QStringLiteral("Exit Application"));
    QCOMPARE(m_bed->dialogs.requests.back().text, said);

    // Kept in the store, so a new start finds it.
    QCOMPARE(probe::rows("held_sales"), 1);
    // The held cart is stored with both its lines.
    QCOMPARE(probe::rows("held_sale_items"), 2);
    // A new window opens from the store, as a restart of the program would.
    m_window.reset();
    open_till();
    auto* held = m_pos->findChild<QListWidget*>(QStringLiteral("heldList"));
    QCOMPARE(held->count(), 1);
    // The entry gives the line count, the customer and the 8.20 total.
    QVERIFY2(held->item(0)->text().contains(QStringLiteral("| Items: 2 |")) &&
                 held->item(0)->text().contains(QStringLiteral("\nArlo Fenn | Rs.8.20")),
             qPrintable(held->item(0)->text()));
    double_click_held(0);
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(cell(0, Qty), QStringLiteral("2.0"));
    QCOMPARE(m_pos->selected_customer_id(), std::optional<qint64>(1));
    // Resuming takes the cart out of the store as well as the list.
    QCOMPARE(probe::rows("held_sales"), 0);
    QCOMPARE(probe::rows("held_sale_items"), 0);
}

void TestPosView::quick_add_chooses_the_customer_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("selected");
    // Saving chooses the new customer.
    QTest::newRow("saved: the new customer") << "save"
                                             << "Nia Okafor (+1 555-0177)";
    // Closing without saving keeps customer 1, who was chosen before.
    QTest::newRow("closed: the one chosen before") << "close"
                                                   << "Arlo Fenn (+1 555-0100)";
    // A save refused for lack of a phone, then closed, keeps customer 1.
    QTest::newRow("refused, then closed") << "refused"
                                          << "Arlo Fenn (+1 555-0100)";
}

void TestPosView::quick_add_chooses_the_customer()
{
    QFETCH(QString, how);
    QFETCH(QString, selected);
    open_till();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    customers->setCurrentIndex(customers->findText(QStringLiteral("Arlo Fenn (+1 555-0100)")));
    scan(QStringLiteral("1234567890128"));
    when_shown<QuickAddCustomerDialog>([how](QuickAddCustomerDialog& d) {
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("customerName"));
        QTest::keyClicks(name, QStringLiteral("Nia Okafor"));
        if (how == QLatin1String("save")) {
            QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("customerPhone")),
                             QStringLiteral("+1 555-0177"));
        }
        // Return saves. Without a phone the dialog stays open, so it is rejected.
        QTest::keyClick(name, Qt::Key_Return);
        if (d.isVisible())
            d.reject();
    });
    press(Qt::Key_F11);
    // The chosen customer is the list's current entry, the cart keeps its line, and the keyboard
    // goes back to the search field.
    QCOMPARE(customers->currentText(), selected);
    const qint64 id = customers->currentData().toLongLong();
    QCOMPARE(m_pos->selected_customer_id(), std::optional<qint64>(id));
    QCOMPARE(m_table->rowCount(), 1);
    QTRY_COMPARE(m_window->focusWidget(), m_search);
}

// ---- small but daily ----

void TestPosView::the_window_is_active_after_a_dialog_data()
{
    QTest::addColumn<int>("screen_key");
    QTest::addColumn<QString>("button");
    // Both rows open a dialog from the Products screen, reached with F3.
    QTest::newRow("product form on Products") << int(Qt::Key_F3) << "primaryButton";
    QTest::newRow("categories on Products") << int(Qt::Key_F3) << "categoriesButton";
}

void TestPosView::the_window_is_active_after_a_dialog()
{
    QFETCH(int, screen_key);
    QFETCH(QString, button);
    open_till();
    reactivate();
    QTest::keyClick(m_window.get(), Qt::Key(screen_key));
    bool missing = false;
    // Whichever dialog opens is closed at once.
    when_shown<QDialog>([](QDialog& d) { d.reject(); }, &missing);
    QWidget* screen =
        m_window->findChild<QStackedWidget*>(QStringLiteral("screenStack"))->currentWidget();
    QPushButton* opener = nullptr;
    // The last button with that name on the current screen is clicked.
    for (auto* b : screen->findChildren<QPushButton*>(button))
        opener = b;
    QVERIFY(opener);
    QTest::mouseClick(opener, Qt::LeftButton);
    QVERIFY(!missing);
    // The main window is active again after the dialog.
    QTRY_VERIFY(m_window->isActiveWindow());
    // Back on the till, the scanner's keys reach the cart.
    QTest::keyClick(m_window.get(), Qt::Key_F2);
    // Back on the till, a scan lands in the cart.
    wedge_scan(kShirt);
    QCOMPARE(m_table->rowCount(), 1);
}

void TestPosView::the_cart_and_held_list_show_where_one_is()
{
    open_till();
    reactivate();
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890135"));
    // Tab into the cart: a cell is current and marked.
    m_table->setCurrentItem(nullptr);
    // With no current cell and no selection, Tab has to make one.
    m_table->clearSelection();
    QTest::keyClick(m_search, Qt::Key_Tab);
    QCOMPARE(m_window->focusWidget(), m_table);
    QVERIFY(m_table->currentIndex().isValid());
    QVERIFY(m_table->selectionModel()->isSelected(m_table->currentIndex()));
    // A suggestion shows what the product costs and how many there are.
    m_search->setFocus();
    // "milk" opens the single milk suggestion.
    QTest::keyClicks(m_search, QStringLiteral("milk"));
    QAbstractItemView* popup = m_pos->findChild<QCompleter*>()->popup();
    QTRY_VERIFY(popup->isVisible());
    auto* delegate = qobject_cast<QStyledItemDelegate*>(popup->itemDelegate());
    QVERIFY(delegate);
    // The suggestion shows the product's name, SKU, barcode, price and stock.
    QCOMPARE(delegate->displayText(popup->model()->index(0, 0).data(), QLocale()),
             QStringLiteral("Organic Milk 1L | SKU: GROC-002 | Barcode: 1234567890135 | #2 | "
                            "Rs.3.20 | Stock: 40.0"));
    popup->hide();
    m_search->clear();
    // The held list tells the carts apart: customer, lines and total.
    press(Qt::Key_F9);
    // F9 holds the walk-in cart of two lines: 2.50 + 3.20 = 5.70.
    auto* held = m_pos->findChild<QListWidget*>(QStringLiteral("heldList"));
    QCOMPARE(held->count(), 1);
    QVERIFY2(held->item(0)->text().contains(QStringLiteral("| Items: 2 |")) &&
                 held->item(0)->text().endsWith(QStringLiteral("\nWalk-in Customer | Rs.5.70")),
             qPrintable(held->item(0)->text()));
}

// QTEST_MAIN makes the application the widgets need and runs every slot in order.
QTEST_MAIN(TestPosView)
#include "test_pos_view.moc"
