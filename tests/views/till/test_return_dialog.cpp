/*
 * Tests drive the return dialog, and the till screen that opens it, by sending key presses and
 * releases to whichever widget has focus, at a person's pace or at a scanner's. They then check
 * the sale the dialog loaded, the request it builds and the rows the database gained. init gives
 * each test a fresh ScreenTestBed, which records message-box titles and texts and the files sent
 * to the desktop, and adds three products. Each test then makes its own sales through a PosCart
 * checkout, and any earlier returns through returns::record_return, before opening the dialog.
 */
#include "controllers/product_controller.h"
#include "controllers/returns.h"
#include "controllers/sales_controller.h"
#include "controllers/tenders.h"
#include "database/settings_store.h"
#include "document_tools.h"
#include "operator_bed.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/customers/purchase_history_dialog.h"
#include "views/till/pos_cart.h"
#include "views/till/pos_view.h"
#include "views/till/return_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

// The return dialog at the till: the sale found by its number however it
// comes (typed, scanned into any field, picked from the customer's bills),
// the quantities and the goods' fate as the cashier sets them, and the
// return recorded and its credit note printed.
namespace {

// Keys at a person's pace: faster ones are taken for a scanner's.
constexpr int kPersonKeyGapMs = 60;

constexpr qint64 kArlo = 1; // a seeded customer

// Product ids, filled in by init for each test.
struct Products
{
    qint64 rice = 0; // by the piece, a long name
    qint64 dal = 0;  // by weight
    qint64 soap = 0; // by the piece
};

// The SKU is "T-" plus the barcode and the stock starts at 50. Weighed products get a GST unit of
// KGS. The id is read back by barcode, so each product needs a different barcode.
qint64 add_product(const QString& name, const QString& barcode, double price, bool weighed)
{
    ProductSaveRequest r;
    r.name = name;
    r.sku = u"T-"_s + barcode;
    r.barcode = barcode;
    r.selling_price = price;
    r.stock_qty = 50;
    r.weighing = ProductWeighing{weighed, std::nullopt};
    if (weighed) {
        r.gst = ProductGst{};
        r.gst->unit = u"KGS"_s;
    }
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
    return probe::integer("SELECT id FROM products WHERE barcode = ?", barcode);
}

// A paid sale of these products and quantities; its invoice number.
QString sell(const std::vector<std::pair<qint64, double>>& lines,
             std::optional<qint64> customer = std::nullopt)
{
    PosCart cart;
    for (const auto& [id, quantity] : lines) {
        const auto product = ProductController::get_product(id);
        // A missing product, or a truthy result from cart.add, aborts the run.
        if (!product || cart.add(*product, quantity))
            qFatal("fixture line not added");
    }
    // Invoice numbers follow the order of sales in a test, so the first sale is INV-0001 and the
    // second INV-0002.
    const CheckoutResult result = SalesController::process_checkout(
        cart.checkout_request(1, customer, tenders::kCash, false));
    if (!result.ok || !result.invoice)
        qFatal("fixture sale not recorded");
    return result.invoice->invoice_number;
}

// Takes `quantity` of the sale's line of that product back, as another till would.
void return_earlier(const QString& invoice, qint64 product, double quantity)
{
    // The sale is looked up by its invoice number, as the dialog does, and every line of that
    // product gets the same quantity.
    const auto sale = returns::find_sale(invoice);
    QVERIFY(sale);
    ReturnRequest request;
    request.sale_id = sale->sale_id;
    request.user_id = 1;
    request.reason = u"Wrong item"_s;
    for (const ReturnableLine& line : sale->lines) {
        if (line.product_id == product)
            request.lines.push_back({line.sale_item_id, quantity, true});
    }
    const ReturnResult result = returns::record_return(request);
    QVERIFY2(result.ok, qPrintable(result.message));
}

double stock_of(qint64 product)
{
    // Read straight from the database, so the value includes any stock moved by a sale or a
    // return.
    return probe::real("SELECT stock_qty FROM products WHERE id = ?", product);
}

} // namespace

class TestReturnDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void a_typed_number_finds_the_sale_data();
    void a_typed_number_finds_the_sale();
    void a_scan_into_any_field_finds_the_sale_data();
    void a_scan_into_any_field_finds_the_sale();
    void quantities_are_held_to_what_is_left_data();
    void quantities_are_held_to_what_is_left();
    void damaged_and_restocked_goods_reach_the_books_data();
    void damaged_and_restocked_goods_reach_the_books();
    void a_void_takes_all_that_is_left_data();
    void a_void_takes_all_that_is_left();
    void an_incomplete_return_records_nothing_data();
    void an_incomplete_return_records_nothing();
    void a_bill_is_picked_from_the_customers_history();
    void the_till_opens_the_return_and_keeps_its_cart_data();
    void the_till_opens_the_return_and_keeps_its_cart();
    void a_credit_note_is_reprinted_by_its_number_data();
    void a_credit_note_is_reprinted_by_its_number();

private:
    void open_dialog(std::optional<qint64> customer = std::nullopt);
    void type(const QString& text, int gap_ms);
    void scan(const QString& code);
    void press(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void key(Qt::Key code, const QString& text, Qt::KeyboardModifiers modifiers, int gap_ms);
    void set_quantity(int row, const QString& typed);
    int row_of(qint64 product) const;
    QString loaded() const
    {
        return m_dialog->sale() ? m_dialog->sale()->invoice_number : QString();
    }
    QTableWidget* lines() const { return m_dialog->findChild<QTableWidget*>(u"returnLines"_s); }

    // Torn down explicitly in cleanup, the dialog and window before this bed.
    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<ReturnDialog> m_dialog;
    std::unique_ptr<MainWindow> m_window;
    Products m_products;
};

// The rice's long name and the dal's weighing are used by the quantity and layout cases; every
// barcode has 13 digits.
void TestReturnDialog::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
    m_products.rice = add_product(u"Basmati Rice Premium Extra Long Grain Aged Two Years 5 kg "
                                  u"Family Pack"_s,
                                  u"8901000000011"_s, 40.0, false);
    m_products.dal = add_product(u"Loose Toor Dal"_s, u"8901000000028"_s, 120.0, true);
    m_products.soap = add_product(u"Sandal Soap"_s, u"8901000000035"_s, 5.0, false);
}

void TestReturnDialog::cleanup()
{
    // Any when_shown handler still waiting is dropped before the widgets go.
    cancel_when_shown();
    m_dialog.reset();
    m_window.reset();
    m_bed.reset();
}

void TestReturnDialog::open_dialog(std::optional<qint64> customer)
{
    // The cashier is user 1; the customer's name is passed only when a customer is. The settings
    // come from the store, or an empty map when none can be read.
    m_dialog = std::make_unique<ReturnDialog>(1, customer, customer ? u"Arlo Fenn"_s : QString(),
                                              read_settings().value_or(SettingsMap{}), nullptr);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    // type() and press() send to the focused widget, so the tests start from the invoice-number
    // field.
    QCOMPARE(QApplication::focusWidget(),
             m_dialog->findChild<QLineEdit*>(u"returnInvoiceNumber"_s));
}

// Each character is sent with the key code of its upper-case form: "T" sends Shift, then Key_T
// with ShiftModifier and text "T"; "o" sends Key_O with text "o"; "1" sends Key_1.
void TestReturnDialog::type(const QString& text, int gap_ms)
{
    for (const QChar ch : text) {
        // Capitals come with Shift pressed first, from a keyboard or a
        // scanner that types like one.
        if (ch.isUpper())
            key(Qt::Key_Shift, QString(), Qt::ShiftModifier, gap_ms);
        key(Qt::Key(QChar(ch.toUpper()).unicode()), QString(ch),
            ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, gap_ms);
    }
}

void TestReturnDialog::scan(const QString& code)
{
    // A moment after whatever the person typed last, then the code at once and Enter.
    QTest::qWait(kPersonKeyGapMs);
    // A gap of 0 means no waits and no event processing between keys, so the dialog sees them as a
    // scanner's burst.
    type(code, 0);
    key(Qt::Key_Return, u"\r"_s, Qt::NoModifier, 0);
    // Lets the dialog act on the whole scan before the test checks it.
    QCoreApplication::processEvents();
}

// Only Return and Space carry text, and only without modifiers, so a combination such as Ctrl+R
// arrives as a bare key.
void TestReturnDialog::press(Qt::Key code, Qt::KeyboardModifiers modifiers)
{
    QString text;
    if (code == Qt::Key_Return)
        text = u"\r"_s;
    else if (code == Qt::Key_Space)
        text = u" "_s;
    key(code, modifiers == Qt::NoModifier ? text : QString(), modifiers, kPersonKeyGapMs);
}

