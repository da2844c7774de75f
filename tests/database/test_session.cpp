#include "clock.h"
#include "database/connection.h"
#include "test_store.h"
#include "timestamps.h"

#include <QtTest>

#include <stdexcept>

namespace {

qint64 setting_count()
{
    Database::close(); // read through a fresh connection: only committed rows count
    return get_db_session([](Session& s) { return s.scalar_int("SELECT COUNT(*) FROM settings").value_or(-1); });
}

void put(Session& s, const char* key)
{
    s.exec("INSERT INTO settings (\"key\", value) VALUES (?, 'v')", key);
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
    QCOMPARE(m_store->log_messages(),
             QStringList{"Database session transaction failed: stock went negative"});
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
    const qint64 base = QDateTime(QDate(2026, 12, 15), QTime(9, 59, 59), Qt::UTC).toMSecsSinceEpoch() * 1000;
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

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
