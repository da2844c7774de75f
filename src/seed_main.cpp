// tillora-seed: creates missing tables and adds the first-run content the
// store of the configured data folder lacks. Safe to run again.
#include "command_line.h"
#include "config.h"
#include "database/seed.h"
#include "services/store_upgrade.h"

#include <QCoreApplication>

#include <cstdio>

// Runs the steps in order, each needing the previous one: read the command line, load the
// configuration, check and back up the store, then seed. Any failing step ends with exit status 1.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // When the command line calls for a reply instead of a run, the reply goes to stdout on status
    // 0, otherwise stderr, and nothing is seeded.
    if (const auto reply =
            command_line::reply_to(QCoreApplication::arguments(), command_line::tillora_seed())) {
        std::fputs(qPrintable(reply->text), reply->exit_status == 0 ? stdout : stderr);
        return reply->exit_status;
    }
    QString error;
    if (!config::initialize(QCoreApplication::applicationFilePath(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // A refusal stops seeding. The log entry joins paragraphs with spaces so it stays on one line,
    // while stderr gets the text unchanged.
    if (const auto refusal = store_upgrade::check_and_back_up()) {
        logger::critical(QStringLiteral("Seeding stopped: ") +
                         QString(*refusal).replace(QStringLiteral("\n\n"), QStringLiteral(" ")));
        std::fprintf(stderr, "%s\n", qPrintable(*refusal));
        return 1;
    }
    // A seeding exception is reported through the logger only, with exit status 1.
    try {
        seed_database();
    } catch (const std::exception& e) {
        logger::critical(QStringLiteral("Seeding failed: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}
