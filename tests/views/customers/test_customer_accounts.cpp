#include "controllers/customer_credit.h"
#include "controllers/sales_controller.h"
#include "controllers/tenders.h"
#include "document_tools.h"
#include "model_check.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/customers/customer_form_dialog.h"
#include "views/customers/customer_list_model.h"
#include "views/customers/customer_view.h"
#include "views/customers/dues_payment_dialog.h"
#include "views/customers/statement_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Four hundred members (more than three pages): every third owes, in amounts
// that repeat so that many share a balance, and the rest owe nothing either
// as 0 or as no value at all.
void add_members()
{
    get_db_session([](Session& s) {
        s.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
               "INSERT INTO customers (name, phone, loyalty_points, balance_due) "
               "SELECT printf('Member %04d', (i * 37) % 401), printf('+44 7%05d', i), 0, "
               "CASE WHEN i % 3 = 0 THEN (i % 7) * 1000000.25 + 0.5 "
               "WHEN i % 2 = 0 THEN 0 ELSE NULL END FROM n");
    });
}

// The customers as the plain query lists them: name and balance shown.
QStringList expected(const char* where_and_order)
{
    const QByteArray sql = "SELECT name, IFNULL(balance_due, 0) FROM customers WHERE name != "
                           "'Walk-in Customer' " +
                           QByteArray(where_and_order);
    return get_db_session([&](Session& s) {
        QStringList list;
        auto row = s.query(sql.constData());
        while (row.executeStep()) {
            list << column::text(row.getColumn(0)) + u" Rs."_s +
                        QString::number(column::real(row.getColumn(1)), 'f', 2);
        }
        return list;
    });
}

} // namespace

class TestCustomerAccounts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lists_by_balance_and_only_who_owe_data();
    void lists_by_balance_and_only_who_owe();
    void take_payment_prints_a_receipt();
    void statement_is_an_a4_pdf();
    void form_sets_and_keeps_the_credit_limit_data();
    void form_sets_and_keeps_the_credit_limit();

private:
    void open_view();
    QStringList shown();
    int row_of(const QString& name) const
    {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->customer_at(row)->name == name)
                return row;
        }
        return -1;
    }
    void select(const QString& name)
    {
        const int row = row_of(name);
        QVERIFY(row >= 0);
        m_table->selectRow(row);
    }

    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<CustomerView> m_view;
    QTableView* m_table = nullptr;
    CustomerListModel* m_model = nullptr;
};

void TestCustomerAccounts::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
}

void TestCustomerAccounts::cleanup()
{
    cancel_when_shown();
    m_view.reset();
    m_bed.reset();
}

void TestCustomerAccounts::open_view()
{
    m_view = std::make_unique<CustomerView>(nullptr, 1);
    m_view->resize(1280, 700);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_table = m_view->findChild<QTableView*>(u"customerTable"_s);
    m_model = m_view->model();
    QVERIFY(m_table && m_model);
}

// Every row of the list, fetched page by page as scrolling would.
QStringList TestCustomerAccounts::shown()
{
    while (m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
    QStringList list;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        list << m_model->data(m_model->index(row, CustomerListModel::Name), Qt::DisplayRole)
                        .toString() +
                    u" "_s +
                    m_model
                        ->data(m_model->index(row, CustomerListModel::BalanceDue), Qt::DisplayRole)
                        .toString();
    }
    return list;
}

void TestCustomerAccounts::lists_by_balance_and_only_who_owe_data()
{
    QTest::addColumn<int>("order"); // the combo's choice
    QTest::addColumn<bool>("owing");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("plain"); // the plain query's WHERE and ORDER BY tail
    QTest::newRow("by balance") << 1 << false << QString()
                                << u"ORDER BY IFNULL(balance_due, 0) DESC, name, id"_s;
    QTest::newRow("by balance, who owe")
        << 1 << true << QString() << u"AND balance_due > 0 ORDER BY balance_due DESC, name, id"_s;
    QTest::newRow("by name, who owe")
        << 0 << true << QString() << u"AND balance_due > 0 ORDER BY name, id"_s;
    QTest::newRow("by balance, searched")
        << 1 << false << u"member 01"_s
        << u"AND name LIKE '%member 01%' ORDER BY IFNULL(balance_due, 0) DESC, name, id"_s;
    QTest::newRow("by name") << 0 << false << QString() << u"ORDER BY name, id"_s;
}

