/*
 * Tests ProductSuggestions, which turns a list of catalogue products into one-line suggestion
 * texts and finds the product behind such a text. Before each slot, init loads four products
 * through reset. matching(text) or matching(text, limit) returns the texts that contain the typed
 * text, and find_exact maps a shown text back to its product. The expectations show the line
 * format "name | SKU: x | Barcode: y | #id", where empty SKU or barcode parts are left out.
 * Matching ignores case, also beyond ASCII, and can hit any part of the line.
 */
#include "views/product_suggestions.h"

#include <QtTest>

namespace {

// Sets only the four fields the suggestion text is built from; every other field keeps its
// default.
CatalogueProduct product(qint64 id, const QString& name, const QString& sku, const QString& barcode)
{
    CatalogueProduct p;
    p.id = id;
    p.name = name;
    p.sku = sku;
    p.barcode = barcode;
    return p;
}

} // namespace

class TestProductSuggestions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void typing_narrows_and_widens_data();
    void typing_narrows_and_widens();
    void exact_text_finds_its_product();
    void a_second_reset_follows_changed_products();
    void long_lists_are_cut_but_narrowing_keeps_every_match();

private:
    // One object serves every slot, and init reloads it before each one, so results from one slot
    // cannot leak into the next.
    ProductSuggestions m_suggestions;
};

void TestProductSuggestions::init()
{
    // The four products cover each shape of line: SKU and barcode, SKU only, barcode only, and
    // neither. Product 4's name has a sharp s to test case folding past ASCII.
    m_suggestions.reset({product(1, QStringLiteral("Whole Wheat Bread"), QStringLiteral("GROC-001"), QStringLiteral("1234567890128")),
                         product(2, QStringLiteral("Organic Milk 1L"), QStringLiteral("GROC-002"), QString()),
                         product(3, QStringLiteral("MILK Powder"), QString(), QStringLiteral("555")),
                         product(4, QStringLiteral("Stra\u00dfe Snack"), QString(), QString())});
}

void TestProductSuggestions::typing_narrows_and_widens_data()
{
    QTest::addColumn<QStringList>("keystrokes");
    QTest::addColumn<QList<qint64>>("ids");
    // "Organic Milk 1L" and "MILK Powder" both contain "mil" when case is ignored, at different
    // places. The ids come back in the order the products were loaded.
    QTest::newRow("any case, anywhere") << QStringList{"m", "mi", "mil"} << QList<qint64>{2, 3};
    QTest::newRow("narrowed further") << QStringList{"mil", "milk p"} << QList<qint64>{3};
    QTest::newRow("backspace widens again") << QStringList{"milk p", "milk"} << QList<qint64>{2, 3};
    // "sku: groc" appears only in the "SKU: GROC-..." part of products 1 and 2, so the search
    // covers the whole line and not just the name.
    QTest::newRow("text inside the SKU part") << QStringList{"sku: groc"} << QList<qint64>{1, 2};
    // "#3" occurs only in product 3's id suffix.
    QTest::newRow("id suffix") << QStringList{"#3"} << QList<qint64>{3};
    QTest::newRow("case folding beyond ASCII") << QStringList{QStringLiteral("STRA\u00dfE")} << QList<qint64>{4};
    // An empty query gives no suggestions, not the whole catalogue.
    QTest::newRow("nothing typed") << QStringList{"mil", ""} << QList<qint64>{};
}

void TestProductSuggestions::typing_narrows_and_widens()
{
    QFETCH(QStringList, keystrokes);
    QFETCH(QList<qint64>, ids);
    QStringList shown;
    // Only the last keystroke's result is checked. The earlier calls make a narrowing or widening
    // query follow another query on the same object.
    for (const QString& typed : keystrokes)
        shown = m_suggestions.matching(typed);
    QList<qint64> found;
    for (const QString& text : shown)
        found << m_suggestions.find_exact(text)->id;
    QCOMPARE(found, ids);
}

void TestProductSuggestions::exact_text_finds_its_product()
{
    const QString bread = QStringLiteral("Whole Wheat Bread | SKU: GROC-001 | Barcode: 1234567890128 | #1");
    QVERIFY(m_suggestions.find_exact(bread));
    QCOMPARE(m_suggestions.find_exact(bread)->name, QStringLiteral("Whole Wheat Bread"));
    QCOMPARE(ProductSuggestions::text_of(*m_suggestions.find_exact(bread)), bread);
    // Find_exact needs the whole line with its case. A shortened line and a lowercased one both
    // miss, and so does a right name and SKU with a wrong id.
    QVERIFY(!m_suggestions.find_exact(QStringLiteral("Whole Wheat Bread | #1")));
    QVERIFY(!m_suggestions.find_exact(bread.toLower()));
    QVERIFY(!m_suggestions.find_exact(QStringLiteral("Organic Milk 1L | SKU: GROC-002 | #9")));
}

void TestProductSuggestions::a_second_reset_follows_changed_products()
{
    // A query before the new list makes sure nothing kept from the old products shows up
    // afterwards.
    m_suggestions.matching(QStringLiteral("milk"));
    m_suggestions.reset({product(2, QStringLiteral("Organic Milk 1L"), QStringLiteral("GROC-002"), QString()),
                         product(3, QStringLiteral("Oat Drink"), QString(), QStringLiteral("555")),
                         product(7, QStringLiteral("Milk Chocolate"), QString(), QString())});
    // Product 3, now named "Oat Drink", drops out, and the new product 7 comes in. The order
    // follows the new list.
    QCOMPARE(m_suggestions.matching(QStringLiteral("milk")),
             (QStringList{"Organic Milk 1L | SKU: GROC-002 | #2", "Milk Chocolate | #7"}));
    QVERIFY(!m_suggestions.find_exact(QStringLiteral("MILK Powder | Barcode: 555 | #3")));
    QVERIFY(m_suggestions.find_exact(QStringLiteral("Oat Drink | Barcode: 555 | #3")));
}

void TestProductSuggestions::long_lists_are_cut_but_narrowing_keeps_every_match()
{
    std::vector<CatalogueProduct> many;
    for (int i = 1; i <= 50; ++i)
        many.push_back(product(i, QStringLiteral("Tea %1").arg(i), QString(), QString()));
    m_suggestions.reset(many);
    // The limit of 10 caps the 50 hits. The first one shown is the first product loaded.
    const QStringList first = m_suggestions.matching(QStringLiteral("tea"), 10);
    QCOMPARE(first.size(), 10);
    QCOMPARE(first.first(), QStringLiteral("Tea 1 | #1"));
    // "Tea 45" is past the ten shown, yet typing on still finds it.
    QCOMPARE(m_suggestions.matching(QStringLiteral("tea 45"), 10), QStringList{"Tea 45 | #45"});
}

// No widgets are created, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestProductSuggestions)
#include "test_product_suggestions.moc"
