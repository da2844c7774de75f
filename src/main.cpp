// Tillora: start-up in a fixed order — configuration, the store, the Qt
// application, the splash, the operator's log-in, then the main window.
#include "command_line.h"
#include "config.h"
#include "database/seed.h"
#include "services/store_upgrade.h"
#include "views/shell/main_window.h"
#include "views/shell/startup.h"
#include "views/shell/till_ready_probe.h"
#include "views/till/till_session_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QScreen>

#include <cstdio>

int main(int argc, char* argv[])
{
    // --help and --version answer before the data folder is chosen or made.
    if (const auto reply =
            command_line::reply_to(command_line::from_argv(argc, argv), command_line::tillora())) {
        std::fputs(qPrintable(reply->text), reply->exit_status == 0 ? stdout : stderr);
        return reply->exit_status;
    }

    QString error;
    const QString executable =
        argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath() : QString();
    if (!config::initialize(executable, &error))
        return startup::report_start_failure(argc, argv, error);
    // One store, one till window: a second Tillora on this data folder stops
    // here (the seed command and the benchmark take no lock).
    QLockFile lock(QDir(config::paths().DATA_DIR).filePath(QStringLiteral("tillora.lock")));
    if (const auto refusal = startup::lock_data_folder(lock))
        return startup::report_start_failure(argc, argv, *refusal);
    // Said now, not at the first checkout after a cart was rung up.
    if (const auto problem = startup::store_write_problem())
        return startup::report_start_failure(argc, argv, *problem);
    // A newer version's store is left alone; an older version's is backed up
    // before its preparation migrates it.
    if (const auto refusal = store_upgrade::check_and_back_up())
        return startup::report_start_failure(argc, argv, *refusal);
    // No window has been shown yet: the log and the exit status are the report.
    if (!prepare_store())
        return 1;

    QApplication app(argc, argv);
    startup::configure_application(app);
    // The benchmark times the way from process start to the splash on screen.
    if (qEnvironmentVariableIsSet("TILLORA_EXIT_AFTER_SPLASH"))
        return startup::show_splash_and_stop();
    // The benchmark also times the way to a till ready for the first scan.
    const bool probe = till_ready_probe::wanted();
    QElapsedTimer splash;
    splash.start();
    startup::run_splash();
    if (probe) {
        till_ready_probe::report_splash(splash.elapsed());
        till_ready_probe::type_login_when_shown();
    }

    const auto user = startup::run_login();
    if (!user)
        return 0;

    MainWindow window(*user);
    window.show_fitted(window.screen()->availableGeometry().size());
    startup::show_login_notices(&window, *user);
    // The day's first log-in (or the first after a close) counts the float in.
    till_session_screens::ask_opening_float(&window, *user);
    if (probe)
        return till_ready_probe::open_till_and_report(window);
    return QApplication::exec();
}
