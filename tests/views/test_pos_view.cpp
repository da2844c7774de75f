/*
 * Drives the point-of-sale screen end to end, as a cashier would. open_till builds a MainWindow
 * for an administrator, presses F2 to reach PosView and finds its search field and cart table by
 * object name; tests then scan codes, edit cart cells, press shortcut keys and click buttons.
 * Every message box and text prompt goes to a DialogRecorder, so tests compare the requested
 * titles and texts instead of answering real boxes. init swaps the desktop opener for a lambda
 * that records each path. Modal dialogs are handled through when_shown, which must be set up
 * before the key or click that opens the dialog.
 */
#include "config.h"
#include "controllers/product_controller.h"
#include "controllers/sales_controller.h"
#include "dialog_recorder.h"
#include "document_tools.h"
#include "platform/desktop.h"
#include "store_probe.h"
#include "test_store.h"
#include "views/main_window.h"
#include "views/pos_checkout_dialog.h"
#include "views/pos_view.h"
#include "views/quick_add_customer_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Cart table column indices, in the order the tests read them with cell and edit_cell.
enum Column { Barcode, Name, Rate, Qty, Discount, TaxRate, Total };

// Saves a product with the given price, stock, tax and discount, and returns its id looked up by
// barcode. The SKU is 'T-' plus the barcode, so each fixture barcode also yields its own SKU. A
// refused save stops the run with qFatal.
qint64 add_product(const QString& name, const QString& barcode, double price, double stock, double tax = 0,
                   double discount = 0)
{
    ProductSaveRequest r;
    r.name = name;
    r.sku = QStringLiteral("T-") + barcode;
    r.barcode = barcode;
    r.selling_price = price;
    r.tax_rate = tax;
    r.discount = discount;
    r.stock_qty = stock;
    if (!ProductController::save_product(r).ok)
        qFatal("fixture product not saved");
    return probe::integer("SELECT id FROM products WHERE barcode = ?", barcode);
}

void set_setting(const char* key, const QString& value)
{
    // INSERT OR REPLACE lets a test overwrite a setting the seed already holds; key is quoted as
    // an identifier.
    get_db_session([&](Session& s) {
        s.exec("INSERT OR REPLACE INTO settings (\"key\", value) VALUES (?, ?)", key, value);
    });
}

// Acts on the modal dialog of that type once the event loop shows it.
template <typename Dialog, typename Act>
void when_shown(Act act)
{
    // A zero-delay timer fires once an event loop runs, which here is the loop of the modal dialog
    // opened by the caller's next key or click. That is why when_shown must come before that
    // action. If the active modal widget is missing or of another type, act is skipped and a
    // warning is logged.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("expected dialog not shown");
            return;
        }
        act(*dialog);
    });
}

} // namespace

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
    void cell_edits_data();
    void cell_edits();
    void chosen_suggestion_is_added_once();
    void f5_on_an_empty_cart_warns_and_stays();
    void escape_empties_the_cart_without_asking();
    void exact_cash_payment_completes();
    void cash_change_and_insufficient_cash();
    void card_locks_the_amount_received();
    void hold_then_resume_brings_back_lines_and_customer();
    void reprint_data();
    void reprint();
    void quick_add_customer();
    void the_whole_road_of_one_sale();
    void receipt_failure_still_clears_the_recorded_sale();
    void failed_checkout_keeps_the_cart();
    void store_text_is_shown_as_text_never_as_markup();

private:
    void open_till();
    void scan(const QString& code);
    void edit_cell(int row, int column, const QString& text);
    // A cell without an item reads as an empty string, so checks on removed lines compare text
    // instead of dereferencing null.
    QString cell(int row, int column) const { return m_table->item(row, column) ? m_table->item(row, column)->text() : QString(); }
    QString label(const char* name) const { return m_pos->findChild<QLabel*>(QLatin1String(name))->text(); }
    // Sends one key to the search field; the shortcut tests press F5, F9 and Escape there.
    void press(Qt::Key key) { QTest::keyClick(m_search, key); }

    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<DialogRecorder> m_dialogs;
    QStringList m_opened;
    // The value the fake opener returns. false makes opening a receipt fail, as if no viewer were
    // installed.
    bool m_open_accepts = true;
    std::unique_ptr<MainWindow> m_window;
    PosView* m_pos = nullptr;
    QLineEdit* m_search = nullptr;
    QTableWidget* m_table = nullptr;
};

