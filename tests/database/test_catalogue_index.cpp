/*
 * Checks that catalogue_index search returns the same product ids, in id order, as a plain SQL
 * LIKE over name, SKU and barcode, with or without a category filter or a names-only limit.
 * initTestCase fills one store with 600 seeded random products plus a few oddly encoded texts, and
 * every later test function reads and changes that same store; QtTest runs the slots in declared
 * order, so changes add up from test to test. Most tests call check_all_texts before and after
 * their changes, comparing the index with plain_like after writes made through this connection,
 * through another connection, in a rolled-back transaction or while a worker thread builds.
 * catalogue_index::builds() is read before and after a change so a test can tell whether that
 * change caused a rebuild.
 */
#include "controllers/product_controller.h"
#include "database/catalogue_index.h"
#include "database/connection.h"
#include "like_texts.h"
#include "store_probe.h"
#include "test_store.h"

#include <QFile>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace {

// The plain query every fast path must equal.
QList<qint64> plain_like(const QString& text, qint64 category = 0)
{
    // ?1 = 0 turns the category filter off and ?2 = '' lets every row through; otherwise ?3 wraps
    // the text in % so it matches anywhere, while any % or _ inside the text still acts as a LIKE
    // wildcard (for example, "m%l" matches "mil" and "metal"). ORDER BY id gives the order the
    // index must return.
    return get_db_session([&](Session& s) {
        auto row =
            s.query("SELECT id FROM products WHERE (?1 = 0 OR category_id = ?1) AND "
                    "(?2 = '' OR name LIKE ?3 OR sku LIKE ?3 OR barcode LIKE ?3) ORDER BY id",
                    category, text, QStringLiteral("%") + text + QStringLiteral("%"));
        QList<qint64> ids;
        while (row.executeStep())
            ids << row.getColumn(0).getInt64();
        return ids;
    });
}

// The same on names alone.
QList<qint64> plain_like_names(const QString& text)
{
    return get_db_session([&](Session& s) {
        auto row = s.query("SELECT id FROM products WHERE ?1 = '' OR name LIKE ?2 ORDER BY id",
                           text, QStringLiteral("%") + text + QStringLiteral("%"));
        QList<qint64> ids;
        while (row.executeStep())
            ids << row.getColumn(0).getInt64();
        return ids;
    });
}

// Asks for every match from the start, with the filter {category, 0, name_only}; an unlimited
// search that says more follow is only warned about, because the QCOMPARE against plain_like still
// catches wrong ids.
QList<qint64> indexed(const QString& text, qint64 category = 0, bool name_only = false)
{
    const auto matches = catalogue_index::find(text, catalogue_index::kFromStart,
                                               catalogue_index::kNoLimit, {category, 0, name_only});
    if (!matches.complete)
        qWarning("an unlimited search says more follow");
    return QList<qint64>(matches.ids.begin(), matches.ids.end());
}

// The same search page by page, as a list on screen fetches it.
QList<qint64> paged(const QString& text, std::size_t page)
{
    QList<qint64> ids;
    qint64 after = catalogue_index::kFromStart;
    // Keyset paging: each call starts after the last id of the previous page. The guard caps the
    // loop at 100000 pages, so a find that never reports complete cannot spin forever.
    for (int guard = 0; guard < 100000; ++guard) {
        const auto matches = catalogue_index::find(text, after, page);
        ids << QList<qint64>(matches.ids.begin(), matches.ids.end());
        if (matches.complete)
            return ids;
        // An incomplete empty page would leave `after` unchanged and repeat itself forever, so the
        // loop stops here.
        if (matches.ids.empty()) {
            qWarning("an incomplete page without ids");
            return ids;
        }
        after = matches.ids.back();
    }
    return ids;
}

// Only name, SKU, barcode and category vary; prices, tax, discount, stock and alert level are
// fixed, because the index never reads them.
void insert_product(Session& s, const std::optional<QString>& name,
                    const std::optional<QString>& sku, const std::optional<QString>& barcode,
                    std::optional<qint64> category = std::nullopt)
{
    s.exec("INSERT INTO products (name, sku, barcode, category_id, purchase_price, selling_price, "
           "tax_rate, "
           "discount, stock_qty, min_stock_alert) VALUES (?, ?, ?, ?, 1, 2, 0, 0, 5, 1)",
           name, sku, barcode, category);
}

} // namespace

class TestCatalogueIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void equals_plain_like_data();
    void equals_plain_like();
    void limits_and_pages_data();
    void limits_and_pages();
    void follows_writes_through_the_connection();
    void a_rolled_back_change_is_forgotten();
    void follows_another_connection_and_a_reopened_store();
    void texts_of_a_product();
    void a_build_keeps_the_connections_page_cache();
    void search_does_not_wait_for_a_writer_data();
    void search_does_not_wait_for_a_writer();
    void another_connection_rebuilds_only_for_the_catalogue_data();
    void another_connection_rebuilds_only_for_the_catalogue();
    void an_index_built_on_a_worker_is_taken_over_data();
    void an_index_built_on_a_worker_is_taken_over();
    void typing_one_more_character_data();
    void typing_one_more_character();

private:
    void check_all_texts();
    // Owns the store for the whole run; its db_path lets raw sqlite3 handles and write_elsewhere
    // open a second connection to the same file.
    std::unique_ptr<TestStore> m_store;
};

void TestCatalogueIndex::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    init_db();
    // A fixed seed gives the same 600 products on every run, so a mismatch found once can be
    // reproduced.
    std::mt19937 rng(20261215);
    get_db_session([&](Session& s) {
        s.exec("INSERT INTO categories (id, name) VALUES (1, 'One'), (2, 'Two')");
        // With i % 3 == 1 a product gets a SKU ending in "-S<i>", and with i % 4 == 2 a barcode
        // ending in 1000000 + i; these suffixes keep both unique. Every fifth product has no
        // category and the rest alternate, for example i = 3 gives category 2 and i = 4 gives
        // category 1.
        for (int i = 0; i < 600; ++i) {
            const QString name = like_texts::random_text(rng, 1, 8);
            // SKU and barcode: absent, empty (once each: they are unique), or made of the pieces.
            std::optional<QString> sku;
            std::optional<QString> barcode;
            if (i % 3 == 1)
                sku = like_texts::random_text(rng, 0, 4) + QStringLiteral("-S%1").arg(i);
            if (i % 4 == 2)
                barcode = like_texts::random_text(rng, 0, 3) + QString::number(1000000 + i);
            // Here i = 5 (5 % 3 == 2) would get no SKU and i = 9 (9 % 4 == 1) no barcode, so these
            // overrides give each of them an empty one instead of NULL.
            if (i == 5)
                sku = QString();
            if (i == 9)
                barcode = QString();
            insert_product(s, name, sku, barcode,
                           i % 5 == 0 ? std::nullopt : std::optional<qint64>(i % 2 + 1));
        }
        // Texts LIKE reads by its own rules: broken UTF-8, U+FFFE, a zero byte inside.
        s.exec("INSERT INTO products (name, sku, purchase_price, selling_price, tax_rate, "
               "discount, stock_qty, "
               "min_stock_alert) VALUES (CAST(X'61C3' AS TEXT), CAST(X'E282AC80' AS TEXT), 1, 2, "
               "0, 0, 5, 1), "
               "(CAST(X'EFBFBE61' AS TEXT), NULL, 1, 2, 0, 0, 5, 1), "
               "(CAST(X'6D696C00786D' AS TEXT), NULL, 1, 2, 0, 0, 5, 1), "
               "(CAST(X'C0AF6B' AS TEXT), CAST(X'EDA08061' AS TEXT), 1, 2, 0, 0, 5, 1)");
    });
}

void TestCatalogueIndex::cleanupTestCase()
{
    m_store.reset();
}

void TestCatalogueIndex::equals_plain_like_data()
{
    like_texts::add_search_rows();
}

void TestCatalogueIndex::equals_plain_like()
{
    QFETCH(QString, text);
    // The same text checked three ways: across all categories, within category 2, and on names
    // alone.
    QCOMPARE(indexed(text), plain_like(text));
    QCOMPARE(indexed(text, 2), plain_like(text, 2));
    QCOMPARE(indexed(text, 0, true), plain_like_names(text));
}

