#include "config.h"
#include "database/connection.h"
#include "database/seed.h"
#include "test_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <ctime>

using namespace Qt::StringLiterals;

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void data_tree_is_created_under_the_override();
    void development_mode_reads_assets_from_the_source_tree();
    void unusable_data_folder_stops_start_up();
    void write_test_picks_preferred_or_fallback_data();
    void write_test_picks_preferred_or_fallback();
    void log_line_has_the_fixed_form_data();
    void log_line_has_the_fixed_form();
    void log_is_appended_and_in_local_time();
    void default_settings_are_ordered();
    void initial_admin_password_data();
    void initial_admin_password();
    void data_folder_is_its_owners_only();
};

void TestConfig::data_tree_is_created_under_the_override()
{
    TestStore store;
    const config::Paths& p = config::paths();
    QCOMPARE(p.DATA_DIR, QDir(store.dir()).absolutePath());
    for (const QString& folder : {p.BACKUP_DIR, p.IMAGES_DIR, p.BARCODES_DIR, p.INVOICES_DIR}) {
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QCOMPARE(QFileInfo(folder).absolutePath(), p.DATA_DIR);
    }
    QCOMPARE(p.DB_PATH, QDir(p.DATA_DIR).filePath(QStringLiteral("shop.db")));
    QCOMPARE(p.LOG_FILE, QDir(p.DATA_DIR).filePath(QStringLiteral("app.log")));
    QVERIFY(QFileInfo::exists(p.LOG_FILE));
    // Configuration alone never creates the store.
    QVERIFY(!QFileInfo::exists(p.DB_PATH));
}

void TestConfig::development_mode_reads_assets_from_the_source_tree()
{
    TestStore store;
    QVERIFY(!config::is_packaged());
    QCOMPARE(config::paths().ASSETS_DIR,
             QDir(config::paths().BASE_DIR).filePath(QStringLiteral("assets")));
    QVERIFY(QFileInfo(QDir(config::paths().BASE_DIR).filePath(QStringLiteral("src"))).isDir());
}

void TestConfig::unusable_data_folder_stops_start_up()
{
    QTemporaryDir tmp;
    const QString blocker = tmp.filePath(QStringLiteral("a-file"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("TILLORA_DATA_DIR", QFile::encodeName(blocker + QStringLiteral("/data")));
    QString error;
    QVERIFY(!config::initialize(QString(), &error));
    QVERIFY2(error.contains(QStringLiteral("data folder")), qPrintable(error));
    qunsetenv("TILLORA_DATA_DIR");
}

void TestConfig::write_test_picks_preferred_or_fallback_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("preferred_wins");
    QTest::newRow("missing folder is created") << "missing" << true;
    QTest::newRow("existing folder") << "existing" << true;
    QTest::newRow("leftover .write_test is overwritten") << "leftover" << true;
    QTest::newRow("folder cannot be created") << "under-a-file" << false;
    QTest::newRow("folder is a file") << "is-a-file" << false;
}

void TestConfig::write_test_picks_preferred_or_fallback()
{
    QFETCH(QString, layout);
    QFETCH(bool, preferred_wins);
    QTemporaryDir tmp;
    QString preferred = tmp.filePath(QStringLiteral("Tillora"));
    const QString fallback = tmp.filePath(QStringLiteral("profile/AppData/Local/Tillora"));
    auto make_file = [](const QString& path, const QByteArray& content) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    if (layout == QLatin1String("existing") || layout == QLatin1String("leftover"))
        QVERIFY(QDir().mkpath(preferred));
    if (layout == QLatin1String("leftover"))
        make_file(preferred + QStringLiteral("/.write_test"), "old content");
    if (layout == QLatin1String("under-a-file")) {
        make_file(tmp.filePath(QStringLiteral("blocker")), "x");
        preferred = tmp.filePath(QStringLiteral("blocker/Tillora"));
    }
    if (layout == QLatin1String("is-a-file"))
        make_file(preferred, "x");

    const QString chosen = config::choose_data_dir(preferred, fallback);
    QCOMPARE(chosen, preferred_wins ? preferred : fallback);
    if (preferred_wins)
        QVERIFY(!QFileInfo::exists(preferred + QStringLiteral("/.write_test")));
    // The fallback is taken as it is, untested and not created here.
    QVERIFY(!QFileInfo::exists(fallback));
}

void TestConfig::log_line_has_the_fixed_form_data()
{
    QTest::addColumn<QString>("level");
    QTest::newRow("info") << "INFO";
    QTest::newRow("warning") << "WARNING";
    QTest::newRow("error") << "ERROR";
    QTest::newRow("critical") << "CRITICAL";
}

void TestConfig::log_line_has_the_fixed_form()
{
    QFETCH(QString, level);
    TestStore store;
    store.mark_log();
    const QString message = QStringLiteral("Caf\u00e9 \u20b9 12.50 for 'x' {} %1 done");
    if (level == QLatin1String("INFO"))
        logger::info(message);
    else if (level == QLatin1String("WARNING"))
        logger::warning(message);
    else if (level == QLatin1String("ERROR"))
        logger::error(message);
    else
        logger::critical(message);

    const QStringList lines = store.log_lines();
    QCOMPARE(lines.size(), 1);
    const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \[%1\] POSApp: (.*)$)")
            .arg(level));
    const auto match = form.match(lines.first());
    QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
    QCOMPARE(match.captured(1), message);
}

