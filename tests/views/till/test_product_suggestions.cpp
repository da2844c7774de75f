/*
 * Tests ProductSuggestions against a fresh store seeded with four products: matching(typed) gives
 * display lines for the products whose name, SKU or barcode contains the typed text, and
 * find_exact turns such a line back into a product id. Each test gets a new TestStore and schema
 * from init, which then seeds the products and calls refresh once. Later saves and deletes are
 * checked without another refresh call. A line reads "Name | SKU: x | Barcode: y | #id", and an
 * empty SKU or barcode is left out.
 */
#include "controllers/product_controller.h"
#include "database/connection.h"
#include "operator_bed.h"
#include "test_store.h"
#include "views/till/product_suggestions.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Saves a product as the administrator, leaving SKU and barcode unset when empty, and aborts the
// run if the save fails.
qint64 add(const QString& name, const QString& sku, const QString& barcode)
{
    ProductSaveRequest r;
    r.name = name;
    if (!sku.isEmpty())
        r.sku = sku;
    if (!barcode.isEmpty())
        r.barcode = barcode;
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("fixture product not saved");
    // The highest id is taken as the new product's, so products seeded in order get ids 1, 2, 3
    // and 4; value_or(0) covers an empty table.
    return get_db_session(
        [](Session& s) { return s.scalar_int("SELECT MAX(id) FROM products").value_or(0); });
}

} // namespace

class TestProductSuggestions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void typing_narrows_and_widens_data();
    void typing_narrows_and_widens();
    void exact_text_finds_its_product();
    void changed_products_are_followed();
    void long_lists_are_cut_but_typing_on_finds_the_rest();

private:
    // Reset in cleanup, so each test starts from an empty store.
    std::unique_ptr<TestStore> m_store;
    ProductSuggestions m_suggestions;
};

void TestProductSuggestions::init()
{
    m_store = std::make_unique<TestStore>();
    init_db();
    // The store's first operator, who enters the catalogue (id 1).
    QCOMPARE(operator_bed::add(QStringLiteral("owner"), rights::kAdministrator),
             operator_bed::kAdministrator);
    // The data rows below rely on these ids: bread 1, organic milk 2, milk powder 3, the snack 4.
    add(QStringLiteral("Whole Wheat Bread"), QStringLiteral("GROC-001"),
        QStringLiteral("1234567890128"));
    add(QStringLiteral("Organic Milk 1L"), QStringLiteral("GROC-002"), QString());
    add(QStringLiteral("MILK Powder"), QString(), QStringLiteral("555"));
    add(QStringLiteral("Stra\u00dfe Snack"), QString(), QString());
    m_suggestions.refresh();
}

void TestProductSuggestions::cleanup()
{
    m_store.reset();
}

void TestProductSuggestions::typing_narrows_and_widens_data()
{
    QTest::addColumn<QStringList>("keystrokes");
    QTest::addColumn<QList<qint64>>("ids");
    // "m" occurs in neither the bread's nor the snack's name, SKU or barcode, so only ids 2 and 3
    // match.
    QTest::newRow("any case, anywhere")
        << QStringList{u"m"_s, u"mi"_s, u"mil"_s} << QList<qint64>{2, 3};
    QTest::newRow("narrowed further") << QStringList{u"mil"_s, u"milk p"_s} << QList<qint64>{3};
    QTest::newRow("backspace widens again")
        << QStringList{u"milk p"_s, u"milk"_s} << QList<qint64>{2, 3};
    QTest::newRow("text inside the SKU") << QStringList{u"groc-00"_s} << QList<qint64>{1, 2};
    // "5" occurs in barcode 1234567890128 and in 555, so ids 1 and 3 match.
    QTest::newRow("text inside the barcode") << QStringList{u"5"_s} << QList<qint64>{1, 3};
    // Only name, SKU and barcode are searched, as everywhere in the catalogue.
    QTest::newRow("the words around them are not")
        << QStringList{u"sku: groc"_s} << QList<qint64>{};
    // "#3" is part of every shown line for id 3, yet the id is not searched.
    QTest::newRow("nor the id") << QStringList{u"#3"_s} << QList<qint64>{};
    // "STRAßE" finds "Straße": S, T, R, A and E match regardless of case, and ß matches itself.
    QTest::newRow("ASCII letters fold around other letters")
        << QStringList{QStringLiteral("STRA\u00dfE")} << QList<qint64>{4};
    // Clearing the text after "mil" gives nothing rather than everything.
    QTest::newRow("nothing typed") << QStringList{u"mil"_s, u""_s} << QList<qint64>{};
    QTest::newRow("only blanks") << QStringList{u"  "_s} << QList<qint64>{};
}

