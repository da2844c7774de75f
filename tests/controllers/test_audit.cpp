#include "clock.h"
#include "controllers/audit.h"
#include "controllers/rights.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "platform/password_hash.h"
#include "platform/xlsx_reader.h"
#include "test_store.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

qint64 add_operator(const QString& name, const QString& role)
{
    static const QString hash = password_hash::make(u"long enough"_s);
    return get_db_session([&](Session& s) {
        return s.insert("INSERT INTO users (username, password_hash, role, full_name, is_active) "
                        "VALUES (?, ?, ?, ?, 1)",
                        name, hash, role, name);
    });
}

QDateTime local_at(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate);
}

// Entries recorded at local times, by whom and what.
void record_at(const char* when, qint64 user_id, const QString& action, const QString& record)
{
    Clock::set_fixed(local_at(when));
    get_db_session([&](Session& s) {
        audit::record(s, user_id, {action, record, std::nullopt, std::nullopt, std::nullopt});
    });
}

QStringList records_of(const std::vector<audit::Row>& rows)
{
    QStringList found;
    for (const auto& r : rows)
        found << r.record;
    return found;
}

QStringList actions_recorded()
{
    return get_db_read_session([](Session& s) {
        QStringList found;
        auto rows = s.query("SELECT action FROM audit_log ORDER BY id");
        while (rows.executeStep())
            found << column::text(rows.getColumn(0));
        return found;
    });
}

} // namespace

class TestAudit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void search_finds_entries_newest_first_data();
    void search_finds_entries_newest_first();
    void pages_follow_each_other();
    void export_writes_what_the_search_finds();
    void till_actions_are_checked_and_recorded_data();
    void till_actions_are_checked_and_recorded();

private:
    std::unique_ptr<TestStore> m_store;
    qint64 m_owner = 0;
    qint64 m_asha = 0;
};

void TestAudit::init()
{
    m_store = std::make_unique<TestStore>();
    init_db();
    rights::forget();
    m_owner = add_operator(u"owner"_s, u"admin"_s);
    m_asha = add_operator(u"asha"_s, u"cashier"_s);
}

void TestAudit::cleanup()
{
    m_store.reset();
}

void TestAudit::search_finds_entries_newest_first_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("first_day");
    QTest::addColumn<QString>("last_day");
    QTest::addColumn<QStringList>("records");
    QTest::newRow("everything") << ""
                                << ""
                                << ""
                                << "" << QStringList{u"e5"_s, u"e4"_s, u"e3"_s, u"e2"_s, u"e1"_s};
    QTest::newRow("one operator") << "asha"
                                  << ""
                                  << ""
                                  << "" << QStringList{u"e4"_s, u"e2"_s};
    QTest::newRow("one action") << ""
                                << "Lock"
                                << ""
                                << "" << QStringList{u"e5"_s, u"e2"_s};
    QTest::newRow("operator and action") << "asha"
                                         << "Lock"
                                         << ""
                                         << "" << QStringList{u"e2"_s};
    QTest::newRow("name as recorded, not another case") << "Asha"
                                                        << ""
                                                        << ""
                                                        << "" << QStringList{};
    QTest::newRow("one local day, both its ends")
        << ""
        << ""
        << "2026-03-02"
        << "2026-03-02" << QStringList{u"e4"_s, u"e3"_s, u"e2"_s};
    QTest::newRow("from a day on") << ""
                                   << ""
                                   << "2026-03-03"
                                   << "" << QStringList{u"e5"_s};
    QTest::newRow("up to a day") << ""
                                 << ""
                                 << ""
                                 << "2026-03-01" << QStringList{u"e1"_s};
    QTest::newRow("a day and an operator") << "owner"
                                           << ""
                                           << "2026-03-02"
                                           << "2026-03-02" << QStringList{u"e3"_s};
    QTest::newRow("days the wrong way round") << ""
                                              << ""
                                              << "2026-03-03"
                                              << "2026-03-01" << QStringList{};
    QTest::newRow("days after the last entry") << ""
                                               << ""
                                               << "2026-04-01"
                                               << "2026-04-30" << QStringList{};
}

