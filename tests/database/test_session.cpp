#include "clock.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "test_store.h"
#include "timestamps.h"

#include <QtTest>

#include <sqlite3.h>

#include <QFile>

#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

qint64 setting_count()
{
    Database::close(); // read through a fresh connection: only committed rows count
    return get_db_session(
        [](Session& s) { return s.scalar_int("SELECT COUNT(*) FROM settings").value_or(-1); });
}

void put(Session& s, const char* key)
{
    s.exec("INSERT INTO settings (\"key\", value) VALUES (?, 'v')", key);
}

// Another process's connection to the store: holds the write lock (or, for a
// store in rollback-journal mode, an exclusive lock that keeps readers out)
// until release() or until `hold_ms` have passed.
class OtherWriter
{
public:
    OtherWriter(const char* begin, int hold_ms)
    {
        std::promise<void> locked;
        m_locked = locked.get_future();
        m_thread = std::thread([this, begin, hold_ms, locked = std::move(locked)]() mutable {
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(config::paths().DB_PATH).constData(), &db);
            sqlite3_exec(db, begin, nullptr, nullptr, nullptr);
            sqlite3_exec(db, "INSERT INTO settings (\"key\", value) VALUES ('other', 'v')", nullptr,
                         nullptr, nullptr);
            locked.set_value();
            m_release.get_future().wait_for(std::chrono::milliseconds(hold_ms));
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        m_locked.wait();
    }
    ~OtherWriter()
    {
        release();
        m_thread.join();
    }
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.set_value();
        }
    }

private:
    std::future<void> m_locked;
    std::promise<void> m_release;
    bool m_released = false;
    std::thread m_thread;
};

// Lets another writer take the store's write lock the moment this thread's
// next commit has released it: SQLite calls the WAL hook after the commit,
// with the write lock already given up. A statement that then needs the
// write lock again meets that writer.
class WriterAfterCommit
{
public:
    WriterAfterCommit()
    {
        sqlite3_wal_hook(Database::connection().getHandle(), &WriterAfterCommit::committed, this);
    }
    ~WriterAfterCommit()
    {
        // SQLite's own hook: the automatic checkpoint.
        sqlite3_wal_autocheckpoint(Database::connection().getHandle(), 1000);
    }
    WriterAfterCommit(const WriterAfterCommit&) = delete;
    WriterAfterCommit& operator=(const WriterAfterCommit&) = delete;
    bool took_the_lock() const { return m_other.has_value(); }

private:
    static int committed(void* self, sqlite3*, const char*, int)
    {
        auto* me = static_cast<WriterAfterCommit*>(self);
        if (!me->m_other)
            me->m_other.emplace("BEGIN IMMEDIATE", 60000);
        return SQLITE_OK;
    }
    std::optional<OtherWriter> m_other;
};

qint64 sales_stored()
{
    return get_db_read_session(
        [](Session& s) { return s.scalar_int("SELECT COUNT(*) FROM sales").value_or(-1); });
}

QString pragma(const char* sql)
{
    SQLite::Statement row(Database::connection(), sql);
    return row.executeStep() ? QString::fromUtf8(row.getColumn(0).getText()) : QString();
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void body_that_returns_is_committed();
    void body_that_returns_early_keeps_its_changes();
    void body_that_throws_is_rolled_back_logged_and_rethrown();
    void failing_statement_undoes_the_whole_scope();
    void commit_inside_the_body_survives_a_later_throw();
    void scope_after_a_failed_one_starts_clean();
    void stored_timestamps_sort_in_time_order();
    void stored_timestamp_round_trip_data();
    void stored_timestamp_round_trip();
    void created_at_is_utc();
    void commits_are_durable();
    void writing_scope_waits_for_another_writer();
    void reading_scope_does_not_wait_for_a_writer();
    void new_connection_waits_for_a_writer_before_its_first_statement();
    void checkout_is_not_reported_failed_after_its_commit();
    void unfinished_statement_is_refused_before_anything_is_committed();
    void writing_scope_refuses_to_begin_data();
    void writing_scope_refuses_to_begin();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestSession::init()
{
    m_store = std::make_unique<TestStore>();
    init_db();
    m_store->mark_log();
}

void TestSession::cleanup()
{
    m_store.reset();
}

void TestSession::body_that_returns_is_committed()
{
    const int value = get_db_session([](Session& s) {
        put(s, "a");
        put(s, "b");
        return 42;
    });
    QCOMPARE(value, 42);
    QCOMPARE(setting_count(), 2);
    QVERIFY(m_store->log_messages().isEmpty());
}

void TestSession::body_that_returns_early_keeps_its_changes()
{
    auto operation = [](bool stop_early) {
        return get_db_session([&](Session& s) -> bool {
            put(s, "changed-before-return");
            if (stop_early)
                return false;
            put(s, "reached-the-end");
            return true;
        });
    };
    QVERIFY(!operation(true));
    QCOMPARE(setting_count(), 1);
}

void TestSession::body_that_throws_is_rolled_back_logged_and_rethrown()
{
    try {
        get_db_session([](Session& s) {
            put(s, "a");
            throw std::runtime_error("stock went negative");
        });
        QFAIL("the error was swallowed");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("stock went negative"));
    }
    QCOMPARE(setting_count(), 0);
    QCOMPARE(
        m_store->log_messages(),
        QStringList{QStringLiteral("Database session transaction failed: stock went negative")});
    QVERIFY(m_store->log_lines().first().contains(QStringLiteral("[ERROR] POSApp:")));
}

