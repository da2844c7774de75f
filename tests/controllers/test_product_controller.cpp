/*
 * Exercises ProductController against a freshly seeded test store: catalogue listing and search,
 * barcode and PLU lookup, product create, update and delete with their stock-ledger effects,
 * duplicate checks, and category and brand upkeep. Each test calls the controller, then checks the
 * returned OpResult message or reads the tables directly through the probe helpers or a raw
 * session. Data-driven tests pair a _data function that builds rows with a body that fetches them.
 * QtTest runs init before and cleanup after every row, so rows never see each other's writes.
 * Every save and delete here is made as operator_bed::kAdministrator.
 */
#include "controllers/product_controller.h"
#include "operator_bed.h"
#include "scale_barcode.h"
#include "store_probe.h"
#include "test_store.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Builds a minimal save request with a fixed selling price of 10.0, so tests only spell out the
// fields they care about; with the default stock of 0 a new product writes no opening ledger row.
ProductSaveRequest product(QAnyStringView name, QAnyStringView sku, QAnyStringView barcode,
                           double stock = 0.0)
{
    ProductSaveRequest r;
    r.name = name.toString();
    r.sku = sku.toString();
    r.barcode = barcode.toString();
    r.selling_price = 10.0;
    r.stock_qty = stock;
    return r;
}

// Reads the id straight from the products table, so tests can address a product they just created
// without the controller telling them its id.
qint64 id_of_sku(const QString& sku)
{
    return probe::integer("SELECT id FROM products WHERE sku = ?", sku);
}

// Keeps the listing's order, so every QCOMPARE against a name list also checks the order the
// controller returns.
QStringList names(const std::vector<CatalogueProduct>& list)
{
    QStringList out;
    for (const auto& p : list)
        out << p.name;
    return out;
}

} // namespace

// Each slot below is a separate QtTest case; those with a matching _data slot run once per data
// row.
class TestProductController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listing_filters_data();
    void listing_filters();
    void indexed_search_equals_like_data();
    void indexed_search_equals_like();
    void search_index_follows_changes();
    void listing_fills_missing_values();
    void barcode_lookup_is_exact_data();
    void barcode_lookup_is_exact();
    void create_writes_the_opening_ledger_row_data();
    void create_writes_the_opening_ledger_row();
    void update_writes_the_stock_difference();
    void duplicates_are_refused_sku_first_data();
    void duplicates_are_refused_sku_first();
    void update_of_a_missing_product();
    void amounts_that_are_not_numbers_store_nothing();
    void delete_rules();
    void categories_and_brands();
    void get_or_create_ignores_case();
    void weighed_goods_rules_data();
    void weighed_goods_rules();

private:
    // Owned per test: created in init and destroyed in cleanup, so every case starts from the same
    // seed.
    std::unique_ptr<TestStore> m_store;
};

void TestProductController::init()
{
    m_store = std::make_unique<TestStore>();
    // The seed supplies the products, categories and brands that the data tables name, such as
    // category 3 and the barcodes used in the lookup rows.
    m_store->seed();
    m_store->mark_log();
}

void TestProductController::cleanup()
{
    // Dropping the store after each case keeps the next case from inheriting rows written here.
    m_store.reset();
}

