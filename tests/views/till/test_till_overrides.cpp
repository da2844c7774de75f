/*
 * Qt Test suite that drives the till screen as a cashier and checks each manager-only action: a
 * changed rate, a discount over the limit, emptying the cart, voiding a held cart and starting a
 * return. Each action must raise an override prompt, go through only for a manager's name and PIN,
 * and leave an audit row naming the approver. Every test row gets a fresh ScreenTestBed from init,
 * with three operators and one product. A row opens the main window for an operator, arms a
 * handler for each dialog it expects with when_shown, then presses the key that raises it. Results
 * are read from the cart model, the messages the bed captured, SQL probes and audit::page.
 */
#include "controllers/audit.h"
#include "controllers/operators.h"
#include "controllers/product_controller.h"
#include "controllers/rights.h"
#include "controllers/sales_controller.h"
#include "operator_bed.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/shell/main_window.h"
#include "views/till/manager_override_dialog.h"
#include "views/till/pos_checkout_dialog.h"
#include "views/till/pos_view.h"
#include "views/till/return_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Column indices of the cart table as edit_cell and the rate and discount test use them; only Rate
// and Discount are edited here.
enum Column { Barcode, Name, Rate, Qty, Discount };

constexpr qint64 kAdmin = 1; // the seeded administrator
// Every operator add_operator creates gets this PIN, so the wrong-PIN row types a different one.
const QString kPin = u"5555"_s;

// Saves a new operator as the administrator, with no id, a full name built from the short name, a
// fixed password and kPin. A failed save aborts the whole run with qFatal, since every row depends
// on these operators. The returned record is assembled from the saved id rather than read back.
OperatorRecord add_operator(const QString& name, const QString& role)
{
    const auto saved = operators::save(
        kAdmin, {std::nullopt, name, u"Full "_s + name, role, u"long enough"_s, kPin});
    if (!saved.ok)
        qFatal("operator not added: %s", qPrintable(saved.message));
    return OperatorRecord{saved.id, name, role, u"Full "_s + name};
}

// First page of at most 10 audit rows filtered on asha and the given action, with the other two
// filter fields empty and no cursor.
std::vector<audit::Row> entries(const QString& action)
{
    return audit::page({u"asha"_s, action, {}, {}}, std::nullopt, 10);
}

} // namespace

// A cashier at the till reaching for what only a manager may do: the
// manager's name and PIN let it through once, and the audit log names both.
class TestTillOverrides : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void a_rate_or_discount_beyond_the_cashier_data();
    void a_rate_or_discount_beyond_the_cashier();
    void emptying_the_cart_data();
    void emptying_the_cart();
    void voiding_a_held_cart_data();
    void voiding_a_held_cart();
    void a_return_asks_before_the_dialog_data();
    void a_return_asks_before_the_dialog();
    void the_session_buttons_follow_the_rights_data();
    void the_session_buttons_follow_the_rights();

private:
    // The main window as this operator logs in, on the till.
    void open_till(const OperatorRecord& user);
    void scan(const QString& code);
    void edit_cell(int row, int column, const QString& text);
    // Whoever is named answers the next override prompt with that PIN;
    // `missing` stays set when no prompt came.
    void answer_override(const QString& approver, const QString& pin, bool* missing);
    void pay_in_cash();

    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<MainWindow> m_window;
    PosView* m_pos = nullptr;
    QLineEdit* m_search = nullptr;
    QTableWidget* m_table = nullptr;
    OperatorRecord m_cashier;
};

void TestTillOverrides::init()
{
    // Each row starts from a new bed, so operators, the product, sales and audit rows from one row
    // never reach the next.
    m_bed = std::make_unique<ScreenTestBed>();
    rights::forget();
    m_cashier = add_operator(u"asha"_s, rights::kCashier);
    add_operator(u"meena"_s, rights::kManager);
    add_operator(u"ravi"_s, rights::kCashier);
    // The one fixture product: barcode 7001 at 40.0 with 50 in stock. Tests rely on 40 as the
    // catalogue rate and on two scans giving 80.00.
    ProductSaveRequest r;
    r.name = u"Basmati 1kg"_s;
    r.sku = u"T-7001"_s;
    r.barcode = u"7001"_s;
    r.selling_price = 40.0;
    r.stock_qty = 50;
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
}

void TestTillOverrides::cleanup()
{
    // Drops any dialog handler still armed, as when a check failed before its dialog came. The
    // window is then released before the bed it was built on.
    cancel_when_shown();
    m_window.reset();
    m_bed.reset();
}