void TestSession::failing_statement_undoes_the_whole_scope()
{
    QVERIFY_THROWS_EXCEPTION(std::exception, get_db_session([](Session& s) {
                                 put(s, "a");
                                 put(s, "a"); // primary key taken
                             }));
    QCOMPARE(setting_count(), 0);
    QCOMPARE(m_store->log_messages().size(), 1);
    QVERIFY(m_store->log_messages().first().contains(QStringLiteral("UNIQUE constraint failed")));
}

void TestSession::commit_inside_the_body_survives_a_later_throw()
{
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, get_db_session([](Session& s) {
                                 put(s, "kept");
                                 s.commit();
                                 put(s, "lost");
                                 throw std::runtime_error("late failure");
                             }));
    QCOMPARE(setting_count(), 1);
}

void TestSession::scope_after_a_failed_one_starts_clean()
{
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, get_db_session([](Session& s) {
                                 put(s, "a");
                                 throw std::runtime_error("x");
                             }));
    get_db_session([](Session& s) { put(s, "b"); });
    QCOMPARE(setting_count(), 1);
}

void TestSession::stored_timestamps_sort_in_time_order()
{
    const qint64 base =
        QDateTime(QDate(2026, 12, 15), QTime(9, 59, 59), Qt::UTC).toMSecsSinceEpoch() * 1000;
    const QStringList stamps = {timestamps::to_stored(base), timestamps::to_stored(base + 1),
                                timestamps::to_stored(base + 999999),
                                timestamps::to_stored(base + 1000000)};
    QCOMPARE(stamps[0], QStringLiteral("2026-12-15 09:59:59.000000"));
    QCOMPARE(stamps[1], QStringLiteral("2026-12-15 09:59:59.000001"));
    QCOMPARE(stamps[3], QStringLiteral("2026-12-15 10:00:00.000000"));
    QStringList sorted = stamps;
    sorted.sort();
    QCOMPARE(sorted, stamps);
}

void TestSession::stored_timestamp_round_trip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime moment(QDate(2025, 3, 1), QTime(23, 5, 9, 123), Qt::UTC);
    QTest::newRow("stored form") << "2025-03-01 23:05:09.123456" << moment;
    QTest::newRow("no fraction") << "2025-03-01 23:05:09" << moment.addMSecs(-123);
    QTest::newRow("T separator") << "2025-03-01T23:05:09.123" << moment;
    QTest::newRow("not a date") << "yesterday" << QDateTime();
    QTest::newRow("impossible day") << "2025-02-30 10:00:00" << QDateTime();
}

void TestSession::stored_timestamp_round_trip()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto parsed = timestamps::from_stored(text);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed) {
        QCOMPARE(*parsed, expected);
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
    }
}

void TestSession::created_at_is_utc()
{
    // 01:00 on 2 March in a shop at UTC+5:30 is still 1 March in the file.
    Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(1, 0), Qt::OffsetFromUTC, 19800));
    QCOMPARE(timestamps::now_stored(), QStringLiteral("2026-03-01 19:30:00.000000"));
    Clock::set_fixed(std::nullopt);
}

