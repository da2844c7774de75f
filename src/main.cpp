// Tillora: start-up in a fixed order — configuration, the store, the Qt
// application, the splash, the operator's log-in, then the main window.
#include "config.h"
#include "database/seed.h"
#include "views/main_window.h"
#include "views/startup.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[])
{
    QString error;
    const QString executable =
        argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath() : QString();
    if (!config::initialize(executable, &error)) {
        std::fprintf(stderr, "Tillora cannot start: %s\n", qPrintable(error));
        return 1;
    }
    // No window has been shown yet: the log and the exit status are the report.
    if (!prepare_store())
        return 1;

    QApplication app(argc, argv);
    startup::configure_application(app);
    // The benchmark times the way from process start to the splash on screen.
    if (qEnvironmentVariableIsSet("TILLORA_EXIT_AFTER_SPLASH"))
        return startup::show_splash_and_stop();
    startup::run_splash();

    const auto user = startup::run_login();
    if (!user)
        return 0;

    MainWindow window(*user);
    window.show();
    return QApplication::exec();
}