void TestProductController::listing_filters_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<qint64>("category");
    QTest::addColumn<qint64>("brand");
    QTest::addColumn<QStringList>("expected");
    // The full seeded catalogue in listing order; rows whose filter matches everything expect
    // exactly this list.
    const QStringList all = {u"Whole Wheat Bread"_s,
                             u"Organic Milk 1L"_s,
                             u"Nescafe Instant Coffee 200g"_s,
                             u"Paracetamol 500mg 10s"_s,
                             u"Lipitor Cholesterol 10mg"_s,
                             u"Men's Slim Fit Jeans"_s,
                             u"Classic Cotton T-Shirt"_s,
                             u"Bosch Cordless Drill 18V"_s,
                             u"Samsung 24\" LED Monitor"_s,
                             u"Samsung Galaxy Buds"_s,
                             u"KHADI TUNICS"_s};
    // An empty search with category and brand 0 means no filtering at all.
    QTest::newRow("nothing filters nothing") << "" << qint64(0) << qint64(0) << all;
    QTest::newRow("name, any case")
        << "MIL" << qint64(0) << qint64(0) << QStringList{u"Organic Milk 1L"_s};
    // The lower-case "med-00" still finds both medical products, so SKU matching ignores ASCII
    // case.
    QTest::newRow("sku") << "med-00" << qint64(0) << qint64(0)
                         << QStringList{u"Paracetamol 500mg 10s"_s, u"Lipitor Cholesterol 10mg"_s};
    // A barcode matches by substring: "1238846" sits inside the barcode "11238846" that the lookup
    // table below gives for the same product.
    QTest::newRow("barcode part") << "1238846" << qint64(0) << qint64(0)
                                  << QStringList{u"KHADI TUNICS"_s};
    // The search text reaches LIKE unescaped, so "_" matches any single character and every
    // product comes back.
    QTest::newRow("underscore is a wildcard") << "_" << qint64(0) << qint64(0) << all;
    QTest::newRow("per cent is a wildcard")
        << "Sam%Buds" << qint64(0) << qint64(0) << QStringList{u"Samsung Galaxy Buds"_s};
    QTest::newRow("category 3 (Garments)")
        << "" << qint64(3) << qint64(0)
        << QStringList{u"Men's Slim Fit Jeans"_s, u"Classic Cotton T-Shirt"_s, u"KHADI TUNICS"_s};
    // Category and brand filters combine with AND: of the three category 3 products, only one
    // carries brand 6.
    QTest::newRow("category and brand")
        << "" << qint64(3) << qint64(6) << QStringList{u"KHADI TUNICS"_s};
    QTest::newRow("filters and search")
        << "jeans" << qint64(3) << qint64(0) << QStringList{u"Men's Slim Fit Jeans"_s};
    QTest::newRow("nothing matches") << "zzz" << qint64(0) << qint64(0) << QStringList{};
}

void TestProductController::listing_filters()
{
    QFETCH(QString, search);
    QFETCH(qint64, category);
    QFETCH(qint64, brand);
    QFETCH(QStringList, expected);
    // Category and brand 0 are passed through as "no filter", as the first data row shows.
    QCOMPARE(names(ProductController::get_all_products(search, category, brand)), expected);
}

// Each search text is checked against a plain LIKE over name, SKU and barcode, so the indexed path
// must give the same rows in the same order for quoting, operator words, case and short inputs.
void TestProductController::indexed_search_equals_like_data()
{
    QTest::addColumn<QString>("search");
    QTest::newRow("three letters") << "ung";
    QTest::newRow("digits of barcodes") << "890";
    QTest::newRow("mixed case") << "sAmSuNg";
    QTest::newRow("double quote") << "24\"";
    QTest::newRow("FTS operator words") << "Buds OR Jeans";
    // SQLite's LIKE folds only ASCII case, so "ÉCL" does not match "éclair"; the indexed search
    // must not match it either.
    QTest::newRow("non-ASCII case is not folded by LIKE") << QStringLiteral("\u00c9CL");
    QTest::newRow("apostrophe") << "n's S";
    // Two characters, but three UTF-16 units: too short for the trigram index.
    QTest::newRow("emoji and a letter") << QStringLiteral("\U0001F600a");
    // Four UTF-16 units, which is long enough for the index, unlike the row above.
    QTest::newRow("emoji and two letters") << QStringLiteral("\U0001F600aa");
}

void TestProductController::indexed_search_equals_like()
{
    QFETCH(QString, search);
    // Three extra products give the non-ASCII rows something to find: an accented name, an emoji
    // inside a name, and an emoji inside a SKU.
    ProductSaveRequest accented = product(QStringLiteral("\u00e9clair box"), "EC-1", "3001");
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, accented).ok);
    QVERIFY(ProductController::save_product(
                operator_bed::kAdministrator,
                product(QStringLiteral("Party \U0001F600aa hats"), "EM-1", "3002"))
                .ok);
    QVERIFY(ProductController::save_product(
                operator_bed::kAdministrator,
                product(QStringLiteral("Balloons"), QStringLiteral("\U0001F600a-2"), "3003"))
                .ok);
    QStringList expected;
    get_db_session([&](Session& s) {
        // ?1 is bound once and reused for all three columns; ORDER BY id fixes the order the
        // controller's listing is expected to match.
        auto row = s.query(
            "SELECT name FROM products WHERE name LIKE ?1 OR sku LIKE ?1 OR barcode LIKE ?1 "
            "ORDER BY id",
            QStringLiteral("%") + search + QStringLiteral("%"));
        while (row.executeStep())
            expected << column::text(row.getColumn(0));
    });
    QCOMPARE(names(ProductController::get_all_products(search)), expected);
}