void TestSession::commits_are_durable()
{
    // The write-ahead log with full sync: a commit is on disk when it returns.
    QCOMPARE(pragma("PRAGMA journal_mode"), QStringLiteral("wal"));
    QCOMPARE(pragma("PRAGMA synchronous"), QStringLiteral("2"));
}

void TestSession::writing_scope_waits_for_another_writer()
{
    OtherWriter other("BEGIN IMMEDIATE", 300);
    // Reads first, then writes, as a checkout does: it must wait for the other
    // writer's commit instead of failing with "database is locked".
    const qint64 seen = get_db_session([](Session& s) {
        const qint64 before = s.scalar_int("SELECT COUNT(*) FROM settings").value_or(-1);
        put(s, "mine");
        return before;
    });
    QCOMPARE(seen, qint64(1)); // the other writer's row: this scope began after its commit
    QCOMPARE(setting_count(), 2);
}

void TestSession::reading_scope_does_not_wait_for_a_writer()
{
    // Were it to take the write lock, it would wait out the busy timeout and fail.
    OtherWriter other("BEGIN IMMEDIATE", 60000);
    const qint64 seen = get_db_read_session(
        [](Session& s) { return s.scalar_int("SELECT COUNT(*) FROM settings").value_or(-1); });
    QCOMPARE(seen, qint64(0)); // the other writer has not committed
}

void TestSession::new_connection_waits_for_a_writer_before_its_first_statement()
{
    Database::close();
    QVERIFY(QFile::remove(config::paths().DB_PATH));
    // A store in the rollback journal's mode, as older versions left it, with
    // another process in the middle of a commit that keeps readers out.
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(config::paths().DB_PATH).constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode = DELETE; CREATE TABLE settings (\"key\" PRIMARY KEY, value)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    OtherWriter other("BEGIN EXCLUSIVE", 300);
    QCOMPARE(setting_count(), 1);
    QCOMPARE(pragma("PRAGMA journal_mode"), QStringLiteral("wal"));
}

void TestSession::checkout_is_not_reported_failed_after_its_commit()
{
    m_store->seed();
    CheckoutRequest sale;
    sale.user_id = 1;
    sale.payment_method = QStringLiteral("Cash");
    sale.items.push_back({1, 1.0, 10.0, 0.0, 0.0, 10.0});
    sale.total_amount = sale.net_amount = 10.0;
    const qint64 before = sales_stored();

    CheckoutResult result;
    {
        // Another till starts its write as soon as this sale's commit is done.
        WriterAfterCommit other;
        result = SalesController::process_checkout(sale);
        QVERIFY(other.took_the_lock());
    }
    QCOMPARE(sales_stored(), before + 1);
    QVERIFY2(result.ok, qPrintable(result.message));
}

void TestSession::unfinished_statement_is_refused_before_anything_is_committed()
{
    // A scope that commits and goes on while one of its statements still
    // steps: its next write transaction would be an upgrade from reading that
    // fails at once under another writer, after the first part was saved.
    bool reported_ok = false;
    try {
        WriterAfterCommit other;
        get_db_session([](Session& s) {
            put(s, "sale");
            auto open = s.query("SELECT \"key\" FROM settings");
            open.executeStep();
            s.commit();
            put(s, "after");
        });
        reported_ok = true;
    } catch (const std::exception& e) {
        QVERIFY2(dynamic_cast<const std::logic_error*>(&e), e.what());
    }
    // Whatever is reported is what the store holds: all of it or nothing.
    QCOMPARE(setting_count(), reported_ok ? 3 : 0);
}

void TestSession::writing_scope_refuses_to_begin_data()
{
    QTest::addColumn<bool>("nested");
    QTest::newRow("inside another scope") << true;
    QTest::newRow("while a statement still steps") << false;
}

void TestSession::writing_scope_refuses_to_begin()
{
    QFETCH(bool, nested);
    get_db_session([](Session& s) {
        put(s, "a");
        put(s, "b");
    });
    auto write = [] { get_db_session([](Session& s) { put(s, "inner"); }); };
    if (nested) {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, get_db_session([&](Session& s) {
                                     put(s, "outer");
                                     write();
                                 }));
    } else {
        SQLite::Statement open(Database::connection(), "SELECT \"key\" FROM settings");
        QVERIFY(open.executeStep());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, write());
        open.reset();
        write(); // once the statement has ended
    }
    QCOMPARE(setting_count(), nested ? 2 : 3);
}

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
