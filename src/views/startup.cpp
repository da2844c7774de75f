/*
 * Sets up the application's look and runs the splash and log-in steps of start-up, each of which
 * blocks its caller. run_splash spins a local event loop that the splash's finished signal ends.
 * show_splash_and_stop waits only until the splash window is exposed. run_login runs the log-in
 * dialog modally and returns its record only on acceptance.
 */
#include "startup.h"

#include "config.h"
#include "login_dialog.h"
#include "splash_view.h"
#include "theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWindow>

#include <cstdio>
#include <QFileInfo>
#include <QIcon>

#ifdef Q_OS_WIN
#include <shobjidl.h>
#endif

namespace startup {

void configure_application(QApplication& app)
{
    // Fusion draws widgets the same way on each platform, which gives the stylesheet one base to
    // work from.
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString icon = QDir(config::paths().ASSETS_DIR).filePath(QStringLiteral("icon.png"));
    // A missing icon file leaves the platform's default icon.
    if (QFileInfo::exists(icon))
        app.setWindowIcon(QIcon(icon));
#ifdef Q_OS_WIN
    // Groups the program's taskbar entries; failure changes nothing else.
    SetCurrentProcessExplicitAppUserModelID(L"Tillora.shopsoftware.v1");
#endif
    // With this attribute cleared, menu actions show their icons even on platforms that hide them
    // by default.
    QApplication::setAttribute(Qt::AA_DontShowIconsInMenus, false);
}

void run_splash()
{
    SplashView splash;
    QEventLoop loop;
    // When finished fires, quit makes exec return; the splash is then destroyed as the function
    // leaves scope.
    QObject::connect(&splash, &SplashView::finished, &loop, &QEventLoop::quit);
    splash.show();
    loop.exec();
}

int show_splash_and_stop()
{
    SplashView splash;
    splash.show();
    QElapsedTimer waited;
    waited.start();
    // Waits up to 5 s, in 10 ms slices, for the native window to be exposed, meaning actually on
    // screen and not merely shown.
    while (!(splash.windowHandle() && splash.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    std::fputs("splash shown\n", stdout);
    std::fflush(stdout);
    return 0;
}

std::optional<OperatorRecord> run_login()
{
    LoginDialog dialog;
    // The dialog is a top-level window of its own, so it takes the stylesheet directly; without a
    // sheet it keeps the default style.
    if (const auto sheet = theme::load_stylesheet())
        dialog.setStyleSheet(*sheet);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.operator_record();
}

} // namespace startup