void TestProductController::search_index_follows_changes()
{
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator,
                                            product("Basmati Rice", "RICE-1", "4001", 0))
                .ok);
    ProductSaveRequest renamed = product("Jasmine Grain", "RICE-9", "4009", 0);
    // Setting an id turns the same save call into an update of the product created above.
    renamed.id = id_of_sku(QStringLiteral("RICE-1"));
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, renamed).ok);
    // After the rename, neither the old name nor the old SKU may still be found, so the search
    // data must be replaced on update, not only added to.
    QVERIFY(names(ProductController::get_all_products(QStringLiteral("Basmati"))).isEmpty());
    QVERIFY(names(ProductController::get_all_products(QStringLiteral("RICE-1"))).isEmpty());
    QCOMPARE(names(ProductController::get_all_products(QStringLiteral("smine"))),
             QStringList{u"Jasmine Grain"_s});
    QCOMPARE(names(ProductController::get_all_products(QStringLiteral("ice-9"))),
             QStringList{u"Jasmine Grain"_s});
    // Deleting the product must also drop it from search, checked with a substring of the new
    // name.
    QVERIFY(ProductController::delete_product(operator_bed::kAdministrator, *renamed.id).ok);
    QVERIFY(names(ProductController::get_all_products(QStringLiteral("smine"))).isEmpty());
}

void TestProductController::listing_fills_missing_values()
{
    // Only a name is set: no category, brand, SKU, barcode or image.
    ProductSaveRequest bare;
    bare.name = QStringLiteral("Loose Sugar");
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, bare).ok);
    const auto list = ProductController::get_all_products(QStringLiteral("Loose"));
    QCOMPARE(list.size(), size_t(1));
    const CatalogueProduct& p = list.front();
    // The listing shows placeholder names for a missing category and brand while the ids stay
    // empty.
    QCOMPARE(p.category_name, QStringLiteral("Uncategorized"));
    QCOMPARE(p.brand_name, QStringLiteral("Generic"));
    QVERIFY(!p.category_id && !p.brand_id);
    QVERIFY(p.sku.isEmpty() && p.barcode.isEmpty() && p.image_path.isEmpty());
    // A product saved without a minimum stock alert is listed with 5.0.
    QCOMPARE(p.min_stock_alert, 5.0);
    // Blank SKU and barcode are stored as NULL, not as empty strings, even though the listing
    // shows them as empty.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sku IS NULL AND barcode IS NULL"),
             1);
}

// An empty "found" means the lookup must return nothing.
void TestProductController::barcode_lookup_is_exact_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("found");
    QTest::newRow("exact") << "1234567890128"
                           << "Whole Wheat Bread";
    QTest::newRow("eight digits") << "11238846"
                                  << "KHADI TUNICS";
    QTest::newRow("SKU is not a barcode") << "GROC-001"
                                          << "";
    // No trimming: one leading blank is enough to miss.
    QTest::newRow("leading blank") << " 1234567890128"
                                   << "";
    // The first twelve digits of a thirteen-digit barcode find nothing, so unlike the listing
    // search this lookup is not a substring match.
    QTest::newRow("part of a barcode") << "123456789012"
                                       << "";
}

void TestProductController::barcode_lookup_is_exact()
{
    QFETCH(QString, code);
    QFETCH(QString, found);
    const auto p = ProductController::get_product_by_barcode(code);
    QCOMPARE(p.has_value(), !found.isEmpty());
    if (p) {
        QCOMPARE(p->name, found);
        // The returned barcode must equal the code asked for, confirming an exact match and not a
        // near one.
        QCOMPARE(p->barcode, code);
    }
}