void TestPosView::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    m_dialogs = std::make_unique<DialogRecorder>();
    m_opened.clear();
    m_open_accepts = true;
    // Each open request is recorded and answered with m_open_accepts, so no real viewer is
    // started.
    desktop::set_opener([this](const QString& path) {
        m_opened << path;
        return m_open_accepts;
    });
}

void TestPosView::cleanup()
{
    // The window goes first. Then each held sale is resumed until none is left; resuming takes a
    // sale off the held list, as the hold test shows, so the loop ends.
    m_window.reset();
    while (!SalesController::list_held_sales().empty())
        SalesController::resume_sale(SalesController::list_held_sales().front().hold_id);
    desktop::set_opener({});
    m_dialogs.reset();
    m_store.reset();
}

void TestPosView::open_till()
{
    OperatorRecord admin{1, QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("System Administrator")};
    m_window = std::make_unique<MainWindow>(admin);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // F2 switches the main window to the till; the check below confirms the screen stack now shows
    // the PosView.
    QTest::keyClick(m_window.get(), Qt::Key_F2);
    m_pos = m_window->findChild<PosView*>();
    QVERIFY(m_pos);
    QCOMPARE(m_window->findChild<QStackedWidget*>(QStringLiteral("screenStack"))->currentWidget(), m_pos);
    // The search field and cart table are found by object name, so the view must keep those names.
    m_search = m_pos->findChild<QLineEdit*>(QStringLiteral("searchInput"));
    m_table = m_pos->findChild<QTableWidget*>(QStringLiteral("cartTable"));
}

void TestPosView::scan(const QString& code)
{
    m_search->setFocus();
    QTest::keyClicks(m_search, code);
    m_pos->findChild<QCompleter*>()->popup()->hide(); // a scanner types too fast for the popup
    // With the popup hidden, Return reaches the field itself and looks up the typed code, not a
    // highlighted suggestion.
    QTest::keyClick(m_search, Qt::Key_Return);
}

void TestPosView::edit_cell(int row, int column, const QString& text)
{
    m_table->setFocus();
    // editItem opens the editor on the chosen cell and gives it focus, which is how the editor is
    // then found as the focus widget.
    m_table->setCurrentCell(row, column);
    m_table->editItem(m_table->item(row, column));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // Selecting all makes the typed text replace the old value, and Return commits it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // A short wait lets any queued handling of the commit run before the caller reads the cart.
    QTest::qWait(20);
}

void TestPosView::unknown_barcode_warns_and_leaves_an_empty_focused_field()
{
    open_till();
    // Spaces around the code are trimmed, so the message names 999000.
    scan(QStringLiteral("  999000 "));
    QCOMPARE(m_dialogs->requests.size(), size_t(1));
    QCOMPARE(m_dialogs->requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_dialogs->requests[0].title, QStringLiteral("Product Not Found"));
    QCOMPARE(m_dialogs->requests[0].text, QStringLiteral("No product matches: 999000"));
    // After the warning the field is empty and keeps focus, ready for the next scan.
    QVERIFY(m_search->text().isEmpty());
    QCOMPARE(m_window->focusWidget(), m_search);
    QCOMPARE(m_table->rowCount(), 0);
    // A SKU typed without choosing a suggestion is looked up as a barcode.
    scan(QStringLiteral("GROC-001"));
    QCOMPARE(m_dialogs->requests.back().text, QStringLiteral("No product matches: GROC-001"));
}

void TestPosView::repeated_scans_grow_one_line_up_to_the_stock()
{
    // With stock 3, three scans build one line of quantity 3.0 with no message. The fourth scan is
    // refused with Out of Stock and leaves the line at 3.0.
    add_product(QStringLiteral("Three Left"), QStringLiteral("333"), 5.0, 3);
    open_till();
    for (int i = 0; i < 3; ++i)
        scan(QStringLiteral("333"));
    QCOMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Qty), QStringLiteral("3.0"));
    QVERIFY(m_dialogs->requests.empty());
    scan(QStringLiteral("333"));
    QCOMPARE(m_dialogs->titles(), QStringList{"Out of Stock"});
    QCOMPARE(m_dialogs->requests[0].text,
             QStringLiteral("Cannot add more of 'Three Left'. Only 3.0 units are available in stock."));
    QCOMPARE(cell(0, Qty), QStringLiteral("3.0"));
}

