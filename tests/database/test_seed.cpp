/*
 * Tests how the store is prepared on start. On a missing file, prepare_store creates the schema
 * and seeds defaults, logging each step; on an existing file it only brings the tables up to date.
 * The slots check exact row counts and sample rows after seeding. They check that the admin hash
 * verifies with PBKDF2-HMAC-SHA256 computed by a separate Python process, and that seeding twice
 * adds nothing and keeps edited values. They also check that one seeding run is kept whole or not
 * at all, that interrupted or failed first starts are completed by the next start, and that stores
 * that cannot be opened fail with a critical log line. Each slot builds its own TestStore, so no
 * slot sees another's rows.
 */
#include "config.h"
#include "controllers/auth_controller.h"
#include "database/connection.h"
#include "database/seed.h"
#include "test_store.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns -1 when scalar_int gives no value, which no real count can equal. The table name is
// spliced into the SQL, so only fixed names are passed.
qint64 count(const char* table)
{
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    return get_db_session([&](Session& s) { return s.scalar_int(sql.c_str()).value_or(-1); });
}

QString text(const char* sql)
{
    return get_db_session([&](Session& s) {
        auto row = s.query(sql);
        // A query without a row yields "<no row>", so a missing row fails the comparison with a
        // readable value.
        return row.executeStep() ? column::text(row.getColumn(0)) : QStringLiteral("<no row>");
    });
}

// The messages of one full seeding run, in order. Tests compare whole logs, so any added or
// reordered message fails them.
const QStringList kSeedLog = {u"Initializing database schema..."_s,
                              u"Database tables initialized successfully."_s,
                              u"Seeding database records..."_s,
                              u"Default administrator seeded: admin"_s,
                              u"Default settings seeded."_s,
                              u"Product categories seeded."_s,
                              u"Brands seeded."_s,
                              u"Suppliers seeded."_s,
                              u"Customers seeded."_s,
                              u"Products seeded."_s,
                              u"Database seeding completed."_s};

} // namespace

class TestSeed : public QObject
{
    Q_OBJECT

private slots:
    void first_start_creates_and_seeds_the_store();
    void seeded_admin_verifies_with_an_independent_pbkdf2_data();
    void seeded_admin_verifies_with_an_independent_pbkdf2();
    void seeding_again_adds_nothing();
    void reseeding_after_the_shop_edited_seed_rows_data();
    void reseeding_after_the_shop_edited_seed_rows();
    void interrupted_first_start_is_completed_data();
    void interrupted_first_start_is_completed();
    void failed_first_start_keeps_nothing();
    void store_that_cannot_be_prepared_data();
    void store_that_cannot_be_prepared();
};

void TestSeed::first_start_creates_and_seeds_the_store()
{
    TestStore store;
    // A fresh TestStore has no store file, so prepare_store takes the first-start path, which logs
    // the "not found" line before the seeding steps.
    QVERIFY(prepare_store());
    QCOMPARE(store.log_messages(),
             QStringList{u"Database file not found. Initializing and seeding defaults..."_s} +
                 kSeedLog);
    // The counts pin what the seed writes into each table; stock_history gets nothing.
    QCOMPARE(count("users"), 1);
    QCOMPARE(count("settings"), 12);
    QCOMPARE(count("categories"), 5);
    QCOMPARE(count("brands"), 6);
    QCOMPARE(count("suppliers"), 3);
    QCOMPARE(count("customers"), 3);
    QCOMPARE(count("products"), 11);
    QCOMPARE(count("stock_history"), 0);

    QCOMPARE(text("SELECT role || '/' || full_name || '/' || is_active FROM users"),
             QStringLiteral("admin/System Administrator/1"));
    // The joined string checks the sample product's category and brand, that its prices and
    // quantities are stored as reals (200.0, 100.0), and that its image path is NULL.
    QCOMPARE(
        text("SELECT p.name || '|' || c.name || '|' || b.name || '|' || p.selling_price || '|' "
             "|| p.stock_qty || '|' || p.discount || '|' || ifnull(p.image_path, 'none') "
             "FROM products p JOIN categories c ON c.id = p.category_id "
             "JOIN brands b ON b.id = p.brand_id WHERE p.barcode = '11238846'"),
        QStringLiteral("KHADI TUNICS|Garments|Generic|200.0|100.0|0.0|none"));
    QCOMPARE(text("SELECT description FROM categories WHERE name = 'Hardware'"),
             QStringLiteral("Products belonging to Hardware department"));
    QCOMPARE(text("SELECT description FROM brands WHERE name = 'Levis'"),
             QStringLiteral("Products of brand Levis"));
    // In SQLite, || gives NULL if any part is NULL, so this result shows that email and address
    // are stored as empty text.
    QCOMPARE(text("SELECT name || '|' || email || '|' || address || '|' || loyalty_points "
                  "FROM customers WHERE phone = '0000000000'"),
             QStringLiteral("Walk-in Customer|||0"));
    // Ordering by rowid lists the settings in insertion order, so the expected string also fixes
    // the order in which the seed writes them.
    QCOMPARE(
        text(
            "SELECT group_concat(\"key\", ',') FROM (SELECT \"key\" FROM settings ORDER BY rowid)"),
        QStringLiteral("store_name,store_address,store_phone,store_email,store_gstin,"
                       "instagram_id,currency_symbol,receipt_printer_width,"
                       "receipt_footer_msg,theme,loyalty_point_value,largest_note"));
    // The password never reaches the log.
    QFile log(config::paths().LOG_FILE);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The whole log file is searched for the default password.
    QVERIFY(!log.readAll().contains("cedar947"));
}

