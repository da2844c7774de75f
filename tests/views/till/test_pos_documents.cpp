/*
 * Tests the till screen inside a full main window: which document a sale prints as at the payment
 * and at a reprint, and when a large sale must name its buyer. init builds a new ScreenTestBed for
 * each slot. open_till opens the till with F2, scan types into its search field, F5 opens the
 * payment dialog and F12 the reprint. Handlers set by when_shown answer each modal dialog, and
 * they are set before the key that opens it because the key press returns only after the dialog
 * closes. Results are read from the bed's record of message dialogs, from the documents opened on
 * the desktop (classed by kind_of), and from the database through probe.
 */
#include "controllers/product_controller.h"
#include "controllers/sales_controller.h"
#include "document_tools.h"
#include "operator_bed.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/till/buyer_particulars_dialog.h"
#include "views/till/pos_checkout_dialog.h"
#include "views/till/pos_view.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// Which document a sale is printed as (roll receipt or A4 invoice), at the
// payment and at a reprint, and the buyer a large invoice must name.
namespace {

// A GSTIN of a registered business in Karnataka (state 29).
const QString kBusinessGstin = u"29AAGCB7383J1Z4"_s;

// Saves the product through the controller as the administrator, with the SKU built from the
// barcode and ten in stock. The new id is then looked up by barcode, and qFatal stops the whole
// run if the save fails.
qint64 add_product(const QString& name, const QString& barcode, double price)
{
    ProductSaveRequest r;
    r.name = name;
    r.sku = QStringLiteral("T-") + barcode;
    r.barcode = barcode;
    r.selling_price = price;
    r.stock_qty = 10;
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
    return probe::integer("SELECT id FROM products WHERE barcode = ?", barcode);
}

// The kind of document a PDF is, by its page: "A4", or "Roll" (58 or 80 mm wide).
QString kind_of(const QString& pdf)
{
    const QSizeF page = document_tools::page_size(pdf);
    // Sizes are rounded to whole points before comparing. A roll is known by its width alone,
    // since its height is not checked, and an unknown page is reported with its size so a failed
    // QCOMPARE shows what was printed.
    if (qRound(page.width()) == 595 && qRound(page.height()) == 842)
        return u"A4"_s;
    if (qRound(page.width()) == 164 || qRound(page.width()) == 226)
        return u"Roll"_s;
    return u"unknown page %1 x %2"_s.arg(page.width()).arg(page.height());
}

QString remembered_setting()
{
    // When no row exists this yields the "<no row>" text that the data rows expect.
    return probe::text("SELECT value FROM settings WHERE \"key\" = 'invoice_document'");
}

QString preselected(const POSCheckoutDialog& d)
{
    // Any kind other than A4 reads as "Roll".
    return d.document() == sale_document::Kind::A4 ? u"A4"_s : u"Roll"_s;
}

// Keys at a person's pace: faster ones are taken for a scanner's.
constexpr int kPersonKeyGapMs = 60;

} // namespace

class TestPosDocuments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void the_payment_chooses_the_document_data();
    void the_payment_chooses_the_document();
    void a_scan_changes_no_choice_of_the_payment_data();
    void a_scan_changes_no_choice_of_the_payment();
    void reprint_asks_the_document_with_the_number_data();
    void reprint_asks_the_document_with_the_number();
    void a_large_invoice_names_the_buyer_data();
    void a_large_invoice_names_the_buyer();

private:
    void open_till();
    void scan(const QString& code);
    void choose_customer(qint64 id);
    void press(Qt::Key key) { QTest::keyClick(m_search, key); }

    // The bed outlives the window built on it, and cleanup resets them in that order.
    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<MainWindow> m_window;
    // m_pos and m_search point into m_window's widgets and are set by open_till.
    PosView* m_pos = nullptr;
    QLineEdit* m_search = nullptr;
};

void TestPosDocuments::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
}