void TestPosView::product_without_stock_cannot_be_added()
{
    // With 0 in stock even the first scan is refused, and no line is made.
    add_product(QStringLiteral("Sold Out"), QStringLiteral("000"), 5.0, 0);
    open_till();
    scan(QStringLiteral("000"));
    QCOMPARE(m_dialogs->titles(), QStringList{"Out of Stock"});
    QCOMPARE(m_table->rowCount(), 0);
}

void TestPosView::catalogue_discount_and_tax_make_the_line_total()
{
    // Worked line: rate 39.99 less a 10 % discount of 3.999 (shown as 4.00) leaves 35.991. 18 %
    // tax on that is 6.478, shown as 6.48, and 35.991 + 6.478 = 42.469, shown as 42.47.
    add_product(QStringLiteral("Discounted Jeans"), QStringLiteral("4242"), 39.99, 5, 18, 10);
    // The GSTIN carries spaces around it and still turns tax on.
    set_setting("store_gstin", QStringLiteral(" 29ABCDE1234F1Z5 "));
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
    scan(QStringLiteral("1234567890173")); // jeans, 18 %
    // Without a GSTIN the tax column and tax label are hidden, and the total is just the rate.
    QVERIFY(m_table->isColumnHidden(TaxRate));
    QVERIFY(m_pos->findChild<QLabel*>(QStringLiteral("taxValue"))->isHidden());
    QCOMPARE(cell(0, Total), QStringLiteral("39.99"));
    QCOMPARE(label("netValue"), QStringLiteral("Rs.39.99"));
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
    QTest::newRow("letters in the rate") << int(Rate) << "abc" << 1 << "39.99" << "2.0" << "4.00" << "71.98" << "";
    QTest::newRow("letters in the quantity") << int(Qty) << "x1" << 1 << "39.99" << "2.0" << "4.00" << "71.98" << "";
    // A quantity of 0 or below removes the line, and the net total drops to Rs.0.00.
    QTest::newRow("quantity 0 removes the line") << int(Qty) << "0" << 0 << "" << "" << "" << "" << "";
    QTest::newRow("negative quantity removes the line") << int(Qty) << "-2" << 0 << "" << "" << "" << "" << "";
    QTest::newRow("fractional quantity") << int(Qty) << "1.5" << 1 << "39.99" << "1.5" << "4.00" << "53.98" << "";
    // 9 is cut down to the 5 in stock: 5 × (39.99 − 4.00) = 179.95.
    QTest::newRow("quantity above stock") << int(Qty) << "9" << 1 << "39.99" << "5.0" << "4.00" << "179.95"
                                          << "Only 5.0 units are available in stock for 'Discounted Jeans'.";
    // A rate of 3 pulls the discount down to 3.00, so the line totals 0.00.
    QTest::newRow("rate below the discount") << int(Rate) << "3" << 1 << "3.00" << "2.0" << "3.00" << "0.00" << "";
    // A negative rate is set to 0, and the discount follows it down to 0.
    QTest::newRow("negative rate becomes 0") << int(Rate) << "-5" << 1 << "0.00" << "2.0" << "0.00" << "0.00" << "";
    QTest::newRow("discount equal to the rate") << int(Discount) << "39.99" << 1 << "39.99" << "2.0" << "39.99" << "0.00" << "";
    // A discount above the rate is refused with a warning and reset to 0, giving 2 × 39.99 =
    // 79.98.
    QTest::newRow("discount above the rate") << int(Discount) << "50" << 1 << "39.99" << "2.0" << "0.00" << "79.98"
                                             << "Discount cannot exceed the product rate.";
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
    add_product(QStringLiteral("Discounted Jeans"), QStringLiteral("4242"), 39.99, 5, 18, 10);
    open_till();
    // Two scans give the starting quantity of 2.
    scan(QStringLiteral("4242"));
    scan(QStringLiteral("4242"));
    edit_cell(0, column, typed);
    QCOMPARE(m_table->rowCount(), rows);
    if (rows) {
        QCOMPARE(cell(0, Rate), rate);
        QCOMPARE(cell(0, Qty), qty);
        QCOMPARE(cell(0, Discount), discount);
        QCOMPARE(cell(0, Total), total);
    } else {
        QCOMPARE(label("netValue"), QStringLiteral("Rs.0.00"));
    }
    // When no warning is expected, no message may have been requested at all.
    if (warning.isEmpty())
        QVERIFY(m_dialogs->requests.empty());
    else
        QCOMPARE(m_dialogs->requests.back().text, warning);
}

