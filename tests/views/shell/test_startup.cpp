#include "config.h"
#include "database/connection.h"
#include "dialog_recorder.h"
#include "screen_test_bed.h"
#include "test_store.h"
#include "views/shell/change_password_dialog.h"
#include "views/shell/login_dialog.h"
#include "views/shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

namespace {

QLineEdit* field(QWidget& w, const char* name)
{
    return w.findChild<QLineEdit*>(QLatin1String(name));
}

void try_login(LoginDialog& dialog, const QString& name, const QString& password)
{
    field(dialog, "usernameInput")->clear();
    QTest::keyClicks(field(dialog, "usernameInput"), name);
    field(dialog, "passwordInput")->clear();
    QTest::keyClicks(field(dialog, "passwordInput"), password);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                      Qt::LeftButton);
}

// Acts on the modal log-in dialog once the event loop shows it.
void when_login_shows(const std::function<void(LoginDialog&)>& act)
{
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<LoginDialog*>(w); dialog && dialog->isVisible()) {
                act(*dialog);
                return;
            }
        }
        QFAIL("no log-in dialog on screen");
    });
}

// Answers the forced password change that follows the first log-in: the
// current password, a new one twice; or cancels it.
void answer_password_change(const QString& current, const QString& next, bool* asked)
{
    when_shown<ChangePasswordDialog>([=](ChangePasswordDialog& d) {
        *asked = d.findChild<QLabel*>(QStringLiteral("requiredNote")) != nullptr;
        if (next.isEmpty()) {
            d.reject();
            return;
        }
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("currentPasswordInput")), current);
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("newPasswordInput")), next);
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("repeatPasswordInput")), next);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                          Qt::LeftButton);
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
    void first_password_must_be_changed_data();
    void first_password_must_be_changed();
    void repeated_failures_show_the_wait();
    void cancelling_ends_without_an_operator();
    void second_till_on_the_same_data_folder_is_refused();
    void read_only_store_is_reported_at_start_data();
    void read_only_store_is_reported_at_start();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestStartup::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    m_store->mark_log();
}

void TestStartup::cleanup()
{
    m_store.reset();
}

void TestStartup::application_settings()
{
    startup::configure_application(*qApp);
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(!QApplication::testAttribute(Qt::AA_DontShowIconsInMenus));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("tillora"));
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
    for (int i = 0; i < 3; ++i)
        try_login(dialog, QStringLiteral("admin"), QStringLiteral("wrong"));
    QCOMPARE(recorder.titles(),
             (QStringList{QStringLiteral("Login Failed"), QStringLiteral("Login Failed"),
                          QStringLiteral("Login Failed")}));
    QCOMPARE(recorder.requests[0].kind, dialogs::Kind::Warning);
    QCOMPARE(m_store->log_messages(),
             QStringList(3, QStringLiteral("Failed login attempt for user 'admin'.")));
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.operator_record());
    QCOMPARE(field(dialog, "usernameInput")->text(), QStringLiteral("admin"));
    QVERIFY(field(dialog, "passwordInput")->text().isEmpty());
}

void TestStartup::right_password_after_failures_logs_in()
{
    DialogRecorder recorder;
    LoginDialog dialog;
    dialog.show();
    try_login(dialog, QStringLiteral("Admin"), QStringLiteral("cedar947"));
    try_login(dialog, QStringLiteral("admin"), QStringLiteral("cedar947"));
    QCOMPARE(recorder.titles(), QStringList{QStringLiteral("Login Failed")});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.operator_record());
    QCOMPARE(dialog.operator_record()->username, QStringLiteral("admin"));
    QCOMPARE(dialog.operator_record()->full_name, QStringLiteral("System Administrator"));
}

void TestStartup::run_login_returns_the_operator()
{
    DialogRecorder recorder;
    bool asked = false;
    when_login_shows(
        [](LoginDialog& d) { try_login(d, QStringLiteral("admin"), QStringLiteral("cedar947")); });
    answer_password_change(QStringLiteral("cedar947"), QStringLiteral("juniper-41"), &asked);
    const auto user = startup::run_login();
    QVERIFY(user);
    QCOMPARE(user->role, QStringLiteral("admin"));
    QVERIFY(asked);
    // Once changed, the next log-in goes straight in.
    when_login_shows([](LoginDialog& d) {
        try_login(d, QStringLiteral("admin"), QStringLiteral("juniper-41"));
    });
    QVERIFY(startup::run_login());
    QCOMPARE(recorder.titles(), QStringList{QStringLiteral("Change Password")});
    cancel_when_shown();
}

void TestStartup::first_password_must_be_changed_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<bool>("logged_in");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("changed") << "juniper-41"
                             << "juniper-41" << true
                             << QStringList{QStringLiteral("Password changed successfully.")};
    QTest::newRow("cancelled") << ""
                               << "" << false << QStringList{};
}