void TestCatalogueIndex::limits_and_pages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");
    // The page sizes run from 1 to 64, so a page can end inside a run of matches or land exactly
    // on the last one.
    QTest::newRow("one letter, pages of 7") << "a" << 7;
    QTest::newRow("wildcard, pages of 1") << "_" << 1;
    QTest::newRow("outside the BMP, pages of 3") << "\U0001F600" << 3;
    QTest::newRow("pattern, pages of 50") << "m%l" << 50;
    QTest::newRow("everything, pages of 64") << "" << 64;
}

void TestCatalogueIndex::limits_and_pages()
{
    QFETCH(QString, text);
    QFETCH(int, page);
    const QList<qint64> all = plain_like(text);
    // At least three matches are needed so a limit of 2 really leaves more to follow.
    QVERIFY(all.size() > 2);
    QCOMPARE(paged(text, static_cast<std::size_t>(page)), all);
    // The first n, and whether more follow, told exactly.
    const auto first = catalogue_index::find(text, catalogue_index::kFromStart, 2);
    QCOMPARE(QList<qint64>(first.ids.begin(), first.ids.end()), all.mid(0, 2));
    QVERIFY(!first.complete);
    // A limit equal to the match count must still report complete: here "more follow" is told by
    // the count, not by a full page.
    const auto exact = catalogue_index::find(text, catalogue_index::kFromStart,
                                             static_cast<std::size_t>(all.size()));
    QCOMPARE(exact.ids.size(), static_cast<std::size_t>(all.size()));
    QVERIFY(exact.complete);
}

void TestCatalogueIndex::check_all_texts()
{
    // "new", "Renamed" and "mil" match rows that later tests add or rename, "_" and "%ew%" are
    // LIKE patterns, and QString() asks for every product.
    for (const QString& text :
         {QStringLiteral("a"), QStringLiteral("mil"), QStringLiteral("_"), QStringLiteral("\u00e9"),
          QStringLiteral("new"), QStringLiteral("%ew%"), QStringLiteral("Renamed"), QString()}) {
        QCOMPARE(indexed(text), plain_like(text));
        // Category 1 here, while equals_plain_like filters on 2.
        QCOMPARE(indexed(text, 1), plain_like(text, 1));
        QCOMPARE(indexed(text, 0, true), plain_like_names(text));
    }
}

void TestCatalogueIndex::follows_writes_through_the_connection()
{
    check_all_texts();
    get_db_session([](Session& s) {
        // Renamed, emptied, moved to another category, deleted, added past the
        // end and added in a gap, and only the stock changed.
        s.exec("UPDATE products SET name = 'Renamed mil' WHERE id IN (3, 40, 41)");
        s.exec("UPDATE products SET sku = NULL, barcode = 'NEW-1' WHERE id = 10");
        s.exec("UPDATE products SET category_id = 1 WHERE id IN (12, 13)");
        // Id 8 is deleted and then inserted again with an explicit id, so the index must handle a
        // row that returns inside the id range, not only past the end.
        s.exec("DELETE FROM products WHERE id IN (7, 8, 500)");
        s.exec("INSERT INTO products (id, name, purchase_price, selling_price, tax_rate, discount, "
               "stock_qty, "
               "min_stock_alert) VALUES (8, 'new in the gap', 1, 2, 0, 0, 5, 1)");
        insert_product(s, QStringLiteral("new at the end \u00e9"), std::nullopt, std::nullopt, 1);
        // A change that touches no searched column must leave every result the same.
        s.exec("UPDATE products SET stock_qty = stock_qty - 1 WHERE id BETWEEN 100 AND 140");
    });
    check_all_texts();
    // Thousands of changes: the index folds them into its main part.
    get_db_session([](Session& s) {
        for (int i = 0; i < 6000; ++i)
            insert_product(s, QStringLiteral("bulk %1 mil").arg(i), std::nullopt, std::nullopt, 2);
    });
    check_all_texts();
    get_db_session([](Session& s) {
        // Appends " Renamed" to four products in five, for example id 11 but not id 10, so
        // "Renamed" then matches most rows.
        s.exec("UPDATE products SET name = name || ' Renamed' WHERE id % 5 != 0");
    });
    check_all_texts();
}