void TestPosView::chosen_suggestion_is_added_once()
{
    open_till();
    m_search->setFocus();
    // Mixed case still finds the one milk product.
    QTest::keyClicks(m_search, QStringLiteral("mIlK"));
    QAbstractItemView* popup = m_pos->findChild<QCompleter*>()->popup();
    // QTRY polls until the popup shows, since it may open only after queued events have run.
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->model()->rowCount(), 1);
    // Down highlights the single suggestion, and Return chooses it.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_COMPARE(m_table->rowCount(), 1);
    QCOMPARE(cell(0, Name), QStringLiteral("Organic Milk 1L"));
    // Quantity 1.0, an empty field and no message show that the choice added the product once and
    // was not also looked up as a typed code.
    QCOMPARE(cell(0, Qty), QStringLiteral("1.0"));
    QVERIFY(m_search->text().isEmpty());
    QVERIFY(m_dialogs->requests.empty());
}

void TestPosView::f5_on_an_empty_cart_warns_and_stays()
{
    open_till();
    // F5 with an empty cart warns, and the till stays on screen.
    press(Qt::Key_F5);
    QCOMPARE(m_dialogs->titles(), QStringList{"Empty Cart"});
    QCOMPARE(m_dialogs->requests[0].text, QStringLiteral("No items added in cart to checkout."));
    QCOMPARE(m_window->findChild<QStackedWidget*>(QStringLiteral("screenStack"))->currentWidget(), m_pos);
    // F9 on the empty cart cannot hold anything either.
    press(Qt::Key_F9);
    QCOMPARE(m_dialogs->titles().last(), QStringLiteral("Hold Failure"));
    // Elsewhere F5 is the Inventory screen's key again.
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    // After F1, F5 switches the stack to index 4 and raises no further message, so the count stays
    // at two.
    QCOMPARE(m_window->findChild<QStackedWidget*>(QStringLiteral("screenStack"))->currentIndex(), 4);
    QCOMPARE(m_dialogs->requests.size(), size_t(2));
}

void TestPosView::escape_empties_the_cart_without_asking()
{
    open_till();
    scan(QStringLiteral("1234567890128"));
    // Escape clears the cart at once: no confirmation is requested and the window stays open.
    press(Qt::Key_Escape);
    QCOMPARE(m_table->rowCount(), 0);
    QVERIFY(m_dialogs->requests.empty());
    QVERIFY(m_window->isVisible());
}

void TestPosView::exact_cash_payment_completes()
{
    set_setting("store_gstin", QStringLiteral("29ABCDE1234F1Z5"));
    open_till();
    scan(QStringLiteral("1234567890135")); // milk 3.20 with 5 % tax: 3.36
    QCOMPARE(label("netValue"), QStringLiteral("Rs.3.36"));
    QString payable;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        payable = d.findChild<QLabel*>(QStringLiteral("amountPayable"))->text();
        auto* received = d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
        received->selectAll();
        QTest::keyClicks(received, QStringLiteral("3.36"));
        QTest::keyClick(received, Qt::Key_Return); // the default button completes
    });
    press(Qt::Key_F5);
    QCOMPARE(payable, QStringLiteral("Rs.3.36"));
    QCOMPARE(m_dialogs->titles(), QStringList{"Success"});
    QCOMPARE(m_dialogs->requests[0].text, QStringLiteral("Invoice INV-0001 processed successfully!"));
    // QCOMPARE on doubles is fuzzy, so the stored net only needs to equal 3.2 × 1.05 to within
    // rounding.
    QCOMPARE(probe::real("SELECT net_amount FROM sales WHERE invoice_number = 'INV-0001'"), 3.2 * 1.05);
    QCOMPARE(probe::text("SELECT payment_method FROM sales"), QStringLiteral("Cash"));
}

void TestPosView::cash_change_and_insufficient_cash()
{
    // Price 463.20 with no tax: 400 received falls short, and 500 leaves 36.80 in change.
    add_product(QStringLiteral("Big Ticket"), QStringLiteral("4632"), 463.20, 2);
    open_till();
    scan(QStringLiteral("4632"));
    QString change;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        auto* received = d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
        auto* complete = d.findChild<QPushButton*>(QStringLiteral("successButton"));
        received->setValue(400.0);
        QTest::mouseClick(complete, Qt::LeftButton);
        // If the first click closed the dialog, the rest is skipped and the titles check below
        // shows the difference.
        if (!d.isVisible())
            return;
        received->setValue(500.0);
        change = d.findChild<QLabel*>(QStringLiteral("changeReturn"))->text();
        QTest::mouseClick(complete, Qt::LeftButton);
    });
    press(Qt::Key_F5);
    QCOMPARE(m_dialogs->titles(), (QStringList{"Insufficient Cash", "Success"}));
    QCOMPARE(m_dialogs->requests[0].text, QStringLiteral("Amount received is less than the net payable amount."));
    QCOMPARE(change, QStringLiteral("Rs.36.80"));
    // Only the second, sufficient payment recorded a sale.
    QCOMPARE(probe::rows("sales"), 1);
}