void TestReturnDialog::key(Qt::Key code, const QString& text, Qt::KeyboardModifiers modifiers,
                           int gap_ms)
{
    // To whatever has the keyboard, as a keyboard or a scanner does: the
    // release too, which may reach another widget than the press did.
    if (gap_ms > 0)
        QTest::qWait(gap_ms);
    // The focused widget is read again after the press, since the press can move focus or close
    // the dialog.
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(target, &press);
    // The press may have closed the dialog: then no widget takes the release.
    if ((target = QApplication::focusWidget())) {
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        QApplication::sendEvent(target, &release);
    }
    // A scanner's keys follow each other at once; a person's leave time to draw.
    if (gap_ms > 0)
        QCoreApplication::processEvents();
}

// Focuses the table on the row's quantity cell, types at a person's pace and commits with Enter.
void TestReturnDialog::set_quantity(int row, const QString& typed)
{
    lines()->setFocus();
    lines()->setCurrentCell(row, ReturnDialog::Quantity);
    type(typed, kPersonKeyGapMs);
    press(Qt::Key_Return);
}

// Gives the product's index in the loaded sale's lines, which is also its table row, or -1 when no
// sale is loaded or the product is not on it.
int TestReturnDialog::row_of(qint64 product) const
{
    const auto& sale = m_dialog->sale();
    for (size_t i = 0; sale && i < sale->lines.size(); ++i) {
        if (sale->lines[i].product_id == product)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- finding the sale ----

void TestReturnDialog::a_typed_number_finds_the_sale_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found"); // empty: none
    QTest::addColumn<QString>("told");  // the box's title; empty: none
    // Each spelling that names the second sale loads INV-0002 with no box shown.
    QTest::newRow("as printed") << u"INV-0002"_s << u"INV-0002"_s << QString();
    QTest::newRow("small letters") << u"inv-0002"_s << u"INV-0002"_s << QString();
    QTest::newRow("the number alone") << u"2"_s << u"INV-0002"_s << QString();
    QTest::newRow("leading zeros") << u"0002"_s << u"INV-0002"_s << QString();
    QTest::newRow("spaces around") << u" inv 2 "_s << u"INV-0002"_s << QString();
    QTest::newRow("no such sale") << u"INV-0042"_s << QString() << u"Sale Not Found"_s;
    QTest::newRow("not a number") << u"rice"_s << QString() << u"Sale Not Found"_s;
    // Numbers of other documents are recognised and named in the box rather than reported as not
    // found.
    QTest::newRow("a credit note's number") << u"CN-0001"_s << QString() << u"Credit Note"_s;
    QTest::newRow("a held cart") << u"HLD-1234-56"_s << QString() << u"Held Cart"_s;
    QTest::newRow("returned in full") << u"INV-0003"_s << QString() << u"Already Returned"_s;
}

void TestReturnDialog::a_typed_number_finds_the_sale()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    QFETCH(QString, told);
    // Three sales: INV-0001, INV-0002 with two lines, and INV-0003, whose 2 soaps are all returned
    // here, which leaves one row in sale_returns before the dialog opens.
    sell({{m_products.soap, 1}});
    sell({{m_products.rice, 2}, {m_products.soap, 3}});
    sell({{m_products.soap, 2}});
    return_earlier(u"INV-0003"_s, m_products.soap, 2);
    open_dialog();
    type(typed, kPersonKeyGapMs);
    press(Qt::Key_Return);
    QCOMPARE(loaded(), found);
    QCOMPARE(m_bed->dialogs.titles(), told.isEmpty() ? QStringList() : QStringList{told});
    // Enter in the number field finds; it never records a return.
    QVERIFY(m_dialog->isVisible());
    // Still one row: the dialog itself recorded nothing.
    QCOMPARE(probe::rows("sale_returns"), 1);
    if (!found.isEmpty())
        QCOMPARE(lines()->rowCount(), 2);
}

void TestReturnDialog::a_scan_into_any_field_finds_the_sale_data()
{
    // Names the widget that holds the keyboard when the scan arrives; the value is matched against
    // the branches below.
    QTest::addColumn<QString>("focus"); // where the keyboard is when the scan comes
    QTest::addColumn<QString>("code");
    QTest::newRow("the number field") << u"number"_s << u"INV-0002"_s;
    QTest::newRow("the number field, another number in it") << u"number full"_s << u"INV-0002"_s;
    QTest::newRow("a quantity cell") << u"quantity cell"_s << u"INV-0002"_s;
    QTest::newRow("a quantity being typed") << u"quantity typed"_s << u"INV-0002"_s;
    QTest::newRow("a quantity being typed, digits only") << u"quantity typed"_s << u"0002"_s;
    QTest::newRow("the goods cell") << u"goods cell"_s << u"INV-0002"_s;
    QTest::newRow("the reason") << u"reason"_s << u"INV-0002"_s;
    QTest::newRow("the void box") << u"void"_s << u"INV-0002"_s;
}