void TestTillOverrides::open_till(const OperatorRecord& user)
{
    m_window = std::make_unique<MainWindow>(user);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A manager starts on the dashboard.
    if (!m_window->findChild<PosView*>())
        QTest::keyClick(m_window.get(), Qt::Key_F2);
    m_pos = m_window->findChild<PosView*>();
    QVERIFY(m_pos);
    m_search = m_pos->findChild<QLineEdit*>(u"searchInput"_s);
    m_table = m_pos->findChild<QTableWidget*>(u"cartTable"_s);
    QVERIFY(m_search && m_table);
}

void TestTillOverrides::scan(const QString& code)
{
    // Types the code into the search box and presses Return, so the till looks it up as it would a
    // scanned barcode.
    m_search->setFocus();
    QTest::keyClicks(m_search, code);
    m_pos->findChild<QCompleter*>()->popup()->hide(); // a scanner types too fast for the popup
    QTest::keyClick(m_search, Qt::Key_Return);
}

void TestTillOverrides::edit_cell(int row, int column, const QString& text)
{
    {
        // Marks the cell in Qt::UserRole + 1 with table signals blocked, so setting the marker
        // starts no change handling. After Return, the wait ends once the marker is gone or the
        // row no longer exists. The test takes either as the table having been rewritten from the
        // cart.
        const QSignalBlocker quiet(m_table);
        m_table->item(row, column)->setData(Qt::UserRole + 1, true);
    }
    m_table->setFocus();
    m_table->setCurrentCell(row, column);
    m_table->editItem(m_table->item(row, column));
    // The open editor holds focus, so it is found as the window's focus widget; an editor that is
    // not a QLineEdit fails here.
    auto* editor = qobject_cast<QLineEdit*>(m_window->focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(m_table->rowCount() <= row ||
                !m_table->item(row, column)->data(Qt::UserRole + 1).isValid());
}

void TestTillOverrides::answer_override(const QString& approver, const QString& pin, bool* missing)
{
    // Arms a handler for the next ManagerOverrideDialog that types the approver and PIN, then
    // presses the primary button.
    when_shown<ManagerOverrideDialog>(
        [approver, pin](ManagerOverrideDialog& d) {
            QTest::keyClicks(d.findChild<QLineEdit*>(u"managerUsernameInput"_s), approver);
            QTest::keyClicks(d.findChild<QLineEdit*>(u"managerPinInput"_s), pin);
            QTest::mouseClick(d.findChild<QPushButton*>(u"primaryButton"_s), Qt::LeftButton);
            // Refused: the prompt says why and stays; the cashier gives up.
            if (d.isVisible()) {
                QVERIFY(!d.findChild<QLabel*>(u"overrideMessage"_s)->text().isEmpty());
                d.reject();
            }
        },
        missing, 100);
}

void TestTillOverrides::pay_in_cash()
{
    bool missing = false;
    when_shown<POSCheckoutDialog>(
        [](POSCheckoutDialog& d) {
            // 500.0 received covers any total these tests build, so the success button can
            // complete the sale.
            d.findChild<QDoubleSpinBox*>(u"amountReceived"_s)->setValue(500.0);
            QTest::mouseClick(d.findChild<QPushButton*>(u"successButton"_s), Qt::LeftButton);
        },
        &missing);
    // F5 opens the checkout dialog that the handler above answers.
    QTest::keyClick(m_search, Qt::Key_F5);
    QVERIFY(!missing);
}

void TestTillOverrides::a_rate_or_discount_beyond_the_cashier_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("approver");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("audited");
    const QString discount = audit::action::kDiscountOverLimit;
    const QString price = audit::action::kPriceAtTill;
    // Rows pair an edit with who answers the prompt. A 2 discount or the catalogue rate of 40
    // needs no prompt. An 8 discount or a 35 rate needs one, and only meena with kPin gets it
    // applied. audited names the action whose audit rows are counted, even where none is expected.
    QTest::newRow("discount within 5 %") << int(Discount) << "2"
                                         << ""
                                         << "" << false << true << discount;
    QTest::newRow("discount over 5 %, manager approves")
        << int(Discount) << "8"
        << "meena" << kPin << true << true << discount;
    QTest::newRow("discount over 5 %, wrong PIN") << int(Discount) << "8"
                                                  << "meena"
                                                  << "5556" << true << false << discount;
    QTest::newRow("discount over 5 %, another cashier")
        << int(Discount) << "8"
        << "ravi" << kPin << true << false << discount;
    QTest::newRow("rate as the catalogue's") << int(Rate) << "40"
                                             << ""
                                             << "" << false << true << price;
    QTest::newRow("rate changed, manager approves") << int(Rate) << "35"
                                                    << "meena" << kPin << true << true << price;
    QTest::newRow("rate changed, refused") << int(Rate) << "35"
                                           << "ravi" << kPin << true << false << price;
}