void TestPosView::card_locks_the_amount_received()
{
    // The checkout dialog is built directly from a total and a currency symbol, with no till
    // needed.
    POSCheckoutDialog dialog(463.2, QStringLiteral("Rs."));
    auto* received = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"));
    auto* mode = dialog.findChild<QComboBox*>(QStringLiteral("paymentMode"));
    // Four payment modes with Cash first; the change starts at Rs.0.00.
    QCOMPARE(mode->count(), 4);
    QCOMPARE(dialog.payment_method(), QStringLiteral("Cash"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("changeReturn"))->text(), QStringLiteral("Rs.0.00"));
    received->setValue(10);
    // Switching to Card disables the received field and fills it with the full total, replacing
    // the 10 set for cash.
    mode->setCurrentText(QStringLiteral("Card"));
    QVERIFY(!received->isEnabled());
    QCOMPARE(received->value(), 463.2);
    QCOMPARE(dialog.payment_method(), QStringLiteral("Card"));
    mode->setCurrentText(QStringLiteral("Cash"));
    QVERIFY(received->isEnabled());
    // Above what the field can hold: cash cannot pay it, a card can.
    POSCheckoutDialog huge(2000000.0, QStringLiteral("Rs."));
    // A local recorder catches the warning raised by the huge dialog.
    DialogRecorder recorder;
    QTest::mouseClick(huge.findChild<QPushButton*>(QStringLiteral("successButton")), Qt::LeftButton);
    QCOMPARE(recorder.titles(), QStringList{"Insufficient Cash"});
    // Paying by UPI then accepts the dialog, even though no cash was received.
    huge.findChild<QComboBox*>(QStringLiteral("paymentMode"))->setCurrentText(QStringLiteral("UPI"));
    QTest::mouseClick(huge.findChild<QPushButton*>(QStringLiteral("successButton")), Qt::LeftButton);
    QCOMPARE(huge.result(), int(QDialog::Accepted));
}

void TestPosView::hold_then_resume_brings_back_lines_and_customer()
{
    open_till();
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    // Walk-in Customer is row 0 and is listed without a phone, unlike the other customers.
    QCOMPARE(customers->itemText(0), QStringLiteral("Walk-in Customer"));
    QCOMPARE(customers->findText(QStringLiteral("Walk-in Customer (0000000000)")), -1);
    customers->setCurrentIndex(customers->findText(QStringLiteral("Arlo Fenn (+1 555-0100)")));
    // Picking a customer shows that customer's loyalty points.
    QCOMPARE(label("loyaltyLabel"), QStringLiteral("Loyalty Points Available: 150"));
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890135"));
    // The second line's rate is edited to 3, so the resume can show that edited values survive the
    // hold.
    edit_cell(1, Rate, QStringLiteral("3"));
    // F9 holds the cart: one Held message with an HLD- code, the cart emptied and the customer
    // reset to walk-in.
    press(Qt::Key_F9);
    QCOMPARE(m_dialogs->titles(), QStringList{"Held"});
    QVERIFY(m_dialogs->requests[0].text.startsWith(QStringLiteral("Transaction saved on hold with code: HLD-")));
    QCOMPARE(m_table->rowCount(), 0);
    QCOMPARE(customers->currentIndex(), 0);
    auto* held = m_pos->findChild<QListWidget*>(QStringLiteral("heldList"));
    QCOMPARE(held->count(), 1);
    // The held entry lists its two items and is drawn in the given text colour.
    QVERIFY(held->item(0)->text().contains(QStringLiteral("| Items: 2 | Time: ")));
    QCOMPARE(held->item(0)->foreground().color(), QColor(QStringLiteral("#f3f4f6")));

    scan(QStringLiteral("1234567890142")); // a cart being built is discarded by the resume
    const QRect entry = held->visualItemRect(held->item(0));
    QTest::mouseClick(held->viewport(), Qt::LeftButton, {}, entry.center());
    // A click selects the held entry and a double click resumes it. That replaces the cart with
    // the two held lines, the edited rate and the customer, and removes the entry from the list.
    QTest::mouseDClick(held->viewport(), Qt::LeftButton, {}, entry.center());
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(cell(0, Name), QStringLiteral("Whole Wheat Bread"));
    QCOMPARE(cell(1, Rate), QStringLiteral("3.00"));
    QCOMPARE(customers->currentText(), QStringLiteral("Arlo Fenn (+1 555-0100)"));
    QCOMPARE(held->count(), 0);
}