void TestProductController::create_writes_the_opening_ledger_row_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<int>("rows");
    // Only a positive opening stock writes a ledger row; zero and negative stock write none, yet
    // the product is still created.
    QTest::newRow("opening stock 12") << 12.0 << 1;
    QTest::newRow("opening stock 0") << 0.0 << 0;
    QTest::newRow("opening stock -3") << -3.0 << 0;
}

void TestProductController::create_writes_the_opening_ledger_row()
{
    QFETCH(double, stock);
    QFETCH(int, rows);
    const OpResult r = ProductController::save_product(operator_bed::kAdministrator,
                                                       product("Tea", "TEA-1", "5000", stock));
    QVERIFY(r.ok);
    QCOMPARE(r.message, QStringLiteral("Product created successfully."));
    const qint64 id = id_of_sku(QStringLiteral("TEA-1"));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE product_id = ?", id),
             qint64(rows));
    if (rows) {
        // The row is a Manual Adjustment of the full opening quantity, stored as a real (12.0),
        // with no reference id.
        QCOMPARE(
            probe::text("SELECT change_type || '|' || quantity_changed || '|' || notes || '|' || "
                        "IFNULL(reference_id, 'none') FROM stock_history WHERE product_id = ?",
                        id),
            QStringLiteral("Manual Adjustment|12.0|Initial stock seeding.|none"));
    }
}

void TestProductController::update_writes_the_stock_difference()
{
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator,
                                            product("Tea", "TEA-1", "5000", 10))
                .ok);
    // Same SKU and barcode as the stored product, so the duplicate checks must skip the product
    // being edited.
    ProductSaveRequest edit = product("Tea Leaves", "TEA-1", "5000", 7);
    edit.id = id_of_sku(QStringLiteral("TEA-1"));
    const OpResult r = ProductController::save_product(operator_bed::kAdministrator, edit);
    QVERIFY(r.ok);
    QCOMPARE(r.message, QStringLiteral("Product updated successfully."));
    QCOMPARE(probe::text("SELECT name FROM products WHERE id = ?", *edit.id),
             QStringLiteral("Tea Leaves"));
    // Stock goes from 10 to 7, so the newest ledger row (ORDER BY id DESC) records the difference,
    // -3.0, not the new level.
    QCOMPARE(probe::text(
                 "SELECT quantity_changed || '|' || notes FROM stock_history WHERE product_id = ? "
                 "ORDER BY id DESC",
                 *edit.id),
             QStringLiteral("-3.0|Stock adjusted during product update."));
    // Saving again with the same stock (and its own SKU and barcode) writes no row.
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, edit).ok);
    // Two rows: the opening 10 and the -3 adjustment; the repeat save added none.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE product_id = ?", *edit.id),
             2);
}

void TestProductController::duplicates_are_refused_sku_first_data()
{
    QTest::addColumn<QString>("sku");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("message");
    // The SKU and barcode both belong to seeded products; the SKU message wins, so SKU is checked
    // before barcode.
    QTest::newRow("both collide: SKU wins") << "GROC-001"
                                            << "1234567890135"
                                            << "A product with this SKU already exists.";
    QTest::newRow("barcode collides") << "NEW-1"
                                      << "1234567890135"
                                      << "A product with this Barcode already exists.";
    // "groc-001" is accepted next to the seeded "GROC-001", so the SKU uniqueness check is
    // case-sensitive.
    QTest::newRow("SKU case matters") << "groc-001"
                                      << "777"
                                      << "";
}

void TestProductController::duplicates_are_refused_sku_first()
{
    QFETCH(QString, sku);
    QFETCH(QString, barcode);
    QFETCH(QString, message);
    const qint64 before = probe::rows("products");
    const OpResult r =
        ProductController::save_product(operator_bed::kAdministrator, product("Dup", sku, barcode));
    QCOMPARE(r.ok, message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(r.message, message);
        // A refused save must leave the product count unchanged.
        QCOMPARE(probe::rows("products"), before);
    }
    // The same collision when updating another product.
    ProductSaveRequest edit = product("Coffee", sku, barcode);
    // Product 3 is an existing seeded product, so the same collisions must also be refused on
    // update.
    edit.id = 3;
    if (!message.isEmpty())
        QCOMPARE(ProductController::save_product(operator_bed::kAdministrator, edit).message,
                 message);
}

