/*
 * Exercises the multiple-barcode label screen end to end, with a main window opened over a
 * ScreenTestBed that records dialog requests and desktop open requests instead of showing them.
 * Products come from the bed's store or are added through ProductController. Each test opens the
 * screen with F10 and then drives its scan field, search field and result list, queue table and
 * buttons. The queue is checked through table cells, totals labels and print_queue(). Printed PDFs
 * are read back as text, and their barcodes are rendered and decoded with document_tools, so the
 * checks cover what would actually be printed.
 */
#include "controllers/product_controller.h"
#include "database/connection.h"
#include "document_tools.h"
#include "model_check.h"
#include "operator_bed.h"
#include "platform/desktop.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/labels/bulk_barcode_dialog.h"
#include "views/labels/custom_barcode_dialog.h"
#include "views/labels/multiple_barcode_view.h"
#include "views/shell/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <set>

namespace {

// Column indices of the queue table in display order, so Sku is 0 and Actions is 5; cell() and
// spin() index by these.
enum Column { Sku, Barcode, Name, StockQty, LabelQty, Actions };

// Saves a product as the administrator; an empty sku or barcode is left unset, so the product has
// none. A failed save calls qFatal and ends the whole run rather than one test. The returned id is
// the largest in products, which is the new row only while no other writer inserts concurrently.
qint64 add_product(const QString& name, const QString& sku, const QString& barcode, double price,
                   double stock)
{
    ProductSaveRequest r;
    r.name = name;
    if (!sku.isEmpty())
        r.sku = sku;
    if (!barcode.isEmpty())
        r.barcode = barcode;
    r.selling_price = price;
    r.stock_qty = stock;
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
    return probe::integer("SELECT MAX(id) FROM products");
}

// Returns the first descendant button whose raw text equals text exactly, or nullptr. A mnemonic
// escape must be passed as it stands, e.g. "Generate && Print".
QPushButton* button_in(QWidget* parent, const QString& text)
{
    for (auto* b : parent->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Fills the custom label dialog by object name and submits it with "Add to List". A renamed widget
// makes findChild return null and crashes here.
void fill_custom(CustomBarcodeDialog& d, const QString& name, const QString& barcode,
                 const QString& sku, double price, int quantity)
{
    d.findChild<QLineEdit*>(QStringLiteral("customNameInput"))->setText(name);
    d.findChild<QLineEdit*>(QStringLiteral("customBarcodeInput"))->setText(barcode);
    d.findChild<QLineEdit*>(QStringLiteral("customSkuInput"))->setText(sku);
    d.findChild<QDoubleSpinBox*>(QStringLiteral("customPriceInput"))->setValue(price);
    d.findChild<QSpinBox*>(QStringLiteral("customQuantityInput"))->setValue(quantity);
    QTest::mouseClick(button_in(&d, QStringLiteral("Add to List")), Qt::LeftButton);
}

// The sheet as a person would check it: rendered, and every barcode read back.
QStringList decoded_codes(const QString& pdf, const QString& folder)
{
    // pdftoppm renders only page 1 at 300 dpi into PNG files named after this prefix. The glob
    // below picks up the file whatever page suffix pdftoppm appends.
    const QString prefix = QDir(folder).filePath(QStringLiteral("sheet"));
    document_tools::run(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                         QStringLiteral("1"), pdf, prefix});
    const QStringList pages = QDir(folder).entryList({QStringLiteral("sheet*.png")});
    // No rendered page gives an empty list, which the caller's comparison then reports as a
    // mismatch.
    if (pages.isEmpty())
        return {};
    QStringList codes;
    // Each decoder line is read as type:data; section from field 1 to the end keeps everything
    // after the first colon.
    for (const QString& line : document_tools::decode(QDir(folder).filePath(pages.first())))
        codes << line.section(QLatin1Char(':'), 1);
    // zbar reports a code once however often it stands on the page.
    codes.removeDuplicates();
    // Sorting makes the result independent of where each code stands on the page.
    codes.sort();
    return codes;
}

} // namespace

// Each private slot is one QtTest case, run between init() and cleanup(). A slot ending in _data
// supplies rows for the slot of the same name.
class TestBarcodePrintView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scanning_twice_gives_one_row_of_two();
    void unknown_barcode_warns();
    void short_search_hides_the_list();
    void search_lists_matches_and_enter_takes_the_first();
    void keyboard_and_double_click_take_a_chosen_line();
    void long_result_lists_are_fetched_as_they_scroll();
    void label_qty_delete_and_clear_all();
    void custom_labels_merge_by_barcode();
    void custom_label_needs_name_and_barcode();
    void printing_an_empty_queue_warns();
    void product_without_barcode_cannot_be_printed();
    void printed_sheet_carries_every_queued_label();
    void failing_hand_off_is_reported();
    void system_printer_gets_the_sheet_data();
    void system_printer_gets_the_sheet();
    void bulk_sheet_has_distinct_internal_codes();
    void queue_survives_other_screens_and_f8_focuses_scanning();
    void long_names_leave_the_label_count_in_view();

private:
    void open_view();
    // Acts as a scanner: focus the scan field, type the code, then press Return.
    void scan(const QString& code)
    {
        m_scan->setFocus();
        QTest::keyClicks(m_scan, code);
        QTest::keyClick(m_scan, Qt::Key_Return);
    }
    // A missing item yields an empty string, so asserting on an absent cell fails the comparison
    // instead of dereferencing null.
    QString cell(int row, int column) const
    {
        return m_table->item(row, column) ? m_table->item(row, column)->text() : QString();
    }
    // The label count is a spin box set as the cell widget, not an item. The result is null if
    // that column holds anything else.
    QSpinBox* spin(int row) const
    {
        return qobject_cast<QSpinBox*>(m_table->cellWidget(row, LabelQty));
    }
    QString label(const char* name) const
    {
        return m_view->findChild<QLabel*>(QLatin1String(name))->text();
    }
    // A missing button fails the test and returns from this helper only; the calling test keeps
    // running but is already marked failed.
    void click(const QString& text)
    {
        QPushButton* b = button_in(m_view, text);
        QVERIFY2(b, qPrintable(text));
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Fresh per test through init(), so no recorded dialogs or desktop opens carry over.
    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<MainWindow> m_window;
    // Borrowed pointers into the window's widget tree, set by open_view(). They are only valid
    // while m_window lives.
    MultipleBarcodeView* m_view = nullptr;
    QLineEdit* m_scan = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_results = nullptr;
    QTableWidget* m_table = nullptr;
};

void TestBarcodePrintView::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
}