void TestSeed::seeded_admin_verifies_with_an_independent_pbkdf2_data()
{
    QTest::addColumn<QByteArray>("configured");
    QTest::addColumn<QString>("expected");
    // A null configured value leaves the environment variable unset, so the default password
    // applies. The second row passes UTF-8 bytes while expected holds the same text as a QString,
    // so the check covers non-ASCII passwords.
    QTest::newRow("default") << QByteArray() << "cedar947";
    QTest::newRow("deployment password")
        << QByteArray("k\xc3\xa4sse-42") << QStringLiteral("k\u00e4sse-42");
}

void TestSeed::seeded_admin_verifies_with_an_independent_pbkdf2()
{
    QFETCH(QByteArray, configured);
    QFETCH(QString, expected);
    const QString python = QStringLiteral("/usr/bin/python3");
    // The slot is skipped rather than failed when that interpreter is missing.
    if (!QFileInfo::exists(python))
        QSKIP("Debian's python3 is needed for the independent check");
    // The variable is set only around prepare_store and removed straight after, so later stores
    // get the default password again.
    if (!configured.isNull())
        qputenv("TILLORA_ADMIN_PASSWORD", configured);
    TestStore store;
    QVERIFY(prepare_store());
    qunsetenv("TILLORA_ADMIN_PASSWORD");

    const QString hash = text("SELECT password_hash FROM users WHERE username = 'admin'");
    QProcess check;
    // The stored hash is "salt:key" in hex. The script derives 32 bytes with 100000 iterations of
    // PBKDF2-HMAC-SHA256 from the UTF-8 password, and exits with 0 on a match and 3 otherwise.
    check.start(python,
                {QStringLiteral("-c"),
                 QStringLiteral("import hashlib,sys\n"
                                "salt,key=sys.argv[1].split(':')\n"
                                "pw=sys.argv[2].encode('utf-8')\n"
                                "d=hashlib.pbkdf2_hmac('sha256',pw,bytes.fromhex(salt),100000,32)\n"
                                "sys.exit(0 if d.hex()==key else 3)\n"),
                 hash, expected});
    // waitForFinished returns false after 30 s without an exit, which fails here before any exit
    // code is read.
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 0);
}

void TestSeed::seeding_again_adds_nothing()
{
    TestStore store;
    QVERIFY(prepare_store());
    get_db_session([](Session& s) {
        // The edited symbol must survive the second run: seeding fills what is missing and does
        // not overwrite.
        s.exec("UPDATE settings SET value = '\u20ac' WHERE \"key\" = 'currency_symbol'");
    });
    store.mark_log();
    seed_database();
    QStringList without_admin = kSeedLog;
    // The admin line is missing from a second run because the account already exists; every other
    // step still logs.
    without_admin.removeAll(QStringLiteral("Default administrator seeded: admin"));
    QCOMPARE(store.log_messages(), without_admin);
    QCOMPARE(count("users"), 1);
    QCOMPARE(count("settings"), 12);
    QCOMPARE(count("categories"), 5);
    QCOMPARE(count("brands"), 6);
    QCOMPARE(count("suppliers"), 3);
    QCOMPARE(count("customers"), 3);
    QCOMPARE(count("products"), 11);
    QCOMPARE(text("SELECT value FROM settings WHERE \"key\" = 'currency_symbol'"),
             QStringLiteral("\u20ac"));

    // An existing store file is only ever brought up to date, never seeded.
    store.mark_log();
    // This time the file exists, so the start logs only the table initialization.
    QVERIFY(prepare_store());
    QCOMPARE(store.log_messages(), QStringList{u"Database tables initialized successfully."_s});
}

