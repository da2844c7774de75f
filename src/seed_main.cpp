// tillora-seed: creates missing tables and adds the first-run content the
// store of the configured data folder lacks. Safe to run again.
#include "config.h"
#include "database/seed.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    if (!config::initialize(QCoreApplication::applicationFilePath(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    try {
        seed_database();
    } catch (const std::exception& e) {
        logger::critical(QStringLiteral("Seeding failed: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}