void TestBarcodePrintView::cleanup()
{
    // The window goes before the bed, the reverse of the order in which they were built.
    m_window.reset();
    m_bed.reset();
}

void TestBarcodePrintView::open_view()
{
    // Opens the screen reached through F10 in m_window. Every widget lookup below depends on its
    // object names.
    m_view = open_screen<MultipleBarcodeView>(m_window, Qt::Key_F10);
    QVERIFY(m_view);
    m_scan = m_view->findChild<QLineEdit*>(QStringLiteral("scanInput"));
    m_search = m_view->findChild<QLineEdit*>(QStringLiteral("searchInput"));
    m_results = m_view->findChild<QListView*>(QStringLiteral("searchResults"));
    m_table = m_view->findChild<QTableWidget*>(QStringLiteral("queueTable"));
    QVERIFY(m_results);
    // Runs the item-model consistency checks on the search results model for the rest of the test.
    check_model(m_results->model());
}

void TestBarcodePrintView::scanning_twice_gives_one_row_of_two()
{
    // The second scan has surrounding spaces; it must be trimmed and merged into the same row,
    // giving one row with a label count of 2 and no warning.
    open_view();
    scan(QStringLiteral("1234567890135"));
    scan(QStringLiteral(" 1234567890135 "));
    QVERIFY(m_bed->dialogs.requests.empty());
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Sku), QStringLiteral("GROC-002"));
    QCOMPARE(cell(0, Barcode), QStringLiteral("1234567890135"));
    QCOMPARE(cell(0, Name), QStringLiteral("Organic Milk 1L"));
    // Stock is shown with one decimal place.
    QCOMPARE(cell(0, StockQty), QStringLiteral("40.0"));
    QCOMPARE(spin(0)->value(), 2);
    QCOMPARE(label("totalProductsLabel"), QStringLiteral("Total Products: 1"));
    QCOMPARE(label("totalLabelsLabel"), QStringLiteral("Total Labels to Print: 2"));
    // After a scan the field is emptied and keeps focus, ready for the next scan.
    QVERIFY(m_scan->text().isEmpty());
    QCOMPARE(m_window->focusWidget(), m_scan);
}

