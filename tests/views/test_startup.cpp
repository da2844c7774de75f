/*
 * Tests start-up: the application-wide settings, and the log-in dialog driven through its real
 * widgets. Each slot gets a freshly seeded TestStore with its log marked, and cleanup destroys it.
 * try_login fills the fields found by object name and clicks the primary button. DialogRecorder
 * records the message dialogs a slot raises. For startup::run_login, which runs the dialog modally
 * and only returns once it closes, when_login_shows queues the actions before the call so they run
 * inside that modal loop.
 */
#include "config.h"
#include "dialog_recorder.h"
#include "test_store.h"
#include "views/login_dialog.h"
#include "views/startup.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>

namespace {

// Widgets are found by object name, so renaming one in the dialog breaks these helpers.
QLineEdit* field(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(QLatin1String(name)); }

// Both fields are cleared before typing. Otherwise a later attempt on the same dialog would append
// to the username the dialog keeps after a failure.
void try_login(LoginDialog& dialog, const QString& name, const QString& password)
{
    field(dialog, "usernameInput")->clear();
    QTest::keyClicks(field(dialog, "usernameInput"), name);
    field(dialog, "passwordInput")->clear();
    QTest::keyClicks(field(dialog, "passwordInput"), password);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")), Qt::LeftButton);
}

// Acts on the modal log-in dialog once the event loop shows it.
void when_login_shows(const std::function<void(LoginDialog&)>& act)
{
    // A zero-delay timer fires only once control reaches an event loop. Here that is the modal
    // loop run_login enters, so the dialog exists by then.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<LoginDialog*>(w); dialog && dialog->isVisible()) {
                act(*dialog);
                return;
            }
        }
        // QFAIL records the failure and returns from this lambda, not from the test slot.
        QFAIL("no log-in dialog on screen");
    });
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void application_settings();
    void password_is_masked();
    void failed_logins_warn_and_ask_again();
    void right_password_after_failures_logs_in();
    void run_login_returns_the_operator();
    void cancelling_ends_without_an_operator();

private:
    // Held by pointer so that each slot gets a new store in init and loses it in cleanup.
    std::unique_ptr<TestStore> m_store;
};

void TestStartup::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    // The mark is set after seeding, so the log messages compared later are only those the slot
    // caused.
    m_store->mark_log();
}

void TestStartup::cleanup()
{
    m_store.reset();
}

void TestStartup::application_settings()
{
    // These settings apply to the running application and stay in force for the later slots.
    startup::configure_application(*qApp);
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(!QApplication::testAttribute(Qt::AA_DontShowIconsInMenus));
}

void TestStartup::password_is_masked()
{
    LoginDialog dialog;
    QCOMPARE(field(dialog, "passwordInput")->echoMode(), QLineEdit::Password);
}

void TestStartup::failed_logins_warn_and_ask_again()
{
    DialogRecorder recorder;
    LoginDialog dialog;
    dialog.show();
    // Three wrong passwords in a row: each one warns, each one is logged, and the dialog stays
    // open for another try.
    for (int i = 0; i < 3; ++i)
        try_login(dialog, QStringLiteral("admin"), QStringLiteral("wrong"));
    QCOMPARE(recorder.titles(), (QStringList{"Login Failed", "Login Failed", "Login Failed"}));
    QCOMPARE(recorder.requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_store->log_messages(),
             QStringList(3, QStringLiteral("Failed login attempt for user 'admin'.")));
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.operator_record());
    // After a failure the username is kept and only the password is cleared.
    QCOMPARE(field(dialog, "usernameInput")->text(), QStringLiteral("admin"));
    QVERIFY(field(dialog, "passwordInput")->text().isEmpty());
}

void TestStartup::right_password_after_failures_logs_in()
{
    DialogRecorder recorder;
    LoginDialog dialog;
    dialog.show();
    // A username that differs only in case fails, so names are compared case-sensitively.
    try_login(dialog, QStringLiteral("Admin"), QStringLiteral("cedar947"));
    try_login(dialog, QStringLiteral("admin"), QStringLiteral("cedar947"));
    QCOMPARE(recorder.titles(), QStringList{"Login Failed"});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.operator_record());
    QCOMPARE(dialog.operator_record()->username, QStringLiteral("admin"));
    QCOMPARE(dialog.operator_record()->full_name, QStringLiteral("System Administrator"));
}

void TestStartup::run_login_returns_the_operator()
{
    when_login_shows([](LoginDialog& d) { try_login(d, QStringLiteral("admin"), QStringLiteral("cedar947")); });
    // The call blocks in the dialog's modal loop until the queued log-in accepts it.
    const auto user = startup::run_login();
    QVERIFY(user);
    QCOMPARE(user->role, QStringLiteral("admin"));
}

void TestStartup::cancelling_ends_without_an_operator()
{
    DialogRecorder recorder;
    when_login_shows([](LoginDialog& d) {
        try_login(d, QStringLiteral("admin"), QStringLiteral("nope"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    });
    // A failed attempt followed by Cancel ends with no operator, after exactly one warning.
    QVERIFY(!startup::run_login());
    QCOMPARE(recorder.titles(), QStringList{"Login Failed"});
}

// Widgets are used, so a full QApplication is created.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
