/*
 * Tests the backup service's backup, listing and restore against a fresh seeded test store, which
 * init creates before each test function and cleanup drops after it. Helpers in the anonymous
 * namespace read settings and integrity straight from files, build fixture files (bulk rows,
 * altered copies, older or foreign layouts), and drive a separate writer process so that a copy
 * runs while another process commits. Tests fix the Clock so backup names are predictable, then
 * check names, file metadata, log lines, listing order, and that a refused restore leaves both the
 * store and the backup folder as they were. Each data-driven test pairs a _data function, which
 * declares columns and rows, with a test that reads them back through QFETCH.
 */
#include "clock.h"
#include "config.h"
#include "controllers/auth_controller.h"
#include "controllers/product_controller.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "database/seed.h"
#include "database/settings_store.h"
#include "database/store_version.h"
#include "operator_bed.h"
#include "services/backup_service.h"
#include "store_probe.h"
#include "test_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Reads a setting through the program's own settings reader, not the file, and returns distinct
// marker strings for an unreadable store and an absent key, so a failed QCOMPARE shows which case
// happened.
QString setting(const char* key)
{
    const auto settings = read_settings();
    if (!settings)
        return QStringLiteral("<unreadable>");
    const auto found = settings->find(QLatin1String(key));
    return found == settings->end() ? QStringLiteral("<missing>") : found->second;
}

// A setting read straight from a file other than the store.
QString setting_in(const QString& file, const char* key)
{
    // Opened read-only, so checking a backup never changes it; encodeName turns the path into the
    // file system's byte encoding for SQLite.
    SQLite::Database db(QFile::encodeName(file).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement row(db, "SELECT value FROM settings WHERE \"key\" = ?");
    row.bind(1, key);
    // executeStep is false when no row has the key, which yields the missing marker instead of an
    // exception.
    return row.executeStep() ? QString::fromUtf8(row.getColumn(0).getText())
                             : QStringLiteral("<missing>");
}

// Returns only the first row of integrity_check: "ok" for a sound file, otherwise the first
// problem SQLite reports, which then shows in the failed comparison.
QString integrity_of(const QString& file)
{
    SQLite::Database db(QFile::encodeName(file).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement check(db, "PRAGMA integrity_check");
    check.executeStep();
    return QString::fromUtf8(check.getColumn(0).getText());
}

// Enough rows that the store spans many pages (a truncated copy then lacks some).
void add_bulk_rows(int count)
{
    // All inserts run inside one session callback; i makes each name and phone distinct, so 500
    // calls give 500 different rows.
    get_db_session([&](Session& s) {
        for (int i = 0; i < count; ++i) {
            s.exec(
                "INSERT INTO customers (name, phone, email, address, loyalty_points, created_at) "
                "VALUES (?, ?, ?, ?, 0, '2026-01-01 00:00:00.000000')",
                QStringLiteral("Customer %1 with a reasonably long name").arg(i),
                QStringLiteral("555-%1").arg(i), QStringLiteral("c%1@example.com").arg(i),
                QStringLiteral("Street %1, Some Town").arg(i));
        }
    });
}

// qFatal stops the whole run, since a fixture that could not be written would make every later
// check in the test meaningless.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture file");
}

// The store as it is now, as a file of its own (not in WAL mode), for a
// fixture to alter before it is restored.
void copy_store_to(const QString& path)
{
    // VACUUM INTO writes a compacted copy through the live connection; SQLite refuses a target
    // that already exists and holds data, so callers pass a path not yet written.
    SQLite::Statement vacuum(Database::connection(), "VACUUM INTO ?");
    vacuum.bind(1, QFile::encodeName(path).toStdString());
    vacuum.exec();
}

// Drops a column as an older or foreign program's file might lack it. The
// table's indexes and every trigger go first, since SQLite keeps a column
// they use (start-up creates them again).
void drop_column(SQLite::Database& db, const char* table, const char* column)
{
    // Names are gathered first and dropped only after this block ends, so the query over
    // sqlite_master is finished before the schema changes under it.
    QStringList dependants;
    {
        SQLite::Statement objects(db,
                                  "SELECT type, name FROM sqlite_master WHERE sql IS NOT NULL AND "
                                  "(type = 'trigger' OR (type = 'index' AND tbl_name = ?))");
        objects.bind(1, table);
        // Each row becomes a statement such as DROP TRIGGER "name": the type is upper-cased and
        // the name double-quoted.
        while (objects.executeStep())
            dependants << QStringLiteral("DROP %1 \"%2\"")
                              .arg(QString::fromUtf8(objects.getColumn(0).getText()).toUpper(),
                                   QString::fromUtf8(objects.getColumn(1).getText()));
    }
    for (const QString& drop : dependants)
        db.exec(drop.toStdString());
    // Table and column are pasted in unquoted, so callers must pass plain identifiers.
    db.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                .arg(QLatin1String(table), QLatin1String(column))
                .toStdString());
}