void TestPosView::reprint_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("width_setting");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<double>("page_width");
    QTest::newRow("unknown number") << " INV-9999 " << "58" << "No sale invoice found with number: INV-9999" << 0.0;
    QTest::newRow("known, 58 mm") << "INV-0001" << "58" << "" << 164.0;
    QTest::newRow("width with letters prints at 80 mm") << " INV-0001" << "8O" << "" << 226.0;
    // Only spaces count as no input: no warning and no receipt.
    QTest::newRow("only spaces") << "   " << "58" << "" << 0.0;
}

void TestPosView::reprint()
{
    QFETCH(QString, typed);
    QFETCH(QString, width_setting);
    QFETCH(QString, warning);
    QFETCH(double, page_width);
    // A sale recorded straight through SalesController creates INV-0001 for the known-number rows
    // to find.
    CheckoutRequest sale;
    sale.user_id = 1;
    sale.payment_method = QStringLiteral("Cash");
    sale.items.push_back({1, 1, 2.5, 0, 0, 2.5});
    sale.total_amount = sale.net_amount = 2.5;
    QVERIFY(SalesController::process_checkout(sale).ok);
    set_setting("receipt_printer_width", width_setting);
    open_till();
    // The recorder answers the next text prompt with the typed text.
    m_dialogs->answer_text(typed);
    QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("reprintButton")), Qt::LeftButton);
    QCOMPARE(m_dialogs->requests[0].kind, dialogs::Kind::TextInput);
    QCOMPARE(m_dialogs->requests[0].title, QStringLiteral("Reprint Receipt"));
    QCOMPARE(m_dialogs->requests[0].text, QStringLiteral("Enter Bill/Invoice Number:"));
    if (!warning.isEmpty()) {
        QCOMPARE(m_dialogs->titles().last(), QStringLiteral("Not Found"));
        QCOMPARE(m_dialogs->requests.back().text, warning);
    }
    if (page_width > 0) {
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(document_tools::page_size(m_opened[0]).width(), page_width);
    } else {
        QVERIFY(m_opened.isEmpty());
    }
}

void TestPosView::quick_add_customer()
{
    open_till();
    when_shown<QuickAddCustomerDialog>([this](QuickAddCustomerDialog& d) {
        auto* save = d.findChild<QPushButton*>(QStringLiteral("primaryButton"));
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("customerName")), QStringLiteral("Nia Okafor"));
        QTest::mouseClick(save, Qt::LeftButton); // no phone yet
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("customerPhone")), QStringLiteral("0000000000"));
        QTest::mouseClick(save, Qt::LeftButton); // the walk-in row's phone
        auto* phone = d.findChild<QLineEdit*>(QStringLiteral("customerPhone"));
        phone->clear();
        QTest::keyClicks(phone, QStringLiteral(" +1 555-0177 "));
        QTest::mouseClick(save, Qt::LeftButton);
    });
    // The button opens the quick-add dialog, where the queued actions try three saves: no phone,
    // then the walk-in row's phone, then a new phone.
    QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("quickAddCustomer")), Qt::LeftButton);
    // All three saves run in one dialog session, so each failed save left the dialog open for the
    // next try; only the last one saved.
    QCOMPARE(m_dialogs->titles(), (QStringList{"Required fields", "Error", "Saved"}));
    QCOMPARE(m_dialogs->requests[1].text, QStringLiteral("Customer with this phone number already exists."));
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    // The new customer is listed with the phone trimmed of its spaces, yet the till's selection
    // stays on walk-in.
    QVERIFY(customers->findText(QStringLiteral("Nia Okafor (+1 555-0177)")) > 0);
    QCOMPARE(customers->currentIndex(), 0);
    // No email was given, so it is stored as NULL, and loyalty starts at 0.
    QCOMPARE(probe::text("SELECT IFNULL(email, 'none') || '|' || loyalty_points FROM customers WHERE name = 'Nia Okafor'"),
             QStringLiteral("none|0"));
}