void TestConfig::log_is_appended_and_in_local_time()
{
    const QByteArray old_tz = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    {
        TestStore store;
        logger::info(QStringLiteral("first"));
        QString error;
        QVERIFY(config::initialize(QString(), &error));
        logger::info(QStringLiteral("second"));
        const QStringList messages = store.log_messages();
        QCOMPARE(messages, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));

        const QString stamp = store.log_lines().last().left(23);
        const QDateTime logged =
            QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
        QVERIFY(logged.isValid());
        // 5.5 hours from UTC: a UTC stamp would be far off the local clock.
        QVERIFY(qAbs(logged.secsTo(QDateTime::currentDateTime())) < 600);
    }
    if (old_tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", old_tz);
    tzset();
}

void TestConfig::default_settings_are_ordered()
{
    QStringList keys;
    for (const auto& entry : config::DEFAULT_SETTINGS())
        keys << entry.first;
    QCOMPARE(keys,
             (QStringList{u"store_name"_s, u"store_address"_s, u"store_phone"_s, u"store_email"_s,
                          u"store_gstin"_s, u"instagram_id"_s, u"currency_symbol"_s,
                          u"receipt_printer_width"_s, u"receipt_footer_msg"_s, u"theme"_s,
                          u"loyalty_point_value"_s, u"largest_note"_s}));
    const auto& table = config::DEFAULT_SETTINGS();
    QCOMPARE(table[4].second, QString());
    QCOMPARE(table[8].second.split(QLatin1Char('\n')).size(), 3);
}

void TestConfig::initial_admin_password_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unset") << QByteArray() << "cedar947";
    QTest::newRow("empty counts as unset") << QByteArray("") << "cedar947";
    QTest::newRow("deployment value") << QByteArray("s3cret-counter") << "s3cret-counter";
}

void TestConfig::initial_admin_password()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, expected);
    if (environment.isNull())
        qunsetenv("TILLORA_ADMIN_PASSWORD");
    else
        qputenv("TILLORA_ADMIN_PASSWORD", environment);
    QCOMPARE(config::INITIAL_ADMIN_PASSWORD(), expected);
    qunsetenv("TILLORA_ADMIN_PASSWORD");
}

QTEST_GUILESS_MAIN(TestConfig)
void TestConfig::data_folder_is_its_owners_only()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a POSIX matter");
#else
    TestStore store;
    // A folder another program made open to everyone, and a usual umask.
    ::umask(022);
    const QString dir = QDir(store.dir()).filePath(QStringLiteral("shop"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/invoices")));
    const auto open_to_all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                             QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir, open_to_all));
    QVERIFY(QFile::setPermissions(dir + QStringLiteral("/invoices"), open_to_all));
    qputenv("TILLORA_DATA_DIR", QFile::encodeName(dir));
    Database::close();
    QString error;
    QVERIFY(config::initialize(QString(), &error));
    QVERIFY(prepare_store());
    QFile invoice(QDir(config::paths().INVOICES_DIR).filePath(QStringLiteral("INV-0001.pdf")));
    QVERIFY(invoice.open(QIODevice::WriteOnly));
    invoice.close();

    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    const config::Paths& p = config::paths();
    for (const QString& path :
         {p.DATA_DIR, p.BACKUP_DIR, p.IMAGES_DIR, p.BARCODES_DIR, p.INVOICES_DIR, p.DB_PATH,
          p.DB_PATH + QStringLiteral("-wal"), p.LOG_FILE, invoice.fileName()}) {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY2(!(QFile::permissions(path) & others), qPrintable(path));
    }
    Database::close();
#endif
}

#include "test_config.moc"