// A store of an older release: no discount column, and none of the indexes,
// search index or report summaries later releases added.
void make_older_release(SQLite::Database& db)
{
    // The discount column goes first; drop_column has by then removed the products indexes and
    // every trigger.
    drop_column(db, "products", "discount");
    QStringList drops;
    {
        // What remains: other tables' indexes and any trigger, plus the search table and the two
        // summary objects named here; IF EXISTS covers objects already gone, such as an index
        // dropped together with its table.
        SQLite::Statement objects(db, "SELECT type, name FROM sqlite_master WHERE sql IS NOT NULL "
                                      "AND (type IN ('index', 'trigger') OR name IN "
                                      "('products_search', 'sales_period_summary', "
                                      "'sales_period_changes'))");
        while (objects.executeStep())
            drops << QStringLiteral("DROP %1 IF EXISTS \"%2\"")
                         .arg(QString::fromUtf8(objects.getColumn(0).getText()).toUpper(),
                              QString::fromUtf8(objects.getColumn(1).getText()));
    }
    // Triggers first: they name the tables.
    std::sort(drops.begin(), drops.end(), [](const QString& a, const QString& b) {
        // Puts a before b only when a is a trigger and b is not, splitting the list into two
        // classes; order inside each class is left to std::sort and does not matter.
        return a.contains(QLatin1String("TRIGGER")) && !b.contains(QLatin1String("TRIGGER"));
    });
    for (const QString& drop : drops)
        db.exec(drop.toStdString());
}

// One sale through the till, so a restored store has sales to read.
QString ring_up_a_sale()
{
    // Two units at 10.0 give a line total of 20.0, which is also the request's total and net
    // amount, so the checkout sees consistent sums.
    CheckoutRequest request;
    request.user_id = 1;
    request.payment_method = QStringLiteral("Cash");
    CheckoutLine line;
    line.product_id = 1;
    line.quantity = 2.0;
    line.unit_price = 10.0;
    line.total_amount = 20.0;
    request.items.push_back(line);
    request.total_amount = 20.0;
    request.net_amount = 20.0;
    // The checkout runs through the controller as the till would, so the fixture writes the same
    // rows a real sale writes.
    const CheckoutResult result = SalesController::process_checkout(request);
    if (!result.ok)
        qFatal("fixture checkout failed: %s", qPrintable(result.message));
    // The invoice is read only after ok is checked; callers use the number to recognise this sale
    // after a restore.
    return result.invoice->invoice_number;
}

qint64 page_size_of(const QString& file)
{
    SQLite::Database db(QFile::encodeName(file).toStdString(), SQLite::OPEN_READONLY);
    // Read from the file itself, to confirm that a VACUUM after setting the page size really
    // rewrote the pages.
    return db.execAndGet("PRAGMA page_size").getInt64();
}

// Makes the store large: a copy of it takes many steps.
void grow_store_by_mb(int megabytes)
{
    get_db_session([&](Session& s) {
        // The recursive CTE yields megabytes*1000 rows, each with a 1000-character address (hex of
        // 500 random bytes); 24 gives 24000 rows, about 24 MB of addresses before page overhead.
        s.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO customers (name, address, loyalty_points, created_at) "
               "SELECT 'Bulk ' || i, hex(randomblob(500)), 0, '2026-01-01 00:00:00.000000' "
               "FROM n",
               megabytes * 1000);
    });
}

qint64 sales_in(const QString& file)
{
    SQLite::Database db(QFile::encodeName(file).toStdString(), SQLite::OPEN_READONLY);
    // Waits up to 10 s for a lock, because the writer process may be holding the write lock when
    // the count is taken.
    db.setBusyTimeout(10000);
    return db.execAndGet("SELECT COUNT(*) FROM sales").getInt64();
}

