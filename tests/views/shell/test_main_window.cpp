/*
 * Tests the main window shell: its size and maximizing rule, the eight-screen stack, switching by
 * function key or sidebar, Escape and exit, the clock text, the screens each role may reach, the
 * PIN lock and the stylesheet taken from the assets folder. Windows are built with a factory that
 * returns CountingScreen, so each test can read how often the window refreshed a screen, cleared
 * its sale or passed it Escape. Each test starts from a freshly seeded TestStore. Cleanup drops
 * the store and resets the default locale, which the clock test changes. DialogRecorder collects
 * the dialogs the window asks for and gives them a set answer.
 */
#include "clock.h"
#include "config.h"
#include "controllers/operators.h"
#include "controllers/rights.h"
#include "dialog_recorder.h"
#include "test_store.h"
#include "views/common/screen_view.h"
#include "views/shell/main_window.h"

#include <QButtonGroup>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <algorithm>

namespace {

// A screen that counts how often it is refreshed and cleared.
class CountingScreen final : public ScreenView, public SaleScreen
{
public:
    using ScreenView::ScreenView;
    // Each hook only counts, so a test can tell which calls the window made on which screen.
    void refresh_view() override { ++refreshes; }
    void clear_current_sale() override { ++clears; }
    void escape_pressed() override { ++escapes; }
    int refreshes = 0;
    int clears = 0;
    int escapes = 0;
};

// By default the window runs as user id 1, "admin", with the admin role, matching the seeded
// administrator.
std::unique_ptr<MainWindow> make_window(const OperatorRecord& user = {
                                            1, QStringLiteral("admin"), QStringLiteral("admin"),
                                            QStringLiteral("System Administrator")})
{
    auto window = std::make_unique<MainWindow>(
        user, [](int, MainWindow* parent) { return new CountingScreen(parent); });
    window->show();
    return window;
}

QStackedWidget* stack(MainWindow& w)
{
    return w.findChild<QStackedWidget*>(QStringLiteral("screenStack"));
}
QLabel* title(MainWindow& w)
{
    return w.findChild<QLabel*>(QStringLiteral("headerTitle"));
}
// The screen at a stack index, or nullptr while it is not built.
CountingScreen* screen(MainWindow& w, int index)
{
    // Null for a slot not yet built, and for any widget that is not a CountingScreen.
    return dynamic_cast<CountingScreen*>(stack(w)->widget(index));
}
int refreshes(MainWindow& w, int index)
{
    const CountingScreen* shown = screen(w, index);
    // An unbuilt screen reads as 0 refreshes, so a test can take a count before the screen exists.
    return shown ? shown->refreshes : 0;
}

// Sidebar buttons share one object name and differ only by label; returns null when no label
// matches.
QPushButton* sidebar_button(MainWindow& w, const QString& text)
{
    for (auto* button : w.findChildren<QPushButton*>(QStringLiteral("sidebarButton"))) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The id of the checked button within its button group, or -1 when none is checked or the button
// has no group.
int checked_index(MainWindow& w)
{
    const auto buttons = w.findChildren<QPushButton*>(QStringLiteral("sidebarButton"));
    for (auto* button : buttons) {
        if (button->isChecked())
            return button->group() ? button->group()->id(button) : -1;
    }
    return -1;
}

// F10 Barcodes sits at index 5, between F5 and F6, so a key's number does not give its stack
// index.
void add_screen_rows()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::newRow("F1 Dashboard") << int(Qt::Key_F1) << "Dashboard (F1)" << 0 << "Dashboard";
    QTest::newRow("F2 POS") << int(Qt::Key_F2) << "POS Screen (F2)" << 1 << "POS";
    QTest::newRow("F3 Products") << int(Qt::Key_F3) << "Products (F3)" << 2 << "Products";
    QTest::newRow("F4 Customers") << int(Qt::Key_F4) << "Customers (F4)" << 3 << "Customers";
    QTest::newRow("F5 Inventory") << int(Qt::Key_F5) << "Inventory (F5)" << 4 << "Inventory";
    QTest::newRow("F10 Barcodes") << int(Qt::Key_F10) << "Barcodes (F10)" << 5 << "Barcodes";
    QTest::newRow("F6 Reports") << int(Qt::Key_F6) << "Reports (F6)" << 6 << "Reports";
    QTest::newRow("F7 Settings") << int(Qt::Key_F7) << "Settings (F7)" << 7 << "Settings";
}

// An operator of the role, added by the seeded administrator, with PIN 4321.
OperatorRecord add_operator(const QString& name, const QString& role)
{
    // Saved by operator 1, the seeded administrator; the null id asks for a new operator, and the
    // last two strings are its password and PIN.
    const auto saved = operators::save(1, {std::nullopt, name, QStringLiteral("Full ") + name, role,
                                           QStringLiteral("long enough"), QStringLiteral("4321")});
    if (!saved.ok)
        qFatal("operator not added: %s", qPrintable(saved.message));
    // The full name is "Full " plus the login name, e.g. "Full asha", which the lock test later
    // finds as "Cashier: Full asha".
    return OperatorRecord{saved.id, name, role, QStringLiteral("Full ") + name};
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opens_on_the_dashboard();
    void small_screens_get_a_maximized_window_data();
    void small_screens_get_a_maximized_window();
    void the_window_fills_a_screen_smaller_than_itself();
    void function_key_switches_screen_data() { add_screen_rows(); }
    void function_key_switches_screen();
    void sidebar_click_switches_screen_data() { add_screen_rows(); }
    void sidebar_click_switches_screen();
    void clicking_the_shown_screen_refreshes_it_again();
    void escape_on_the_till_goes_to_the_till_never_clearing_its_sale();
    void escape_elsewhere_asks_and_no_keeps_the_window();
    void confirming_exit_closes_the_window();
    void clock_shows_english_names_in_12_hour_form();
    void each_role_reaches_only_its_screens_data();
    void each_role_reaches_only_its_screens();
    void locking_hides_the_shop_until_a_pin_unlocks_it_data();
    void locking_hides_the_shop_until_a_pin_unlocks_it();
    void stylesheet_from_assets_data();
    void stylesheet_from_assets();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestMainWindow::init()
{
    m_store = std::make_unique<TestStore>();
    // The window shows what its operator may open: the seeded administrator.
    m_store->seed();
}

void TestMainWindow::cleanup()
{
    m_store.reset();
    // Resets the default locale, which the clock test sets to German.
    QLocale::setDefault(QLocale::c());
}

void TestMainWindow::small_screens_get_a_maximized_window_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<bool>("maximized");
    // The rows fix the boundary against the window's 1280 x 800: only 1440 x 900 and 1920 x 1040,
    // larger in both width and height, are left unmaximized; 1366 x 768 is too short, and 1280 x
    // 1024 is not wider.
    QTest::newRow("1280 x 800, the window's own size") << QSize(1280, 800) << true;
    QTest::newRow("1366 x 768 laptop") << QSize(1366, 768) << true;
    QTest::newRow("1440 x 900") << QSize(1440, 900) << false;
    QTest::newRow("1920 x 1080 with a panel") << QSize(1920, 1040) << false;
    QTest::newRow("tall but narrow") << QSize(1280, 1024) << true;
}

void TestMainWindow::small_screens_get_a_maximized_window()
{
    QFETCH(QSize, available);
    QFETCH(bool, maximized);
    QCOMPARE(MainWindow::needs_maximizing(available), maximized);
}

void TestMainWindow::the_window_fills_a_screen_smaller_than_itself()
{
    auto small = make_window();
    // Hidden first, so show_fitted shows the window again under the given screen size.
    small->hide();
    small->show_fitted(QSize(1280, 800));
    QVERIFY(small->isMaximized());

    auto large = make_window();
    large->hide();
    large->show_fitted(QSize(1920, 1040));
    QVERIFY(!large->isMaximized());
    // On a large enough screen the window keeps its own 1280 x 800.
    QCOMPARE(large->size(), QSize(1280, 800));
}

void TestMainWindow::opens_on_the_dashboard()
{
    auto window = make_window();
    QCOMPARE(window->windowTitle(), QStringLiteral("Tillora"));
    QCOMPARE(window->size(), QSize(1280, 800));
    QCOMPARE(window->minimumSize(), QSize(1024, 720));
    QCOMPARE(stack(*window)->count(), 8);
    QCOMPARE(stack(*window)->currentIndex(), 0);
    QCOMPARE(checked_index(*window), 0);
    QCOMPARE(title(*window)->text(), QStringLiteral("Dashboard"));
    // Only the dashboard is built and refreshed on opening, once.
    QCOMPARE(screen(*window, 0)->refreshes, 1);
    // The others are built when first opened.
    for (int i = 1; i < 8; ++i)
        QVERIFY(!screen(*window, i));
}

void TestMainWindow::function_key_switches_screen()
{
    QFETCH(int, key);
    QFETCH(int, index);
    QFETCH(QString, title);
    auto window = make_window();
    // The dashboard is already shown, so its row moves to Products first and F1 becomes a real
    // switch.
    if (index == 0)
        QTest::keyClick(window.get(), Qt::Key_F3); // start elsewhere
    // For the dashboard row this is 1, from the opening refresh; for other rows it is 0, as their
    // screen is not built yet.
    const int before = refreshes(*window, index);
    QTest::keyClick(window.get(), Qt::Key(key));
    QCOMPARE(stack(*window)->currentIndex(), index);
    QCOMPARE(checked_index(*window), index);
    QCOMPARE(::title(*window)->text(), title);
    QVERIFY(screen(*window, index));
    QCOMPARE(screen(*window, index)->refreshes, before + 1);
    // Opened again, the same screen is refreshed again.
    QTest::keyClick(window.get(), index == 2 ? Qt::Key_F4 : Qt::Key_F3);
    CountingScreen* opened = screen(*window, index);
    QTest::keyClick(window.get(), Qt::Key(key));
    // Reopening keeps the same screen object: it is refreshed again, not rebuilt.
    QCOMPARE(screen(*window, index), opened);
    QCOMPARE(opened->refreshes, before + 2);
}

void TestMainWindow::sidebar_click_switches_screen()
{
    QFETCH(QString, label);
    QFETCH(int, index);
    QFETCH(QString, title);
    auto window = make_window();
    QPushButton* button = sidebar_button(*window, label);
    QVERIFY(button);
    const int before = refreshes(*window, index);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(stack(*window)->currentIndex(), index);
    QCOMPARE(checked_index(*window), index);
    QCOMPARE(::title(*window)->text(), title);
    QVERIFY(screen(*window, index));
    QCOMPARE(screen(*window, index)->refreshes, before + 1);
}

void TestMainWindow::clicking_the_shown_screen_refreshes_it_again()
{
    auto window = make_window();
    QTest::keyClick(window.get(), Qt::Key_F4);
    QTest::keyClick(window.get(), Qt::Key_F4);
    QTest::mouseClick(sidebar_button(*window, QStringLiteral("Customers (F4)")), Qt::LeftButton);
    // Each press of F4, and the click on the already shown Customers, refreshes it: 1 + 1 + 1 = 3.
    QCOMPARE(screen(*window, 3)->refreshes, 3);
    QCOMPARE(checked_index(*window), 3);
}

void TestMainWindow::escape_on_the_till_goes_to_the_till_never_clearing_its_sale()
{
    DialogRecorder recorder;
    auto window = make_window();
    QTest::keyClick(window.get(), Qt::Key_F2);
    // On the till, Escape goes to the screen's own escape_pressed: no question is asked and the
    // sale is not cleared.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QCOMPARE(screen(*window, 1)->escapes, 1);
    QCOMPARE(screen(*window, 1)->clears, 0);
    QVERIFY(recorder.requests.empty());
    QVERIFY(window->isVisible());
}

void TestMainWindow::escape_elsewhere_asks_and_no_keeps_the_window()
{
    DialogRecorder recorder;
    // The exit question will be answered No.
    recorder.answer_no();
    auto window = make_window();
    QSignalSpy logout(window.get(), &MainWindow::logout_requested);
    // The till has been opened and left.
    QTest::keyClick(window.get(), Qt::Key_F2);
    QTest::keyClick(window.get(), Qt::Key_F1);
    // Escape anywhere but the till asks before closing.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QCOMPARE(recorder.requests.size(), size_t(1));
    QCOMPARE(recorder.requests[0].kind, dialogs::Kind::Question);
    QCOMPARE(recorder.requests[0].title, QStringLiteral("Exit Application"));
    QCOMPARE(recorder.requests[0].text,
             QStringLiteral("Are you sure you want to close the retail terminal?"));
    QVERIFY(window->isVisible());
    // With No, the window stays, no logout is signalled, the dashboard stays shown and the till's
    // sale is untouched.
    QCOMPARE(logout.count(), 0);
    QCOMPARE(stack(*window)->currentIndex(), 0);
    QCOMPARE(screen(*window, 1)->clears, 0);
}

void TestMainWindow::confirming_exit_closes_the_window()
{
    DialogRecorder recorder;
    recorder.answer_yes();
    auto window = make_window();
    QSignalSpy logout(window.get(), &MainWindow::logout_requested);
    // The sidebar's exit button asks the same question; answered Yes, it signals logout once and
    // hides the window.
    QTest::mouseClick(sidebar_button(*window, QStringLiteral("Exit (Esc)")), Qt::LeftButton);
    QCOMPARE(recorder.titles(), QStringList{QStringLiteral("Exit Application")});
    QCOMPARE(logout.count(), 1);
    QVERIFY(!window->isVisible());
}

void TestMainWindow::clock_shows_english_names_in_12_hour_form()
{
    // A German default locale shows that day and month names stay English whatever the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Clock::set_fixed(QDateTime(QDate(2024, 2, 5), QTime(15, 7, 9), Qt::LocalTime));
    auto window = make_window();
    auto* clock = window->findChild<QLabel*>(QStringLiteral("clockLabel"));
    // 15:07:09 reads as 03:07:09 PM.
    QCOMPARE(clock->text(), QStringLiteral("Mon, 05 Feb 2024 - 03:07:09 PM"));
    Clock::set_fixed(QDateTime(QDate(2024, 12, 1), QTime(0, 0, 1), Qt::LocalTime));
    // update_time re-reads the fixed clock; 00:00:01 reads as 12:00:01 AM.
    window->update_time();
    QCOMPARE(clock->text(), QStringLiteral("Sun, 01 Dec 2024 - 12:00:01 AM"));
}

void TestMainWindow::stylesheet_from_assets_data()
{
    QTest::addColumn<QString>("assets");
    QTest::addColumn<bool>("styled");
    QTest::addColumn<bool>("logged");
    QTest::newRow("shipped dark theme") << "shipped" << true << false;
    QTest::newRow("no dark.qss") << "empty" << false << false;
    QTest::newRow("unreadable dark.qss") << "unreadable" << false << true;
}

void TestMainWindow::stylesheet_from_assets()
{
    QFETCH(QString, assets);
    QFETCH(bool, styled);
    QFETCH(bool, logged);
    QTemporaryDir folder;
    // The shipped row keeps the default assets; the others point TILLORA_ASSETS_DIR at an empty
    // temporary folder.
    if (assets != QLatin1String("shipped")) {
        qputenv("TILLORA_ASSETS_DIR", QFile::encodeName(folder.path()));
        if (assets == QLatin1String("unreadable"))
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("dark.qss")));
    }
    // The store is rebuilt while the variable is set, and the variable is removed before the
    // window is made.
    m_store = std::make_unique<TestStore>();
    qunsetenv("TILLORA_ASSETS_DIR");
    m_store->seed();
    // Marks the log so only messages written while the window is built are counted below.
    m_store->mark_log();

    auto window = make_window();
    QCOMPARE(!window->styleSheet().isEmpty(), styled);
    if (styled)
        QVERIFY(window->styleSheet().contains(QStringLiteral("QPushButton[role=\"nav\"]")));
    const QStringList log = m_store->log_messages();
    if (logged) {
        // An unreadable sheet logs one line naming the path, and the window is left unstyled; a
        // missing sheet logs nothing.
        QCOMPARE(log.size(), 1);
        QVERIFY2(
            log[0].startsWith(QStringLiteral("Failed to read stylesheet %1: ")
                                  .arg(QDir(folder.path()).filePath(QStringLiteral("dark.qss")))),
            qPrintable(log[0]));
    } else {
        QVERIFY(log.isEmpty());
    }
}

