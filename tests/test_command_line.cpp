#include "command_line.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
};

void TestCommandLine::replies_data()
{
    QTest::addColumn<bool>("seed");
    QTest::addColumn<QStringList>("arguments");
    // "start": no reply; "version", "help": printed, status 0; "refused": status 2.
    QTest::addColumn<QString>("reply");

    const auto row = [](const char* name, bool seed, QStringList arguments, const char* reply) {
        QTest::newRow(name) << seed << arguments << QString::fromLatin1(reply);
    };
    row("no options", false, {u"/usr/bin/tillora"_s}, "start");
    row("--version", false, {u"tillora"_s, u"--version"_s}, "version");
    row("-v", false, {u"tillora"_s, u"-v"_s}, "version");
    row("--help", false, {u"tillora"_s, u"--help"_s}, "help");
    row("-h", false, {u"tillora"_s, u"-h"_s}, "help");
    row("help wins over version", false, {u"tillora"_s, u"--version"_s, u"--help"_s}, "help");
    // Qt's own options reach the application; "-stylesheet" holds the letter h
    // and "-reverse" the letter v, neither of which may answer.
    row("Qt platform option", false, {u"tillora"_s, u"-platform"_s, u"offscreen"_s}, "start");
    row("Qt style sheet option", false, {u"tillora"_s, u"-stylesheet"_s, u"x.qss"_s}, "start");
    row("Qt reverse option", false, {u"tillora"_s, u"-reverse"_s}, "start");
    row("seed, no options", true, {u"tillora-seed"_s}, "start");
    row("seed --version", true, {u"tillora-seed"_s, u"--version"_s}, "version");
    row("seed --help", true, {u"tillora-seed"_s, u"--help"_s}, "help");
    row("seed, unknown option", true, {u"tillora-seed"_s, u"--force"_s}, "refused");
    row("seed, stray argument", true, {u"tillora-seed"_s, u"shop.db"_s}, "refused");
}

void TestCommandLine::replies()
{
    QFETCH(bool, seed);
    QFETCH(QStringList, arguments);
    QFETCH(QString, reply);
    const command_line::Program& program =
        seed ? command_line::tillora_seed() : command_line::tillora();
    const auto answer = command_line::reply_to(arguments, program);
    if (reply == QLatin1String("start")) {
        QVERIFY2(!answer, answer ? qPrintable(answer->text) : "");
        return;
    }
    QVERIFY(answer.has_value());
    if (reply == QLatin1String("version")) {
        QCOMPARE(answer->exit_status, 0);
        QCOMPARE(answer->text, program.name + u' ' + command_line::version() + u'\n');
        // The project's version, as CMake knows it.
        QCOMPARE(command_line::version(), QStringLiteral(TILLORA_PROJECT_VERSION));
    } else if (reply == QLatin1String("help")) {
        QCOMPARE(answer->exit_status, 0);
        QVERIFY2(answer->text.startsWith(u"Usage: "_s + program.name + u" [options]\n"_s),
                 qPrintable(answer->text));
        for (const QString& part : {program.description, u"--version"_s, u"--help"_s,
                                    u"TILLORA_DATA_DIR"_s, u"TILLORA_ADMIN_PASSWORD"_s})
            QVERIFY2(answer->text.contains(part), qPrintable(part));
    } else {
        QCOMPARE(answer->exit_status, 2);
        QVERIFY2(answer->text.startsWith(program.name + u": "_s) &&
                     answer->text.contains(QString(arguments.last()).remove(u'-')) &&
                     answer->text.contains(u"--help"_s),
                 qPrintable(answer->text));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