// Another process at the till: store_writer, selling until it is killed.
class SellingProcess final
{
public:
    // The writer's path comes from the STORE_WRITER macro and its two arguments are passed as they
    // stand; separate channels keep its standard output on its own, so only its lines are read.
    SellingProcess()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(STORE_WRITER),
                        {QStringLiteral("mixed"), QStringLiteral("7")});
        // qFatal here stops the run, since every later step of a test using this class depends on
        // the writer.
        if (!m_process.waitForStarted(10000))
            qFatal("cannot start the store writer");
    }
    // Killing and then waiting makes sure the writer has ended before the store it writes to is
    // torn down.
    ~SellingProcess()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // Copying is deleted because the object owns one running process through its QProcess.
    SellingProcess(const SellingProcess&) = delete;
    SellingProcess& operator=(const SellingProcess&) = delete;

    // Waits until the process has committed one more sale.
    void wait_for_a_sale()
    {
        // Consumes every complete line already buffered and returns on the first that starts with
        // "committed "; only when none is left does it wait up to 60 s for more output, throwing
        // if nothing arrives.
        for (;;) {
            while (m_process.canReadLine()) {
                if (m_process.readLine().startsWith("committed "))
                    return;
            }
            if (!m_process.waitForReadyRead(60000))
                throw std::runtime_error("the selling process stopped selling");
        }
    }

private:
    QProcess m_process;
};

// Turns a thrown restore into its message; an empty string means nothing was thrown, whatever the
// restore returned.
QString restore_error(const QString& path)
{
    try {
        BackupService::restore_backup(operator_bed::kAdministrator, path);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

// Qt Test class whose private slots QTest runs in order, each with init before it and cleanup
// after it, once per data row for data-driven tests.
class TestBackupService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void backup_is_named_after_local_time_and_keeps_metadata();
    void two_backups_in_one_second_share_one_sound_file();
    void missing_store_gives_no_backup();
    void backup_into_a_missing_folder_fails_and_is_logged();
    void backup_while_another_connection_writes_is_consistent();
    void backup_completes_while_another_process_sells();
    void the_next_backup_clears_what_a_killed_copy_left_data();
    void the_next_backup_clears_what_a_killed_copy_left();
    void listing_keeps_backup_files_newest_first();
    void listing_without_folder_is_empty();
    void restore_brings_back_the_settings_and_can_be_undone();
    void restore_refuses_what_is_not_a_store_data();
    void restore_refuses_what_is_not_a_store();
    void restore_accepts_a_sound_store_data();
    void restore_accepts_a_sound_store();
    void restore_of_a_missing_file_is_false();
    void restore_of_the_store_itself_is_refused();
    void restore_of_an_older_backup_brings_back_the_search_index();
    void restore_accepts_a_store_in_wal_mode();
    void progress_is_reported_to_the_end();

private:
    // Owned here and replaced by init for every test function and data row, so no test sees
    // another's store.
    std::unique_ptr<TestStore> m_store;
};

// A new store is created and seeded, then the log is marked so log_messages returns only what the
// test itself causes.
void TestBackupService::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    m_store->mark_log();
}

// Dropping the store here makes the next init start from nothing.
void TestBackupService::cleanup()
{
    m_store.reset();
}

void TestBackupService::backup_is_named_after_local_time_and_keeps_metadata()
{
    // The backup name is built from the local clock as backup_ then yyyyMMdd_hhmmss then .db, so
    // fixing the clock fixes the expected name.
    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(14, 30, 5), Qt::LocalTime));
    const QString store = m_store->db_path();
    const QDateTime modified(QDate(2023, 3, 4), QTime(5, 6, 7), Qt::UTC);
    {
        QFile file(store);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The store gets a modification time unlike the present one, which the backup must carry
        // over.
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadUser | QFileDevice::WriteUser |
                             QFileDevice::ReadGroup;
    // A permission set that is not the usual default, so that matching permissions show they were
    // copied and not merely defaulted.
    QVERIFY(QFile::setPermissions(store, permissions));

    const QString path = BackupService::create_backup();
    QCOMPARE(
        path,
        QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("backup_20240501_143005.db")));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).lastModified().toUTC(), modified);
    QCOMPARE(QFile::permissions(path), QFile::permissions(store));
    QCOMPARE(setting_in(path, "store_name"), setting("store_name"));
    QCOMPARE(integrity_of(path), QStringLiteral("ok"));
    QVERIFY(m_store->log_messages().contains(QStringLiteral("Database backup created: ") + path));
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(config::paths().BACKUP_DIR).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
}

// Both backups fall in the same second and so get the same name: the second replaces the first,
// the listing holds one file, and that file holds the later setting.
void TestBackupService::two_backups_in_one_second_share_one_sound_file()
{
    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(14, 30, 5), Qt::LocalTime));
    TestStore::set_setting("store_name", QStringLiteral("First"));
    const QString first = BackupService::create_backup();
    TestStore::set_setting("store_name", QStringLiteral("Second"));
    const QString second = BackupService::create_backup();
    QCOMPARE(second, first);
    QCOMPARE(BackupService::list_backups(), QStringList{first});
    QCOMPARE(setting_in(second, "store_name"), QStringLiteral("Second"));
    QCOMPARE(integrity_of(second), QStringLiteral("ok"));
}