void TestPosDocuments::cleanup()
{
    // Dialog handlers left over from the slot go first, then the window, then the bed.
    cancel_when_shown();
    m_window.reset();
    m_bed.reset();
}

void TestPosDocuments::open_till()
{
    m_pos = open_screen<PosView>(m_window, Qt::Key_F2);
    QVERIFY(m_pos);
    // Activated before any dialog opens, so that no late activation of the
    // main window takes the keyboard from one.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_search = m_pos->findChild<QLineEdit*>(QStringLiteral("searchInput"));
}

void TestPosDocuments::scan(const QString& code)
{
    m_search->setFocus();
    QTest::keyClicks(m_search, code);
    // The completer's popup is hidden so that Return reaches the search field instead of choosing
    // a suggestion.
    m_pos->findChild<QCompleter*>()->popup()->hide();
    QTest::keyClick(m_search, Qt::Key_Return);
}

void TestPosDocuments::choose_customer(qint64 id)
{
    auto* customers = m_pos->findChild<QComboBox*>(QStringLiteral("customerSelect"));
    customers->setCurrentIndex(customers->findData(id));
    // Checks that the till itself took up the customer set in the combo box.
    QCOMPARE(m_pos->selected_customer_id(), std::optional<qint64>(id));
}

// ---- the payment ----

void TestPosDocuments::the_payment_chooses_the_document_data()
{
    QTest::addColumn<QString>("remembered");  // the setting before; empty: none
    QTest::addColumn<QString>("buyer_gstin"); // empty: a walk-in sale
    QTest::addColumn<QString>("pick");        // what the cashier picks; empty: nothing
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("remembered_after");

    const QString none = u"<no row>"_s;
    // With no setting stored, the roll is offered and printed, and paying with the default writes
    // no setting.
    QTest::newRow("new store: the roll receipt")
        << QString() << QString() << QString() << u"Roll"_s << u"Roll"_s << none;
    QTest::newRow("A4 remembered")
        << u"A4"_s << QString() << QString() << u"A4"_s << u"A4"_s << u"A4"_s;
    // A picked document is written as the setting, so the next walk-in sale offers it.
    QTest::newRow("A4 picked, remembered")
        << QString() << QString() << u"A4"_s << u"Roll"_s << u"A4"_s << u"A4"_s;
    QTest::newRow("the roll picked over A4, remembered")
        << u"A4"_s << QString() << u"Roll"_s << u"A4"_s << u"Roll"_s << u"Roll"_s;
    // A customer with a GSTIN is offered A4 over the stored roll. Taking it leaves the stored
    // choice as "Roll".
    QTest::newRow("registered buyer: A4 for this sale only")
        << u"Roll"_s << kBusinessGstin << QString() << u"A4"_s << u"A4"_s << u"Roll"_s;
    QTest::newRow("registered buyer, the cashier picks the roll")
        << u"Roll"_s << kBusinessGstin << u"Roll"_s << u"A4"_s << u"Roll"_s << u"Roll"_s;
    // "NA" in the GSTIN field does not count as a registration, so the sale stays on the roll.
    QTest::newRow("a GSTIN that is none is no registered buyer")
        << QString() << u"NA"_s << QString() << u"Roll"_s << u"Roll"_s << none;
}