void TestPosView::the_whole_road_of_one_sale()
{
    // An 80 mm width setting gives the receipt page size checked at the end.
    set_setting("receipt_printer_width", QStringLiteral("80"));
    open_till();
    // Two of the bread and one of the seeded monitor, sold to Maris Quell and paid by UPI through
    // the till's own checkout button instead of F5.
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890128"));
    scan(QStringLiteral("1234567890203"));
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    customers->setCurrentIndex(customers->findText(QStringLiteral("Maris Quell (+1 555-0111)")));
    QStringList order;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        d.findChild<QComboBox*>(QStringLiteral("paymentMode"))->setCurrentText(QStringLiteral("UPI"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")), Qt::LeftButton);
    });
    QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("successButton")), Qt::LeftButton);

    QCOMPARE(m_dialogs->titles(), QStringList{"Success"});
    QCOMPARE(probe::text("SELECT invoice_number || '|' || payment_method || '|' || customer_id || '|' || net_amount "
                         "FROM sales"),
             QStringLiteral("INV-0001|UPI|2|144.99"));
    QCOMPARE(probe::rows("sale_items"), 2);
    // Stock falls by what was sold: bread from 50 to 48, the monitor from 8 to 7, with one Sale
    // ledger row per product.
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE barcode = '1234567890128'"), 48.0);
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE barcode = '1234567890203'"), 7.0);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE change_type = 'Sale' AND reference_id = 'INV-0001' "
                            "AND ? = 1", 1), 2);
    QCOMPARE(probe::integer("SELECT loyalty_points FROM customers WHERE id = 2"), 50 + 14);
    // The receipt is written as receipt_ plus the invoice number plus .pdf in the invoices folder,
    // and exactly that path is handed to the opener.
    const QString receipt = QDir(config::paths().INVOICES_DIR).filePath(QStringLiteral("receipt_INV-0001.pdf"));
    QCOMPARE(m_opened, QStringList{receipt});
    QCOMPARE(document_tools::page_size(receipt), QSizeF(226, 480));
    QVERIFY(document_tools::text(receipt).contains(QStringLiteral("Maris Quell")));
    // Afterwards the till is reset: empty cart, walk-in customer, zero net.
    QCOMPARE(m_table->rowCount(), 0);
    QCOMPARE(customers->currentIndex(), 0);
    QCOMPARE(label("netValue"), QStringLiteral("Rs.0.00"));
}

void TestPosView::receipt_failure_still_clears_the_recorded_sale()
{
    m_open_accepts = false; // no PDF viewer on this PC
    open_till();
    scan(QStringLiteral("1234567890128"));
    when_shown<POSCheckoutDialog>([](POSCheckoutDialog& d) {
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")), Qt::LeftButton);
    });
    press(Qt::Key_F5);
    // The sale is recorded before the receipt is opened: Success comes first, then a message
    // naming the invoice and pointing to reprinting.
    QCOMPARE(m_dialogs->titles(), (QStringList{"Success", "Receipt Not Printed"}));
    QVERIFY(m_dialogs->requests[1].text.contains(QStringLiteral("INV-0001")));
    QVERIFY(m_dialogs->requests[1].text.contains(QStringLiteral("Reprint Old Bill")));
    QCOMPARE(m_table->rowCount(), 0);
    QCOMPARE(probe::rows("sales"), 1);
}

void TestPosView::failed_checkout_keeps_the_cart()
{
    // Stock put in by hand, so no ledger row keeps it from being deleted.
    const qint64 doomed = get_db_session([](Session& s) {
        return s.insert("INSERT INTO products (name, barcode, purchase_price, selling_price, tax_rate, discount, "
                        "stock_qty, min_stock_alert) VALUES ('Doomed', '5151', 1, 2, 0, 0, 5, 5)");
    });
    open_till();
    scan(QStringLiteral("1234567890128"));
    // The cart now holds a seeded bread line and the hand-made product.
    scan(QStringLiteral("5151"));
    // Removed from the catalogue while it sits in the cart.
    QVERIFY(ProductController::delete_product(doomed).ok);
    when_shown<POSCheckoutDialog>([](POSCheckoutDialog& d) {
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")), Qt::LeftButton);
    });
    press(Qt::Key_F5);
    // Checkout fails with a message naming the missing id; both lines stay in the cart and no sale
    // is written.
    QCOMPARE(m_dialogs->titles(), QStringList{"Checkout Error"});
    QCOMPARE(m_dialogs->requests[0].text, QStringLiteral("Product ID %1 not found.").arg(doomed));
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(probe::rows("sales"), 0);
}