void TestProductController::update_of_a_missing_product()
{
    ProductSaveRequest edit = product("Ghost", "G-1", "999");
    // No product has id 4242, so the update is refused rather than turned into a create.
    edit.id = 4242;
    const OpResult r = ProductController::save_product(operator_bed::kAdministrator, edit);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("Product to update was not found."));
}

void TestProductController::amounts_that_are_not_numbers_store_nothing()
{
    ProductSaveRequest bad = product("Bad", "B-1", "888", 3);
    // A NaN price is refused and reported in the database-error wording, and nothing is written.
    bad.selling_price = std::numeric_limits<double>::quiet_NaN();
    const qint64 before = probe::rows("products");
    const OpResult r = ProductController::save_product(operator_bed::kAdministrator, bad);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("Database error: selling_price is not a number"));
    QCOMPARE(probe::rows("products"), before);
    // The failure is also logged with the save-error prefix.
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Error saving product: selling_price is not a number")));
}

void TestProductController::delete_rules()
{
    // With zero opening stock this product has no ledger rows.
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator,
                                            product("Never Moved", "NM-1", "101", 0))
                .ok);
    // Opening stock 5 writes one ledger row, which later keeps this product from being deleted.
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator,
                                            product("Opened", "OP-1", "102", 5))
                .ok);
    const qint64 never_moved = id_of_sku(QStringLiteral("NM-1"));
    const qint64 opened = id_of_sku(QStringLiteral("OP-1"));

    OpResult r = ProductController::delete_product(operator_bed::kAdministrator, never_moved);
    QVERIFY(r.ok);
    QCOMPARE(r.message, QStringLiteral("Product deleted successfully."));
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Product ID %1 deleted successfully.").arg(never_moved)));

    // The ledger row blocks the delete: the call fails with a database error and both the product
    // and its history stay.
    r = ProductController::delete_product(operator_bed::kAdministrator, opened);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.startsWith(QStringLiteral("Database error: ")), qPrintable(r.message));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE id = ?", opened), 1);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE product_id = ?", opened), 1);

    // An unknown id is reported as not found rather than as a database error.
    r = ProductController::delete_product(operator_bed::kAdministrator, 4242);
    QCOMPARE(r.message, QStringLiteral("Product not found."));
    // A seeded product that never moved can go; its category stays.
    QVERIFY(ProductController::delete_product(operator_bed::kAdministrator, 11).ok);
    // Five seeded categories remain, so deleting a product never removes its category.
    QCOMPARE(probe::rows("categories"), 5);
}

void TestProductController::categories_and_brands()
{
    // Accepted although "Grocery" is seeded: save_category compares names case-sensitively, unlike
    // _get_or_create_category below.
    QVERIFY(
        ProductController::save_category(operator_bed::kAdministrator, QStringLiteral("grocery"))
            .ok);
    QVERIFY(ProductController::save_category(operator_bed::kAdministrator,
                                             QStringLiteral("Apparel"), QStringLiteral("Clothes"))
                .ok);
    QStringList order;
    for (const auto& c : ProductController::get_categories())
        order << c.name;
    // Byte order: capitals before small letters.
    QCOMPARE(order, (QStringList{u"Apparel"_s, u"Electronics"_s, u"Garments"_s, u"Grocery"_s,
                                 u"Hardware"_s, u"Medical"_s, u"grocery"_s}));

    OpResult r =
        ProductController::save_category(operator_bed::kAdministrator, QStringLiteral("Grocery"));
    QCOMPARE(r.message, QStringLiteral("Category name already exists."));
    // Saving a category under its own current name, with its own id, is not a duplicate.
    r = ProductController::save_category(operator_bed::kAdministrator, QStringLiteral("Grocery"),
                                         QString(), 1); // itself
    QVERIFY(r.ok);
    // A rename aimed at a missing id is refused before any name check passes.
    r = ProductController::save_category(operator_bed::kAdministrator, QStringLiteral("Food"),
                                         QString(), 4242);
    QCOMPARE(r.message, QStringLiteral("Category not found."));
    r = ProductController::save_category(operator_bed::kAdministrator, QStringLiteral("Food"),
                                         QString(), 1);
    QCOMPARE(r.message, QStringLiteral("Category saved successfully."));
    // An empty description is stored as an empty string: a NULL description would make the
    // concatenation NULL and the text would not be "Food|".
    QCOMPARE(probe::text("SELECT name || '|' || description FROM categories WHERE id = 1"),
             QStringLiteral("Food|"));

    QCOMPARE(ProductController::save_brand(operator_bed::kAdministrator, QStringLiteral("Nestle"))
                 .message,
             QStringLiteral("Brand name already exists."));
    // As with categories, a missing brand id is refused.
    QCOMPARE(ProductController::save_brand(operator_bed::kAdministrator, QStringLiteral("Acme"),
                                           QString(), 4242)
                 .message,
             QStringLiteral("Brand not found."));
    QVERIFY(ProductController::save_brand(operator_bed::kAdministrator, QStringLiteral("Acme")).ok);
    // The new brand is expected at the head of the brand list.
    QCOMPARE(ProductController::get_brands().front().name, QStringLiteral("Acme"));
}