void TestMainWindow::each_role_reaches_only_its_screens_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("open");
    // Written out: the screens each role opens by default.
    const QMap<QString, QStringList> opens = {
        {QStringLiteral("admin"),
         {QStringLiteral("Dashboard (F1)"), QStringLiteral("POS Screen (F2)"),
          QStringLiteral("Products (F3)"), QStringLiteral("Customers (F4)"),
          QStringLiteral("Inventory (F5)"), QStringLiteral("Barcodes (F10)"),
          QStringLiteral("Reports (F6)"), QStringLiteral("Settings (F7)")}},
        // The manager opens the settings screen for its backup; the
        // settings themselves stay theirs to read only.
        {QStringLiteral("manager"),
         {QStringLiteral("Dashboard (F1)"), QStringLiteral("POS Screen (F2)"),
          QStringLiteral("Products (F3)"), QStringLiteral("Customers (F4)"),
          QStringLiteral("Inventory (F5)"), QStringLiteral("Barcodes (F10)"),
          QStringLiteral("Reports (F6)"), QStringLiteral("Settings (F7)")}},
        {QStringLiteral("cashier"),
         {QStringLiteral("POS Screen (F2)"), QStringLiteral("Customers (F4)")}},
    };
    const std::vector<std::pair<int, QString>> keys = {
        {Qt::Key_F1, QStringLiteral("Dashboard (F1)")},
        {Qt::Key_F2, QStringLiteral("POS Screen (F2)")},
        {Qt::Key_F3, QStringLiteral("Products (F3)")},
        {Qt::Key_F4, QStringLiteral("Customers (F4)")},
        {Qt::Key_F5, QStringLiteral("Inventory (F5)")},
        {Qt::Key_F10, QStringLiteral("Barcodes (F10)")},
        {Qt::Key_F6, QStringLiteral("Reports (F6)")},
        {Qt::Key_F7, QStringLiteral("Settings (F7)")}};
    // 3 roles times 8 keys make 24 rows, each open when its label is in that role's list.
    for (auto it = opens.begin(); it != opens.end(); ++it) {
        for (const auto& [key, label] : keys) {
            QTest::addRow("%s %s", qPrintable(it.key()), qPrintable(label))
                << it.key() << key << label << it.value().contains(label);
        }
    }
}