void TestBackupService::missing_store_gives_no_backup()
{
    // The connection is closed before the file is removed, so no open handle keeps the store
    // alive.
    Database::close();
    QVERIFY(QFile::remove(m_store->db_path()));
    // A missing store gives an empty path and a log line rather than an exception.
    QCOMPARE(BackupService::create_backup(), QString());
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Cannot backup. Database path %1 does not exist.").arg(m_store->db_path())));
    QVERIFY(BackupService::list_backups().isEmpty());
}

void TestBackupService::backup_into_a_missing_folder_fails_and_is_logged()
{
    // Without the folder the backup throws; the log line is matched by prefix because the error
    // text after it comes from the system.
    QVERIFY(QDir(config::paths().BACKUP_DIR).removeRecursively());
    QVERIFY_THROWS_EXCEPTION(std::exception, BackupService::create_backup());
    const QStringList log = m_store->log_messages();
    QVERIFY(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("Error creating database backup: "));
    }));
}

void TestBackupService::backup_while_another_connection_writes_is_consistent()
{
    add_bulk_rows(500);
    // The count with the 500 rows committed; the copy must hold exactly this many.
    const qint64 before = probe::rows("customers");
    // Closing the program's connection leaves the raw writer below as the only one open on the
    // store.
    Database::close();
    SQLite::Database writer(QFile::encodeName(m_store->db_path()).toStdString(),
                            SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the write lock and the 50 rows stay uncommitted while the backup runs,
    // so a copy that saw them would hold more rows than before.
    writer.exec("BEGIN IMMEDIATE");
    for (int i = 0; i < 50; ++i)
        writer.exec("INSERT INTO customers (name, loyalty_points, created_at) VALUES "
                    "('Uncommitted', 0, '2026-01-01')");

    const QString path = BackupService::create_backup();
    // Committed only after the copy is finished, so none of the 50 rows may appear in it.
    writer.exec("COMMIT");

    QCOMPARE(integrity_of(path), QStringLiteral("ok"));
    SQLite::Database copy(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(copy.execAndGet("SELECT COUNT(*) FROM customers").getInt64(), before);
    QCOMPARE(
        copy.execAndGet("SELECT COUNT(*) FROM customers WHERE name = 'Uncommitted'").getInt64(), 0);
}

void TestBackupService::backup_completes_while_another_process_sells()
{
    // About 24 MB makes the copy take several progress steps, leaving room for a sale between two
    // of them.
    grow_store_by_mb(24);
    Database::close();
    SellingProcess till;
    // Waiting for a first committed sale makes sure the writer is selling before the before count
    // is taken.
    till.wait_for_a_sale();
    const qint64 before = sales_in(m_store->db_path());

    // Between two steps of the copy the till sells again; the copy goes on
    // from where it was.
    qint64 last_done = 0;
    qint64 steps = 0;
    bool sold_during_the_copy = false;
    // A total of zero or less is ignored; done must strictly grow or the copy restarted; on the
    // first step before the end the callback blocks until the writer commits a sale, so a write
    // lands in the middle of the copy.
    auto progress = [&](const QString&, qint64 done, qint64 total) {
        if (total <= 0)
            return;
        if (done <= last_done)
            throw std::runtime_error("the copy started over");
        last_done = done;
        ++steps;
        if (!sold_during_the_copy && done < total) {
            till.wait_for_a_sale();
            sold_during_the_copy = true;
        }
    };
    QString path;
    try {
        // Any exception, including the one thrown by the progress callback, becomes a test failure
        // with its message.
        path = BackupService::create_backup(progress);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    // Taken after the copy, so the copy's count must lie between this and the count from before.
    const qint64 after = sales_in(m_store->db_path());

    QVERIFY(sold_during_the_copy);
    QVERIFY(steps > 2);
    QVERIFY(after > before);
    QCOMPARE(integrity_of(path), QStringLiteral("ok"));
    const qint64 copied = sales_in(path);
    // The copy is a consistent snapshot from some moment of the copy, so its sale count can be any
    // value from before to after.
    QVERIFY2(copied >= before && copied <= after,
             qPrintable(QStringLiteral("%1 sales in the copy, %2 before and %3 after")
                            .arg(copied)
                            .arg(before)
                            .arg(after)));
}

void TestBackupService::the_next_backup_clears_what_a_killed_copy_left_data()
{
    // Each row names how the lock file is set up and whether the leftovers must be gone after the
    // next backup.
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("removed");
    // An earlier release wrote no lock.
    QTest::newRow("no lock") << "none" << true;
    QTest::newRow("lock of a process that is gone") << "dead" << true;
    // Another till's copy under way.
    QTest::newRow("lock of a running copy") << "live" << false;
}

void TestBackupService::the_next_backup_clears_what_a_killed_copy_left()
{
    QFETCH(QString, lock);
    QFETCH(bool, removed);
    const QDir dir(config::paths().BACKUP_DIR);
    // A half-written copy is the backup name plus .part, with a -journal and a .lock file beside
    // it.
    const QString part = dir.filePath(QStringLiteral("backup_20240101_000000.db.part"));
    write_file(part, "half a copy");
    write_file(part + QStringLiteral("-journal"), "its journal");
    // tryLock(0) takes the lock in this process at once without waiting; for the "live" row it
    // stays held, so the lock belongs to a running process.
    QLockFile held(part + QStringLiteral(".lock"));
    if (lock != QLatin1String("none"))
        QVERIFY(held.tryLock(0));
    if (lock == QLatin1String("dead")) {
        // The lock as the copy left it, naming a process that has ended.
        QProcess gone;
        // A short-lived child gives a process id that is known to have ended once it is killed and
        // reaped.
        gone.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(gone.waitForStarted(10000));
        const qint64 pid = gone.processId();
        gone.kill();
        QVERIFY(gone.waitForFinished(10000));
        QFile file(part + QStringLiteral(".lock"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        // Unlocking removes the lock file, so it is written again with the dead process's id on
        // its first line, leaving a lock whose owner is gone.
        held.unlock();
        lines[0] = QByteArray::number(pid);
        write_file(part + QStringLiteral(".lock"), lines.join('\n'));
    }

    // A fixed time later than the part file's name, so the new backup gets a name of its own.
    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0), Qt::LocalTime));
    const QString backup = BackupService::create_backup();
    QCOMPARE(integrity_of(backup), QStringLiteral("ok"));
    QStringList expected{QFileInfo(backup).fileName()};
    // Only a live lock keeps the leftovers: the part file, its journal and its lock must all still
    // be there.
    if (!removed)
        expected << QFileInfo(part).fileName()
                 << QFileInfo(part).fileName() + QStringLiteral("-journal")
                 << QFileInfo(part).fileName() + QStringLiteral(".lock");
    // Sorted to match the name order entryList is asked for below.
    expected.sort();
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestBackupService::listing_keeps_backup_files_newest_first()
{
    const QDir dir(config::paths().BACKUP_DIR);
    // Only the three files named backup_ plus date digits plus .db are expected in the listing,
    // newest first; the text files, the other prefix, the .part file and the capitalised name are
    // left out.
    for (const char* name : {"backup_20240101_000000.db", "backup_20240301_120000.db", "notes.txt",
                             "backup_x.txt", "old_backup_1.db", "backup_20240201_000000.db.part",
                             "backup_20240215_093000.db", "Backup_20250101_000000.db"})
        write_file(dir.filePath(QLatin1String(name)), "x");
    // A directory with a backup-like name must not be listed either.
    QVERIFY(dir.mkdir(QStringLiteral("backup_folder.db")));
    QCOMPARE(BackupService::list_backups(),
             (QStringList{dir.filePath(QStringLiteral("backup_20240301_120000.db")),
                          dir.filePath(QStringLiteral("backup_20240215_093000.db")),
                          dir.filePath(QStringLiteral("backup_20240101_000000.db"))}));
}

void TestBackupService::listing_without_folder_is_empty()
{
    QVERIFY(QDir(config::paths().BACKUP_DIR).removeRecursively());
    QVERIFY(BackupService::list_backups().isEmpty());
}

void TestBackupService::restore_brings_back_the_settings_and_can_be_undone()
{
    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0), Qt::LocalTime));
    TestStore::set_setting("store_name", QStringLiteral("Old Name"));
    const QString backup = BackupService::create_backup();
    TestStore::set_setting("store_name", QStringLiteral("New Name"));
    // The connection of this thread has read the store before the restore.
    QCOMPARE(setting("store_name"), QStringLiteral("New Name"));

    // Five minutes later, so the safety copy made by the restore gets a name distinct from the
    // backup being restored.
    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(9, 5, 0), Qt::LocalTime));
    m_store->mark_log();
    // The restore reports success with true, and its log line names the restored file.
    QVERIFY(BackupService::restore_backup(operator_bed::kAdministrator, backup));
    QCOMPARE(setting("store_name"), QStringLiteral("Old Name"));
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Database successfully restored from: ") + backup));

    // The store as it was just before is kept as a backup of its own.
    const QString safety =
        QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("backup_20240501_090500.db"));
    // Newest first: the safety copy from the later time, then the original backup.
    QCOMPARE(BackupService::list_backups(), (QStringList{safety, backup}));
    QCOMPARE(setting_in(safety, "store_name"), QStringLiteral("New Name"));

    // Writes after the restore land in the restored store.
    TestStore::set_setting("store_phone", QStringLiteral("555-0101"));
    // After closing, the setting is read again through a fresh connection, showing the write
    // reached the restored store file.
    Database::close();
    QCOMPARE(setting("store_phone"), QStringLiteral("555-0101"));

    Clock::set_fixed(QDateTime(QDate(2024, 5, 1), QTime(9, 6, 0), Qt::LocalTime));
    // Restoring the safety copy undoes the first restore and brings back the name it held.
    QVERIFY(BackupService::restore_backup(operator_bed::kAdministrator, safety));
    QCOMPARE(setting("store_name"), QStringLiteral("New Name"));
}

