/*
 * Tests what the products, inventory and settings screens offer each role, and that a refusal key
 * explains anything withheld. Each test gets a new ScreenTestBed in init. Cleanup drops the bed
 * first and then calls rights::forget(). Rights a test grants, such as a cashier's access to
 * Products, are set through rights::set_allowed by the administrator before the screen is shown.
 * Buttons are found by object name or by text, and a button counts as offered only when it is both
 * visible and enabled. The settings test goes through a real MainWindow and F7, so the window's
 * refusal and the view's own limits are both checked.
 */
#include "controllers/rights.h"
#include "controllers/stock_controller.h"
#include "operator_bed.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/products/product_table_model.h"
#include "views/products/product_view.h"
#include "views/settings/settings_view.h"
#include "views/stock/inventory_view.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Looks the button up by object name; a missing button aborts the whole run, so a renamed button
// cannot quietly read as "not offered".
bool offered(QWidget* view, const char* name)
{
    auto* button = view->findChild<QPushButton*>(QLatin1String(name));
    if (!button)
        qFatal("no button %s", name);
    // Hidden and disabled both count as withheld, so either way of refusing passes.
    return !button->isHidden() && button->isEnabled();
}

// Looks up by visible text for buttons with no object name; the first exact match decides, and
// later buttons with the same text are not looked at.
bool offered_text(QWidget* view, const QString& text)
{
    for (auto* b : view->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return !b->isHidden() && b->isEnabled();
    }
    qFatal("no button %s", qPrintable(text));
}

// Returns the rights key's text, or an empty string when the label is missing or hidden, so
// contains() then finds no refusal.
QString key_text(QWidget* view)
{
    auto* key = view->findChild<QLabel*>(u"rightsKey"_s);
    return key && !key->isHidden() ? key->text() : QString();
}

} // namespace

// What the back-office screens offer each role: an action the operator may
// not take is hidden or disabled, and the key says why.
class TestBackOfficeScreens : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void products_offer_what_the_role_may_data();
    void products_offer_what_the_role_may();
    void inventory_offers_what_the_role_may_data();
    void inventory_offers_what_the_role_may();
    void settings_offer_what_the_role_may_data();
    void settings_offer_what_the_role_may();
    void a_restore_without_the_right_asks_nothing();
    void a_saved_idle_time_arms_the_window_lock();

private:
    qint64 operator_of(const QString& role);

    std::unique_ptr<ScreenTestBed> m_bed;
};

void TestBackOfficeScreens::init()
{
    m_bed = std::make_unique<ScreenTestBed>();
}

void TestBackOfficeScreens::cleanup()
{
    m_bed.reset();
    rights::forget();
}

qint64 TestBackOfficeScreens::operator_of(const QString& role)
{
    // The administrator already exists under a fixed id; any other role gets a new operator named
    // after it, e.g. "manager" becomes "manager_op".
    if (role == rights::kAdministrator)
        return operator_bed::kAdministrator;
    return operator_bed::add(role + u"_op"_s, role);
}

void TestBackOfficeScreens::products_offer_what_the_role_may_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("edits");
    QTest::addColumn<bool>("imports");
    QTest::newRow("administrator") << rights::kAdministrator << true << true;
    QTest::newRow("manager") << rights::kManager << true << true;
    // A cashier given the products screen, and nothing else of it.
    QTest::newRow("cashier") << rights::kCashier << false << false;
}

void TestBackOfficeScreens::products_offer_what_the_role_may()
{
    QFETCH(QString, role);
    QFETCH(bool, edits);
    QFETCH(bool, imports);
    // The cashier is granted the products screen first so the cashier row can open it at all; the
    // row then checks that only viewing is offered.
    QVERIFY(
        rights::set_allowed(operator_bed::kAdministrator, rights::kCashier, Right::Products, true)
            .ok);
    std::unique_ptr<ProductView> view;
    QVERIFY(show_screen(view, 1200, 700, operator_of(role)));
    QCOMPARE(offered(view.get(), "primaryButton"), edits);
    QCOMPARE(offered(view.get(), "categoriesButton"), edits);
    QCOMPARE(offered(view.get(), "brandsButton"), edits);
    QCOMPARE(offered(view.get(), "importButton"), imports);
    QVERIFY(offered(view.get(), "exportButton"));
    // The table's Edit and Delete take no room and no click; Barcode stays.
    ProductActionsDelegate* actions = view->actions();
    // Asks the delegate where its buttons would sit in a 260 x 40 cell; an empty rect means the
    // action gets no room and cannot be clicked.
    const auto rects = actions->button_rects(QRect(0, 0, 260, 40));
    QCOMPARE(!rects[ProductActionsDelegate::Edit].isEmpty(), edits);
    QCOMPARE(!rects[ProductActionsDelegate::Delete].isEmpty(), edits);
    QVERIFY(!rects[ProductActionsDelegate::Barcode].isEmpty());
    const QString key = key_text(view.get());
    // The key names a refusal exactly when that action is withheld, so the administrator and
    // manager rows expect neither text.
    QCOMPARE(key.contains(rights::refusal(Right::EditCatalogue)), !edits);
    QCOMPARE(key.contains(rights::refusal(Right::Import)), !imports);
}

void TestBackOfficeScreens::inventory_offers_what_the_role_may_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("changes");
    QTest::newRow("administrator") << rights::kAdministrator << true;
    QTest::newRow("manager") << rights::kManager << true;
    QTest::newRow("cashier") << rights::kCashier << false;
}