void TestPosDocuments::the_payment_chooses_the_document()
{
    QFETCH(QString, remembered);
    QFETCH(QString, buyer_gstin);
    QFETCH(QString, pick);
    QFETCH(QString, offered);
    QFETCH(QString, printed);
    QFETCH(QString, remembered_after);
    // The setting is written only when the row gives one, so an empty column means no row at all.
    if (!remembered.isEmpty())
        TestStore::set_setting("invoice_document", remembered);
    if (!buyer_gstin.isEmpty()) {
        get_db_session([&](Session& s) {
            // Customer 1's GSTIN changes before the till opens, so the till sees it when the
            // customer is chosen.
            s.exec("UPDATE customers SET gstin = ? WHERE id = 1", buyer_gstin);
        });
    }
    open_till();
    if (!buyer_gstin.isEmpty())
        choose_customer(1);
    scan(QStringLiteral("1234567890128"));
    QString shown;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        // The preselection is read before any click changes it.
        shown = preselected(d);
        if (!pick.isEmpty()) {
            QTest::mouseClick(
                d.findChild<QRadioButton*>(pick == u"A4"_s ? u"documentA4"_s : u"documentRoll"_s),
                Qt::LeftButton);
        }
        // Enter completes the sale wherever the keyboard is.
        QTest::keyClick(d.focusWidget(), Qt::Key_Return, Qt::NoModifier, kPersonKeyGapMs);
    });
    press(Qt::Key_F5);
    QCOMPARE(shown, offered);
    // Exactly one "Success" message and one opened document: the sale completes once and prints
    // once.
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    QCOMPARE(kind_of(m_bed->desktop.opened[0]), printed);
    QCOMPARE(remembered_setting(), remembered_after);

    // The next walk-in sale starts from what is remembered now.
    scan(QStringLiteral("1234567890128"));
    QString next;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        next = preselected(d);
        // The second dialog is only checked for what it preselects. Rejecting it keeps a second
        // sale out of the database.
        d.reject();
    });
    press(Qt::Key_F5);
    // Anything stored other than A4, including no row, expects the roll.
    QCOMPARE(next, remembered_after == u"A4"_s ? u"A4"_s : u"Roll"_s);
}

void TestPosDocuments::a_scan_changes_no_choice_of_the_payment_data()
{
    QTest::addColumn<QString>("focus"); // the widget the scanner types into
    QTest::addColumn<QString>("code");
    // Each code is typed into the control it could change if it were taken as ordinary typing: the
    // payment mode, the roll button, or the amount.
    QTest::newRow("into the payment mode") << u"paymentMode"_s << u"UPI42 A"_s;
    QTest::newRow("into the roll receipt button") << u"documentRoll"_s << u"A4 R 7"_s;
    QTest::newRow("into the amount") << u"amountReceived"_s << u"4012345"_s;
}

void TestPosDocuments::a_scan_changes_no_choice_of_the_payment()
{
    QFETCH(QString, focus);
    QFETCH(QString, code);
    open_till();
    scan(QStringLiteral("1234567890128"));
    QString method;
    QString document;
    double received = 0.0;
    when_shown<POSCheckoutDialog>([&](POSCheckoutDialog& d) {
        auto* target = d.findChild<QWidget*>(focus);
        target->setFocus();
        // A scanner: the keys at once, then Enter, into whatever has the keyboard.
        for (const QChar ch : code) {
            // No delay between keys, so they arrive at scanner speed. Processing events after each
            // key delivers them one by one, as a scanner would.
            QTest::keyClick(d.focusWidget(), ch.toLatin1());
            QCoreApplication::processEvents();
        }
        // The Return that ends the scan must not complete the payment. The dialog reports "Scan
        // Not Taken" instead.
        QTest::keyClick(d.focusWidget(), Qt::Key_Return);
        // The choices are read while the dialog is still open, before reject closes it.
        method = d.payment_method();
        document = preselected(d);
        received = d.findChild<QDoubleSpinBox*>(QStringLiteral("amountReceived"))->value();
        d.reject();
    });
    press(Qt::Key_F5);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Scan Not Taken"_s});
    QCOMPARE(method, u"Cash"_s);
    QCOMPARE(document, u"Roll"_s);
    // The amount received stays at 2.5, the value it holds when the dialog opens, despite the
    // digits sent into it.
    QCOMPARE(received, 2.5);
    QCOMPARE(probe::rows("sales"), 0);
}

// ---- reprint ----