void TestBarcodePrintView::unknown_barcode_warns()
{
    open_view();
    scan(QStringLiteral("GROC-002")); // a SKU is not a barcode
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_bed->dialogs.requests[0].title, QStringLiteral("Product Not Found"));
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("No product matches barcode: GROC-002"));
    QCOMPARE(m_table->rowCount(), 0);
    // Enter on an empty field does nothing at all.
    scan(QStringLiteral("   "));
    // Still one request: input of only spaces raises no second warning.
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
}

void TestBarcodePrintView::short_search_hides_the_list()
{
    // Three characters show the list; after two backspaces the single remaining character hides it
    // and empties the model.
    open_view();
    QTest::keyClicks(m_search, QStringLiteral("mil"));
    QVERIFY(m_results->isVisible());
    QTest::keyClick(m_search, Qt::Key_Backspace);
    QTest::keyClick(m_search, Qt::Key_Backspace);
    QCOMPARE(m_search->text(), QStringLiteral("m"));
    QVERIFY(!m_results->isVisible());
    QCOMPARE(m_results->model()->rowCount(), 0);
    // Enter with the list hidden takes nothing.
    QTest::keyClick(m_search, Qt::Key_Return);
    QCOMPARE(m_table->rowCount(), 0);
    // A search that finds nothing keeps the list hidden.
    QTest::keyClicks(m_search, QStringLiteral("zzqx"));
    QVERIFY(!m_results->isVisible());
}

void TestBarcodePrintView::search_lists_matches_and_enter_takes_the_first()
{
    // Three fixtures: one matches by name, one only by its SKU, and one has no barcode. The search
    // must still list the last one, with an empty barcode field.
    add_product(QStringLiteral("Zebra Tape Small"), QStringLiteral("ZT-1"),
                QStringLiteral("7700001"), 2.5, 4);
    add_product(QStringLiteral("Plain Tape"), QStringLiteral("ZEBRA-2"), QStringLiteral("7700002"),
                3.0, 1);
    add_product(QStringLiteral("Zebra Tape No Code"), QStringLiteral("ZT-3"), QString(), 1.0, 0);
    open_view();
    // Mixed case shows that matching ignores case.
    QTest::keyClicks(m_search, QStringLiteral("zeBra"));
    QVERIFY(m_results->isVisible());
    QAbstractItemModel* model = m_results->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, 0).data().toString(),
             QStringLiteral("Zebra Tape Small | SKU: ZT-1 | Barcode: 7700001"));
    QCOMPARE(model->index(1, 0).data().toString(),
             QStringLiteral("Plain Tape | SKU: ZEBRA-2 | Barcode: 7700002"));
    QCOMPARE(model->index(2, 0).data().toString(),
             QStringLiteral("Zebra Tape No Code | SKU: ZT-3 | Barcode: "));
    // Line colour under the default theme; the light theme is checked below after refresh_view().
    QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QColor>(),
             QColor(QStringLiteral("#f3f4f6")));

    // Enter with the list visible takes the first line, then clears the search, hides the list and
    // returns focus to the scan field.
    QTest::keyClick(m_search, Qt::Key_Return);
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Name), QStringLiteral("Zebra Tape Small"));
    QVERIFY(m_search->text().isEmpty());
    QVERIFY(!m_results->isVisible());
    QCOMPARE(m_window->focusWidget(), m_scan);

    // Another theme draws the lines dark.
    TestStore::set_setting("theme", QStringLiteral("light"));
    // refresh_view() is what makes the view pick up the changed theme setting before searching
    // again.
    m_view->refresh_view();
    QTest::keyClicks(m_search, QStringLiteral("zebra"));
    QCOMPARE(m_results->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(),
             QColor(QStringLiteral("#111827")));
}

