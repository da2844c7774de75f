/*
 * Checks that customer_index::find, and the paged SalesController::get_customer_page, return
 * exactly the ids a plain LIKE query over customers gives, in name-then-id order, leaving out the
 * row named kWalkIn. initTestCase fills one shared store with 600 random customers plus unusual
 * rows, and every slot compares the indexed, paged and plain_like lists for a set of texts. Later
 * slots change rows in several ways: through the same connection, in a rolled-back scope, through
 * another connection, and while the connection is closed. They then check that the index follows
 * only committed state. All slots share m_store, so the writes of one slot are seen by the slots
 * declared after it.
 */
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "database/customer_index.h"
#include "like_texts.h"
#include "test_store.h"

#include <QtTest>

#include <limits>
#include <random>

namespace {

// Only a name equal to this is hidden, by both the reference query and find; a name that merely
// contains it stays listed.
const QString kWalkIn = QStringLiteral("Walk-in Customer");

// The plain statement the customers screen's list must equal.
QList<qint64> plain_like(const QString& text)
{
    return get_db_session([&](Session& s) {
        // The ?2 = '' test lets an empty text match every row, including those with a NULL phone;
        // for other texts a NULL phone makes the phone LIKE test NULL, so such rows match only
        // through their name. Sorting by name and then the unique id gives a total order, which
        // find and the pages must reproduce.
        auto row = s.query("SELECT id FROM customers WHERE name != ?1 AND (?2 = '' OR name LIKE ?3 "
                           "OR phone LIKE ?3) "
                           "ORDER BY name, id",
                           kWalkIn, text, QStringLiteral("%") + text + QStringLiteral("%"));
        QList<qint64> ids;
        while (row.executeStep())
            ids << row.getColumn(0).getInt64();
        return ids;
    });
}

QList<qint64> indexed(const QString& text)
{
    return get_db_session([&](Session& s) {
        // A limit of the largest size_t asks for every match, so complete must come back true. A
        // false one only warns, because the id comparison that follows already shows any missing
        // rows.
        const auto matches = customer_index::find(s, text, std::nullopt,
                                                  std::numeric_limits<std::size_t>::max(), kWalkIn);
        if (!matches.complete)
            qWarning("an unlimited search says more follow");
        return QList<qint64>(matches.ids.begin(), matches.ids.end());
    });
}

// Page by page through the controller, as the screen's list fetches it.
QList<qint64> paged(const QString& text, int page)
{
    QList<qint64> ids;
    std::optional<CustomerPageKey> after;
    // The guard caps the fetches so that a pager which never returns a short page ends instead of
    // hanging; the ids gathered so far then fail the comparison.
    for (int guard = 0; guard < 100000; ++guard) {
        const auto rows = SalesController::get_customer_page(text, after, page);
        for (const auto& c : rows)
            ids << c.id;
        // A page shorter than requested is the last one. A full page costs one more fetch even
        // when nothing follows, so 14 matches in pages of 7 take three calls: 7, 7 and 0 rows.
        if (static_cast<int>(rows.size()) < page)
            return ids;
        // The last row's name and id form the cursor for the next page; the id is needed because
        // names repeat.
        after = CustomerPageKey{rows.back().name, rows.back().id};
    }
    return ids;
}

void insert_customer(Session& s, const QString& name, const std::optional<QString>& phone)
{
    s.exec("INSERT INTO customers (name, phone, loyalty_points) VALUES (?, ?, 0)", name, phone);
}

} // namespace

class TestCustomerIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void equals_plain_like_data();
    void equals_plain_like();
    void pages_data();
    void pages();
    void follows_writes_through_the_connection();
    void a_rolled_back_change_is_forgotten();
    void follows_another_connection_and_a_reopened_store();

private:
    void check_all_texts();
    // The one store all slots use, built in initTestCase and released in cleanupTestCase.
    std::unique_ptr<TestStore> m_store;
};