void TestProductSuggestions::typing_narrows_and_widens()
{
    QFETCH(QStringList, keystrokes);
    QFETCH(QList<qint64>, ids);
    QStringList shown;
    // Only the last result is kept; the earlier keystrokes exercise narrowing and widening on the
    // way there.
    for (const QString& typed : keystrokes)
        shown = m_suggestions.matching(typed);
    QList<qint64> found;
    for (const QString& text : shown) {
        // Each shown line must resolve back to an id, so the compared list also checks the order,
        // here by id.
        const auto id = m_suggestions.find_exact(text);
        QVERIFY2(id, qPrintable(text));
        found << *id;
    }
    QCOMPARE(found, ids);
}

// find_exact needs the whole line with its exact case and id: a missing part, a different id or
// lower case finds nothing.
void TestProductSuggestions::exact_text_finds_its_product()
{
    const QString bread =
        QStringLiteral("Whole Wheat Bread | SKU: GROC-001 | Barcode: 1234567890128 | #1");
    QCOMPARE(m_suggestions.matching(QStringLiteral("wheat")), QStringList{bread});
    QCOMPARE(m_suggestions.find_exact(bread), std::optional<qint64>(1));
    QCOMPARE(m_suggestions.find_exact(QStringLiteral("Organic Milk 1L | SKU: GROC-002 | #2")),
             std::optional<qint64>(2));
    QVERIFY(!m_suggestions.find_exact(QStringLiteral("Whole Wheat Bread | #1")));
    QVERIFY(!m_suggestions.find_exact(bread.toLower()));
    QVERIFY(!m_suggestions.find_exact(QStringLiteral("Organic Milk 1L | SKU: GROC-002 | #9")));
    QVERIFY(!m_suggestions.find_exact(QStringLiteral("Whole Wheat Bread")));
}

void TestProductSuggestions::changed_products_are_followed()
{
    // Saves and deletes after init are followed without refresh being called again.
    QCOMPARE(m_suggestions.matching(QStringLiteral("milk")).size(), 2);
    ProductSaveRequest renamed;
    renamed.id = 3;
    renamed.name = QStringLiteral("Oat Drink");
    renamed.barcode = QStringLiteral("555");
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, renamed).ok);
    add(QStringLiteral("Milk Chocolate"), QString(), QString());
    QCOMPARE(m_suggestions.matching(QStringLiteral("milk")),
             (QStringList{u"Organic Milk 1L | SKU: GROC-002 | #2"_s, u"Milk Chocolate | #5"_s}));
    QVERIFY(!m_suggestions.find_exact(QStringLiteral("MILK Powder | Barcode: 555 | #3")));
    QCOMPARE(m_suggestions.find_exact(QStringLiteral("Oat Drink | Barcode: 555 | #3")),
             std::optional<qint64>(3));
    QVERIFY(ProductController::delete_product(operator_bed::kAdministrator, 5).ok);
    QCOMPARE(m_suggestions.matching(QStringLiteral("milk")),
             QStringList{u"Organic Milk 1L | SKU: GROC-002 | #2"_s});
    QVERIFY(!m_suggestions.find_exact(QStringLiteral("Milk Chocolate | #5")));
}

void TestProductSuggestions::long_lists_are_cut_but_typing_on_finds_the_rest()
{
    for (int i = 1; i <= 50; ++i)
        add(QStringLiteral("Tea %1").arg(i), QString(), QString());
    // The four seeded products come first, so "Tea 1" has id 5 and "Tea 45" has id 49.
    const QStringList first = m_suggestions.matching(QStringLiteral("tea"), 10);
    QCOMPARE(first.size(), 10);
    QCOMPARE(first.first(), QStringLiteral("Tea 1 | #5"));
    // "Tea 45" is past the ten shown, yet typing on finds it.
    QCOMPARE(m_suggestions.matching(QStringLiteral("tea 45"), 10), QStringList{u"Tea 45 | #49"_s});
}

QTEST_GUILESS_MAIN(TestProductSuggestions)
#include "test_product_suggestions.moc"