void TestBarcodePrintView::keyboard_and_double_click_take_a_chosen_line()
{
    add_product(QStringLiteral("Zebra One"), QStringLiteral("Z-1"), QStringLiteral("7700011"), 1,
                1);
    add_product(QStringLiteral("Zebra Two"), QStringLiteral("Z-2"), QStringLiteral("7700012"), 1,
                1);
    add_product(QStringLiteral("Zebra Three"), QStringLiteral("Z-3"), QStringLiteral("7700013"), 1,
                1);
    open_view();
    QTest::keyClicks(m_search, QStringLiteral("zebra"));
    // Two Down presses from the search field land on the second line, so Enter adds "Zebra Two".
    QTest::keyClick(m_search, Qt::Key_Down);
    QTest::keyClick(m_search, Qt::Key_Down);
    QTest::keyClick(m_search, Qt::Key_Return);
    QCOMPARE(cell(0, Name), QStringLiteral("Zebra Two"));

    QTest::keyClicks(m_search, QStringLiteral("zebra"));
    // Without this the just-shown list has no geometry yet, and visualRect would not point at the
    // third line.
    QApplication::processEvents(); // the list, just shown, is laid out
    const QRect third = m_results->visualRect(m_results->model()->index(2, 0));
    QTest::mouseClick(m_results->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    // The double click on the third line adds it as the second queue row and hides the list.
    QTest::mouseDClick(m_results->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(cell(1, Name), QStringLiteral("Zebra Three"));
    QVERIFY(!m_results->isVisible());
}

void TestBarcodePrintView::long_result_lists_are_fetched_as_they_scroll()
{
    // Inserts 130 rows directly by SQL, bypassing the controller. Each barcode is "880" plus the
    // index padded to four digits, e.g. 129 gives 8800129.
    get_db_session([](Session& s) {
        for (int i = 0; i < 130; ++i)
            s.exec("INSERT INTO products (name, sku, barcode, purchase_price, selling_price, "
                   "tax_rate, discount, "
                   "stock_qty, min_stock_alert, created_at) "
                   "VALUES (?, ?, ?, 0.5, 1.0, 0.0, 0.0, 1.0, 0.0, '2026-01-01 00:00:00.000000')",
                   QStringLiteral("Bulk Item %1").arg(i), QStringLiteral("BULK-%1").arg(i),
                   QStringLiteral("880%1").arg(i, 4, 10, QLatin1Char('0')));
    });
    open_view();
    QTest::keyClicks(m_search, QStringLiteral("bulk item"));
    QAbstractItemModel* model = m_results->model();
    // The model starts with only part of the matches and loads the rest through fetchMore.
    QVERIFY(model->rowCount() < 130);
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QCOMPARE(model->rowCount(), 130);
    // The set catches any row repeated across fetched batches: 130 distinct lines are required.
    std::set<QString> lines;
    for (int row = 0; row < model->rowCount(); ++row)
        lines.insert(model->index(row, 0).data().toString());
    QCOMPARE(lines.size(), size_t(130));
    QCOMPARE(model->index(129, 0).data().toString(),
             QStringLiteral("Bulk Item 129 | SKU: BULK-129 | Barcode: 8800129"));
}

void TestBarcodePrintView::label_qty_delete_and_clear_all()
{
    open_view();
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890135"));
    scan(QStringLiteral("1234567890142"));
    // Rows hold 1, 7 and 1 labels, so the total is 9, and the spin box writes straight into the
    // view's queue.
    spin(1)->setValue(7);
    QCOMPARE(m_view->print_queue()[1].quantity, 7);
    QCOMPARE(label("totalLabelsLabel"), QStringLiteral("Total Labels to Print: 9"));

    auto* remove =
        qobject_cast<QPushButton*>(m_table->cellWidget(0, Actions)->findChild<QPushButton*>());
    QCOMPARE(remove->text(), QStringLiteral("Delete"));
    QTest::mouseClick(remove, Qt::LeftButton);
    // Polls, so a removal carried out later through the event loop still passes.
    QTRY_COMPARE(m_table->rowCount(), 2);
    QCOMPARE(cell(0, Name), QStringLiteral("Organic Milk 1L"));
    // Removing row 0 shifts the milk row up with its count of 7 kept; the total becomes 7 + 1 = 8.
    QCOMPARE(spin(0)->value(), 7);
    QCOMPARE(label("totalProductsLabel"), QStringLiteral("Total Products: 2"));
    QCOMPARE(label("totalLabelsLabel"), QStringLiteral("Total Labels to Print: 8"));

    click(QStringLiteral("Clear All"));
    // Clear All empties the queue without asking for confirmation.
    QVERIFY(m_bed->dialogs.requests.empty());
    QCOMPARE(m_table->rowCount(), 0);
    QVERIFY(m_view->print_queue().empty());
    QCOMPARE(label("totalLabelsLabel"), QStringLiteral("Total Labels to Print: 0"));
}

void TestBarcodePrintView::custom_labels_merge_by_barcode()
{
    open_view();
    // The callback handed to when_shown acts on the dialog opened by the following click.
    when_shown<CustomBarcodeDialog>([](CustomBarcodeDialog& d) {
        // Name and barcode are given with spaces, and the SKU is left empty; the queued entry must
        // show them trimmed and the SKU as "CUSTOM".
        fill_custom(d, QStringLiteral("  Loose Rice 1kg "), QStringLiteral(" 200000000017 "),
                    QString(), 12, 2);
    });
    click(QStringLiteral("+ Add Custom Barcode"));
    // Same barcode, different name, SKU and price: the entries merge by barcode into one row. The
    // first entry's name, SKU and price are kept and the counts add, 2 + 3 = 5.
    when_shown<CustomBarcodeDialog>([](CustomBarcodeDialog& d) {
        fill_custom(d, QStringLiteral("Other Name"), QStringLiteral("200000000017"),
                    QStringLiteral("RICE"), 99, 3);
    });
    click(QStringLiteral("+ Add Custom Barcode"));

    QCOMPARE(m_table->rowCount(), 1);
    const PrintQueueEntry& entry = m_view->print_queue().front();
    // Custom entries are keyed by "custom_" plus the barcode, and that key doubles as the id.
    QCOMPARE(entry.key, QStringLiteral("custom_200000000017"));
    QCOMPARE(entry.id, entry.key);
    QCOMPARE(entry.name, QStringLiteral("Loose Rice 1kg"));
    QCOMPARE(entry.sku, QStringLiteral("CUSTOM"));
    QCOMPARE(entry.price, 12.0);
    QCOMPARE(entry.quantity, 5);
    QCOMPARE(cell(0, Sku), QStringLiteral("CUSTOM"));
    // Custom labels have no stock and show 0.0.
    QCOMPARE(cell(0, StockQty), QStringLiteral("0.0"));
    QCOMPARE(spin(0)->value(), 5);

    // No entry ever holds more labels than its spin box can show.
    when_shown<CustomBarcodeDialog>([](CustomBarcodeDialog& d) {
        // Adding 1000 to the existing 5 would give 1005; the entry is held at 1000.
        fill_custom(d, QStringLiteral("x"), QStringLiteral("200000000017"), QString(), 0, 1000);
    });
    click(QStringLiteral("+ Add Custom Barcode"));
    QCOMPARE(m_view->print_queue().front().quantity, 1000);
    QCOMPARE(label("totalLabelsLabel"), QStringLiteral("Total Labels to Print: 1000"));

    // "Gen" fills in a fresh internal code.
    when_shown<CustomBarcodeDialog>([](CustomBarcodeDialog& d) {
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("generateBarcodeButton")),
                          Qt::LeftButton);
        const QString code = d.findChild<QLineEdit*>(QStringLiteral("customBarcodeInput"))->text();
        // The generated code is 12 digits starting with 20.
        QVERIFY(QRegularExpression(QStringLiteral("^20\\d{10}$")).match(code).hasMatch());
        // Rejecting the dialog adds nothing, so the table keeps its one row.
        d.reject();
    });
    click(QStringLiteral("+ Add Custom Barcode"));
    QCOMPARE(m_table->rowCount(), 1);
}

