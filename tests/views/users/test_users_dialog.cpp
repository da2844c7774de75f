#include "controllers/audit.h"
#include "controllers/auth_controller.h"
#include "controllers/operators.h"
#include "controllers/rights.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "model_check.h"
#include "screen_test_bed.h"
#include "views/shell/main_window.h"
#include "views/till/manager_override_dialog.h"
#include "views/till/pos_view.h"
#include "views/users/audit_dialog.h"
#include "views/users/operator_dialog.h"
#include "views/users/users_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kAdmin = 1; // the seeded administrator

QStringList column_texts(QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, column)->text();
    return texts;
}

void fill_operator(OperatorDialog& d, const QString& name, const QString& role,
                   const QString& password, const QString& pin)
{
    QTest::keyClicks(d.findChild<QLineEdit*>(u"operatorUsernameInput"_s), name);
    QTest::keyClicks(d.findChild<QLineEdit*>(u"operatorFullNameInput"_s), u"Full "_s + name);
    auto* roles = d.findChild<QComboBox*>(u"operatorRoleInput"_s);
    roles->setCurrentIndex(roles->findData(role));
    QTest::keyClicks(d.findChild<QLineEdit*>(u"operatorPasswordInput"_s), password);
    QTest::keyClicks(d.findChild<QLineEdit*>(u"operatorPinInput"_s), pin);
    QTest::mouseClick(d.findChild<QPushButton*>(u"primaryButton"_s), Qt::LeftButton);
}

} // namespace

class TestUsersDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void adding_an_operator_data();
    void adding_an_operator();
    void the_last_administrator_is_not_deactivated();
    void a_box_in_the_rights_table_changes_the_right();
    void the_audit_viewer_searches_the_log();
    void a_manager_approves_the_drawer_once_data();
    void a_manager_approves_the_drawer_once();

private:
    std::unique_ptr<ScreenTestBed> m_bed;
};

void TestUsersDialog::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
    rights::forget();
}

void TestUsersDialog::cleanup()
{
    cancel_when_shown();
    m_bed.reset();
}

void TestUsersDialog::adding_an_operator_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("said");
    QTest::newRow("added") << "asha"
                           << "long enough"
                           << "4321" << QStringList{u"Add Operator"_s} << "Operator added.";
    QTest::newRow("short password")
        << "asha"
        << "short"
        << "4321" << QStringList{u"Error"_s} << "A password needs at least 8 characters.";
    QTest::newRow("taken name") << "ADMIN"
                                << "long enough"
                                << "4321" << QStringList{u"Error"_s}
                                << "The user name \"ADMIN\" is taken.";
    QTest::newRow("short PIN") << "asha"
                               << "long enough"
                               << "43" << QStringList{u"Error"_s} << "A PIN is 4 to 6 digits.";
}

void TestUsersDialog::adding_an_operator()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, pin);
    QFETCH(QStringList, titles);
    QFETCH(QString, said);
    UsersDialog dialog(kAdmin);
    dialog.show();
    auto* table = dialog.findChild<QTableWidget*>(u"operatorTable"_s);
    QCOMPARE(column_texts(table, 0), QStringList{u"admin"_s});
    bool missing = false;
    when_shown<OperatorDialog>(
        [&](OperatorDialog& d) {
            fill_operator(d, name, rights::kCashier, password, pin);
            if (d.isVisible())
                d.reject();
        },
        &missing);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"addOperatorButton"_s), Qt::LeftButton);
    QVERIFY(!missing);
    QCOMPARE(m_bed->dialogs.titles(), titles);
    QCOMPARE(m_bed->dialogs.requests.back().text, said);
    const bool added = titles.first() != QLatin1String("Error");
    const QStringList names = added ? QStringList{u"admin"_s, name} : QStringList{u"admin"_s};
    QCOMPARE(column_texts(table, 0), names);
    if (added) {
        QCOMPARE(column_texts(table, 2), (QStringList{u"Administrator"_s, u"Cashier"_s}));
        QVERIFY(AuthController::unlock_with_pin(name, pin).user);
    }
}

void TestUsersDialog::the_last_administrator_is_not_deactivated()
{
    UsersDialog dialog(kAdmin);
    dialog.show();
    auto* table = dialog.findChild<QTableWidget*>(u"operatorTable"_s);
    table->selectRow(0);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"toggleOperatorButton"_s), Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Users"_s});
    QVERIFY(m_bed->dialogs.requests[0].text.contains(u"last active administrator"_s));
    QCOMPARE(column_texts(table, 4), QStringList{u"Active"_s});
}