void TestPosDocuments::reprint_asks_the_document_with_the_number_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("real_dialog"); // else answered through the dialog seam
    QTest::addColumn<QString>("option");   // picked; empty: Enter with what is offered
    QTest::addColumn<QString>("printed");
    QTest::newRow("Enter: the roll remembered") << u"Roll"_s << false << QString() << u"Roll"_s;
    QTest::newRow("Enter: A4 remembered") << u"A4"_s << false << QString() << u"A4"_s;
    QTest::newRow("A4 picked") << u"Roll"_s << false << u"A4 invoice"_s << u"A4"_s;
    QTest::newRow("roll picked") << u"A4"_s << false << u"Roll receipt"_s << u"Roll"_s;
    QTest::newRow("on screen: Enter takes the remembered A4")
        << u"A4"_s << true << QString() << u"A4"_s;
    QTest::newRow("on screen: A4 picked, then Enter") << u"Roll"_s << true << u"A4"_s << u"A4"_s;
}

void TestPosDocuments::reprint_asks_the_document_with_the_number()
{
    QFETCH(QString, remembered);
    QFETCH(bool, real_dialog);
    QFETCH(QString, option);
    QFETCH(QString, printed);
    CheckoutRequest sale;
    sale.user_id = 1;
    sale.payment_method = QStringLiteral("Cash");
    sale.items.push_back({1, 1, 2.5, 0, 0, 2.5});
    sale.total_amount = sale.net_amount = 2.5;
    // Makes one completed sale through the controller. The reprint asks for it as INV-0001 through
    // the dialog seam, and by typing "1" in the real dialog.
    QVERIFY(SalesController::process_checkout(sale).ok);
    // Written after the checkout, so the till opens with the value of the row.
    TestStore::set_setting("invoice_document", remembered);
    open_till();
    if (real_dialog) {
        dialogs::set_handler(nullptr);
        when_shown<QDialog>([&](QDialog& d) {
            auto* number = d.findChild<QLineEdit*>(QStringLiteral("textInput"));
            // The number field must hold the keyboard as soon as the dialog opens.
            QVERIFY(number && d.focusWidget() == number);
            QTest::keyClicks(number, u"1"_s, Qt::NoModifier, kPersonKeyGapMs);
            if (!option.isEmpty())
                QTest::mouseClick(d.findChild<QRadioButton*>(QStringLiteral("option1")),
                                  Qt::LeftButton);
            QTest::keyClick(d.focusWidget(), Qt::Key_Return);
        });
    } else if (option.isEmpty()) {
        // Through the seam: answer_text gives only the number and keeps the offered option, while
        // answer_text_and_option also picks an option by its label.
        m_bed->dialogs.answer_text(u"INV-0001"_s);
    } else {
        m_bed->dialogs.answer_text_and_option(u"INV-0001"_s, option);
    }
    press(Qt::Key_F12);
    dialogs::set_handler(&m_bed->dialogs);
    if (!real_dialog) {
        // Only through the seam can the request be inspected: one request, with these three
        // options in this order.
        QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
        QCOMPARE(m_bed->dialogs.requests[0].title, u"Reprint Receipt"_s);
        QCOMPARE(
            m_bed->dialogs.requests[0].options,
            (QStringList{u"Roll receipt"_s, u"A4 invoice"_s, u"A4 invoice on a printer..."_s}));
    }
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    QCOMPARE(kind_of(m_bed->desktop.opened[0]), printed);
    // A reprint is a one-off: what the till offers stays as it was.
    QCOMPARE(remembered_setting(), remembered);
}

// ---- the buyer of a large invoice ----