void TestBackupService::restore_refuses_what_is_not_a_store_data()
{
    // Each row names how the candidate file is built and a piece of text the refusal message must
    // contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << "text"
                               << "is not an SQLite database";
    QTest::newRow("empty file") << "empty"
                                << "is empty";
    QTest::newRow("truncated store") << "truncated"
                                     << "damaged";
    QTest::newRow("header only") << "header"
                                 << "damaged";
    QTest::newRow("foreign SQLite file") << "foreign"
                                         << "is not a Tillora store";
    // The store's table names with other columns: start-up could not use it.
    QTest::newRow("foreign tables of the same names")
        << "same names"
        << "its users table has no username, password_hash";
    QTest::newRow("sales without created_at") << "sales created_at"
                                              << "its sales table has no created_at column";
    QTest::newRow("sales without payment_status") << "sales payment_status"
                                                  << "its sales table has no payment_status column";
    // Nobody could log in to it.
    QTest::newRow("users without full_name") << "users full_name"
                                             << "its users table has no full_name column";
    // A sound store, but one this version's migration does not know.
    QTest::newRow("store of a newer version")
        << "newer"
        << QStringLiteral("written by a newer version of Tillora (store version %1")
               .arg(store_version::kCurrent + 1);
}

void TestBackupService::restore_refuses_what_is_not_a_store()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // 2000 rows make a backup larger than 64 KB, so half of it lacks many pages.
    add_bulk_rows(2000);
    TestStore::set_setting("store_name", QStringLiteral("Current"));
    const qint64 customers = probe::rows("customers");
    const QString candidate =
        QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("backup_20240101_000000.db"));

    if (kind == QLatin1String("text")) {
        write_file(candidate, "store_name,Somebody else\nthis is not a database\n");
    } else if (kind == QLatin1String("empty")) {
        write_file(candidate, QByteArray());
    } else if (kind == QLatin1String("truncated") || kind == QLatin1String("header")) {
        // A real backup supplies the bytes and is then removed, so only the damaged candidate
        // remains in the folder.
        const QString full = BackupService::create_backup();
        QFile source(full);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        source.close();
        QVERIFY(QFile::remove(full));
        QVERIFY(bytes.size() > 64 * 1024);
        // Truncated keeps half the file; header keeps only its first 100 bytes, the size of an
        // SQLite file header, so the file has a header and no pages.
        write_file(candidate, kind == QLatin1String("truncated") ? bytes.left(bytes.size() / 2)
                                                                 : bytes.left(100));
    } else if (kind == QLatin1String("foreign")) {
        // An SQLite file with a settings table but none of the store's other tables.
        SQLite::Database other(QFile::encodeName(candidate).toStdString(),
                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE settings (\"key\" TEXT PRIMARY KEY, value TEXT)");
        other.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
        other.exec("INSERT INTO settings VALUES ('store_name', 'Somebody else')");
    } else if (kind == QLatin1String("same names")) {
        SQLite::Database other(QFile::encodeName(candidate).toStdString(),
                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, pin TEXT)");
        other.exec("CREATE TABLE products (id INTEGER PRIMARY KEY, title TEXT, price REAL)");
        other.exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, total REAL)");
        other.exec("CREATE TABLE sale_items (id INTEGER PRIMARY KEY, sale INTEGER, qty REAL)");
        other.exec("CREATE TABLE settings (\"key\" TEXT PRIMARY KEY, value TEXT)");
        other.exec("INSERT INTO settings VALUES ('store_name', 'Somebody else')");
    } else if (kind == QLatin1String("newer")) {
        // The copy is made holding another name, and the store gets its name back after, so a
        // restore that went through would show in the final check.
        TestStore::set_setting("store_name", QStringLiteral("Somebody else"));
        copy_store_to(candidate);
        TestStore::set_setting("store_name", QStringLiteral("Current"));
        SQLite::Database other(QFile::encodeName(candidate).toStdString(), SQLite::OPEN_READWRITE);
        // user_version one past the current store version marks the file as written by a newer
        // release.
        other.exec("PRAGMA user_version = " + std::to_string(store_version::kCurrent + 1));
    } else {
        TestStore::set_setting("store_name", QStringLiteral("Somebody else"));
        copy_store_to(candidate);
        TestStore::set_setting("store_name", QStringLiteral("Current"));
        // A kind such as "sales created_at" splits into the table and the column to remove.
        const QStringList parts = kind.split(QLatin1Char(' '));
        SQLite::Database other(QFile::encodeName(candidate).toStdString(), SQLite::OPEN_READWRITE);
        drop_column(other, qPrintable(parts.at(0)), qPrintable(parts.at(1)));
    }
    // Listing and raw folder contents are taken now, to prove the refused restore added and
    // removed nothing.
    const QStringList backups_before = BackupService::list_backups();
    const QStringList files_before =
        QDir(config::paths().BACKUP_DIR).entryList(QDir::Files | QDir::Hidden);
    m_store->mark_log();

    const QString error = restore_error(candidate);
    // The message must name the reason and also say the store was left unchanged.
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("The store was not changed.")), qPrintable(error));
    const QStringList log = m_store->log_messages();
    QVERIFY(std::any_of(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith(QLatin1String("Error restoring database backup: "));
    }));

    // Closed so the checks below read the store from disk through new connections.
    Database::close();
    QCOMPARE(setting("store_name"), QStringLiteral("Current"));
    QCOMPARE(probe::rows("customers"), customers);
    QCOMPARE(integrity_of(m_store->db_path()), QStringLiteral("ok"));
    // Refused before anything was written: no safety copy either, and
    // nothing left of the copy the checks ran on.
    QCOMPARE(BackupService::list_backups(), backups_before);
    QCOMPARE(QDir(config::paths().BACKUP_DIR).entryList(QDir::Files | QDir::Hidden), files_before);

    // The program still starts on the store, and its operators can log in.
    Database::close();
    // Start-up must still accept the store, and the seeded administrator must still log in.
    QVERIFY(prepare_store());
    const auto admin = AuthController::login(QStringLiteral("admin"), QStringLiteral("cedar947"));
    QVERIFY(admin.has_value());
    QCOMPARE(admin->role, QStringLiteral("admin"));
}