void TestBarcodePrintView::custom_label_needs_name_and_barcode()
{
    open_view();
    bool still_open = false;
    when_shown<CustomBarcodeDialog>([&still_open](CustomBarcodeDialog& d) {
        // A name of only spaces counts as empty.
        fill_custom(d, QStringLiteral("   "), QStringLiteral("123"), QString(), 1, 1);
        // Read right after submitting, to show that the warning leaves the dialog open rather than
        // closing it.
        still_open = d.isVisible();
        d.reject();
    });
    click(QStringLiteral("+ Add Custom Barcode"));
    QVERIFY(still_open);
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_bed->dialogs.requests[0].title, QStringLiteral("Required fields"));
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Please fill in Product Name and Barcode."));
    QCOMPARE(m_table->rowCount(), 0);
}

void TestBarcodePrintView::printing_an_empty_queue_warns()
{
    open_view();
    // An empty queue stops at a warning, and nothing is handed to the desktop.
    click(QStringLiteral("PRINT BARCODE SHEET"));
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_bed->dialogs.requests[0].title, QStringLiteral("List Empty"));
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("No products have been added to the printing list."));
    QVERIFY(m_bed->desktop.opened.isEmpty());
}

void TestBarcodePrintView::product_without_barcode_cannot_be_printed()
{
    add_product(QStringLiteral("Uncoded Twine"), QStringLiteral("TW-1"), QString(), 1.5, 3);
    open_view();
    // A product with no barcode can still be queued through search, but printing it fails with a
    // critical error. The queue is left intact.
    QTest::keyClicks(m_search, QStringLiteral("twine"));
    QTest::keyClick(m_search, Qt::Key_Return);
    QCOMPARE(m_table->rowCount(), 1);
    click(QStringLiteral("PRINT BARCODE SHEET"));
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Critical);
    QCOMPARE(m_bed->dialogs.requests[0].title, QStringLiteral("Printing Error"));
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Failed to generate and print barcodes: No valid barcodes to print."));
    QVERIFY(m_bed->desktop.opened.isEmpty());
    QCOMPARE(m_table->rowCount(), 1);
}