void TestStartup::first_password_must_be_changed()
{
    QFETCH(QString, next);
    QFETCH(QString, repeat);
    QFETCH(bool, logged_in);
    QFETCH(QStringList, said);
    DialogRecorder recorder;
    bool asked = false;
    when_login_shows(
        [](LoginDialog& d) { try_login(d, QStringLiteral("admin"), QStringLiteral("cedar947")); });
    answer_password_change(QStringLiteral("cedar947"), next, &asked);
    const auto user = startup::run_login();
    cancel_when_shown();
    QVERIFY(asked);
    QCOMPARE(user.has_value(), logged_in);
    QStringList texts;
    for (const auto& r : recorder.requests)
        texts << r.text;
    QCOMPARE(texts, said);
    // Until it is changed, the first password keeps asking for a change.
    DialogRecorder second;
    LoginDialog dialog;
    dialog.show();
    try_login(dialog, QStringLiteral("admin"), QStringLiteral("cedar947"));
    QCOMPARE(dialog.operator_record().has_value(), !logged_in);
    QCOMPARE(dialog.must_change_password(), !logged_in);
}

void TestStartup::repeated_failures_show_the_wait()
{
    DialogRecorder recorder;
    LoginDialog dialog;
    dialog.show();
    auto* wait = dialog.findChild<QLabel*>(QStringLiteral("waitNote"));
    QVERIFY(wait);
    for (int i = 0; i < 4; ++i)
        try_login(dialog, QStringLiteral("admin"), QStringLiteral("wrong"));
    QVERIFY(wait->isHidden());
    try_login(dialog, QStringLiteral("admin"), QStringLiteral("wrong"));
    QVERIFY(!wait->isHidden());
    QVERIFY2(wait->text().contains(QStringLiteral("30 seconds")), qPrintable(wait->text()));
    // The right password is refused while the wait lasts, and says so.
    try_login(dialog, QStringLiteral("admin"), QStringLiteral("cedar947"));
    QVERIFY(!dialog.operator_record());
    QVERIFY(recorder.requests.back().text.startsWith(
        QStringLiteral("Too many failed attempts for this name. Try again in ")));
}

void TestStartup::cancelling_ends_without_an_operator()
{
    DialogRecorder recorder;
    when_login_shows([](LoginDialog& d) {
        try_login(d, QStringLiteral("admin"), QStringLiteral("nope"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
    });
    QVERIFY(!startup::run_login());
    QCOMPARE(recorder.titles(), QStringList{QStringLiteral("Login Failed")});
}

void TestStartup::second_till_on_the_same_data_folder_is_refused()
{
    const QString lock_path =
        QDir(config::paths().DATA_DIR).filePath(QStringLiteral("tillora.lock"));
    QLockFile first(lock_path);
    QVERIFY(!startup::lock_data_folder(first));
    // The first till stays open all day: its lock never goes stale by age.
    QCOMPARE(first.staleLockTime(), 0);

    QLockFile second(lock_path);
    const auto refusal = startup::lock_data_folder(second);
    QVERIFY(refusal);
    QVERIFY2(refusal->contains(QDir::toNativeSeparators(config::paths().DATA_DIR)),
             qPrintable(*refusal));
    QVERIFY(refusal->startsWith(QStringLiteral("Tillora is already running")));

    // The person at the counter is told, in a box, and the start ends with status 1.
    DialogRecorder recorder;
    int argc = 1;
    char name[] = "tillora";
    char* argv[] = {name, nullptr};
    QCOMPARE(startup::report_start_failure(argc, argv, *refusal), 1);
    QCOMPARE(recorder.requests.size(), size_t(1));
    QCOMPARE(recorder.requests[0].kind, dialogs::Kind::Critical);
    QCOMPARE(recorder.requests[0].text, *refusal);
    QVERIFY(m_store->log_lines().last().contains(QStringLiteral("[CRITICAL]")));

    // Once the first till has closed, the next one starts.
    first.unlock();
    QVERIFY(!startup::lock_data_folder(second));
}

void TestStartup::read_only_store_is_reported_at_start_data()
{
    QTest::addColumn<QString>("read_only");
    QTest::newRow("store file") << "shop.db";
    QTest::newRow("data folder") << ".";
}

void TestStartup::read_only_store_is_reported_at_start()
{
    QFETCH(QString, read_only);
    if (::geteuid() == 0)
        QSKIP("the superuser writes to read-only files; run this test as an ordinary user");
    QVERIFY(!startup::store_write_problem());
    Database::close();
    const QString path = QDir(config::paths().DATA_DIR).filePath(read_only);
    const QFile::Permissions before = QFile::permissions(path);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
    const auto problem = startup::store_write_problem();
    Database::close();
    QFile::setPermissions(path, before);
    QVERIFY(problem);
    QVERIFY2(problem->contains(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())) ||
                 problem->contains(QDir::toNativeSeparators(config::paths().DATA_DIR)),
             qPrintable(*problem));
    QVERIFY(problem->startsWith(QStringLiteral("The shop's store cannot be written")));
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