void TestReturnDialog::a_scan_into_any_field_finds_the_sale()
{
    QFETCH(QString, focus);
    QFETCH(QString, code);
    sell({{m_products.rice, 3}, {m_products.soap, 2}});
    sell({{m_products.dal, 1.5}, {m_products.soap, 4}});
    open_dialog();
    auto* number = m_dialog->findChild<QLineEdit*>(u"returnInvoiceNumber"_s);
    auto* reason = m_dialog->findChild<QComboBox*>(u"returnReason"_s);
    // Except from the number field, the first sale is loaded and a reason set, so the check can
    // show the scan replaced the sale and kept the reason.
    if (focus != u"number"_s) {
        // The first sale is on show, and the cashier is at work on it.
        type(u"1"_s, kPersonKeyGapMs);
        press(Qt::Key_Return);
        QCOMPARE(loaded(), u"INV-0001"_s);
        reason->setEditText(u"Wrong item"_s);
    }
    if (focus == u"number full"_s) {
        // The cursor sits after the number already in the field, with nothing selected, so the
        // scan lands after "1".
        number->setFocus();
        number->deselect();
        number->end(false);
    } else if (focus == u"quantity cell"_s) {
        lines()->setFocus();
        lines()->setCurrentCell(0, ReturnDialog::Quantity);
    } else if (focus == u"quantity typed"_s) {
        // Row 0 is committed as 1, then row 1's editor is left open with a 1 in it when the scan
        // starts.
        set_quantity(0, u"1"_s);
        lines()->setCurrentCell(1, ReturnDialog::Quantity);
        type(u"1"_s, kPersonKeyGapMs); // the cell is open, the scanner comes
        QVERIFY(QApplication::focusWidget()->objectName() == u"returnQuantityEditor"_s);
    } else if (focus == u"goods cell"_s) {
        lines()->setFocus();
        lines()->setCurrentCell(0, ReturnDialog::Stock);
    } else if (focus == u"reason"_s) {
        reason->setFocus();
    } else if (focus == u"void"_s) {
        m_dialog->findChild<QCheckBox*>(u"voidSale"_s)->setFocus();
    }
    scan(code);
    QCOMPARE(m_bed->dialogs.titles(), QStringList());
    QCOMPARE(loaded(), u"INV-0002"_s);
    QCOMPARE(number->text(), u"INV-0002"_s);
    QCOMPARE(lines()->rowCount(), 2);
    // No scanned character stays as a quantity, a reason or a tick.
    for (int row = 0; row < 2; ++row)
        QCOMPARE(lines()->item(row, ReturnDialog::Quantity)->data(Qt::UserRole).toDouble(), 0.0);
    QVERIFY(m_dialog->request().lines.empty());
    // The reason is empty only when no sale was loaded before the scan.
    QCOMPARE(reason->currentText(), focus == u"number"_s ? QString() : u"Wrong item"_s);
    QVERIFY(!m_dialog->findChild<QCheckBox*>(u"voidSale"_s)->isChecked());
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(probe::rows("sale_returns"), 0);
}

// ---- the quantities ----

void TestReturnDialog::quantities_are_held_to_what_is_left_data()
{
    // Rice: 3 pieces sold; dal: 1.5 kg sold.
    QTest::addColumn<QString>("line");   // "rice" (3 sold, by the piece) or "dal" (1.5 kg)
    QTest::addColumn<double>("earlier"); // returned before
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("taken"); // the quantity the return asks; 0: none
    QTest::addColumn<bool>("refused");
    QTest::newRow("all that was sold") << u"rice"_s << 0.0 << u"3"_s << 3.0 << false;
    QTest::newRow("more than was sold") << u"rice"_s << 0.0 << u"4"_s << 0.0 << true;
    // With 2 returned earlier only 1 is left, so 2 is refused and 1 is taken.
    QTest::newRow("more than is left") << u"rice"_s << 2.0 << u"2"_s << 0.0 << true;
    QTest::newRow("what is left") << u"rice"_s << 2.0 << u"1"_s << 1.0 << false;
    QTest::newRow("a negative quantity") << u"rice"_s << 0.0 << u"-1"_s << 0.0 << true;
    QTest::newRow("a part of a piece") << u"rice"_s << 0.0 << u"1.5"_s << 0.0 << true;
    QTest::newRow("zero: the line stays out") << u"rice"_s << 0.0 << u"0"_s << 0.0 << false;
    QTest::newRow("250 grams") << u"dal"_s << 0.0 << u"0.250"_s << 0.25 << false;
    QTest::newRow("a decimal comma") << u"dal"_s << 0.0 << u"0,75"_s << 0.75 << false;
    // A fourth decimal place is refused; 0.250 and 0.25 are accepted.
    QTest::newRow("below the gram") << u"dal"_s << 0.0 << u"0.2505"_s << 0.0 << true;
    QTest::newRow("more than was weighed") << u"dal"_s << 0.0 << u"1.501"_s << 0.0 << true;
    // 1.5 kg less the 1.25 returned earlier leaves exactly 0.25.
    QTest::newRow("the rest of a weighing") << u"dal"_s << 1.25 << u"0.25"_s << 0.25 << false;
}