void TestBarcodePrintView::printed_sheet_carries_every_queued_label()
{
    // Set before the view opens, so both the custom dialog's price prefix and the sheet use EUR.
    TestStore::set_setting("currency_symbol", QStringLiteral("EUR"));
    open_view();
    scan(QStringLiteral("1234567890135"));
    scan(QStringLiteral("1234567890135"));
    when_shown<CustomBarcodeDialog>([](CustomBarcodeDialog& d) {
        QCOMPARE(d.findChild<QDoubleSpinBox*>(QStringLiteral("customPriceInput"))->prefix(),
                 QStringLiteral("EUR "));
        fill_custom(d, QStringLiteral("Loose Rice"), QStringLiteral("200000000017"), QString(), 12,
                    1);
    });
    click(QStringLiteral("+ Add Custom Barcode"));
    // Picks the first entry of the column choice before printing.
    m_view->findChild<QComboBox*>(QStringLiteral("columnsSelect"))->setCurrentIndex(0);
    click(QStringLiteral("PRINT BARCODE SHEET"));

    QVERIFY(m_bed->dialogs.requests.empty());
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    const QString pdf = m_bed->desktop.opened.first();
    QVERIFY(QFileInfo(pdf).fileName().startsWith(QLatin1String("barcodes_sheet_")));
    const QString text = document_tools::text(pdf);
    // The milk row has a count of 2, so its name and its "SKU | price" line each appear twice on
    // the sheet. The price is printed with the symbol and no space.
    QCOMPARE(text.count(QStringLiteral("Organic Milk 1L")), 2);
    QCOMPARE(text.count(QStringLiteral("GROC-002 | EUR3.20")), 2);
    QVERIFY(text.contains(QStringLiteral("CUSTOM | EUR12.00")));
    QTemporaryDir pictures;
    // Only the two distinct codes come back, because decoding drops repeats.
    QCOMPARE(decoded_codes(pdf, pictures.path()),
             (QStringList{QStringLiteral("1234567890135"), QStringLiteral("200000000017")}));
    // Printing leaves the queue as it was.
    QCOMPARE(m_table->rowCount(), 2);
}

void TestBarcodePrintView::failing_hand_off_is_reported()
{
    // Makes the desktop hand-off fail after the sheet has been written.
    m_bed->desktop.accepts = false;
    open_view();
    scan(QStringLiteral("1234567890135"));
    click(QStringLiteral("PRINT BARCODE SHEET"));
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(m_bed->dialogs.requests[0].title, QStringLiteral("Printing Error"));
    // The sheet was made: the message says so, and where it is.
    const QString text = m_bed->dialogs.requests[0].text;
    QVERIFY2(text.startsWith(
                 QLatin1String("The label sheet was made, but no program opened it for printing")),
             qPrintable(text));
    const QString tail = QStringLiteral(" to print it.");
    QVERIFY(text.endsWith(tail));
    // The path is taken from between "Open it from " and the closing " to print it.", and must
    // name a PDF that exists.
    const QString sheet = text.section(QStringLiteral("Open it from "), 1).chopped(tail.size());
    QVERIFY2(sheet.endsWith(QLatin1String(".pdf")) && QFileInfo::exists(sheet), qPrintable(sheet));
}

void TestBarcodePrintView::system_printer_gets_the_sheet_data()
{
    // Two runs of system_printer_gets_the_sheet: one where the print dialog is accepted and one
    // where it is cancelled.
    QTest::addColumn<bool>("accepted");
    QTest::newRow("printed") << true;
    QTest::newRow("print dialog cancelled") << false;
}