void TestSeed::reseeding_after_the_shop_edited_seed_rows_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("seeding_succeeds");
    QTest::addColumn<qint64>("products_after");
    // With both barcode and SKU changed, the seed product no longer matches an existing row and is
    // inserted again, giving 12. With only the barcode changed, inserting it meets the taken SKU
    // and the run throws.
    QTest::newRow("new barcode and new SKU: seed product comes back")
        << "UPDATE products SET barcode = 'SHOP-1', sku = 'SHOP-SKU' WHERE sku = 'GROC-001'" << true
        << qint64(12);
    QTest::newRow("new barcode, seed SKU still taken: nothing is kept")
        << "UPDATE products SET barcode = 'SHOP-1' WHERE sku = 'GROC-001'" << false << qint64(11);
}

void TestSeed::reseeding_after_the_shop_edited_seed_rows()
{
    QFETCH(QString, edit);
    QFETCH(bool, seeding_succeeds);
    QFETCH(qint64, products_after);
    TestStore store;
    QVERIFY(prepare_store());
    get_db_session([&](Session& s) {
        // exec takes a C string, hence the UTF-8 conversion of the row's SQL.
        s.exec(edit.toUtf8().constData());
        // Removing one setting and one supplier gives the run something to restore, which shows
        // whether its other inserts were kept.
        s.exec("DELETE FROM settings WHERE \"key\" = 'theme'");
        s.exec("DELETE FROM suppliers WHERE name = 'Apex Distributors'");
    });
    bool succeeded = true;
    try {
        seed_database();
    } catch (const std::exception&) {
        succeeded = false;
    }
    QCOMPARE(succeeded, seeding_succeeds);
    QCOMPARE(count("products"), products_after);
    // Everything of one seeding run is kept, or none of it.
    QCOMPARE(count("settings"), seeding_succeeds ? 12 : 11);
    QCOMPARE(count("suppliers"), seeding_succeeds ? 3 : 2);
}

void TestSeed::interrupted_first_start_is_completed_data()
{
    QTest::addColumn<QString>("left_behind");
    QTest::addColumn<qint64>("products");
    QTest::addColumn<qint64>("customers");
    // What an interrupted first start (a kill, a power cut, a full disk) or an
    // older version could leave: the next start must end with a working store.
    QTest::newRow("0-byte file") << "empty" << qint64(11) << qint64(3);
    QTest::newRow("tables without any account") << "schema" << qint64(11) << qint64(3);
    QTest::newRow("some settings missing") << "settings" << qint64(11) << qint64(3);
    // The sample catalogue goes only into a store that never had products.
    QTest::newRow("a shop's catalogue without any account")
        << "catalogue" << qint64(1) << qint64(0);
}

void TestSeed::interrupted_first_start_is_completed()
{
    QFETCH(QString, left_behind);
    QFETCH(qint64, products);
    QFETCH(qint64, customers);
    TestStore store;
    // An empty file at the store path makes prepare_store see an existing file rather than a
    // missing one.
    QFile file(config::paths().DB_PATH);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Every case but "empty" has its tables created in that file first.
    if (left_behind != QLatin1String("empty"))
        init_db();
    if (left_behind == QLatin1String("settings")) {
        get_db_session([](Session& s) {
            // Some account exists, and the store holds one setting with its own value; the next
            // start must still add the missing settings.
            s.exec("INSERT INTO users (username, password_hash, role, full_name, is_active) "
                   "VALUES ('dana', 'x:y', 'cashier', 'Dana Till', 1)");
            s.exec("INSERT INTO settings (\"key\", value) VALUES ('currency_symbol', '\u20ac')");
        });
    } else if (left_behind == QLatin1String("catalogue")) {
        get_db_session([](Session& s) {
            s.exec("INSERT INTO products (name, purchase_price, selling_price, tax_rate, discount, "
                   "stock_qty, min_stock_alert) VALUES ('Shop rice', 1, 2, 0, 0, 5, 1)");
        });
    }
    // Closing makes prepare_store open the file again, as a real start would.
    Database::close();
    store.mark_log();
    QVERIFY(prepare_store());
    // contains rather than equality, since what is logged before seeding depends on what was left
    // behind.
    QVERIFY(store.log_messages().contains(QStringLiteral("Database seeding completed.")));
    QCOMPARE(count("settings"), 12);
    QCOMPARE(count("products"), products);
    QCOMPARE(count("customers"), customers);
    // A setting the store had keeps its value.
    if (left_behind == QLatin1String("settings"))
        QCOMPARE(text("SELECT value FROM settings WHERE \"key\" = 'currency_symbol'"),
                 QStringLiteral("\u20ac"));
    else
        QVERIFY(AuthController::login(QStringLiteral("admin"), config::INITIAL_ADMIN_PASSWORD()));

    // Once complete, a start only brings the store up to date.
    store.mark_log();
    QVERIFY(prepare_store());
    QCOMPARE(store.log_messages(), QStringList{u"Database tables initialized successfully."_s});
}