void TestReturnDialog::quantities_are_held_to_what_is_left()
{
    QFETCH(QString, line);
    QFETCH(double, earlier);
    QFETCH(QString, typed);
    QFETCH(double, taken);
    QFETCH(bool, refused);
    const qint64 product = line == u"rice"_s ? m_products.rice : m_products.dal;
    sell({{m_products.rice, 3}, {m_products.dal, 1.5}, {m_products.soap, 1}});
    if (earlier > 0)
        return_earlier(u"INV-0001"_s, product, earlier);
    open_dialog();
    // Loads INV-0001 directly, without typing.
    QVERIFY(m_dialog->find(u"1"_s));
    const int row = row_of(product);
    QVERIFY(row >= 0);
    set_quantity(row, typed);
    QCOMPARE(m_bed->dialogs.titles(),
             refused ? QStringList{u"Quantity Not Taken"_s} : QStringList());
    const ReturnRequest request = m_dialog->request();
    // A refused or zero quantity puts no line in the request, and the cell shows zero, to three
    // decimals for a weighed line.
    if (taken == 0.0) {
        QVERIFY(request.lines.empty());
        QCOMPARE(lines()->item(row, ReturnDialog::Quantity)->text(),
                 line == u"dal"_s ? u"0.000"_s : u"0"_s);
    } else {
        QCOMPARE(request.lines.size(), size_t(1));
        QCOMPARE(request.lines[0].quantity, taken);
        // The request line belongs to the sale item on this row.
        QCOMPARE(request.lines[0].sale_item_id, m_dialog->sale()->lines[size_t(row)].sale_item_id);
        // The refund shown is the one the return records.
        QVERIFY(!lines()->item(row, ReturnDialog::Refund)->text().isEmpty());
    }
}

void TestReturnDialog::damaged_and_restocked_goods_reach_the_books_data()
{
    QTest::addColumn<bool>("rice_damaged");
    QTest::addColumn<bool>("dal_damaged");
    QTest::newRow("both back to stock") << false << false;
    QTest::newRow("the rice damaged") << true << false;
    QTest::newRow("the dal damaged") << false << true;
    QTest::newRow("both damaged") << true << true;
}

