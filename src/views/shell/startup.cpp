#include "views/shell/startup.h"

#include "config.h"
#include "controllers/gst_profile.h"
#include "database/connection.h"
#include "platform/dialogs.h"
#include "views/shell/change_password_dialog.h"
#include "views/shell/login_dialog.h"
#include "views/shell/splash_view.h"
#include "views/shell/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QWindow>

#include <QFileInfo>
#include <QIcon>
#include <QLockFile>
#include <cstdio>

#include <memory>

#ifdef Q_OS_WIN
#include <shobjidl.h>
#endif

namespace startup {

std::optional<QString> lock_data_folder(QLockFile& lock)
{
    // A lock is stale only when its process is gone (killed, or a power cut),
    // never because of its age: a till stays open all day.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return std::nullopt;
    const QString folder = QDir::toNativeSeparators(config::paths().DATA_DIR);
    if (lock.error() == QLockFile::LockFailedError) {
        return QStringLiteral("Tillora is already running with the data folder %1.\n\n"
                              "Use the Tillora window that is already open: only one Tillora "
                              "at a time may work on a shop's store.")
            .arg(folder);
    }
    return QStringLiteral("Tillora cannot lock its data folder %1 (%2).\n\n"
                          "Check that this user may write to that folder.")
        .arg(folder, QDir::toNativeSeparators(lock.fileName()));
}

std::optional<QString> store_write_problem()
{
    const config::Paths& paths = config::paths();
    QStringList refused;
    // The store's write-ahead log and index are files beside it.
    if (!QFileInfo(paths.DATA_DIR).isWritable())
        refused << paths.DATA_DIR;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QFileInfo file(paths.DB_PATH + suffix);
        if (file.exists() && !file.isWritable())
            refused << file.filePath();
    }
    if (refused.isEmpty() && QFileInfo::exists(paths.DB_PATH)) {
        try {
            if (Database::is_read_only())
                refused << paths.DB_PATH;
        } catch (const std::exception&) {
            // A store that cannot even be opened is reported by its preparation.
        }
    }
    if (refused.isEmpty())
        return std::nullopt;
    for (QString& path : refused)
        path = QDir::toNativeSeparators(path);
    return QStringLiteral(
               "The shop's store cannot be written, so no sale could be saved.\n\n"
               "Read-only: %1\n\n"
               "Give this user write access to the data folder %2 and start Tillora again.")
        .arg(refused.join(QStringLiteral(", ")), QDir::toNativeSeparators(paths.DATA_DIR));
}

int report_start_failure(int& argc, char** argv, const QString& text)
{
    logger::critical(QStringLiteral("Start-up stopped: ") +
                     QString(text).replace(QStringLiteral("\n\n"), QStringLiteral(" ")));
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance()) {
        own = std::make_unique<QApplication>(argc, argv);
        // Fusion without the dark stylesheet: its label font would cut the
        // message short in a box sized before the stylesheet applies.
        configure_application(*own);
    }
    dialogs::critical(nullptr, QStringLiteral("Tillora cannot start"), text);
    return 1;
}

// The settings are the process's; the application is asked for only so that
// it exists when they are made.
void configure_application(QApplication& /*app*/)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString icon = QDir(config::paths().ASSETS_DIR).filePath(QStringLiteral("icon.png"));
    if (QFileInfo::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));
#ifdef Q_OS_WIN
    // Groups the program's taskbar entries; failure changes nothing else.
    SetCurrentProcessExplicitAppUserModelID(L"Tillora.shopsoftware.v1");
#endif
    QApplication::setAttribute(Qt::AA_DontShowIconsInMenus, false);
    // Lets the desktop match the window to the menu entry (tillora.desktop)
    // and show its icon in the task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("tillora"));
}

void run_splash()
{
    SplashView splash;
    QEventLoop loop;
    QObject::connect(&splash, &SplashView::finished, &loop, &QEventLoop::quit);
    // Indexes a large older store still lacks are built behind the splash,
    // on a connection of their own; the splash waits for them at 99 %.
    std::unique_ptr<QThread> upgrade(QThread::create([] {
        try {
            create_late_indexes();
        } catch (const std::exception&) {
            // Logged; the screens work without them, only slower.
        }
    }));
    splash.set_held(true);
    QObject::connect(upgrade.get(), &QThread::finished, &splash,
                     [&splash] { splash.set_held(false); });
    upgrade->start();
    splash.show();
    loop.exec();
    upgrade->wait();
}

int show_splash_and_stop()
{
    SplashView splash;
    splash.show();
    QElapsedTimer waited;
    waited.start();
    while (!(splash.windowHandle() && splash.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    std::fputs("splash shown\n", stdout);
    std::fflush(stdout);
    return 0;
}

std::optional<OperatorRecord> run_login()
{
    LoginDialog dialog;
    theme::apply_stylesheet(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (dialog.must_change_password()) {
        // Before anything else opens; without a new password nobody is logged in.
        ChangePasswordDialog change(dialog.operator_record()->id,
                                    ChangePasswordDialog::Reason::Required);
        theme::apply_stylesheet(&change);
        if (change.exec() != QDialog::Accepted)
            return std::nullopt;
    }
    return dialog.operator_record();
}

void show_login_notices(QWidget* window, const OperatorRecord& user)
{
    if (const auto notice = gst_profile::take_owner_notice(user))
        dialogs::warning(window, QStringLiteral("GST Registration"), *notice);
}

} // namespace startup