void TestCustomerAccounts::lists_by_balance_and_only_who_owe()
{
    QFETCH(int, order);
    QFETCH(bool, owing);
    QFETCH(QString, search);
    QFETCH(QString, plain);
    add_members();
    open_view();
    check_model(m_model);
    auto* order_box = m_view->findChild<QComboBox*>(u"customerOrder"_s);
    auto* owing_box = m_view->findChild<QCheckBox*>(u"onlyOwing"_s);
    auto* search_box = m_view->findChild<QLineEdit*>(u"customerSearch"_s);
    QVERIFY(order_box && owing_box && search_box);
    order_box->setCurrentIndex(order);
    if (owing)
        QTest::mouseClick(owing_box, Qt::LeftButton);
    QTest::keyClicks(search_box, search);
    const QStringList list = shown();
    QVERIFY(list.size() > (search.isEmpty() ? CustomerListModel::kPage : 0));
    QCOMPARE(list, expected(plain.toUtf8().constData()));
    // The list by name, the same whatever was chosen before.
    order_box->setCurrentIndex(0);
    if (owing)
        QTest::mouseClick(owing_box, Qt::LeftButton);
    search_box->clear();
    QCOMPARE(shown(), expected("ORDER BY name, id"));
}

void TestCustomerAccounts::take_payment_prints_a_receipt()
{
    get_db_session([](Session& s) {
        s.exec("UPDATE customers SET balance_due = 250.5 WHERE name = 'Maris Quell'");
    });
    open_view();
    auto* pay = m_view->findChild<QPushButton*>(u"takePayment"_s);
    QVERIFY(pay);
    QVERIFY(!pay->isEnabled()); // nobody chosen
    select(u"Arlo Fenn"_s);
    QVERIFY(!pay->isEnabled()); // owes nothing
    select(u"Maris Quell"_s);
    QVERIFY(pay->isEnabled());
    QCOMPARE(m_model
                 ->data(m_model->index(row_of(u"Maris Quell"_s), CustomerListModel::BalanceDue),
                        Qt::DisplayRole)
                 .toString(),
             u"Rs.250.50"_s);

    bool missing = true;
    when_shown<DuesPaymentDialog>(
        [&](DuesPaymentDialog& dialog) {
            auto* amount = dialog.findChild<QDoubleSpinBox*>(u"dueAmount"_s);
            auto* received = dialog.findChild<QDoubleSpinBox*>(u"dueReceived"_s);
            auto* change = dialog.findChild<QLabel*>(u"dueChange"_s);
            auto* tender = dialog.findChild<QComboBox*>(u"dueTender"_s);
            QVERIFY(amount && received && change && tender);
            QCOMPARE(amount->value(), 250.5); // what is owed, unless changed
            QCOMPARE(tender->currentText(), tenders::kCash);
            amount->setValue(100);
            received->setValue(200);
            QCOMPARE(change->text(), u"Rs.100.00"_s);
            // Card takes the amount: no cash handed over, no change.
            tender->setCurrentText(tenders::kCard);
            QVERIFY(!received->isEnabled());
            QCOMPARE(change->text(), u"Rs.0.00"_s);
            tender->setCurrentText(tenders::kCash);
            received->setValue(200);
            dialog.findChild<QPushButton*>(u"dueSave"_s)->click();
        },
        &missing);
    pay->click();
    QVERIFY(!missing);
    QCOMPARE(m_bed->dialogs.requests.size(), std::size_t(0));
    QCOMPARE(probe::real("SELECT balance_due FROM customers WHERE name = 'Maris Quell'"), 150.5);
    QCOMPARE(m_model
                 ->data(m_model->index(row_of(u"Maris Quell"_s), CustomerListModel::BalanceDue),
                        Qt::DisplayRole)
                 .toString(),
             u"Rs.150.50"_s);
    // She stays chosen.
    QCOMPARE(m_table->selectionModel()->selectedRows().value(0).row(), row_of(u"Maris Quell"_s));
    // The receipt went to the desktop (no roll printer is set up).
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    const QString text = document_tools::text(m_bed->desktop.opened.front());
    for (const QString& part :
         {u"PAYMENT RECEIPT"_s, u"RCT-0001"_s, u"Maris Quell"_s, u"Rs.250.50"_s, u"Paid (Cash)"_s,
          u"Rs.100.00"_s, u"Cash received"_s, u"Rs.200.00"_s, u"Still owed"_s, u"Rs.150.50"_s})
        QVERIFY2(text.contains(part), qPrintable(part + u" not in: "_s + text));
}