void TestAudit::search_finds_entries_newest_first()
{
    QFETCH(QString, user);
    QFETCH(QString, action);
    QFETCH(QString, first_day);
    QFETCH(QString, last_day);
    QFETCH(QStringList, records);
    record_at("2026-03-01T23:59:59", m_owner, audit::action::kLogIn, u"e1"_s);
    record_at("2026-03-02T00:00:00", m_asha, audit::action::kLock, u"e2"_s);
    record_at("2026-03-02T12:00:00", m_owner, audit::action::kXReport, u"e3"_s);
    record_at("2026-03-02T23:59:59", m_asha, audit::action::kUnlock, u"e4"_s);
    record_at("2026-03-03T00:00:00", m_owner, audit::action::kLock, u"e5"_s);
    audit::Query q;
    q.user_name = user;
    q.action = action;
    if (!first_day.isEmpty())
        q.first_day = QDate::fromString(first_day, Qt::ISODate);
    if (!last_day.isEmpty())
        q.last_day = QDate::fromString(last_day, Qt::ISODate);
    QCOMPARE(records_of(audit::page(q, std::nullopt, 100)), records);
}

void TestAudit::pages_follow_each_other()
{
    for (int i = 0; i < 25; ++i) {
        get_db_session([&](Session& s) {
            audit::record(s, i % 2 ? m_asha : m_owner,
                          {audit::action::kLogIn, QString::number(i), std::nullopt, std::nullopt,
                           std::nullopt});
        });
    }
    audit::Query q;
    q.user_name = u"asha"_s;
    QStringList all;
    std::optional<qint64> below;
    for (;;) {
        const auto rows = audit::page(q, below, 5);
        all += records_of(rows);
        if (rows.size() < 5)
            break;
        below = rows.back().id;
    }
    QStringList expected;
    for (int i = 23; i >= 1; i -= 2)
        expected << QString::number(i);
    QCOMPARE(all, expected);
}

void TestAudit::export_writes_what_the_search_finds()
{
    record_at("2026-03-02T10:00:00", m_asha, audit::action::kLock, u"=SUM(A1)"_s);
    record_at("2026-03-02T11:00:00", m_owner, audit::action::kLock, u"Session 1"_s);
    record_at("2026-03-02T12:00:00", m_asha, audit::action::kUnlock, u"Session 2"_s);
    const QString path = QDir(m_store->dir()).filePath(u"audit.xlsx"_s);
    audit::Query q;
    q.user_name = u"asha"_s;
    // Only an operator with the users right may.
    const audit::ExportResult refused = audit::export_xlsx(m_asha, q, path);
    QVERIFY(!refused.ok);
    QVERIFY(!QFile::exists(path));
    const audit::ExportResult done = audit::export_xlsx(m_owner, q, path);
    QVERIFY2(done.ok, qPrintable(done.message));
    QCOMPARE(done.rows, 2);
    QStringList cells;
    xlsx::Reader reader(path);
    reader.for_each_row([&](const xlsx::Row& row) {
        if (row.number >= 4)
            cells << row.text(0) + u'|' + row.text(1) + u'|' + row.text(2) + u'|' + row.text(3);
        return true;
    });
    QCOMPARE(cells, (QStringList{u"2026-03-02 12:00:00|asha|Unlock|Session 2"_s,
                                 u"2026-03-02 10:00:00|asha|Lock|=SUM(A1)"_s}));
}

void TestAudit::till_actions_are_checked_and_recorded_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("administrator") << "admin" << true;
    QTest::newRow("manager") << "manager" << true;
    QTest::newRow("cashier") << "cashier" << false;
}

void TestAudit::till_actions_are_checked_and_recorded()
{
    QFETCH(QString, role);
    QFETCH(bool, allowed);
    const qint64 op = add_operator(u"op"_s, role);
    QVERIFY(till_sessions::open_session(m_owner, 100.0).ok);
    const QStringList before = actions_recorded();

    // Every role may print an X report by default.
    QVERIFY(till_sessions::x_report(op));
    // The drawer without a sale and the close need their rights.
    QCOMPARE(till_sessions::record_drawer_opening(op).ok, allowed);
    QCOMPARE(till_sessions::preview_close(op, CloseCount{}).has_value(), allowed);
    // The float is all the drawer holds: counted as one note of 100.
    CloseCount count;
    count.denominations = {DenominationCount{100, 1}};
    const CloseResult closed = till_sessions::close_session(op, count);
    QCOMPARE(closed.ok, allowed);
    if (!allowed)
        QCOMPARE(closed.message, u"Your role may not close the till."_s);
    QStringList expected = before;
    expected << audit::action::kXReport;
    if (allowed)
        expected << audit::action::kDrawerOpened << audit::action::kZClose;
    QCOMPARE(actions_recorded(), expected);
}

QTEST_GUILESS_MAIN(TestAudit)
#include "test_audit.moc"