void TestBackupService::restore_accepts_a_sound_store_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("page_size");
    // Two page sizes far apart, and an older layout whose page size is not checked (0).
    QTest::newRow("pages of 1 KB") << "pages" << 1024;
    QTest::newRow("pages of 64 KB") << "pages" << 65536;
    QTest::newRow("older release") << "older" << 0;
}

void TestBackupService::restore_accepts_a_sound_store()
{
    QFETCH(QString, kind);
    QFETCH(int, page_size);
    // Rung before the copy, so the backup holds exactly this one sale.
    const QString invoice = ring_up_a_sale();
    TestStore::set_setting("store_name", QStringLiteral("From the backup"));
    const QString candidate =
        QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("backup_20240101_000000.db"));
    copy_store_to(candidate);
    {
        SQLite::Database other(QFile::encodeName(candidate).toStdString(), SQLite::OPEN_READWRITE);
        if (kind == QLatin1String("pages")) {
            // A new page size on an existing file takes effect only when VACUUM rewrites it;
            // copy_store_to gives a file not in WAL mode, where that works.
            other.exec("PRAGMA page_size = " + std::to_string(page_size));
            other.exec("VACUUM");
        } else {
            make_older_release(other);
        }
    }
    // The older-release row passes 0 and skips the page size check.
    if (page_size > 0)
        QCOMPARE(page_size_of(candidate), page_size);
    // The store now differs from the backup.
    ring_up_a_sale();
    TestStore::set_setting("store_name", QStringLiteral("Current"));

    const QString error = restore_error(candidate);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(setting("store_name"), QStringLiteral("From the backup"));
    // One sale: the one in the backup; the sale rung after the copy is gone.
    QCOMPARE(probe::rows("sales"), 1);
    QCOMPARE(probe::text("SELECT invoice_number FROM sales"), invoice);
    QCOMPARE(integrity_of(m_store->db_path()), QStringLiteral("ok"));

    // What start-up adds is there, and the till and the catalogue work on it.
    QCOMPARE(probe::real("SELECT discount FROM products WHERE id = 1"), 0.0);
    // A product search on the restored store must find results, so the search index start-up
    // builds is in use.
    QVERIFY(!ProductController::get_all_products(QStringLiteral("mil")).empty());
    Database::close();
    QVERIFY(prepare_store());
    const auto admin = AuthController::login(QStringLiteral("admin"), QStringLiteral("cedar947"));
    QVERIFY(admin.has_value());
    // After a fresh start-up a new sale is accepted, giving two sales in all.
    ring_up_a_sale();
    QCOMPARE(probe::rows("sales"), 2);
}