void TestCustomerAccounts::statement_is_an_a4_pdf()
{
    QVERIFY(customer_credit::set_credit_limit(1, 1000).ok);
    get_db_session(
        [](Session& s) { s.exec("UPDATE customers SET balance_due = 300 WHERE id = 1"); });
    QVERIFY(customer_credit::record_dues_payment(1, tenders::kUpi, 120, 120, 1).ok);
    open_view();
    auto* statement = m_view->findChild<QPushButton*>(u"customerStatement"_s);
    QVERIFY(statement);
    select(u"Arlo Fenn"_s);
    QVERIFY(statement->isEnabled());
    bool missing = true;
    when_shown<StatementDialog>(
        [&](StatementDialog& dialog) {
            auto* first = dialog.findChild<QDateEdit*>(u"statementFirst"_s);
            auto* last = dialog.findChild<QDateEdit*>(u"statementLast"_s);
            QVERIFY(first && last);
            // Backwards: told, and the dialog stays.
            first->setDate(last->date().addDays(1));
            dialog.findChild<QPushButton*>(u"statementOpen"_s)->click();
            QVERIFY(dialog.isVisible());
            first->setDate(last->date().addDays(-1));
            dialog.findChild<QPushButton*>(u"statementOpen"_s)->click();
        },
        &missing);
    statement->click();
    QVERIFY(!missing);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"No Statement"_s});
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    const QString pdf = m_bed->desktop.opened.front();
    QCOMPARE(document_tools::page_size(pdf).toSize(), QSize(595, 842));
    const QString text = document_tools::text(pdf);
    for (const QString& part :
         {u"STATEMENT OF ACCOUNT"_s, u"Arlo Fenn"_s, u"RCT-0001"_s, u"Payment (UPI)"_s,
          u"Rs.300.00"_s, u"Rs.120.00"_s, u"Rs.180.00"_s, u"Credit limit: Rs.1000.00"_s})
        QVERIFY2(text.contains(part), qPrintable(part + u" not in: "_s + text));
}

void TestCustomerAccounts::form_sets_and_keeps_the_credit_limit_data()
{
    QTest::addColumn<double>("typed"); // negative: left as shown
    QTest::addColumn<double>("stored");
    QTest::newRow("untouched") << -1.0 << 2500.0;
    QTest::newRow("raised") << 10000.5 << 10000.5;
    QTest::newRow("no credit") << 0.0 << 0.0;
}

void TestCustomerAccounts::form_sets_and_keeps_the_credit_limit()
{
    QFETCH(double, typed);
    QFETCH(double, stored);
    QVERIFY(customer_credit::set_credit_limit(1, 2500).ok);
    get_db_session(
        [](Session& s) { s.exec("UPDATE customers SET balance_due = 75 WHERE id = 1"); });
    const StoredCustomer customer =
        SalesController::get_customer_page(u"Arlo"_s, std::nullopt, 1).front();
    CustomerFormDialog dialog(customer);
    auto* limit = dialog.findChild<QDoubleSpinBox*>(u"creditLimit"_s);
    QVERIFY(limit);
    QCOMPARE(limit->value(), 2500.0);
    QCOMPARE(dialog.findChild<QLabel*>(u"balanceDue"_s)->text(), u"Rs.75.00"_s);
    if (typed >= 0)
        limit->setValue(typed);
    dialog.handle_save();
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    QCOMPARE(probe::real("SELECT credit_limit FROM customers WHERE id = 1"), stored);
    // What is owed is never the form's to change.
    QCOMPARE(probe::real("SELECT balance_due FROM customers WHERE id = 1"), 75.0);
}

QTEST_MAIN(TestCustomerAccounts)
#include "test_customer_accounts.moc"