void TestPosDocuments::a_large_invoice_names_the_buyer_data()
{
    QTest::addColumn<QString>("registration");
    QTest::addColumn<double>("price");
    QTest::addColumn<qint64>("customer");         // 0: walk-in
    QTest::addColumn<QString>("customer_update"); // SQL run on customer 1 first
    QTest::addColumn<QString>("answer");          // "", "cancel", or "name|address|state typed"
    QTest::addColumn<QString>("prefilled");       // "name|address|state shown"; empty: no prompt
    QTest::addColumn<QString>("recorded");        // "name|address|state" of the sale; empty: none

    const QString arlo_full = u"UPDATE customers SET state_code = '29' WHERE id = 1"_s;
    const QString arlo_no_state = u"UPDATE customers SET state_code = NULL WHERE id = 1"_s;
    const QString arlo_registered =
        u"UPDATE customers SET gstin = '%1', state_code = '29' WHERE id = 1"_s.arg(kBusinessGstin);
    const QString long_name =
        u"Sri Venkateswara Agro Industries and Cold Storage Private Limited"_s;

    // 49999.99 gets no prompt while 50000.0 does, so a total equal to the limit already asks for
    // the buyer.
    QTest::newRow("walk-in under the limit: no prompt")
        << u"Regular"_s << 49999.99 << qint64(0) << QString() << QString() << QString()
        << u"Walk-in Customer||"_s;
    // Cancel at the particulars leads back to the payment with nothing recorded. The prompt opened
    // with all three fields empty.
    QTest::newRow("walk-in at the limit, Cancel: nothing sold")
        << u"Regular"_s << 50000.0 << qint64(0) << QString() << u"cancel"_s << u"||"_s << QString();
    // The long name is kept whole. The state is found by typing part of its name and is recorded
    // as its code.
    QTest::newRow("walk-in at the limit, named")
        << u"Regular"_s << 50000.0 << qint64(0) << QString()
        << u"%1|14 Market Road, Hubballi|karnat"_s.arg(long_name) << u"||"_s
        << u"%1|14 Market Road, Hubballi|29"_s.arg(long_name);
    QTest::newRow("walk-in, a state typed as its code")
        << u"Regular"_s << 70800.0 << qint64(0) << QString() << u"Asha Rao|2 Hill View, Panaji|30"_s
        << u"||"_s << u"Asha Rao|2 Hill View, Panaji|30"_s;
    // A customer missing only the state is still asked. Name and address come prefilled from the
    // record, and the typed state fills the gap.
    QTest::newRow("customer without a state: asked, filled in from the record")
        << u"Regular"_s << 50000.0 << qint64(1) << arlo_no_state << u"||kerala"_s
        << u"Arlo Fenn|102 Elm St, Sunnyvale|"_s << u"Arlo Fenn|102 Elm St, Sunnyvale|32"_s;
    QTest::newRow("customer on record with all three: no prompt")
        << u"Regular"_s << 50000.0 << qint64(1) << arlo_full << QString() << QString()
        << u"Arlo Fenn|102 Elm St, Sunnyvale|29"_s;
    // A buyer with a GSTIN is not asked even at 90000, and neither is anyone in a shop that is not
    // registered.
    QTest::newRow("registered buyer: no prompt")
        << u"Regular"_s << 90000.0 << qint64(1) << arlo_registered << QString() << QString()
        << u"Arlo Fenn|102 Elm St, Sunnyvale|29"_s;
    QTest::newRow("unregistered shop: no prompt")
        << u"Unregistered"_s << 90000.0 << qint64(0) << QString() << QString() << QString()
        << u"Walk-in Customer||"_s;
}