void TestBackupService::restore_of_a_missing_file_is_false()
{
    // A name in the backup pattern that no file has.
    const QString path =
        QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("backup_19990101_000000.db"));
    // A missing file gives false and a log line, not an exception, and no safety copy is made.
    QVERIFY(!BackupService::restore_backup(operator_bed::kAdministrator, path));
    QVERIFY(m_store->log_messages().contains(QStringLiteral("Backup file not found at: ") + path));
    QVERIFY(BackupService::list_backups().isEmpty());
}

void TestBackupService::restore_of_the_store_itself_is_refused()
{
    TestStore::set_setting("store_name", QStringLiteral("Current"));
    // The exact refusal for restoring the store onto itself; the name and the listing show nothing
    // was written.
    QCOMPARE(restore_error(m_store->db_path()),
             QStringLiteral("source and destination are the same file"));
    QCOMPARE(setting("store_name"), QStringLiteral("Current"));
    QVERIFY(BackupService::list_backups().isEmpty());
}

void TestBackupService::restore_of_an_older_backup_brings_back_the_search_index()
{
    // A store from before the search index existed.
    const QString backup = BackupService::create_backup();
    {
        SQLite::Database old(QFile::encodeName(backup).toStdString(), SQLite::OPEN_READWRITE);
        // The search table and its triggers are removed; IF EXISTS covers triggers already gone
        // with it.
        old.exec("DROP TABLE products_search");
        for (const char* trigger :
             {"products_search_insert", "products_search_delete", "products_search_update"})
            old.exec(std::string("DROP TRIGGER IF EXISTS ") + trigger);
    }
    QVERIFY(BackupService::restore_backup(operator_bed::kAdministrator, backup));
    const auto found = ProductController::get_all_products(QStringLiteral("mil"));
    QVERIFY(!found.empty());
    // The restore must bring the search table back, and the search above must find products
    // through it.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'products_search'"),
             1);
}