void TestProductController::get_or_create_ignores_case()
{
    // Adds a lower-case "grocery" so that a case-insensitive lookup has two candidates.
    QVERIFY(
        ProductController::save_category(operator_bed::kAdministrator, QStringLiteral("grocery"))
            .ok);
    const qint64 seeded = probe::integer("SELECT id FROM categories WHERE name = 'Grocery'");
    // "GROCERY" returns the seeded "Grocery" id, not the lower-case one added above.
    QCOMPARE(ProductController::_get_or_create_category(operator_bed::kAdministrator,
                                                        QStringLiteral("GROCERY")),
             std::optional<qint64>(seeded));
    // Blank text and a null QVariant both yield no id, and nothing is created.
    QCOMPARE(ProductController::_get_or_create_category(operator_bed::kAdministrator,
                                                        QStringLiteral("  ")),
             std::optional<qint64>());
    QCOMPARE(ProductController::_get_or_create_category(operator_bed::kAdministrator, QVariant()),
             std::optional<qint64>());

    // The name is trimmed before it is stored, and the new brand gets a fixed description.
    const auto created = ProductController::_get_or_create_brand(operator_bed::kAdministrator,
                                                                 QStringLiteral("  Zeta Foods "));
    QVERIFY(created);
    QCOMPARE(probe::text("SELECT name || '|' || description FROM brands WHERE id = ?", *created),
             QStringLiteral("Zeta Foods|Auto-created during import"));
    // A second call in a different case finds the brand just created instead of making another.
    QCOMPARE(ProductController::_get_or_create_brand(operator_bed::kAdministrator,
                                                     QStringLiteral("zeta foods")),
             created);
    // Numbers read from a spreadsheet become names too.
    QVERIFY(ProductController::_get_or_create_brand(operator_bed::kAdministrator, QVariant(2024)));
    // The number 2024 is stored as the brand name "2024", and only once.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM brands WHERE name = '2024'"), 1);
}

void TestProductController::weighed_goods_rules_data()
{
    QTest::addColumn<bool>("by_weight");
    QTest::addColumn<QString>("unit"); // empty: the request carries no unit
    QTest::addColumn<qint64>("plu");   // 0: none
    QTest::addColumn<QString>("refused");
    // KGS, GMS and LTR are accepted for weighed goods; a PLU is optional and up to 999999 (six
    // digits) is allowed.
    QTest::newRow("rice by the kilo") << true << u"KGS"_s << qint64(123) << QString();
    QTest::newRow("sweets by the gram") << true << u"GMS"_s << qint64(999999) << QString();
    QTest::newRow("oil by the litre, no PLU") << true << u"LTR"_s << qint64(0) << QString();
    // A PLU is allowed on a product not sold by weight.
    QTest::newRow("a piece with a PLU") << false << u"NOS"_s << qint64(42) << QString();
    QTest::newRow("by weight in pieces")
        << true << u"NOS"_s << qint64(0)
        << u"A product sold by weight is sold in KGS, GMS, LTR or MLT: choose one of those "
           "units."_s;
    // With no GST unit in the request the product keeps the default NOS, which is refused for
    // weighed goods.
    QTest::newRow("by weight, unit left as it is (NOS)")
        << true << QString() << qint64(0)
        << u"A product sold by weight is sold in KGS, GMS, LTR or MLT: choose one of those "
           "units."_s;
    QTest::newRow("PLU of seven digits")
        << true << u"KGS"_s << qint64(1234567)
        << u"The PLU is the item code the scale prints: 1 to 6 digits."_s;
    // The PLU range is checked even for a product not sold by weight.
    QTest::newRow("negative PLU") << false << u"KGS"_s << qint64(-5)
                                  << u"The PLU is the item code the scale prints: 1 to 6 "
                                     "digits."_s;
    // 777 is taken by the Toor Dal fixture saved at the start of each row.
    QTest::newRow("PLU of another product")
        << true << u"KGS"_s << qint64(777) << u"A product with this PLU already exists."_s;
}

