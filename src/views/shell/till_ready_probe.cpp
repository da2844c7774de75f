/*
 * Drives start-up by hand so it can be timed. wanted reads an environment switch.
 * type_login_when_shown reads two lines from standard input and keeps retrying on a 1 ms timer
 * until the log-in dialog is the active modal widget, then feeds it synthetic key events.
 * open_till_and_report switches the main window to the till stack and spins the event loop until
 * its search field is visible and holds the focus. Every output line goes straight to stdout and
 * is flushed at once, so a process reading the pipe sees it without delay.
 */
#include "views/shell/till_ready_probe.h"

#include "views/shell/login_dialog.h"
#include "views/shell/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace till_ready_probe {
namespace {

void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line because a piped stdout is block-buffered; without this the timing lines
    // could arrive late or only at exit.
    std::fflush(stdout);
}

// Both events are delivered synchronously through sendEvent, so the target has handled press and
// release before this returns; text stays empty for keys such as Return.
void send_key(QWidget* target, Qt::Key key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void type_text(QWidget* target, const QString& text)
{
    // Each character goes as Key_unknown carrying its text, which a QLineEdit inserts as if typed.
    for (const QChar c : text)
        send_key(target, Qt::Key_unknown, QString(c));
}

void type_into_login(const QString& name, const QString& password, int tries)
{
    auto* dialog = qobject_cast<LoginDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
        // 10000 retries of at least 1 ms each give the dialog ten seconds or more to appear; after
        // that the log-in is dropped without a message.
        if (tries > 0)
            QTimer::singleShot(1, [=] { type_into_login(name, password, tries - 1); });
        return;
    }
    auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("usernameInput"));
    auto* secret = dialog->findChild<QLineEdit*>(QStringLiteral("passwordInput"));
    // Without fields of these names nothing is typed, and the dialog waits for a person.
    if (!user || !secret)
        return;
    type_text(user, name);
    type_text(secret, password);
    send_key(secret, Qt::Key_Return);
}

} // namespace

bool wanted()
{
    return qEnvironmentVariableIsSet("TILLORA_REPORT_TILL_READY");
}

void report_splash(qint64 ms)
{
    say("splash ms " + QByteArray::number(ms));
}

void type_login_when_shown()
{
    QTextStream in(stdin);
    const QString name = in.readLine();
    const QString password = in.readLine();
    // Posted on a zero timer so the attempts begin only once an event loop is running.
    QTimer::singleShot(0, [=] { type_into_login(name, password, 10000); });
}

int open_till_and_report(MainWindow& window)
{
    // Index 1 of the screen stack.
    const int till = 1; // in the order of MainWindow::screens()
    window.navigate_to_stack(till);
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("searchInput"));
    QElapsedTimer waited;
    waited.start();
    while (!(field && field->isVisible() && window.focusWidget() == field) &&
           waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        field = window.findChild<QLineEdit*>(QStringLiteral("searchInput"));
    }
    // One last full pass so events posted by the focus change are handled before the report.
    QCoreApplication::processEvents();
    if (!field || window.focusWidget() != field)
        return 1;
    say("till ready");
    return 0;
}

} // namespace till_ready_probe