void TestTillOverrides::a_rate_or_discount_beyond_the_cashier()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, approver);
    QFETCH(QString, pin);
    QFETCH(bool, asked);
    QFETCH(bool, applied);
    QFETCH(QString, audited);
    open_till(m_cashier);
    scan(u"7001"_s);
    QCOMPARE(m_table->rowCount(), 1);
    // Starts true so that a row expecting a prompt fails if none came.
    bool missing = true;
    answer_override(approver, pin, &missing);
    edit_cell(0, column, typed);
    QCOMPARE(!missing, asked);
    // When no prompt came, the armed override handler is cleared here so it cannot catch a later
    // dialog.
    cancel_when_shown();
    const CartLine& line = m_pos->cart().lines().at(0);
    const double value = column == Rate ? line.unit_price : line.discount;
    const double before = column == Rate ? 40.0 : 0.0;
    // A refused edit leaves the line as scanned. For "rate changed, refused", typed 35 with
    // applied false expects unit_price to stay 40.0; for "discount over 5 %, manager approves",
    // the discount becomes 8.
    QCOMPARE(value, applied ? typed.toDouble() : before);
    if (!applied) {
        // The cashier is told why, and the cart is as it was.
        const QStringList titles = m_bed->dialogs.titles();
        // Exactly one message was captured, and its text opens with the refusal for the right the
        // edited column needs.
        QCOMPARE(titles.size(), 1);
        QVERIFY(m_bed->dialogs.requests[0].text.startsWith(
            rights::refusal(column == Rate ? Right::PriceAtTill : Right::DiscountOverLimit)));
        return;
    }
    // The sale goes through with the approval given at the line, once.
    pay_in_cash();
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM sales"), 1);
    const auto found = entries(audited);
    // Paying records exactly one sale. An edit within the cashier's limits writes no audit row; an
    // approved one writes one, naming meena.
    QCOMPARE(found.size(), size_t(asked ? 1 : 0));
    if (asked)
        QCOMPARE(found[0].approved_by_name, u"meena"_s);
}

void TestTillOverrides::emptying_the_cart_data()
{
    QTest::addColumn<QString>("approver");
    QTest::addColumn<bool>("approved");
    QTest::newRow("manager approves") << "meena" << true;
    QTest::newRow("another cashier") << "ravi" << false;
}