void TestPosView::store_text_is_shown_as_text_never_as_markup()
{
    // Texts from imported workbooks and restored stores that look like HTML.
    const QString name = QStringLiteral("<a href=\"file:///home/shop/run.sh\">CLICK HERE</a>");
    const QString typed = QStringLiteral("<img src=photo.png width=2000>");
    const QString symbol = QStringLiteral("<span style=\"font-size:90px\">X</span>");
    // The markup-like text becomes the currency symbol shown beside every amount.
    set_setting("currency_symbol", symbol);
    add_product(name, QStringLiteral("777"), 5.0, 1);
    open_till();

    // Every message the till shows about the product, a typed code or a number.
    scan(QStringLiteral("777"));
    scan(QStringLiteral("777"));
    edit_cell(0, Qty, QStringLiteral("3"));
    scan(typed);
    m_dialogs->answer_text(typed);
    QTest::mouseClick(m_pos->findChild<QPushButton*>(QStringLiteral("reprintButton")), Qt::LeftButton);
    QCOMPARE(m_dialogs->titles(),
             (QStringList{"Out of Stock", "Out of Stock", "Product Not Found", "Reprint Receipt", "Not Found"}));

    // The totals and the payment dialog show the symbol as it is written.
    for (const char* value : {"subtotalValue", "taxValue", "discountValue", "netValue", "loyaltyLabel"})
        QCOMPARE(m_pos->findChild<QLabel*>(QLatin1String(value))->textFormat(), Qt::PlainText);
    // The net shows the symbol followed by 5.00, for the one unit left in the cart.
    QCOMPARE(label("netValue"), symbol + QStringLiteral("5.00"));
    QStringList payment_labels;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        for (const char* shown : {"amountPayable", "changeReturn"}) {
            auto* l = d.findChild<QLabel*>(QLatin1String(shown));
            payment_labels << (l->textFormat() == Qt::PlainText ? l->text() : QStringLiteral("rich text"));
        }
        // Rejecting closes the payment dialog without a sale.
        d.reject();
    });
    press(Qt::Key_F5);
    QCOMPARE(payment_labels, (QStringList{symbol + QStringLiteral("5.00"), symbol + QStringLiteral("0.00")}));

    // Each message through the real message box: the label holds the literal
    // text as plain text, and the box stays the size of a message.
    std::vector<dialogs::Request> shown_to_cashier;
    for (const auto& request : m_dialogs->requests) {
        // Text prompts are left out; only messages are replayed.
        if (request.kind != dialogs::Kind::TextInput)
            shown_to_cashier.push_back(request);
    }
    // At least one message must carry the product name, so the replay covers it.
    QVERIFY(std::any_of(shown_to_cashier.begin(), shown_to_cashier.end(),
                        [&](const dialogs::Request& r) { return r.text.contains(name); }));
    // Clearing the handler makes the dialogs calls below show real message boxes.
    dialogs::set_handler(nullptr);
    for (const auto& request : shown_to_cashier) {
        QString read_back;
        QSize size;
        // Queued before the box opens, the timer runs inside the box's loop. It reads the label Qt
        // names qt_msgbox_label, records the size hint and closes the box.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            read_back = text->textFormat() == Qt::PlainText ? text->text() : QStringLiteral("rich text");
            size = box->sizeHint();
            box->reject();
        });
        // Any kind other than Warning or Critical is shown as information.
        if (request.kind == dialogs::Kind::Warning)
            dialogs::warning(m_pos, request.title, request.text);
        else if (request.kind == dialogs::Kind::Critical)
            dialogs::critical(m_pos, request.title, request.text);
        else
            dialogs::information(m_pos, request.title, request.text);
        QCOMPARE(read_back, request.text);
        // The box must stay under 1000 by 400, so text such as a huge image tag cannot stretch it.
        QVERIFY2(size.width() < 1000 && size.height() < 400, qPrintable(request.text));
    }
    // The recorder is put back so that cleanup runs with it in place.
    dialogs::set_handler(m_dialogs.get());
}

// QTEST_MAIN supplies main for this test class; the moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TestPosView)
#include "test_pos_view.moc"