void TestMainWindow::each_role_reaches_only_its_screens()
{
    QFETCH(QString, role);
    QFETCH(int, key);
    QFETCH(QString, label);
    QFETCH(bool, open);
    // The test operator is added in its role, including "admin", rather than using the seeded
    // administrator.
    const OperatorRecord user = add_operator(QStringLiteral("op"), role);
    DialogRecorder recorder;
    std::vector<int> built;
    // Records each index the factory is asked to build, to prove a refused screen never is.
    auto window = std::make_unique<MainWindow>(user, [&built](int index, MainWindow* parent) {
        built.push_back(index);
        return new CountingScreen(parent);
    });
    window->show();
    QPushButton* button = sidebar_button(*window, label);
    QVERIFY(button);
    QCOMPARE(button->isVisible(), open);
    // A screen the operator may not open is never built.
    const int index = static_cast<int>(
        std::find_if(MainWindow::screens().begin(), MainWindow::screens().end(),
                     [&](const auto& e) { return QString::fromLatin1(e.label) == label; }) -
        MainWindow::screens().begin());
    // A refused screen must not be built even when the window first opens.
    if (!open)
        QCOMPARE(std::count(built.begin(), built.end(), index), 0);
    // Taken before the key, so a refused key can be shown to leave the current screen in place.
    const int shown = stack(*window)->currentIndex();
    QTest::keyClick(window.get(), Qt::Key(key));
    QCOMPARE(std::count(built.begin(), built.end(), index) > 0, open);
    if (open) {
        QCOMPARE(stack(*window)->currentIndex(), index);
        QVERIFY(recorder.requests.empty());
    } else {
        // The key does nothing but say why.
        QCOMPARE(stack(*window)->currentIndex(), shown);
        QCOMPARE(recorder.titles(), QStringList{QStringLiteral("Not Allowed")});
        QVERIFY2(recorder.requests[0].text.startsWith(QStringLiteral("Your role may not ")),
                 qPrintable(recorder.requests[0].text));
    }
    // Only the administrator sees the users button.
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("usersButton"))->isVisible(),
             role == QLatin1String("admin"));
}