void TestBackupService::restore_accepts_a_store_in_wal_mode()
{
    TestStore::set_setting("store_name", QStringLiteral("From WAL"));
    const QString copy =
        QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("copied_shop.db"));
    {
        // The same copy as copy_store_to, made under a name outside the backup pattern.
        SQLite::Statement vacuum(Database::connection(), "VACUUM INTO ?");
        vacuum.bind(1, QFile::encodeName(copy).toStdString());
        vacuum.exec();
    }
    {
        SQLite::Database wal(QFile::encodeName(copy).toStdString(), SQLite::OPEN_READWRITE);
        // WAL mode is recorded in the file itself, so the candidate is still a WAL store when the
        // restore opens it.
        wal.exec("PRAGMA journal_mode = WAL");
    }
    TestStore::set_setting("store_name", QStringLiteral("Current"));
    QVERIFY(BackupService::restore_backup(operator_bed::kAdministrator, copy));
    QCOMPARE(setting("store_name"), QStringLiteral("From WAL"));
}

void TestBackupService::progress_is_reported_to_the_end()
{
    add_bulk_rows(3000);
    QStringList stages;
    qint64 last_done = -1;
    qint64 last_total = -1;
    // Records each stage once per run of equal names, and keeps the last done and total seen.
    auto progress = [&](const QString& stage, qint64 done, qint64 total) {
        if (stages.isEmpty() || stages.last() != stage)
            stages << stage;
        last_done = done;
        last_total = total;
    };
    const QString backup = BackupService::create_backup(progress);
    // A backup reports a single stage and finishes with done equal to total.
    QCOMPARE(stages, QStringList{QStringLiteral("Backing up the store...")});
    QVERIFY(last_total > 0);
    QCOMPARE(last_done, last_total);

    stages.clear();
    // Five seconds later, so the safety copy the restore makes does not take the name of the
    // backup being restored.
    Clock::set_fixed(Clock::now_local().addSecs(5));
    QVERIFY(BackupService::restore_backup(operator_bed::kAdministrator, backup, progress));
    // A restore reports three stages in this order: checking, safety copy, then restoring.
    QCOMPARE(stages, (QStringList{QStringLiteral("Checking the backup file..."),
                                  QStringLiteral("Saving a safety copy of the current store..."),
                                  QStringLiteral("Restoring the store...")}));
    QCOMPARE(last_done, last_total);
}

// Runs the tests without a GUI application object; the moc include is needed because the Q_OBJECT
// class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestBackupService)
#include "test_backup_service.moc"