void TestReturnDialog::damaged_and_restocked_goods_reach_the_books()
{
    QFETCH(bool, rice_damaged);
    QFETCH(bool, dal_damaged);
    sell({{m_products.rice, 3}, {m_products.dal, 1.5}, {m_products.soap, 1}});
    // Taken after the sale, so the checks below count only what the return puts back.
    const double rice_before = stock_of(m_products.rice);
    const double dal_before = stock_of(m_products.dal);
    open_dialog();
    scan(u"INV-0001"_s);
    QCOMPARE(loaded(), u"INV-0001"_s);
    set_quantity(row_of(m_products.rice), u"2"_s);
    set_quantity(row_of(m_products.dal), u"0.250"_s);
    // Space on the goods cell: damaged, not back on the shelf.
    for (const auto& [product, damaged] :
         {std::pair{m_products.rice, rice_damaged}, std::pair{m_products.dal, dal_damaged}}) {
        // Lines left alone stay back to stock; Space marks only the damaged ones.
        if (!damaged)
            continue;
        lines()->setCurrentCell(row_of(product), ReturnDialog::Stock);
        press(Qt::Key_Space);
        QCOMPARE(lines()->item(row_of(product), ReturnDialog::Stock)->text(), u"Damaged"_s);
    }
    auto* reason = m_dialog->findChild<QComboBox*>(u"returnReason"_s);
    reason->setFocus();
    type(u"Torn pack"_s, kPersonKeyGapMs);
    // Enter in the reason records the return: the dialog is accepted and carries the store's first
    // credit note.
    press(Qt::Key_Return);
    QCOMPARE(m_bed->dialogs.titles(), QStringList());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(m_dialog->credit_note());
    QCOMPARE(m_dialog->credit_note()->credit_note_number, u"CN-0001"_s);
    QCOMPARE(probe::text("SELECT reason FROM sale_returns"), u"Torn pack"_s);

    const auto restocked = [](qint64 product) {
        return probe::integer("SELECT restocked FROM sale_return_items WHERE product_id = ?",
                              product);
    };
    // restocked is 1 for a line back on the shelf and 0 for a damaged one.
    QCOMPARE(restocked(m_products.rice), rice_damaged ? 0 : 1);
    QCOMPARE(restocked(m_products.dal), dal_damaged ? 0 : 1);
    QCOMPARE(
        probe::real("SELECT quantity FROM sale_return_items WHERE product_id = ?", m_products.dal),
        0.25);
    // Only restocked goods raise stock: returning 2 rice to the shelf adds 2, damaged adds
    // nothing.
    QCOMPARE(stock_of(m_products.rice), rice_before + (rice_damaged ? 0.0 : 2.0));
    QCOMPARE(stock_of(m_products.dal), dal_before + (dal_damaged ? 0.0 : 0.25));
    // Each damaged line writes one stock_history row of type Damaged.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE change_type = 'Damaged'"),
             qint64(rice_damaged) + qint64(dal_damaged));
}

void TestReturnDialog::a_void_takes_all_that_is_left_data()
{
    QTest::addColumn<double>("rice_earlier"); // returned before the void
    QTest::newRow("a sale never returned") << 0.0;
    QTest::newRow("a sale partly returned") << 2.0;
}

void TestReturnDialog::a_void_takes_all_that_is_left()
{
    QFETCH(double, rice_earlier);
    sell({{m_products.rice, 3}, {m_products.dal, 1.5}, {m_products.soap, 1}});
    // The sale's net amount, which all the refunds together must reach.
    const double net = probe::real("SELECT net_amount FROM sales");
    if (rice_earlier > 0)
        return_earlier(u"INV-0001"_s, m_products.rice, rice_earlier);
    const double refunded_before = probe::real("SELECT IFNULL(SUM(net_amount), 0) FROM "
                                               "sale_returns");
    open_dialog();
    scan(u"INV-0001"_s);
    // A quantity set before the void, which the void replaces.
    set_quantity(row_of(m_products.soap), u"1"_s);
    auto* whole = m_dialog->findChild<QCheckBox*>(u"voidSale"_s);
    whole->setFocus();
    press(Qt::Key_Space);
    QVERIFY(whole->isChecked());
    const ReturnRequest request = m_dialog->request();
    QVERIFY(request.is_void);
    // One line for each of the three products, each asking for what is left: with 2 rice returned
    // earlier, 1 rice, 1.5 kg dal and 1 soap.
    QCOMPARE(request.lines.size(), size_t(3));
    for (const ReturnLineRequest& asked : request.lines) {
        const ReturnableLine* line = m_dialog->sale()->line(asked.sale_item_id);
        QVERIFY(line);
        QCOMPARE(asked.quantity, line->left());
    }
    // Nothing to type: every quantity is all that is left.
    for (int row = 0; row < lines()->rowCount(); ++row)
        QVERIFY(!(lines()->item(row, ReturnDialog::Quantity)->flags() & Qt::ItemIsEditable));
    m_dialog->findChild<QComboBox*>(u"returnReason"_s)->setEditText(u"Billed by mistake"_s);
    // confirm() records directly, without Enter.
    m_dialog->confirm();
    QCOMPARE(m_bed->dialogs.titles(), QStringList());
    QCOMPARE(probe::text("SELECT kind FROM sale_returns ORDER BY id DESC LIMIT 1"), u"Void"_s);
    // Everything the sale was paid has gone back, to the paisa.
    QCOMPARE(probe::real("SELECT SUM(net_amount) FROM sale_returns"), net);
    QVERIFY(probe::real("SELECT SUM(net_amount) FROM sale_returns") > refunded_before);
    // A fully returned sale can still be looked up and keeps its lines.
    QVERIFY(!returns::find_sale(u"INV-0001"_s)->lines.empty());
    QVERIFY(returns::find_sale(u"INV-0001"_s)->fully_returned());
}

