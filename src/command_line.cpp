#include "command_line.h"

#include <QCommandLineParser>

#ifndef TILLORA_VERSION
#define TILLORA_VERSION "0.0.0"
#endif

namespace command_line {
namespace {

// Said under the options of either program's --help.
QString environment_help()
{
    return QStringLiteral(
        "\nEnvironment:\n"
        "  TILLORA_DATA_DIR        The data folder (the store shop.db, app.log, backups,\n"
        "                          invoices, barcodes, images) instead of the usual one.\n"
        "  TILLORA_ADMIN_PASSWORD  The first administrator's password in a new store.\n");
}

} // namespace

const Program& tillora()
{
    static const Program program{
        QStringLiteral("tillora"),
        QStringLiteral("Tillora: point of sale and back office for one small shop.\n"
                       "Starts the till; the shop's data stays in its data folder."),
        true};
    return program;
}

const Program& tillora_seed()
{
    static const Program program{
        QStringLiteral("tillora-seed"),
        QStringLiteral("Brings the store of the data folder up to date and adds whatever of the\n"
                       "first-run content (administrator, default settings, sample catalogue)\n"
                       "it lacks. Safe to run again."),
        false};
    return program;
}

QString version()
{
    return QStringLiteral(TILLORA_VERSION);
}

std::optional<Reply> reply_to(const QStringList& arguments, const Program& program)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
    // Qt's options are single-dash words (-platform, -stylesheet): read as
    // letters, "-stylesheet" would hold -h and print the help.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version_option = parser.addVersionOption();

    const bool understood = parser.parse(arguments);
    if (parser.isSet(help)) {
        // Qt names the program by its path, or not at all before the application exists.
        const QString rest = parser.helpText().section(QLatin1Char('\n'), 1);
        return Reply{QStringLiteral("Usage: %1 [options]\n").arg(program.name) + rest +
                         environment_help(),
                     0};
    }
    if (parser.isSet(version_option))
        return Reply{QStringLiteral("%1 %2\n").arg(program.name, version()), 0};
    if (program.accepts_other_arguments)
        return std::nullopt;
    if (!understood)
        return Reply{
            QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program.name, parser.errorText()), 2};
    if (!parser.positionalArguments().isEmpty())
        return Reply{QStringLiteral("%1: unexpected argument '%2'\nTry '%1 --help'.\n")
                         .arg(program.name, parser.positionalArguments().constFirst()),
                     2};
    return std::nullopt;
}

QStringList from_argv(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace command_line
