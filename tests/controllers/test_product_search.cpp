/*
 * Checks that the product controller's full listing and its paged search return the same product
 * ids, in the same order, as a direct SQL statement on the products table. Setup seeds a store and
 * adds 40 products whose names hold quotes, percent and underscore, deletes one of them to leave a
 * gap in the ids, and moves some into a category. The data-driven test then pages through each
 * query at several page sizes, passing the last id of each page on as the cursor for the next.
 */
#include "controllers/product_controller.h"
#include "database/connection.h"
#include "test_store.h"

#include <QtTest>

namespace {

// Reduces a product list to its ids, in order, so a listing can be compared directly with the
// statement's result.
QList<qint64> ids(const std::vector<CatalogueProduct>& products)
{
    QList<qint64> list;
    for (const CatalogueProduct& p : products)
        list << p.id;
    return list;
}

// The ids the plain statement gives: what every listing must match.
QList<qint64> plain_ids(const QString& query, qint64 category_id)
{
    QList<qint64> list;
    get_db_session([&](Session& s) {
        // ?1 is bound once but read twice: a category of 0 turns the category test off. An empty
        // query skips the LIKE test, and ?3 wraps the query in % so it matches anywhere in the
        // name, SKU or barcode. A % or _ typed in the query stays a LIKE wildcard here, so "_"
        // matches every product with a name.
        auto row =
            s.query("SELECT id FROM products WHERE (?1 = 0 OR category_id = ?1) "
                    "AND (?2 = '' OR name LIKE ?3 OR sku LIKE ?3 OR barcode LIKE ?3) ORDER BY id",
                    category_id, query, QStringLiteral("%") + query + QStringLiteral("%"));
        while (row.executeStep())
            list << column::integer(row.getColumn(0));
    });
    return list;
}

} // namespace

// The full listing and the paged search must give exactly the matches of the
// plain LIKE statement, in its order, however the pages fall.
class TestProductSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pages_add_up_to_the_full_search_data();
    void pages_add_up_to_the_full_search();
    void page_records_are_complete();

private:
    std::unique_ptr<TestStore> m_store;
    // Id of the 'Sweets' category that setup inserts; 0 until initTestCase has run.
    qint64 m_category = 0;
};

void TestProductSearch::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    get_db_session([this](Session& s) {
        // Product i gets SKU "MB-i" and a null barcode when i is a multiple of 3; otherwise its
        // barcode is "9900" followed by i, e.g. i = 4 gives "99004".
        for (int i = 0; i < 40; ++i)
            s.exec("INSERT INTO products (name, sku, barcode, purchase_price, selling_price, "
                   "tax_rate, discount, "
                   "stock_qty, min_stock_alert, created_at) VALUES (?, ?, ?, 1, 2, 0, 0, 3, 0, "
                   "'2026-01-01')",
                   QStringLiteral("Milky Bar %1 \"quoted\" 50%_off").arg(i),
                   QStringLiteral("MB-%1").arg(i),
                   i % 3 == 0 ? std::optional<QString>()
                              : std::optional<QString>(QStringLiteral("9900%1").arg(i)));
        s.exec("DELETE FROM products WHERE sku = 'MB-7'"); // a gap in the ids
        m_category = s.insert("INSERT INTO categories (name) VALUES ('Sweets')");
        // Only MB- products whose id leaves 1 when divided by 4 join the category, so a category
        // search sees about a quarter of them.
        s.exec("UPDATE products SET category_id = ? WHERE sku LIKE 'MB-%' AND id % 4 = 1",
               m_category);
    });
}

void TestProductSearch::cleanupTestCase()
{
    m_store.reset();
}

void TestProductSearch::pages_add_up_to_the_full_search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("in_category");
    // The queries mix case, LIKE wildcards, a quoted word and a query with no match, each paged
    // three ways.
    for (const char* query : {"mil", "MILKY", "mi", "m", "bar 1", "\"quoted\"", "50%", "%_", "_",
                              "9900", "no such thing"}) {
        QTest::addRow("%s, pages of 7", query) << QString::fromUtf8(query) << 7 << false;
        QTest::addRow("%s, pages of 50", query) << QString::fromUtf8(query) << 50 << false;
        QTest::addRow("%s, one category, pages of 4", query)
            << QString::fromUtf8(query) << 4 << true;
    }
    QTest::addRow("everything") << QString() << 9 << false;
    QTest::addRow("one category") << QString() << 5 << true;
}

void TestProductSearch::pages_add_up_to_the_full_search()
{
    QFETCH(QString, query);
    QFETCH(int, page);
    QFETCH(bool, in_category);
    const std::optional<qint64> category =
        in_category ? std::optional<qint64>(m_category) : std::nullopt;
    const QList<qint64> expected = plain_ids(query, category.value_or(0));
    // With the category, the expected list must be shorter than the uncategorised one unless it is
    // empty, so the category filter is shown to narrow the result.
    QVERIFY(!in_category || expected.size() < plain_ids(query, 0).size() || expected.isEmpty());
    QCOMPARE(ids(ProductController::get_all_products(query, category)), expected);
    QList<qint64> paged;
    // The cursor starts at 0. Each full page passes its last id on, and a short page ends the
    // loop, so a match count that is an exact multiple of the page size costs one extra, empty
    // page.
    qint64 after = 0;
    for (;;) {
        const auto next = ProductController::get_products_page(query, category, {}, after, page);
        QVERIFY(static_cast<int>(next.size()) <= page);
        paged << ids(next);
        if (static_cast<int>(next.size()) < page)
            break;
        after = next.back().id;
    }
    QCOMPARE(paged, expected);
}

void TestProductSearch::page_records_are_complete()
{
    // One page of 100 is compared field by field with the full listing, so the paged query must
    // fill the same record fields as the full one, joined category and brand names included.
    const auto full = ProductController::get_all_products(QStringLiteral("milk"));
    const auto page = ProductController::get_products_page(QStringLiteral("milk"), {}, {}, 0, 100);
    QCOMPARE(page.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
        QCOMPARE(page[i].name, full[i].name);
        QCOMPARE(page[i].sku, full[i].sku);
        QCOMPARE(page[i].barcode, full[i].barcode);
        QCOMPARE(page[i].category_name, full[i].category_name);
        QCOMPARE(page[i].brand_name, full[i].brand_name);
        QCOMPARE(page[i].selling_price, full[i].selling_price);
        QCOMPARE(page[i].stock_qty, full[i].stock_qty);
    }
}

// Builds a main with a non-GUI application that runs every private slot of the class.
QTEST_GUILESS_MAIN(TestProductSearch)
#include "test_product_search.moc"