void TestUsersDialog::a_box_in_the_rights_table_changes_the_right()
{
    const auto cashier = operators::save(kAdmin, {std::nullopt, u"asha"_s, u"Asha"_s,
                                                  rights::kCashier, u"long enough"_s, u"4321"_s});
    QVERIFY(cashier.ok);
    UsersDialog dialog(kAdmin);
    dialog.show();
    auto* table = dialog.findChild<QTableWidget*>(u"rightsTable"_s);
    int row = 0;
    while (rights::all()[static_cast<size_t>(row)].right != Right::DrawerWithoutSale)
        ++row;
    const int cashier_column = 2;
    const int admin_column = 0;
    QCOMPARE(table->horizontalHeaderItem(cashier_column)->text(), u"Cashier"_s);
    QCOMPARE(table->item(row, cashier_column)->checkState(), Qt::Unchecked);
    QVERIFY(!rights::allowed(cashier.id, Right::DrawerWithoutSale));
    table->item(row, cashier_column)->setCheckState(Qt::Checked);
    QVERIFY(rights::allowed(cashier.id, Right::DrawerWithoutSale));
    // The administrators' column cannot be changed.
    QVERIFY(!(table->item(row, admin_column)->flags() & Qt::ItemIsUserCheckable));
}

void TestUsersDialog::the_audit_viewer_searches_the_log()
{
    QVERIFY(AuthController::log_in(u"admin"_s, u"cedar947"_s).user);
    QVERIFY(!AuthController::log_in(u"admin"_s, u"wrong password"_s).user);
    QVERIFY(!AuthController::log_in(u"ghost"_s, u"wrong password"_s).user);
    AuditDialog dialog(kAdmin);
    check_model(dialog.model());
    dialog.show();
    auto* table = dialog.findChild<QTableView*>(u"auditTable"_s);
    const auto column = [table](int c) {
        QStringList texts;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            texts << table->model()->index(row, c).data().toString();
        return texts;
    };
    QCOMPARE(column(1), (QStringList{u"ghost"_s, u"admin"_s, u"admin"_s}));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(u"auditUserInput"_s), u"admin"_s);
    QCOMPARE(column(2), (QStringList{audit::action::kLogInFailed, audit::action::kLogIn}));
    auto* actions = dialog.findChild<QComboBox*>(u"auditActionInput"_s);
    actions->setCurrentIndex(actions->findData(audit::action::kLogIn));
    QCOMPARE(column(2), QStringList{audit::action::kLogIn});
}

void TestUsersDialog::a_manager_approves_the_drawer_once_data()
{
    QTest::addColumn<QString>("approver");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("approved");
    QTest::newRow("manager") << "meena"
                             << "5555" << true;
    QTest::newRow("manager, wrong PIN") << "meena"
                                        << "5556" << false;
    QTest::newRow("another cashier") << "ravi"
                                     << "5555" << false;
}

void TestUsersDialog::a_manager_approves_the_drawer_once()
{
    QFETCH(QString, approver);
    QFETCH(QString, pin);
    QFETCH(bool, approved);
    const auto add = [](const QString& name, const QString& role) {
        const auto saved = operators::save(
            kAdmin, {std::nullopt, name, u"Full "_s + name, role, u"long enough"_s, u"5555"_s});
        if (!saved.ok)
            qFatal("not added: %s", qPrintable(saved.message));
        return OperatorRecord{saved.id, name, role, u"Full "_s + name};
    };
    const OperatorRecord cashier = add(u"asha"_s, rights::kCashier);
    add(u"meena"_s, rights::kManager);
    add(u"ravi"_s, rights::kCashier);
    MainWindow window(cashier);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* till = window.findChild<PosView*>();
    QVERIFY(till);
    QString said;
    bool missing = false;
    when_shown<ManagerOverrideDialog>(
        [&](ManagerOverrideDialog& d) {
            QTest::keyClicks(d.findChild<QLineEdit*>(u"managerUsernameInput"_s), approver);
            QTest::keyClicks(d.findChild<QLineEdit*>(u"managerPinInput"_s), pin);
            QTest::mouseClick(d.findChild<QPushButton*>(u"primaryButton"_s), Qt::LeftButton);
            said = d.findChild<QLabel*>(u"overrideMessage"_s)->text();
            if (d.isVisible())
                d.reject();
        },
        &missing);
    QTest::keyClick(till->findChild<QLineEdit*>(u"searchInput"_s), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!missing);
    const auto entries =
        audit::page({u"asha"_s, audit::action::kDrawerOpened, {}, {}}, std::nullopt, 10);
    QCOMPARE(entries.size(), size_t(approved ? 1 : 0));
    if (approved) {
        QCOMPARE(entries[0].approved_by_name, approver);
    } else {
        QVERIFY(!said.isEmpty());
    }
    // Once: the cashier still may not, and the next try asks again.
    QVERIFY(!rights::allowed(cashier.id, Right::DrawerWithoutSale));
    QVERIFY(!till_sessions::record_drawer_opening(cashier.id).ok);
}

QTEST_MAIN(TestUsersDialog)
#include "test_users_dialog.moc"