void TestTillOverrides::emptying_the_cart()
{
    QFETCH(QString, approver);
    QFETCH(bool, approved);
    open_till(m_cashier);
    scan(u"7001"_s);
    // Scanning the same barcode twice makes one line of quantity 2, so the total is 2 × 40.00 =
    // 80.00, which the audit row's before text records.
    scan(u"7001"_s);
    bool missing = true;
    answer_override(approver, kPin, &missing);
    // Ctrl+Delete asks to empty the cart; the prompt must come in both rows, and the cart is
    // emptied only when meena approves.
    QTest::keyClick(m_search, Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(!missing);
    QCOMPARE(m_pos->cart().empty(), approved);
    const auto found = entries(audit::action::kCartEmptied);
    QCOMPARE(found.size(), size_t(approved ? 1 : 0));
    if (approved) {
        QCOMPARE(found[0].approved_by_name, u"meena"_s);
        QVERIFY(found[0].before.startsWith(u"1 line, 80.00: Basmati 1kg x 2.0"_s));
    }
}

void TestTillOverrides::voiding_a_held_cart_data()
{
    QTest::addColumn<QString>("approver");
    QTest::addColumn<bool>("approved");
    QTest::newRow("manager approves") << "meena" << true;
    QTest::newRow("another cashier") << "ravi" << false;
}

void TestTillOverrides::voiding_a_held_cart()
{
    QFETCH(QString, approver);
    QFETCH(bool, approved);
    open_till(m_cashier);
    scan(u"7001"_s);
    // F9 holds the current cart, putting one entry in heldList. Its Qt::UserRole id is what the
    // void audit row's record must equal.
    QTest::keyClick(m_search, Qt::Key_F9);
    auto* held = m_pos->findChild<QListWidget*>(u"heldList"_s);
    QCOMPARE(held->count(), 1);
    const QString hold_id = held->item(0)->data(Qt::UserRole).toString();
    bool missing = true;
    answer_override(approver, kPin, &missing);
    held->setFocus();
    held->setCurrentRow(0);
    // Delete on the selected held entry asks for an override. The list and SalesController's held
    // sales both drop to zero only when approved.
    QTest::keyClick(held, Qt::Key_Delete);
    QVERIFY(!missing);
    QCOMPARE(held->count(), approved ? 0 : 1);
    QCOMPARE(SalesController::list_held_sales().size(), size_t(approved ? 0 : 1));
    const auto found = entries(audit::action::kHeldCartVoided);
    QCOMPARE(found.size(), size_t(approved ? 1 : 0));
    if (approved) {
        QCOMPARE(found[0].record, hold_id);
        QCOMPARE(found[0].approved_by_name, u"meena"_s);
    }
}

void TestTillOverrides::a_return_asks_before_the_dialog_data()
{
    QTest::addColumn<QString>("approver");
    QTest::addColumn<bool>("approved");
    QTest::newRow("manager approves") << "meena" << true;
    QTest::newRow("another cashier") << "ravi" << false;
}

void TestTillOverrides::a_return_asks_before_the_dialog()
{
    QFETCH(QString, approver);
    QFETCH(bool, approved);
    open_till(m_cashier);
    scan(u"7001"_s);
    // A sale is paid first so there is an invoice to return against.
    pay_in_cash();
    const QString invoice = probe::text("SELECT invoice_number FROM sales");
    // The offscreen platform leaves the closed payment dialog the active
    // window; a window manager gives the activation back to the main window.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    bool missing = true;
    answer_override(approver, kPin, &missing);
    // Stays true when no ReturnDialog appears, which is what a refused override must give.
    bool no_dialog = true;
    // The whole sale voided, as the cashier would in the dialog.
    when_shown<ReturnDialog>(
        [invoice](ReturnDialog& d) {
            // Looks up the paid invoice, voids the whole sale with a reason, and confirms; if the
            // dialog is still open after confirm, it is rejected so the test does not hang.
            QVERIFY(d.find(invoice));
            d.findChild<QCheckBox*>(u"voidSale"_s)->setChecked(true);
            d.findChild<QComboBox*>(u"returnReason"_s)->setEditText(u"Wrong item"_s);
            d.confirm();
            if (d.isVisible())
                d.reject();
        },
        &no_dialog, 300);
    // Ctrl+R starts a return; the override prompt must come before any ReturnDialog.
    QTest::keyClick(m_search, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(!missing);
    // Refused, the dialog never opens: nothing was typed in vain.
    QTRY_COMPARE(no_dialog, !approved);
    cancel_when_shown();
    const auto found = entries(audit::action::kVoid);
    QCOMPARE(found.size(), size_t(approved ? 1 : 0));
    // An approved return leaves one Void audit row, whose record ends with " against " and the
    // invoice, and one sale_returns row; a refused one leaves neither.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM sale_returns"), approved ? 1 : 0);
    if (approved) {
        QVERIFY(found[0].record.endsWith(u" against "_s + invoice));
        QCOMPARE(found[0].approved_by_name, u"meena"_s);
    }
}

void TestTillOverrides::the_session_buttons_follow_the_rights_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("x_report");
    QTest::addColumn<bool>("z_close");
    // A cashier sees the X report but not Z close; a manager sees both.
    QTest::newRow("cashier") << rights::kCashier << true << false;
    QTest::newRow("manager") << rights::kManager << true << true;
}

void TestTillOverrides::the_session_buttons_follow_the_rights()
{
    QFETCH(QString, role);
    QFETCH(bool, x_report);
    QFETCH(bool, z_close);
    // The manager row logs in as a freshly added operator of that role; the cashier row reuses
    // asha.
    open_till(role == rights::kCashier ? m_cashier : add_operator(u"owner2"_s, role));
    QCOMPARE(!m_pos->findChild<QPushButton*>(u"xReportButton"_s)->isHidden(), x_report);
    QCOMPARE(!m_pos->findChild<QPushButton*>(u"zCloseButton"_s)->isHidden(), z_close);
    if (z_close)
        return;
    // The key still answers, with the reason.
    QTest::keyClick(m_search, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // The only captured message is titled Day Close and carries the ZClose refusal text.
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Day Close"_s});
    QCOMPARE(m_bed->dialogs.requests[0].text, rights::refusal(Right::ZClose));
    // Given the right, the button is there the next time the till is shown.
    QVERIFY(rights::set_allowed(kAdmin, role, Right::ZClose, true).ok);
    // refresh_view makes the open till apply the role's new right, so the button shows without
    // logging in again.
    m_pos->refresh_view();
    QVERIFY(!m_pos->findChild<QPushButton*>(u"zCloseButton"_s)->isHidden());
}

QTEST_MAIN(TestTillOverrides)
#include "test_till_overrides.moc"