void TestCatalogueIndex::a_rolled_back_change_is_forgotten()
{
    check_all_texts();
    // The throw leaves get_db_session before any commit; the empty catch takes only that
    // runtime_error, so any other exception still fails the test.
    try {
        get_db_session([](Session& s) {
            s.exec("UPDATE products SET name = 'Renamed for a moment' WHERE id = 20");
            // Searched while the change is not committed: it is seen...
            const auto inside = catalogue_index::find(s, QStringLiteral("for a moment"));
            QCOMPARE(inside.ids, std::vector<qint64>{20});
            throw std::runtime_error("undo");
        });
    } catch (const std::runtime_error&) {
    }
    // ...and forgotten with the rollback.
    QVERIFY(catalogue_index::find(QStringLiteral("for a moment")).ids.empty());
    check_all_texts();
}

void TestCatalogueIndex::follows_another_connection_and_a_reopened_store()
{
    check_all_texts();
    like_texts::write_elsewhere(
        m_store->db_path(),
        "UPDATE products SET name = 'Renamed elsewhere' WHERE id = 30;"
        "INSERT INTO products (name, purchase_price, selling_price, tax_rate, "
        "discount, stock_qty, min_stock_alert) VALUES ('new elsewhere', 1, 2, 0, 0, 5, 1)");
    QCOMPARE(indexed(QStringLiteral("elsewhere")), plain_like(QStringLiteral("elsewhere")));
    QCOMPARE(indexed(QStringLiteral("elsewhere")).size(), 2);
    // A closed and reopened connection (as around a restore) is read again.
    Database::close();
    like_texts::write_elsewhere(m_store->db_path(),
                                "UPDATE products SET name = 'Renamed while closed' WHERE id = 31");
    QCOMPARE(indexed(QStringLiteral("while closed")), QList<qint64>{31});
    check_all_texts();
}

void TestCatalogueIndex::a_build_keeps_the_connections_page_cache()
{
    const auto cache_size = [] {
        return get_db_session([](Session& s) { return s.scalar_int("PRAGMA cache_size"); });
    };
    const auto before = cache_size();
    // A zero cache size would make the final equality meaningless.
    QVERIFY(before);
    // A change made elsewhere: the next search builds the index again.
    like_texts::write_elsewhere(m_store->db_path(),
                                "UPDATE products SET name = 'Rebuilt' WHERE id = 32");
    QCOMPARE(indexed(QStringLiteral("Rebuilt")), QList<qint64>{32});
    // The build's own small cache is gone again; the connection's stays.
    QCOMPARE(cache_size(), before);
    check_all_texts();
}

void TestCatalogueIndex::texts_of_a_product()
{
    get_db_session([](Session& s) {
        // Inserted with an explicit id of 90000, well past the ids the other tests use, and with a
        // NULL SKU, which texts() must give back as an empty string.
        s.exec("INSERT INTO products (id, name, sku, barcode, purchase_price, selling_price, "
               "tax_rate, discount, "
               "stock_qty, min_stock_alert) VALUES (90000, 'Chai \U0001F375', NULL, '8901', 1, 2, "
               "0, 0, 5, 1)");
    });
    const auto t = catalogue_index::texts(90000);
    QVERIFY(t);
    QCOMPARE(t->name, QStringLiteral("Chai \U0001F375"));
    QCOMPARE(t->sku, QString());
    QCOMPARE(t->barcode, QStringLiteral("8901"));
    // An id that was never used and an id just deleted both give an empty optional, so texts reads
    // the current rows and does not keep deleted ones.
    QVERIFY(!catalogue_index::texts(999999));
    get_db_session([](Session& s) { s.exec("DELETE FROM products WHERE id = 90000"); });
    QVERIFY(!catalogue_index::texts(90000));
}

void TestCatalogueIndex::search_does_not_wait_for_a_writer_data()
{
    // What one keystroke in the till's search, its suggestions and the
    // product picker read.
    QTest::addColumn<int>("read");
    // Each number picks one case of the switch in search_does_not_wait_for_a_writer.
    QTest::newRow("index find") << 0;
    QTest::newRow("index texts") << 1;
    QTest::newRow("index refresh") << 2;
    QTest::newRow("picker page") << 3;
    QTest::newRow("picked product") << 4;
}