void TestPosDocuments::a_large_invoice_names_the_buyer()
{
    QFETCH(QString, registration);
    QFETCH(double, price);
    QFETCH(qint64, customer);
    QFETCH(QString, customer_update);
    QFETCH(QString, answer);
    QFETCH(QString, prefilled);
    QFETCH(QString, recorded);
    // The store's GSTIN and registration are set before the till opens.
    TestStore::set_setting("store_gstin", kBusinessGstin);
    TestStore::set_setting("gst_registration", registration);
    add_product(u"Gold Chain"_s, u"7001"_s, price);
    if (!customer_update.isEmpty()) {
        // The row's SQL runs as written on customer 1 before the till reads the customer list.
        get_db_session([&](Session& s) { s.exec(customer_update.toUtf8().constData()); });
    }
    open_till();
    if (customer != 0)
        choose_customer(customer);
    scan(u"7001"_s);

    int payments = 0;
    QString shown;
    bool asked = false;
    // Declared before it is assigned, so the lambda can refer to itself through the by-reference
    // capture and handle the payment dialog again after Cancel.
    std::function<void(POSCheckoutDialog&)> pay;
    pay = [&](POSCheckoutDialog& d) {
        ++payments;
        // A second call means the cashier came back from the particulars, and the sale must still
        // be unrecorded.
        if (payments > 1) {
            // Back at the payment after Cancel: still open, nothing sold yet.
            QCOMPARE(probe::rows("sales"), 0);
            d.reject();
            return;
        }
        // Set before the click that takes the payment, since that click opens the particulars
        // dialog modally.
        when_shown<BuyerParticularsDialog>([&](BuyerParticularsDialog& b) {
            asked = true;
            auto* name = b.findChild<QLineEdit*>(QStringLiteral("buyerName"));
            auto* address = b.findChild<QLineEdit*>(QStringLiteral("buyerAddress"));
            auto* state = b.findChild<QComboBox*>(QStringLiteral("buyerState"));
            // The state part is the combo box's item data, which the expectations show to be the
            // state code, or empty when nothing is selected.
            shown = QStringList{name->text(), address->text(),
                                state->currentIndex() >= 0 ? state->currentData().toString()
                                                           : QString()}
                        .join(u'|');
            if (answer == u"cancel"_s) {
                // The payment dialog reappears after Back, so its handler is set up again first.
                when_shown<POSCheckoutDialog>(pay);
                QTest::mouseClick(b.findChild<QPushButton*>(QStringLiteral("backButton")),
                                  Qt::LeftButton);
                return;
            }
            const QStringList typed = answer.split(u'|');
            // An empty part of the answer keeps what was prefilled. For example, "||kerala" keeps
            // the recorded name and address.
            if (!typed[0].isEmpty())
                name->setText(typed[0]);
            if (!typed[1].isEmpty())
                address->setText(typed[1]);
            // The state is found by typing part of its name or its code.
            state->lineEdit()->selectAll();
            QTest::keyClicks(state->lineEdit(), typed[2]);
            // The completer's popup may not open, for example when a code is typed. Then the typed
            // text stands as it is, and no suggestion is picked.
            if (state->completer()->popup()->isVisible()) {
                QTest::keyClick(state->completer()->popup(), Qt::Key_Down);
                QTest::keyClick(state->completer()->popup(), Qt::Key_Return);
            }
            QTest::mouseClick(b.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                              Qt::LeftButton);
        });
        // Paying by card at this total.
        d.findChild<QComboBox*>(QStringLiteral("paymentMode"))->setCurrentText(u"Card"_s);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("successButton")),
                          Qt::LeftButton);
    };
    when_shown<POSCheckoutDialog>(pay);
    press(Qt::Key_F5);

    // The prompt must appear exactly when the row expects prefilled text.
    QCOMPARE(asked, !prefilled.isEmpty());
    if (asked)
        QCOMPARE(shown, prefilled);
    if (recorded.isEmpty()) {
        // After Cancel the payment dialog was shown twice. There is no sale and no message, and
        // the cart still holds the item.
        QCOMPARE(payments, 2);
        QCOMPARE(probe::rows("sales"), 0);
        QVERIFY(m_bed->dialogs.requests.empty());
        QVERIFY(!m_pos->cart().empty());
        return;
    }
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    // IFNULL turns missing buyer fields into empty parts, so a small walk-in sale reads "Walk-in
    // Customer||".
    QCOMPARE(probe::text("SELECT IFNULL(buyer_name, '') || '|' || IFNULL(buyer_address, '') || "
                         "'|' || IFNULL(buyer_state, '') FROM sales"),
             recorded);
    // The customer's record is the customer's: the sale keeps what was typed.
    QCOMPARE(probe::text("SELECT name FROM customers WHERE id = 1"), u"Arlo Fenn"_s);
}

QTEST_MAIN(TestPosDocuments)
#include "test_pos_documents.moc"