void TestMainWindow::locking_hides_the_shop_until_a_pin_unlocks_it_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("right PIN") << "4321" << true;
    QTest::newRow("wrong PIN") << "1111" << false;
}

void TestMainWindow::locking_hides_the_shop_until_a_pin_unlocks_it()
{
    QFETCH(QString, pin);
    QFETCH(bool, unlocked);
    // The operator the PIN will unlock as: "asha", a cashier with PIN 4321.
    add_operator(QStringLiteral("asha"), QStringLiteral("cashier"));
    auto window = make_window();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("lockButton")),
                      Qt::LeftButton);
    QVERIFY(window->is_locked());
    // Nothing of the shop is on screen, and its keys do nothing.
    QVERIFY(!stack(*window)->isVisible());
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("operatorLabel"))->isVisible());
    // While locked, F3 neither builds nor refreshes Products, and the stack stays on the
    // dashboard.
    const int products = refreshes(*window, 2);
    QTest::keyClick(window.get(), Qt::Key_F3);
    QCOMPARE(refreshes(*window, 2), products);
    QCOMPARE(stack(*window)->currentIndex(), 0);

    QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("lockUsernameInput")),
                     QStringLiteral("asha"));
    // Each digit is pressed on its own keypad button, e.g. "4" on pinKey4.
    for (const QChar digit : pin)
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("pinKey") + digit),
                          Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("unlockButton")),
                      Qt::LeftButton);
    QCOMPARE(window->is_locked(), !unlocked);
    if (!unlocked) {
        QVERIFY(!window->findChild<QLabel*>(QStringLiteral("lockMessage"))->text().isEmpty());
        // A wrong PIN shows a message and keeps the window locked, still as the administrator.
        QCOMPARE(window->user().username, QStringLiteral("admin"));
        return;
    }
    // The right PIN makes the window run as the one who unlocked it.
    QCOMPARE(window->user().username, QStringLiteral("asha"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("operatorLabel"))->text(),
             QStringLiteral("Cashier: Full asha"));
    QVERIFY(!sidebar_button(*window, QStringLiteral("Products (F3)"))->isVisible());
    QVERIFY(sidebar_button(*window, QStringLiteral("POS Screen (F2)"))->isVisible());
    // The cashier lands on the till, index 1, since the dashboard is not among the cashier's
    // screens.
    QCOMPARE(stack(*window)->currentIndex(), 1);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