void TestCatalogueIndex::search_does_not_wait_for_a_writer()
{
    QFETCH(int, read);
    // A product written here, so the index has something to bring up to date.
    get_db_session([](Session& s) { insert_product(s, QStringLiteral("Kettle"), {}, {}); });
    // Another process (an import, another till's checkout) holds the write lock.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_store->db_path()).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the second handle and keeps it until the ROLLBACK
    // below.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO categories (name) VALUES ('x')",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    bool found = false;
    QString error;
    try {
        // Were the search to ask for the write lock, it would fail after this wait.
        Database::BusyWait wait(200);
        switch (read) {
        case 0:
            found = !catalogue_index::find(QStringLiteral("kettle")).ids.empty();
            break;
        case 1:
            found = catalogue_index::texts(1).has_value();
            break;
        case 2:
            catalogue_index::refresh();
            found = catalogue_index::texts_as_found(1).has_value();
            break;
        case 3:
            found = !ProductController::find_products(QStringLiteral("kettle"), 10, 0).empty();
            break;
        default:
            found = ProductController::get_product(1).has_value();
            break;
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(found);
}

void TestCatalogueIndex::another_connection_rebuilds_only_for_the_catalogue_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("searched");
    QTest::addColumn<bool>("rebuilt");
    // What another connection writes all day: none of it is in the index.
    QTest::newRow("a sale's stock")
        << QStringLiteral("UPDATE products SET stock_qty = stock_qty - 1 WHERE id = 51")
        << QStringLiteral("Far away") << false;
    QTest::newRow("a price")
        << QStringLiteral("UPDATE products SET selling_price = 9, discount = 5 WHERE id = 52")
        << QStringLiteral("Far away") << false;
    // The columns are written with the values they already hold, so a rebuild must follow from
    // texts that actually changed, not from a write to those columns.
    QTest::newRow("a product saved unchanged")
        << QStringLiteral("UPDATE products SET name = name, sku = sku, barcode = barcode, "
                          "category_id = category_id WHERE id = 53")
        << QStringLiteral("Far away") << false;
    QTest::newRow("another table")
        << QStringLiteral("INSERT INTO brands (name) VALUES ('Far away brand')")
        << QStringLiteral("Far away") << false;
    // What changes the index: read again at once.
    QTest::newRow("a name") << QStringLiteral(
                                   "UPDATE products SET name = 'Far away name' WHERE id = 54")
                            << QStringLiteral("Far away") << true;
    QTest::newRow("a barcode") << QStringLiteral(
                                      "UPDATE products SET barcode = 'FAR-AWAY-1' WHERE id = 55")
                               << QStringLiteral("far-away") << true;
    QTest::newRow("a category") << QStringLiteral(
                                       "UPDATE products SET category_id = 2 WHERE id = 55")
                                << QStringLiteral("far-away") << true;
    QTest::newRow("a new product")
        << QStringLiteral("INSERT INTO products (name, purchase_price, selling_price, tax_rate, "
                          "discount, stock_qty, min_stock_alert) "
                          "VALUES ('Far away new', 1, 2, 0, 0, 5, 1)")
        << QStringLiteral("Far away") << true;
    // Removes id 54, renamed two rows earlier; the data rows share the store and run in order.
    QTest::newRow("a removed product") << QStringLiteral("DELETE FROM products WHERE id = 54")
                                       << QStringLiteral("Far away") << true;
}

void TestCatalogueIndex::another_connection_rebuilds_only_for_the_catalogue()
{
    QFETCH(QString, sql);
    QFETCH(QString, searched);
    QFETCH(bool, rebuilt);
    // Run first so that any rebuild still owed from earlier tests happens before the count is
    // taken.
    check_all_texts();
    const std::size_t before = catalogue_index::builds();
    like_texts::write_elsewhere(m_store->db_path(), sql.toUtf8().constData());
    QCOMPARE(indexed(searched), plain_like(searched));
    QCOMPARE(indexed(searched, 2), plain_like(searched, 2));
    // The difference must be exactly 1 or 0: an extra rebuild for a stock or price write fails,
    // and so does a missed one.
    QCOMPARE(catalogue_index::builds() - before, std::size_t(rebuilt ? 1 : 0));
    check_all_texts();
}

void TestCatalogueIndex::an_index_built_on_a_worker_is_taken_over_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<std::size_t>("builds");
    // One build when the worker's index can be used as it is; two when a rename committed after
    // the worker read makes this thread build again.
    QTest::newRow("nothing written") << QString() << std::size_t(1);
    QTest::newRow("stock written")
        << QStringLiteral("UPDATE products SET stock_qty = stock_qty + 1 WHERE id = 60")
        << std::size_t(1);
    // A change the worker cannot have seen: its index is read again.
    QTest::newRow("a product renamed")
        << QStringLiteral("UPDATE products SET name = 'Worker missed' WHERE id = 61")
        << std::size_t(2);
}