void TestBarcodePrintView::system_printer_gets_the_sheet()
{
    QFETCH(bool, accepted);
    open_view();
    scan(QStringLiteral("1234567890135"));
    QTemporaryDir out;
    const QString printed = QDir(out.path()).filePath(QStringLiteral("printed.pdf"));
    // The recorded print dialog either answers with the output path or is refused.
    if (accepted)
        m_bed->dialogs.answer_text(printed);
    else
        m_bed->dialogs.answer_no();
    click(QStringLiteral("Print..."));

    // Exactly one dialog, the print dialog, is requested; the sheet goes to the printer rather
    // than to a viewer.
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Print Barcode Sheet")});
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Print);
    QVERIFY(m_bed->desktop.opened.isEmpty()); // the printer, not a viewer
    // A cancelled dialog leaves no output file behind.
    QCOMPARE(QFileInfo::exists(printed), accepted);
    if (!accepted)
        return;
    // The printer got the A4 page, drawn finely enough for a scanner to read
    // its barcode.
    QCOMPARE(document_tools::page_count(printed), 1);
    const QSizeF page = document_tools::page_size(printed);
    // A4 in points is about 595 by 842; a 2-point margin allows for rounding.
    QVERIFY2(qAbs(page.width() - 595.0) < 2 && qAbs(page.height() - 842.0) < 2,
             qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
    QCOMPARE(decoded_codes(printed, out.path()), QStringList{QStringLiteral("1234567890135")});
}

void TestBarcodePrintView::bulk_sheet_has_distinct_internal_codes()
{
    open_view();
    bool closed = false;
    when_shown<BulkBarcodeDialog>([&closed](BulkBarcodeDialog& d) {
        // The bulk dialog opens with 40 labels and 4 columns.
        QCOMPARE(d.findChild<QSpinBox*>(QStringLiteral("bulkCountInput"))->value(), 40);
        QCOMPARE(d.findChild<QComboBox*>(QStringLiteral("bulkColumnsSelect"))->currentText(),
                 QStringLiteral("4 Columns"));
        d.findChild<QLineEdit*>(QStringLiteral("bulkHeaderInput"))
            ->setText(QStringLiteral("  Shelf Tag "));
        QTest::mouseClick(button_in(&d, QStringLiteral("Generate && Print")), Qt::LeftButton);
        // A successful generate closes the dialog.
        closed = !d.isVisible();
    });
    click(QStringLiteral("Bulk Gen Random Barcodes"));
    QVERIFY(closed);
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    const QString pdf = m_bed->desktop.opened.first();
    QVERIFY(QFileInfo(pdf).fileName().startsWith(QLatin1String("random_barcodes_")));
    const QString text = document_tools::text(pdf);
    std::set<QString> codes;
    // Word boundaries keep longer digit runs out, so only standalone 12-digit codes are counted.
    // 40 distinct codes are required, each starting with 20.
    auto matches = QRegularExpression(QStringLiteral("\\b\\d{12}\\b")).globalMatch(text);
    while (matches.hasNext())
        codes.insert(matches.next().captured(0));
    QCOMPARE(codes.size(), size_t(40));
    for (const QString& code : codes)
        QVERIFY2(code.startsWith(QLatin1String("20")), qPrintable(code));
    // The header, entered with spaces, appears once on each of the 40 labels.
    QCOMPARE(text.count(QStringLiteral("Shelf Tag")), 40);
    // Neither stored nor queued.
    QVERIFY(m_view->print_queue().empty());

    // A failure keeps the dialog open over the screen.
    m_bed->desktop.accepts = false;
    bool still_open = false;
    // When the hand-off fails the dialog stays open and a "Generation Error" is recorded; reject()
    // then closes it.
    when_shown<BulkBarcodeDialog>([&still_open](BulkBarcodeDialog& d) {
        QTest::mouseClick(button_in(&d, QStringLiteral("Generate && Print")), Qt::LeftButton);
        still_open = d.isVisible();
        d.reject();
    });
    click(QStringLiteral("Bulk Gen Random Barcodes"));
    QVERIFY(still_open);
    QCOMPARE(m_bed->dialogs.requests.back().title, QStringLiteral("Generation Error"));
    QVERIFY(m_bed->dialogs.requests.back().text.startsWith(
        QLatin1String("Failed to generate random barcodes: ")));
}