void TestReturnDialog::an_incomplete_return_records_nothing_data()
{
    QTest::addColumn<QString>("invoice"); // found first; empty: none
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("told");
    // Each case ends in exactly one box, with this title.
    QTest::newRow("no sale found") << QString() << QString() << QString() << u"No Sale Chosen"_s;
    QTest::newRow("nothing chosen")
        << u"1"_s << QString() << u"Wrong item"_s << u"Nothing to Return"_s;
    QTest::newRow("no reason") << u"1"_s << u"2"_s << QString() << u"Reason Needed"_s;
    QTest::newRow("a blank reason") << u"1"_s << u"2"_s << u"   "_s << u"Reason Needed"_s;
}

void TestReturnDialog::an_incomplete_return_records_nothing()
{
    QFETCH(QString, invoice);
    QFETCH(QString, quantity);
    QFETCH(QString, reason);
    QFETCH(QString, told);
    // The rice stock is taken after the sale, so any stock moved by a wrongly recorded return
    // would show.
    sell({{m_products.rice, 3}, {m_products.soap, 1}});
    const double stock = stock_of(m_products.rice);
    open_dialog();
    if (!invoice.isEmpty())
        QVERIFY(m_dialog->find(invoice));
    if (!quantity.isEmpty())
        set_quantity(row_of(m_products.rice), quantity);
    m_dialog->findChild<QComboBox*>(u"returnReason"_s)->setEditText(reason);
    // Enter confirms only a return that can be recorded.
    lines()->setFocus();
    press(Qt::Key_Return);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{told});
    QVERIFY(m_dialog->isVisible());
    QVERIFY(!m_dialog->credit_note());
    QCOMPARE(probe::rows("sale_returns"), 0);
    QCOMPARE(stock_of(m_products.rice), stock);
}

void TestReturnDialog::a_bill_is_picked_from_the_customers_history()
{
    // INV-0001 and INV-0003 belong to the customer; INV-0002 belongs to nobody and must not be
    // offered.
    sell({{m_products.soap, 1}}, kArlo);
    sell({{m_products.rice, 1}});
    sell({{m_products.dal, 0.5}, {m_products.soap, 2}}, kArlo);
    open_dialog(kArlo);
    bool missing = false;
    QStringList offered;
    // The handler is registered before the key that opens the history, and clears missing once it
    // has run.
    when_shown<PurchaseHistoryDialog>(
        [&](PurchaseHistoryDialog& history) {
            const QAbstractItemModel* bills = history.table()->model();
            for (int row = 0; row < bills->rowCount(); ++row)
                offered << bills->index(row, 0).data().toString();
            // The newest is selected; Down and Enter pick the one before it.
            QTest::keyClick(history.table(), Qt::Key_Down);
            QTest::keyClick(history.table(), Qt::Key_Return);
        },
        &missing);
    // Alt+B: the button's key clicks it a moment later.
    QTest::keyClick(m_dialog.get(), Qt::Key_B, Qt::AltModifier);
    // Polls until the handler has run, since the click comes after the key event.
    QTRY_VERIFY(!missing);
    QCOMPARE(offered, (QStringList{u"INV-0003"_s, u"INV-0001"_s}));
    QCOMPARE(loaded(), u"INV-0001"_s);
    // INV-0001 has a single line, the soap.
    QCOMPARE(lines()->rowCount(), 1);
}

void TestReturnDialog::the_till_opens_the_return_and_keeps_its_cart_data()
{
    // Whether the desktop has a viewer that takes the credit note's PDF.
    QTest::addColumn<bool>("viewer");
    QTest::newRow("the credit note printed") << true;
    QTest::newRow("the credit note not printed") << false;
}