void TestSeed::failed_first_start_keeps_nothing()
{
    TestStore store;
    // A store file whose product inserts fail (as a full disk would make them)
    // lets the first start get as far as the sample catalogue.
    Database::connection().exec(
        "CREATE TABLE products (id INTEGER PRIMARY KEY, name, sku, barcode, category_id, brand_id, "
        "purchase_price, selling_price, tax_rate, discount, stock_qty, min_stock_alert, "
        "image_path, created_at);"
        "CREATE TRIGGER full_disk BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'database or "
        "disk is full'); END");
    Database::close();
    store.mark_log();
    QVERIFY(!prepare_store());
    // prepare_store reports failure, and the last log line is the critical one carrying SQLite's
    // message.
    QVERIFY(store.log_lines().last().contains(
        QStringLiteral("[CRITICAL] POSApp: Critical error initializing database tables: database "
                       "or disk is full")));
    // Nothing of it is kept: no table, no account, no setting.
    QCOMPARE(
        text(
            "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('users', 'settings', 'categories')"),
        QStringLiteral("0"));

    // Once the cause is gone, the next start ends with a store admin can log in to.
    Database::connection().exec("DROP TRIGGER full_disk");
    Database::close();
    // With the trigger dropped, the start completes and adds the 11 sample products.
    QVERIFY(prepare_store());
    QCOMPARE(count("products"), 11);
    QVERIFY(AuthController::login(QStringLiteral("admin"), config::INITIAL_ADMIN_PASSWORD()));
}

void TestSeed::store_that_cannot_be_prepared_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("critical");
    // A file of 4096 'x' bytes exists but is not an SQLite database. A symbolic link into a
    // missing folder does not count as an existing file, so it is treated as a first start, yet no
    // store can be created through it.
    QTest::newRow("existing file is not a store")
        << "garbage"
        << "Critical error initializing database tables: file is not a database";
    QTest::newRow("missing file cannot be created")
        << "dangling"
        << "Critical error seeding database on startup: unable to open database file";
}

void TestSeed::store_that_cannot_be_prepared()
{
    QFETCH(QString, kind);
    QFETCH(QString, critical);
    TestStore store;
    const QString path = config::paths().DB_PATH;
    if (kind == QLatin1String("garbage")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else {
        // QFile::link makes path a symbolic link whose target lies in a folder that does not
        // exist.
        QVERIFY(QFile::link(store.dir() + QStringLiteral("/no/such/folder/shop.db"), path));
    }
    store.mark_log();
    // mark_log first, so the lines read below are only those of this start.
    QVERIFY(!prepare_store());
    const QStringList lines = store.log_lines();
    QVERIFY(!lines.isEmpty());
    // On failure the message shows the last log line.
    QVERIFY2(lines.last().contains(QStringLiteral("[CRITICAL] POSApp: ") + critical),
             qPrintable(lines.last()));
    // The error log also holds "Error initializing database: " followed by everything after the
    // first ": " of critical, e.g. "file is not a database".
    QVERIFY(store.log_messages().contains(QStringLiteral("Error initializing database: ") +
                                          critical.section(QStringLiteral(": "), 1)));
}

QTEST_GUILESS_MAIN(TestSeed)
#include "test_seed.moc"