void TestBarcodePrintView::queue_survives_other_screens_and_f8_focuses_scanning()
{
    open_view();
    scan(QStringLiteral("1234567890128"));
    TestStore::set_setting("currency_symbol", QStringLiteral("GBP"));
    // The view still shows the symbol it loaded on opening until the screen is shown again.
    QCOMPARE(m_view->currency_symbol(), QStringLiteral("Rs."));
    // F2 leaves the screen and F10 returns to it. The queue survives the round trip and the
    // currency is read again as GBP.
    QTest::keyClick(m_window.get(), Qt::Key_F2);
    QTest::keyClick(m_window.get(), Qt::Key_F10);
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Name), QStringLiteral("Whole Wheat Bread"));
    QCOMPARE(m_view->currency_symbol(), QStringLiteral("GBP"));

    m_search->setFocus();
    // F8 from another field puts focus back on the scan field.
    QTest::keyClick(m_window.get(), Qt::Key_F8);
    QCOMPARE(m_window->focusWidget(), m_scan);
}

// Generates main() running every slot. The moc include is needed because the Q_OBJECT class lives
// in this .cpp, and the slot defined below is already declared in the class.
QTEST_MAIN(TestBarcodePrintView)
#include "test_multiple_barcode_view.moc"

void TestBarcodePrintView::long_names_leave_the_label_count_in_view()
{
    const QString name =
        QStringLiteral("Premium Aged Basmati Rice Extra Long Grain Family Pack 25 kg Sack Gold");
    // Pins the name at 70 characters, so the layout checks run against that length.
    QCOMPARE(name.size(), 70);
    add_product(name, QStringLiteral("TLR-GRC-2024-000123"), QStringLiteral("8901234500017"), 50,
                1234.5);
    open_view();
    // The column checks below are made at this window size.
    QCOMPARE(m_window->size(), QSize(1280, 800));
    scan(QStringLiteral("8901234500017"));
    scan(QStringLiteral("1234567890135"));
    QCOMPARE(m_table->rowCount(), 2);
    // Lets the table lay out its columns for the new rows before they are measured.
    QCoreApplication::processEvents();

    // The count and the buttons stand whole inside the table, not past its edge.
    QHeaderView* header = m_table->horizontalHeader();
    const int width = m_table->viewport()->width();
    // The label count and Actions columns must start inside the viewport and end within its width.
    for (const int column : {LabelQty, Actions}) {
        QVERIFY(header->sectionViewportPosition(column) >= 0);
        QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column) <= width,
                 qPrintable(QString::number(column)));
    }
    QVERIFY(m_table->viewport()->rect().contains(spin(0)->geometry()));
    // A maximum of 0 means there is no horizontal scrolling.
    QCOMPARE(m_table->horizontalScrollBar()->maximum(), 0);
    // Codes and figures are whole; the name gives way, whole in its tooltip.
    const auto* view = static_cast<const QAbstractItemView*>(m_table);
    // Codes and stock get at least their content width; only the name may be cut short.
    for (const int column : {Sku, Barcode, StockQty})
        QVERIFY2(header->sectionSize(column) >= view->sizeHintForColumn(column),
                 qPrintable(QString::number(column)));
    QCOMPARE(cell(0, Name), name);
    QCOMPARE(m_table->item(0, Name)->toolTip(), name);
    // The name keeps room for its heading.
    QVERIFY(header->sectionSize(Name) >= header->sectionSizeHint(Name));

    // A still longer SKU gives way (whole in its tooltip) before the name's heading.
    const QString sku = QStringLiteral("SKU-LONG-00000-ABCDEFG-XYZ");
    add_product(QStringLiteral("Haldiram's Premium Assorted Dry Fruit Gift Box with Almonds 1kg"),
                sku, QStringLiteral("8901234500024"), 5, 10);
    scan(QStringLiteral("8901234500024"));
    QCOMPARE(m_table->rowCount(), 3);
    QCoreApplication::processEvents();
    // With a still longer SKU added, the name column still keeps room for its heading, and the
    // table still needs no horizontal scrolling.
    QVERIFY(header->sectionSize(Name) >= header->sectionSizeHint(Name));
    QCOMPARE(m_table->horizontalScrollBar()->maximum(), 0);
    // The SKU shrinks instead of the name, and its full text stays available in the tooltip.
    QCOMPARE(m_table->item(2, Sku)->toolTip(), sku);
}