void TestReturnDialog::the_till_opens_the_return_and_keeps_its_cart()
{
    QFETCH(bool, viewer);
    // The bed's desktop either accepts the PDF or refuses it; either way the attempt is recorded
    // in opened.
    m_bed->desktop.accepts = viewer;
    sell({{m_products.rice, 3}, {m_products.soap, 2}});
    // F2 opens the till, and the soap is then scanned into its cart by barcode.
    auto* pos = open_screen<PosView>(m_window, Qt::Key_F2);
    QVERIFY(pos);
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto* search = pos->findChild<QLineEdit*>(u"searchInput"_s);
    search->setFocus();
    QTest::keyClicks(search, u"8901000000035"_s);
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(pos->cart().lines().size(), size_t(1));

    bool missing = false;
    // Runs once the return dialog is shown: the sale is scanned, the first row's quantity set to
    // 1, the reason entered, and Enter records it.
    when_shown<ReturnDialog>(
        [&](ReturnDialog& dialog) {
            // A scan of the receipt, a quantity, a reason, Enter.
            scan(u"INV-0001"_s);
            auto* table = dialog.findChild<QTableWidget*>(u"returnLines"_s);
            table->setCurrentCell(0, ReturnDialog::Quantity);
            type(u"1"_s, kPersonKeyGapMs);
            press(Qt::Key_Return);
            dialog.findChild<QComboBox*>(u"returnReason"_s)->setEditText(u"Wrong item"_s);
            press(Qt::Key_Return);
        },
        &missing);
    // Ctrl+R in the search field opens the return dialog from the till.
    QTest::keyClick(search, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(!missing);
    QCOMPARE(probe::rows("sale_returns"), 1);
    QCOMPARE(m_bed->dialogs.titles().value(0), u"Return Recorded"_s);
    QVERIFY(m_bed->dialogs.requests[0].text.contains(u"CN-0001"_s));
    // Its credit note printed on the roll (no receipt printer: to the desktop).
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    QVERIFY(document_tools::text(m_bed->desktop.opened[0]).contains(u"CN-0001"_s));
    // A note that did not print is told in one box, with the way to print it again.
    if (viewer) {
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Return Recorded"_s});
    } else {
        QCOMPARE(m_bed->dialogs.titles(),
                 (QStringList{u"Return Recorded"_s, u"Credit Note Not Printed"_s}));
        const QString told = m_bed->dialogs.requests[1].text;
        QVERIFY2(told.contains(u"CN-0001 is recorded"_s), qPrintable(told));
        QVERIFY2(told.contains(u"Reprint Old Bill"_s), qPrintable(told));
    }
    // The sale being rung up is still there.
    QCOMPARE(pos->cart().lines().size(), size_t(1));
    QCOMPARE(pos->cart().lines()[0].id, m_products.soap);
}

void TestReturnDialog::a_credit_note_is_reprinted_by_its_number_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("option"); // the document picked
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("a4");
    QTest::newRow("as printed, roll") << u"CN-0002"_s << u"Roll receipt"_s << true << false;
    QTest::newRow("small letters, A4") << u"cn-0002"_s << u"A4 invoice"_s << true << true;
    QTest::newRow("the number alone after cn") << u"cn 2"_s << u"Roll receipt"_s << true << false;
    QTest::newRow("no dash, spaces around") << u" CN2 "_s << u"Roll receipt"_s << true << false;
    QTest::newRow("no such credit note") << u"CN-0009"_s << u"Roll receipt"_s << false << false;
}

void TestReturnDialog::a_credit_note_is_reprinted_by_its_number()
{
    QFETCH(QString, typed);
    QFETCH(QString, option);
    QFETCH(bool, found);
    QFETCH(bool, a4);
    // INV-0002 and CN-0002 both exist: the prefix decides which is printed.
    sell({{m_products.rice, 3}});
    sell({{m_products.soap, 2}});
    return_earlier(u"INV-0001"_s, m_products.rice, 1);
    return_earlier(u"INV-0001"_s, m_products.rice, 2);
    auto* pos = open_screen<PosView>(m_window, Qt::Key_F2);
    QVERIFY(pos);
    // The reprint prompt gets this text and this document choice.
    m_bed->dialogs.answer_text_and_option(typed, option);
    // F12 in the search field asks for the reprint.
    QTest::keyClick(pos->findChild<QLineEdit*>(u"searchInput"_s), Qt::Key_F12);
    if (!found) {
        QCOMPARE(m_bed->dialogs.titles(), (QStringList{u"Reprint Receipt"_s, u"Not Found"_s}));
        QVERIFY(m_bed->desktop.opened.isEmpty());
        return;
    }
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Reprint Receipt"_s});
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    const QString pdf = m_bed->desktop.opened[0];
    const QString text = document_tools::text(pdf);
    QVERIFY2(text.contains(u"CN-0002"_s), qPrintable(text));
    // The soap is only on INV-0002, so its absence shows the credit note was printed rather than
    // the invoice.
    QVERIFY(!text.contains(u"Sandal Soap"_s));
    // An A4 page is 595 points wide; a roll page is not.
    QCOMPARE(qRound(document_tools::page_size(pdf).width()) == 595, a4);
}

QTEST_MAIN(TestReturnDialog)
#include "test_return_dialog.moc"