void TestBackOfficeScreens::inventory_offers_what_the_role_may()
{
    QFETCH(QString, role);
    QFETCH(bool, changes);
    SupplierSaveRequest supplier;
    supplier.name = u"Leaf Traders"_s;
    // A supplier is saved first so its row's Edit and Orders buttons exist; without it,
    // offered_text would abort the run.
    QVERIFY(StockController::save_supplier(operator_bed::kAdministrator, supplier).ok);
    QVERIFY(
        rights::set_allowed(operator_bed::kAdministrator, rights::kCashier, Right::Inventory, true)
            .ok);
    std::unique_ptr<InventoryView> view;
    QVERIFY(show_screen(view, 1200, 700, operator_of(role)));
    view->refresh_view();
    // Both stock buttons have no object name, so they are found by their label.
    QCOMPARE(offered_text(view.get(), u"Execute Stock Adjustment"_s), changes);
    QCOMPARE(offered_text(view.get(), u"Record PO Inward (Stock In)"_s), changes);
    QCOMPARE(offered(view.get(), "addSupplierButton"), changes);
    // The supplier's own Edit; its past orders stay open to see.
    QCOMPARE(offered_text(view.get(), u"Edit"_s), changes);
    QVERIFY(offered_text(view.get(), u"Orders"_s));
    // One StockAndPurchases refusal covers all four withheld actions above.
    QCOMPARE(key_text(view.get()).contains(rights::refusal(Right::StockAndPurchases)), !changes);
}

void TestBackOfficeScreens::settings_offer_what_the_role_may_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("restore");
    // The manager opens the screen and may back up, but may not change settings or restore; the
    // cashier may not open it at all.
    QTest::newRow("administrator") << rights::kAdministrator << true << true << true << true;
    QTest::newRow("manager") << rights::kManager << true << false << true << false;
    QTest::newRow("cashier") << rights::kCashier << false << false << false << false;
}

void TestBackOfficeScreens::settings_offer_what_the_role_may()
{
    QFETCH(QString, role);
    QFETCH(bool, opens);
    QFETCH(bool, settings);
    QFETCH(bool, backup);
    QFETCH(bool, restore);
    const qint64 id = operator_of(role);
    // The operator's username is read back from the users table to build the record the window
    // runs as.
    const QString name = probe::text("SELECT username FROM users WHERE id = ?", id);
    // The settings screen as the program builds it; the others stand empty.
    auto window = std::make_unique<MainWindow>(
        operator_bed::record(id, name, role), [](int index, MainWindow* parent) -> ScreenView* {
            // Index 7 is the F7 slot; only it builds the real SettingsView, and every other slot
            // is an empty ScreenView.
            if (index == 7)
                return new SettingsView(parent, parent->user().id);
            return new ScreenView(parent);
        });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F7);
    auto* view = window->findChild<SettingsView*>();
    // A refused role gets no SettingsView built and exactly one dialog, titled "Not Allowed".
    if (!opens) {
        QVERIFY(!view);
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Not Allowed"_s});
        return;
    }
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(offered_text(view, u"Save Store Configuration"_s), settings);
    QCOMPARE(view->findChild<QLineEdit*>(u"storeNameInput"_s)->isEnabled(), settings);
    QCOMPARE(view->findChild<QSpinBox*>(u"idleLockInput"_s)->isEnabled(), settings);
    QCOMPARE(offered(view, "createBackupButton"), backup);
    QCOMPARE(offered(view, "chooseBackupFolderButton"), backup);
    QCOMPARE(offered(view, "restoreBackupButton"), restore);
    const QString key = key_text(view);
    QCOMPARE(key.contains(rights::refusal(Right::Settings)), !settings);
    QCOMPARE(key.contains(rights::refusal(Right::Restore)), !restore);
    // The key is empty only when nothing is withheld, which here is only the administrator row.
    QCOMPARE(key.isEmpty(), settings && backup && restore);
}

void TestBackOfficeScreens::a_restore_without_the_right_asks_nothing()
{
    const qint64 manager = operator_of(rights::kManager);
    // Built directly, without a window, so the view's own check is reached without the F7 gate.
    SettingsView view(nullptr, manager);
    view.restore_db_backup();
    // Said why; no warning asked, no file chosen.
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Not Allowed"_s});
    // The one dialog carries the Restore refusal text.
    QCOMPARE(m_bed->dialogs.requests[0].text, rights::refusal(Right::Restore));
}

void TestBackOfficeScreens::a_saved_idle_time_arms_the_window_lock()
{
    auto window = admin_window();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* idle = window->findChild<QTimer*>(u"idleLockTimer"_s);
    QVERIFY(idle);
    // The idle lock starts off until a time is saved.
    QVERIFY(!idle->isActive());
    QTest::keyClick(window.get(), Qt::Key_F7);
    auto* view = window->findChild<SettingsView*>();
    QVERIFY(view);
    view->findChild<QSpinBox*>(u"idleLockInput"_s)->setValue(7);
    view->save_store_profile();
    QVERIFY(idle->isActive());
    // 7 minutes become 7 * 60 * 1000 = 420000 ms.
    QCOMPARE(idle->interval(), 7 * 60 * 1000);
    // Off again: the lock waits for a person.
    view->findChild<QSpinBox*>(u"idleLockInput"_s)->setValue(0);
    view->save_store_profile();
    // Saving 0 stops the timer.
    QVERIFY(!idle->isActive());
}

QTEST_MAIN(TestBackOfficeScreens)
#include "test_back_office_screens.moc"
