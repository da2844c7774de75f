#include "controllers/ledger_search.h"
#include "database/connection.h"
#include "long_ledger.h"
#include "test_store.h"

#include <QtTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The ids the plain query gives, newest first.
std::vector<qint64> plain(const QString& search)
{
    std::vector<qint64> ids;
    get_db_read_session([&](Session& s) {
        auto row = s.query("SELECT h.id FROM stock_history h JOIN products p ON p.id = "
                           "h.product_id WHERE p.name LIKE ?1 OR h.change_type LIKE ?1 OR "
                           "h.reference_id LIKE ?1 OR h.notes LIKE ?1 OR h.reason LIKE ?1 "
                           "ORDER BY h.created_at DESC, h.id DESC",
                           QStringLiteral("%") + search + QStringLiteral("%"));
        while (row.executeStep())
            ids.push_back(row.getColumn(0).getInt64());
    });
    return ids;
}

std::vector<qint64> ids_of(const std::vector<StockHistoryRecord>& rows)
{
    std::vector<qint64> ids;
    for (const auto& r : rows)
        ids.push_back(r.id);
    return ids;
}

std::shared_ptr<std::atomic_bool> not_stopped()
{
    return std::make_shared<std::atomic_bool>(false);
}

} // namespace

class TestLedgerSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void read_ahead_gives_the_plain_answer_data();
    void read_ahead_gives_the_plain_answer();
    void a_stopped_read_gives_nothing();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestLedgerSearch::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    fill_long_ledger();
}

void TestLedgerSearch::cleanupTestCase()
{
    m_store.reset();
}

void TestLedgerSearch::read_ahead_gives_the_plain_answer_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("keep");      // text matches the worker keeps
    QTest::addColumn<bool>("deferred"); // the first page leaves the text part to a worker
    // Only old notes hold it: the whole ledger must be read for it.
    QTest::newRow("rare note") << u"Spilt"_s << 1000 << true;
    QTest::newRow("rare note, fewer kept than found") << u"Spilt"_s << 2 << true;
    QTest::newRow("nothing anywhere") << u"zzq"_s << 1000 << true;
    // 150 matches: the second page goes on from the kept ones, or past them.
    QTest::newRow("two pages of notes") << u"Recount"_s << 1000 << true;
    QTest::newRow("two pages, fewer kept than a page") << u"Recount"_s << 40 << true;
    // The newest rows hold a page of it: nothing is left for a worker.
    QTest::newRow("every sale's notes") << u"Sold via"_s << 1000 << false;
    // Among the newest rows, but less than a page of them there.
    QTest::newRow("one invoice") << u"INV-059998"_s << 1000 << true;
    // A product's name, found through the catalogue: a page of its rows.
    QTest::newRow("a product's name") << u"Crat"_s << 1000 << false;
}

void TestLedgerSearch::read_ahead_gives_the_plain_answer()
{
    QFETCH(QString, search);
    QFETCH(int, keep);
    QFETCH(bool, deferred);
    const std::vector<qint64> expected = plain(search);

    StockHistoryQuery query;
    query.search = search;
    const ledger_search::Page first = ledger_search::read_page(query, true);
    QCOMPARE(first.text_pending, deferred);
    if (deferred) {
        const auto found = ledger_search::text_matches(query, keep, not_stopped());
        QVERIFY(found.has_value());
        query.text_matches = *found;
    }
    // Page after page, each going on from where the last one ended (three
    // pages of a search that matches every sale).
    std::vector<qint64> listed;
    for (int page = 0; page < 3; ++page) {
        const auto rows = ledger_search::read_page(query).rows;
        for (const auto& r : rows)
            listed.push_back(r.id);
        if (rows.size() < size_t(query.limit))
            break;
        query.after = StockHistoryCursor{rows.back().stored_at, rows.back().id};
    }
    QCOMPARE(listed.size(), std::min<size_t>(expected.size(), size_t(3 * query.limit)));
    QCOMPARE(listed, std::vector<qint64>(expected.begin(), expected.begin() + listed.size()));
    // Without reading ahead the answer is the same.
    StockHistoryQuery direct;
    direct.search = search;
    std::vector<qint64> first_page = expected;
    first_page.resize(std::min<size_t>(expected.size(), 100));
    QCOMPARE(ids_of(ledger_search::read_page(direct).rows), first_page);
}

void TestLedgerSearch::a_stopped_read_gives_nothing()
{
    StockHistoryQuery query;
    query.search = u"Spilt"_s;
    m_store->mark_log();
    auto stop = std::make_shared<std::atomic_bool>(true);
    QVERIFY(!ledger_search::text_matches(query, 1000, stop).has_value());
    // Asked for, not a fault: nothing is logged as an error.
    QVERIFY2(m_store->log_lines().filter(u"[ERROR]"_s).isEmpty(),
             qPrintable(m_store->log_lines().join(u'\n')));
    // The connection reads as before.
    QCOMPARE(ledger_search::text_matches(query, 1000, not_stopped())->ids.size(), size_t(3));
}

QTEST_GUILESS_MAIN(TestLedgerSearch)
#include "test_ledger_search.moc"