void TestCustomerIndex::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    // seed() adds the default rows, including the walk-in customer the searches hide, before the
    // random ones.
    m_store->seed();
    // A fixed seed gives the same random names and phones on every run, so a failure reproduces.
    std::mt19937 rng(20261216);
    get_db_session([&](Session& s) {
        // i % 37 == 0 names 17 rows (i = 0, 37, ..., 592) "Same Name", and i % 3 == 0 leaves 200
        // rows without a phone.
        for (int i = 0; i < 600; ++i) {
            // Names repeat (the id orders them), phones are absent, empty
            // once (they are unique) or made of the pieces.
            const QString name =
                i % 37 == 0 ? QStringLiteral("Same Name") : like_texts::random_text(rng, 1, 8);
            std::optional<QString> phone;
            if (i % 3 != 0)
                phone = like_texts::random_text(rng, 0, 3) +
                        QStringLiteral("+44 7%1").arg(i, 5, 10, QLatin1Char('0'));
            // Row 4 would have had a phone; it gets empty text instead of NULL, so both kinds of
            // missing phone are searched.
            if (i == 4)
                phone = QString();
            insert_customer(s, name, phone);
        }
        // A second row named as the hidden one would be hidden too; one
        // whose name merely contains it is not.
        insert_customer(s, kWalkIn + QStringLiteral(" Jr"), QStringLiteral("0000000001"));
        // Texts LIKE reads by its own rules: broken UTF-8, U+FFFE, a zero byte inside.
        s.exec("INSERT INTO customers (name, phone) VALUES (CAST(X'61C3' AS TEXT), "
               "CAST(X'E282AC80' AS TEXT)), "
               "(CAST(X'EFBFBE61' AS TEXT), NULL), (CAST(X'6D696C00786D' AS TEXT), '555'), "
               "(CAST(X'C0AF6B' AS TEXT), CAST(X'EDA08061' AS TEXT))");
    });
}

void TestCustomerIndex::cleanupTestCase()
{
    m_store.reset();
}

void TestCustomerIndex::equals_plain_like_data()
{
    // The texts aim at the seeded data: phone prefixes, the start of the hidden name, the repeated
    // name in another case (ASCII LIKE ignores case), and one holding a LIKE wildcard.
    like_texts::add_search_rows({QStringLiteral("+44"), QStringLiteral("+44 7"),
                                 QStringLiteral("0000"), QStringLiteral("Walk"),
                                 QStringLiteral("same"), QStringLiteral("555"),
                                 QStringLiteral("7%1"), QStringLiteral("Jr")});
}

void TestCustomerIndex::equals_plain_like()
{
    QFETCH(QString, text);
    QCOMPARE(indexed(text), plain_like(text));
    // Pages of 100 cover the same lists through the controller's cursor.
    QCOMPARE(paged(text, 100), plain_like(text));
}

void TestCustomerIndex::pages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");
    // Small pages force many cursor steps, and pages of 2 over "same" make cursors fall between
    // rows with equal names.
    QTest::newRow("everyone, pages of 7") << "" << 7;
    QTest::newRow("one letter, pages of 1") << "a" << 1;
    QTest::newRow("repeated names, pages of 2") << "same" << 2;
    QTest::newRow("phone digits, pages of 13") << "+44 7" << 13;
    QTest::newRow("wildcard, pages of 5") << "_" << 5;
    QTest::newRow("broken text, pages of 1") << "\uFFFD" << 1;
}

void TestCustomerIndex::pages()
{
    QFETCH(QString, text);
    QFETCH(int, page);
    const QList<qint64> all = plain_like(text);
    // At least three matches are needed so that a limit of 2 leaves some out, which makes the
    // !first.complete check meaningful.
    QVERIFY(all.size() > 2);
    QCOMPARE(paged(text, page), all);
    // The first n, and whether more follow, told exactly.
    get_db_session([&](Session& s) {
        const auto first = customer_index::find(s, text, std::nullopt, 2, kWalkIn);
        QCOMPARE(QList<qint64>(first.ids.begin(), first.ids.end()), all.mid(0, 2));
        QVERIFY(!first.complete);
        // Asking for exactly as many rows as match must report complete, so the flag tells whether
        // more follow rather than whether the limit was reached.
        const auto exact = customer_index::find(s, text, std::nullopt,
                                                static_cast<std::size_t>(all.size()), kWalkIn);
        QCOMPARE(exact.ids.size(), static_cast<std::size_t>(all.size()));
        QVERIFY(exact.complete);
    });
}