void TestCatalogueIndex::an_index_built_on_a_worker_is_taken_over()
{
    QFETCH(QString, meanwhile);
    QFETCH(std::size_t, builds);
    // Another connection holds its change, uncommitted, while the worker reads.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_store->db_path()).constData(), &other), SQLITE_OK);
    if (!meanwhile.isEmpty()) {
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, meanwhile.toUtf8().constData(), nullptr, nullptr, nullptr),
                 SQLITE_OK);
    }
    // A thread of its own: one whose index has never been built, like the
    // window's at start-up.
    std::size_t built = 0;
    std::size_t built_at_once = 1;
    QList<qint64> found;
    QList<qint64> missed;
    std::thread till([&] {
        catalogue_index::refresh_or_build_in_background(0);
        // Left to the worker: nothing built on this thread yet.
        built_at_once = catalogue_index::builds();
        // Polls every millisecond until the worker is done, and only then commits the held change.
        while (catalogue_index::building_in_background())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!meanwhile.isEmpty())
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        found = indexed(QStringLiteral("mil"));
        missed = indexed(QStringLiteral("Worker missed"));
        // Read after both searches on this thread, so it counts whatever the searches built here.
        built = catalogue_index::builds();
        // Closes the connection this thread used before the thread ends.
        Database::close();
    });
    till.join();
    // The COMMIT was already issued on the thread, so closing here only releases the handle.
    sqlite3_close(other);
    QCOMPARE(built_at_once, std::size_t(0));
    QCOMPARE(found, plain_like(QStringLiteral("mil")));
    QCOMPARE(missed, plain_like(QStringLiteral("Worker missed")));
    QCOMPARE(built, builds);
}

void TestCatalogueIndex::typing_one_more_character_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("renamed_halfway");
    QTest::newRow("common") << QStringLiteral("mile") << false;
    QTest::newRow("rare, with spaces") << QStringLiteral("a b c") << false;
    QTest::newRow("accented") << QStringLiteral("\u00e9a") << false;
    // A product renamed through this connection between two keystrokes.
    QTest::newRow("renamed halfway") << QStringLiteral("zebra") << true;
}

void TestCatalogueIndex::typing_one_more_character()
{
    QFETCH(QString, text);
    QFETCH(bool, renamed_halfway);
    // Each keystroke searches a text holding the last one: with a few
    // suggestions, with room for all, and with no limit, as the till and
    // the screens ask.
    for (qsizetype typed = 1; typed <= text.size(); ++typed) {
        const QString now = text.left(typed);
        if (renamed_halfway && typed == text.size() / 2 + 1) {
            get_db_session([&](Session& s) {
                s.exec("UPDATE products SET name = ? WHERE id = 70", text + QStringLiteral("!"));
            });
        }
        const QList<qint64> expected = plain_like(now);
        // Three limits: a few suggestions, more room than any match list here needs, and no limit
        // at all.
        for (const std::size_t limit :
             {std::size_t(3), std::size_t(1000), catalogue_index::kNoLimit}) {
            const auto found = catalogue_index::find(now, catalogue_index::kFromStart, limit);
            // For example, with 10 expected matches a limit of 3 must give the first 3 ids and
            // report incomplete, while 1000 or kNoLimit gives all 10 and reports complete.
            const auto wanted = static_cast<qsizetype>(
                std::min<std::size_t>(limit, static_cast<std::size_t>(expected.size())));
            QCOMPARE(QList<qint64>(found.ids.begin(), found.ids.end()), expected.first(wanted));
            QCOMPARE(found.complete, expected.size() == wanted);
        }
    }
    check_all_texts();
}

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCatalogueIndex)
#include "test_catalogue_index.moc"