void TestProductController::weighed_goods_rules()
{
    QFETCH(bool, by_weight);
    QFETCH(QString, unit);
    QFETCH(qint64, plu);
    QFETCH(QString, refused);
    ProductSaveRequest dal = product("Toor Dal", "DAL-1", "8900001", 0);
    // This product owns PLU 777 and is sold by the kilo, giving the duplicate-PLU row a collision.
    dal.weighing = ProductWeighing{true, 777};
    dal.gst = ProductGst{};
    dal.gst->unit = u"KGS"_s;
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, dal).ok);

    ProductSaveRequest r = product("Basmati Rice", "RICE-1", "8900002", 0);
    if (!unit.isEmpty()) {
        r.gst = ProductGst{};
        r.gst->unit = unit;
    }
    // A PLU of 0 in the data table is sent as no PLU at all.
    r.weighing = ProductWeighing{by_weight, plu ? std::optional(plu) : std::nullopt};
    // The rules hold for a new product and for an edited one alike.
    for (const bool editing : {false, true}) {
        if (editing) {
            QVERIFY(ProductController::save_product(operator_bed::kAdministrator,
                                                    product("Basmati Rice", "RICE-1", "8900002", 0))
                        .ok);
            r.id = id_of_sku(u"RICE-1"_s);
        }
        const OpResult result = ProductController::save_product(operator_bed::kAdministrator, r);
        if (!refused.isEmpty()) {
            QCOMPARE(result.message, refused);
            QVERIFY(!result.ok);
            // On refusal no RICE-1 row may carry weighing data: on create there is no row, on edit
            // the plain row stays unweighed.
            QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sku = 'RICE-1' AND "
                                    "(IFNULL(sold_by_weight, 0) != 0 OR plu IS NOT NULL)"),
                     0);
            continue;
        }
        QVERIFY2(result.ok, qPrintable(result.message));
        const qint64 id = id_of_sku(u"RICE-1"_s);
        const auto found = ProductController::get_product(id);
        QVERIFY(found);
        QCOMPARE(found->sold_by_weight, by_weight);
        // A missing PLU reads back as 0, matching how the data table writes "none".
        QCOMPARE(found->plu.value_or(0), plu);
        if (plu) {
            const auto by_plu = ProductController::get_product_by_plu(plu);
            QVERIFY(by_plu);
            QCOMPARE(by_plu->id, id);
            // The PLU lookup also returns the unit the request set.
            QCOMPARE(by_plu->unit, unit);
        }
        // An edit that says nothing of weighing keeps it.
        ProductSaveRequest rename = product("Basmati Rice 1121", "RICE-1", "8900002", 0);
        rename.id = id;
        QVERIFY(ProductController::save_product(operator_bed::kAdministrator, rename).ok);
        // A request without weighing data leaves the stored weighing settings unchanged.
        QCOMPARE(ProductController::get_product(id)->sold_by_weight, by_weight);
        // Deleting here frees the SKU so the editing pass can create the product again.
        QVERIFY(ProductController::delete_product(operator_bed::kAdministrator, id).ok);
    }
    // A PLU no product holds finds nothing.
    QVERIFY(!ProductController::get_product_by_plu(424242));
}

QTEST_GUILESS_MAIN(TestProductController)
#include "test_product_controller.moc"