void TestCustomerIndex::check_all_texts()
{
    // Several texts match only rows that later writes add or rename, one text holds wildcards, and
    // the null QString should list everyone, as the empty text does.
    for (const QString& text :
         {QStringLiteral("a"), QStringLiteral("mil"), QStringLiteral("_"), QStringLiteral("+44"),
          QStringLiteral("\u00e9"), QStringLiteral("new"), QStringLiteral("%ew%"),
          QStringLiteral("Renamed"), QStringLiteral("999"), QString()})
        QCOMPARE(indexed(text), plain_like(text));
}

void TestCustomerIndex::follows_writes_through_the_connection()
{
    // Searching first builds the index before the writes, so it must follow them rather than be
    // built fresh.
    check_all_texts();
    get_db_session([](Session& s) {
        // Renamed (moving in the list), phone changed and removed, deleted,
        // added, and only the points changed.
        s.exec("UPDATE customers SET name = 'Renamed ' || name WHERE id IN (5, 40, 41)");
        // Renaming to "AAA first" moves that row toward the start of the list.
        s.exec("UPDATE customers SET name = 'AAA first' WHERE id = 300");
        s.exec("UPDATE customers SET phone = '999-1' WHERE id = 10");
        s.exec("UPDATE customers SET phone = NULL WHERE id = 11");
        s.exec("DELETE FROM customers WHERE id IN (7, 8, 500)");
        insert_customer(s, QStringLiteral("new \u00e9"), QStringLiteral("999-2"));
        insert_customer(s, QStringLiteral("zz new at the end"), std::nullopt);
        // Only loyalty_points changes, which no search reads, so the results must stay the same.
        s.exec("UPDATE customers SET loyalty_points = loyalty_points + 5 WHERE id BETWEEN 100 AND "
               "140");
    });
    check_all_texts();
    get_db_session([](Session& s) {
        // One statement renames every row whose id is not a multiple of 5.
        s.exec("UPDATE customers SET name = name || ' Renamed' WHERE id % 5 != 0");
    });
    check_all_texts();
}

void TestCustomerIndex::a_rolled_back_change_is_forgotten()
{
    check_all_texts();
    try {
        get_db_session([](Session& s) {
            s.exec("UPDATE customers SET name = 'Renamed for a moment' WHERE id = 20");
            // Searched while the change is not committed: it is seen...
            const auto inside =
                customer_index::find(s, QStringLiteral("for a moment"), std::nullopt, 10);
            QCOMPARE(inside.ids, std::vector<qint64>{20});
            // The throw makes get_db_session roll the whole scope back; the empty catch below only
            // swallows it.
            throw std::runtime_error("undo");
        });
    } catch (const std::runtime_error&) {
    }
    // ...and forgotten with the rollback.
    QVERIFY(indexed(QStringLiteral("for a moment")).isEmpty());
    check_all_texts();
}

void TestCustomerIndex::follows_another_connection_and_a_reopened_store()
{
    check_all_texts();
    // The change is made through a separate connection, so the index must notice writes it did not
    // make itself.
    like_texts::write_elsewhere(
        m_store->db_path(),
        "UPDATE customers SET name = 'Renamed elsewhere' WHERE id = 30;"
        "INSERT INTO customers (name, phone) VALUES ('new elsewhere', '31337')");
    QCOMPARE(indexed(QStringLiteral("elsewhere")), plain_like(QStringLiteral("elsewhere")));
    // The two matches are the renamed row 30 and the inserted row.
    QCOMPARE(indexed(QStringLiteral("elsewhere")).size(), 2);
    // A closed and reopened connection (as around a restore) is read again.
    Database::close();
    // The change lands while this process has no open connection. The next search opens a new one
    // and must read the change instead of keeping what it knew before.
    like_texts::write_elsewhere(m_store->db_path(),
                                "UPDATE customers SET name = 'Renamed while closed' WHERE id = 31");
    QCOMPARE(indexed(QStringLiteral("while closed")), QList<qint64>{31});
    check_all_texts();
}

QTEST_GUILESS_MAIN(TestCustomerIndex)
#include "test_customer_index.moc"
