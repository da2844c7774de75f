#include "controllers/product_controller.h"
#include "database/connection.h"
#include "platform/xlsx_reader.h"
#include "store_probe.h"
#include "test_store.h"
#include "zip_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One worksheet row: texts as inline strings, numbers and booleans as such,
// invalid values as no cell.
QByteArray row_xml(int number, const QVariantList& values)
{
    QByteArray xml = "<row r=\"" + QByteArray::number(number) + "\">";
    for (int col = 0; col < values.size(); ++col) {
        const QVariant& v = values[col];
        const QByteArray ref =
            QByteArray(1, static_cast<char>('A' + col)) + QByteArray::number(number);
        if (v.typeId() == QMetaType::QString)
            xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                   v.toString().toHtmlEscaped().toUtf8() + "</t></is></c>";
        else if (v.typeId() == QMetaType::Bool)
            xml += "<c r=\"" + ref + "\" t=\"b\"><v>" + (v.toBool() ? "1" : "0") + "</v></c>";
        else if (v.isValid())
            xml +=
                "<c r=\"" + ref + "\"><v>" + QByteArray::number(v.toDouble(), 'g', 17) + "</v></c>";
    }
    return xml + "</row>";
}

QByteArray workbook(const std::vector<QVariantList>& rows)
{
    QByteArray xml;
    for (size_t i = 0; i < rows.size(); ++i)
        xml += row_xml(static_cast<int>(i) + 1, rows[i]);
    return zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(xml)));
}

QString fixture(const char* name)
{
    return QStringLiteral(TILLORA_FIXTURES "/xlsx/") + QLatin1String(name);
}

// The rows of a workbook, or the reader's complaint as a test failure.
std::vector<xlsx::Row> read_rows(const QString& path, QString* sheet_name = nullptr)
{
    std::vector<xlsx::Row> rows;
    try {
        const xlsx::Reader reader(path);
        if (sheet_name)
            *sheet_name = reader.sheet_name();
        reader.for_each_row([&](const xlsx::Row& r) {
            rows.push_back(r);
            return true;
        });
    } catch (const xlsx::Error& e) {
        qWarning("cannot read %s: %s", qPrintable(path), e.what());
    }
    return rows;
}

QString imported(int inserted, int skipped)
{
    return QStringLiteral("Import complete.\nSuccessfully Inserted: %1\nSkipped (Existing): %2")
        .arg(inserted)
        .arg(skipped);
}

// What the store holds, to see that a refused import changed nothing.
QString store_state()
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(probe::rows("products"))
        .arg(probe::rows("categories"))
        .arg(probe::rows("brands"))
        .arg(probe::rows("stock_history"));
}

QString v(const char* sql, const QString& key)
{
    return probe::text(sql, key);
}

} // namespace

class TestProductWorkbooks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void export_writes_the_products_sheet();
    void export_of_an_empty_catalogue_has_the_headers_only();
    void export_to_a_folder_that_does_not_exist_fails();
    void export_then_import_into_a_fresh_store_reproduces_the_catalogue();
    void import_of_its_own_export_skips_everything();
    void headers_in_any_case_order_and_blanks();
    void refused_sheets_data();
    void refused_sheets();
    void generated_skus_and_empty_names();
    void text_in_number_cells_data();
    void text_in_number_cells();
    void numeric_codes_keep_their_digits_data();
    void numeric_codes_keep_their_digits();
    void categories_and_ledger_rows();
    void workbooks_of_other_writers();
    void malformed_files_leave_the_store_unchanged_data();
    void malformed_files_leave_the_store_unchanged();
    void a_cancelled_import_keeps_and_reports_its_saved_rows();

private:
    QString write(const QByteArray& bytes)
    {
        const QString path = m_files->filePath(QStringLiteral("in%1.xlsx").arg(++m_count));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test workbook");
        return path;
    }

    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<QTemporaryDir> m_files;
    int m_count = 0;
};

void TestProductWorkbooks::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    m_files = std::make_unique<QTemporaryDir>();
}

void TestProductWorkbooks::cleanup()
{
    m_store.reset();
    m_files.reset();
}

void TestProductWorkbooks::export_writes_the_products_sheet()
{
    ProductSaveRequest loose;
    loose.name = QStringLiteral("Loose Nails");
    loose.sku = QStringLiteral("=NAILS");
    loose.barcode = QString();
    loose.stock_qty = 10.125;
    loose.selling_price = 250000;
    QVERIFY(ProductController::save_product(loose).ok);

    const QString path = m_files->filePath(QStringLiteral("products.xlsx"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    const OpResult result = ProductController::export_products_to_excel(path);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.message, QStringLiteral("Export successful."));
    // Nothing but the workbook is left in the folder.
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("products.xlsx")});

    QString sheet;
    const auto rows = read_rows(path, &sheet);
    QCOMPARE(sheet, QStringLiteral("Products"));
    QCOMPARE(static_cast<qint64>(rows.size()), probe::rows("products") + 1);
    QStringList headers;
    for (int c = 0; c < 11; ++c)
        headers << rows[0].value(c).toString();
    QCOMPARE(headers, QStringList({u"Name"_s, u"SKU"_s, u"Barcode"_s, u"Category"_s, u"Brand"_s,
                                   u"Purchase Price"_s, u"Selling Price"_s, u"Tax Rate"_s,
                                   u"Discount"_s, u"Stock Qty"_s, u"Min Alert"_s}));
    const xlsx::Row& last = rows.back();
    QCOMPARE(last.value(0), QVariant(QStringLiteral("Loose Nails")));
    QCOMPARE(last.value(1), QVariant(QStringLiteral("=NAILS"))); // text, not a formula
    QVERIFY(!last.value(2).isValid());
    QCOMPARE(last.value(3), QVariant(QStringLiteral("Uncategorized")));
    QCOMPARE(last.value(4), QVariant(QStringLiteral("Generic")));
    QCOMPARE(last.value(6), QVariant(250000.0));
    QCOMPARE(last.value(9), QVariant(10.125));
    QCOMPARE(last.value(10), QVariant(5.0));
}

void TestProductWorkbooks::export_of_an_empty_catalogue_has_the_headers_only()
{
    TestStore empty;
    init_db();
    const QString path = m_files->filePath(QStringLiteral("empty.xlsx"));
    QVERIFY(ProductController::export_products_to_excel(path).ok);
    QString sheet;
    QCOMPARE(read_rows(path, &sheet).size(), size_t(1));
    QCOMPARE(sheet, QStringLiteral("Products"));
}

void TestProductWorkbooks::export_to_a_folder_that_does_not_exist_fails()
{
    m_store->mark_log();
    const OpResult result = ProductController::export_products_to_excel(
        m_files->filePath(QStringLiteral("no/such/folder/p.xlsx")));
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(QStringLiteral("Failed to export: ")),
             qPrintable(result.message));
    QVERIFY(m_store->log_messages()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("Error exporting products to excel: ")));
}

void TestProductWorkbooks::export_then_import_into_a_fresh_store_reproduces_the_catalogue()
{
    ProductSaveRequest odd;
    odd.name =
        QStringLiteral("Ünïcode & <odd> \"name\" with a very long tail of words that goes on");
    odd.sku = QStringLiteral("ODD-1");
    odd.barcode = QStringLiteral("0012345");
    odd.purchase_price = 0.1 + 0.2;
    odd.selling_price = 250000;
    odd.stock_qty = 10.125;
    odd.min_stock_alert = 0;
    QVERIFY(ProductController::save_product(odd).ok);
    const auto before = ProductController::get_all_products();
    const QString path = m_files->filePath(QStringLiteral("catalogue.xlsx"));
    QVERIFY(ProductController::export_products_to_excel(path).ok);

    TestStore fresh;
    init_db();
    QCOMPARE(probe::rows("products"), qint64(0));
    const OpResult result = ProductController::import_products_from_excel(path);
    QCOMPARE(result.message, imported(static_cast<int>(before.size()), 0));
    QVERIFY(result.ok);
    const auto after = ProductController::get_all_products();
    QCOMPARE(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const auto& a = before[i];
        const auto& b = after[i];
        QCOMPARE(b.name, a.name);
        QCOMPARE(b.sku, a.sku);
        QCOMPARE(b.barcode, a.barcode);
        QCOMPARE(b.category_name, a.category_name);
        QCOMPARE(b.brand_name, a.brand_name);
        QCOMPARE(b.purchase_price, a.purchase_price);
        QCOMPARE(b.selling_price, a.selling_price);
        QCOMPARE(b.tax_rate, a.tax_rate);
        QCOMPARE(b.discount, a.discount);
        QCOMPARE(b.stock_qty, a.stock_qty);
        QCOMPARE(b.min_stock_alert, a.min_stock_alert);
    }
    // The product without category or brand brought the two fallback names along.
    QCOMPARE(
        v("SELECT description FROM categories WHERE name = ?", QStringLiteral("Uncategorized")),
        QStringLiteral("Auto-created during import"));
    QCOMPARE(v("SELECT description FROM brands WHERE name = ?", QStringLiteral("Generic")),
             QStringLiteral("Auto-created during import"));
}

void TestProductWorkbooks::import_of_its_own_export_skips_everything()
{
    const QString path = m_files->filePath(QStringLiteral("own.xlsx"));
    QVERIFY(ProductController::export_products_to_excel(path).ok);
    const QString state = store_state();
    const auto count = static_cast<int>(probe::rows("products"));
    const OpResult result = ProductController::import_products_from_excel(path);
    QVERIFY(result.ok);
    QCOMPARE(result.message, imported(0, count));
    QCOMPARE(store_state(), state);
}

void TestProductWorkbooks::headers_in_any_case_order_and_blanks()
{
    const QString path = write(workbook({
        {QStringLiteral("min alert"), QStringLiteral("  Stock QTY"), QString(),
         QStringLiteral(" NAME "), QStringLiteral("Ignored"), QStringLiteral("SKU"),
         QStringLiteral("name")},
        {2.0, 7.0, QStringLiteral("x"), QStringLiteral("  Tea Leaves "), QStringLiteral("y"),
         QStringLiteral("TEA-1"), QStringLiteral("second name column")},
    }));
    const OpResult result = ProductController::import_products_from_excel(path);
    QCOMPARE(result.message, imported(1, 0));
    QCOMPARE(v("SELECT name FROM products WHERE sku = ?", QStringLiteral("TEA-1")),
             QStringLiteral("Tea Leaves"));
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE sku = ?", QStringLiteral("TEA-1")),
             7.0);
    QCOMPARE(
        probe::real("SELECT min_stock_alert FROM products WHERE sku = ?", QStringLiteral("TEA-1")),
        2.0);
    QCOMPARE(v("SELECT barcode FROM products WHERE sku = ?", QStringLiteral("TEA-1")),
             QStringLiteral("TEA-1"));
}

void TestProductWorkbooks::refused_sheets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name column") << workbook({{QStringLiteral("SKU"), QStringLiteral("Names")},
                                                 {QStringLiteral("A-1"), QStringLiteral("Milk")}})
                                    << QStringLiteral("Missing required column: name");
    QTest::newRow("header row only") << workbook({{QStringLiteral("Name"), QStringLiteral("SKU")}})
                                     << QStringLiteral("File is empty or missing headers.");
    QTest::newRow("empty sheet") << workbook({})
                                 << QStringLiteral("File is empty or missing headers.");
    QTest::newRow("header only, no name") << workbook({{QStringLiteral("SKU")}})
                                          << QStringLiteral("File is empty or missing headers.");
}

void TestProductWorkbooks::refused_sheets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString state = store_state();
    const OpResult result = ProductController::import_products_from_excel(write(bytes));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, message);
    QCOMPARE(store_state(), state);
}

void TestProductWorkbooks::generated_skus_and_empty_names()
{
    const QString path = write(workbook({
        {QStringLiteral("Name"), QStringLiteral("SKU"), QStringLiteral("Barcode")},
        {QString(), QStringLiteral("NOPE-1")},
        {QStringLiteral("   ")},
        {QStringLiteral("Milk")},
        {QStringLiteral("Milk Powder"), QStringLiteral("  ")},
        {QStringLiteral("ab")},
        {QStringLiteral("Numbered"), 4006381333931.0, 5012345678900.0},
    }));
    const auto before = probe::rows("products");
    QCOMPARE(ProductController::import_products_from_excel(path).message, imported(4, 0));
    QCOMPARE(probe::rows("products"), before + 4);
    QCOMPARE(v("SELECT barcode FROM products WHERE sku = ?", QStringLiteral("SKU-MIL-0")),
             QStringLiteral("SKU-MIL-0"));
    QCOMPARE(v("SELECT name FROM products WHERE sku = ?", QStringLiteral("SKU-MIL-0")),
             QStringLiteral("Milk"));
    QCOMPARE(v("SELECT name FROM products WHERE sku = ?", QStringLiteral("SKU-MIL-1")),
             QStringLiteral("Milk Powder"));
    QCOMPARE(v("SELECT barcode FROM products WHERE sku = ?", QStringLiteral("SKU-MIL-1")),
             QStringLiteral("SKU-MIL-1"));
    QCOMPARE(v("SELECT name FROM products WHERE sku = ?", QStringLiteral("SKU-AB-2")),
             QStringLiteral("ab"));
    QCOMPARE(v("SELECT barcode FROM products WHERE sku = ?", QStringLiteral("4006381333931")),
             QStringLiteral("5012345678900"));
    QCOMPARE(
        probe::integer("SELECT COUNT(*) FROM products WHERE sku = ?", QStringLiteral("NOPE-1")),
        qint64(0));

    // The same file again: every row is now taken.
    QCOMPARE(ProductController::import_products_from_excel(path).message, imported(0, 4));
}

void TestProductWorkbooks::text_in_number_cells_data()
{
    QTest::addColumn<QVariant>("cell");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("alert");
    QTest::newRow("number") << QVariant(12.5) << 12.5 << 12.5;
    QTest::newRow("text with a point") << QVariant(QStringLiteral(" 12.5 ")) << 12.5 << 12.5;
    QTest::newRow("text with a comma") << QVariant(QStringLiteral("12,5")) << 0.0 << 5.0;
    QTest::newRow("words") << QVariant(QStringLiteral("cheap")) << 0.0 << 5.0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("nan")) << 0.0 << 5.0;
    QTest::newRow("empty") << QVariant() << 0.0 << 5.0;
    QTest::newRow("boolean") << QVariant(true) << 1.0 << 1.0;
}

void TestProductWorkbooks::text_in_number_cells()
{
    QFETCH(QVariant, cell);
    QFETCH(double, price);
    QFETCH(double, alert);
    const QString path = write(workbook({
        {QStringLiteral("Name"), QStringLiteral("SKU"), QStringLiteral("Selling Price"),
         QStringLiteral("Min Alert")},
        {QStringLiteral("Priced"), QStringLiteral("P-1"), cell, cell},
    }));
    QCOMPARE(ProductController::import_products_from_excel(path).message, imported(1, 0));
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE sku = ?", QStringLiteral("P-1")),
             price);
    QCOMPARE(
        probe::real("SELECT min_stock_alert FROM products WHERE sku = ?", QStringLiteral("P-1")),
        alert);
}

void TestProductWorkbooks::numeric_codes_keep_their_digits_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("code");
    QTest::newRow("22 digits") << QByteArray("1234567890123456789012")
                               << QStringLiteral("1234567890123456789012");
    QTest::newRow("exponent form")
        << QByteArray("1.2345678901234568E+21") << QStringLiteral("1234567890123456800000");
    QTest::newRow("EAN-13") << QByteArray("4006381333931") << QStringLiteral("4006381333931");
}

void TestProductWorkbooks::numeric_codes_keep_their_digits()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, code);
    // Number cells, as a spreadsheet stores a code typed as digits.
    const QByteArray rows =
        row_xml(1, {QStringLiteral("Name"), QStringLiteral("SKU"), QStringLiteral("Barcode")}) +
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Long code</t></is></c>"
        "<c r=\"B2\"><v>" +
        written + "</v></c><c r=\"C2\"><v>" + written + "</v></c></row>";
    const QString path =
        write(zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(rows))));
    QCOMPARE(ProductController::import_products_from_excel(path).message, imported(1, 0));
    QCOMPARE(v("SELECT sku FROM products WHERE name = ?", QStringLiteral("Long code")), code);
    QCOMPARE(v("SELECT barcode FROM products WHERE name = ?", QStringLiteral("Long code")), code);
}

void TestProductWorkbooks::categories_and_ledger_rows()
{
    const auto categories = probe::rows("categories");
    const QString path = write(workbook({
        {QStringLiteral("Name"), QStringLiteral("SKU"), QStringLiteral("Category"),
         QStringLiteral("Brand"), QStringLiteral("Stock Qty")},
        {QStringLiteral("Rice"), QStringLiteral("R-1"), QStringLiteral(" grocery "),
         QStringLiteral("Fresh Farms"), 12.0},
        {QStringLiteral("Oats"), QStringLiteral("R-2"), QStringLiteral("GROCERY"),
         QStringLiteral("fresh farms"), 0.0},
        // Refused (the SKU is taken), yet its new category stays.
        {QStringLiteral("Beans"), QStringLiteral("R-1"), QStringLiteral("Pulses"), QString(), 3.0},
    }));
    QCOMPARE(ProductController::import_products_from_excel(path).message, imported(2, 1));
    QCOMPARE(
        v("SELECT c.name FROM products p JOIN categories c ON c.id = p.category_id WHERE p.sku = ?",
          QStringLiteral("R-2")),
        QStringLiteral("Grocery"));
    QCOMPARE(probe::rows("categories"), categories + 1);
    QCOMPARE(
        probe::integer("SELECT COUNT(*) FROM brands WHERE name = ?", QStringLiteral("Fresh Farms")),
        qint64(1));
    QCOMPARE(
        probe::integer("SELECT COUNT(*) FROM brands WHERE name = ?", QStringLiteral("fresh farms")),
        qint64(0));
    QCOMPARE(
        probe::integer("SELECT COUNT(*) FROM categories WHERE name = ?", QStringLiteral("Pulses")),
        qint64(1));
    const qint64 rice =
        probe::integer("SELECT id FROM products WHERE sku = ?", QStringLiteral("R-1"));
    const qint64 oats =
        probe::integer("SELECT id FROM products WHERE sku = ?", QStringLiteral("R-2"));
    QCOMPARE(probe::real("SELECT quantity_changed FROM stock_history WHERE product_id = ?", rice),
             12.0);
    QCOMPARE(probe::text("SELECT notes FROM stock_history WHERE product_id = ?", rice),
             QStringLiteral("Initial stock seeding."));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE product_id = ?", oats),
             qint64(0));
}

void TestProductWorkbooks::workbooks_of_other_writers()
{
    // libreoffice_stock.xlsx: made from libreoffice_stock.fods with
    //   soffice --headless --convert-to xlsx libreoffice_stock.fods
    // (shared strings, a rich-text run, formulas with their values), then the
    // second tab made the active one and the file converted by LibreOffice again
    // (Calc keeps the active tab of an xlsx it opens).
    const OpResult calc =
        ProductController::import_products_from_excel(fixture("libreoffice_stock.xlsx"));
    QCOMPARE(calc.message, imported(2, 0));
    QCOMPARE(v("SELECT sku FROM products WHERE name = ?", QStringLiteral("Organic Honey")),
             QStringLiteral("SKU-ORG-0"));
    QCOMPARE(v("SELECT barcode FROM products WHERE name = ?", QStringLiteral("Organic Honey")),
             QStringLiteral("5012345678900"));
    QCOMPARE(probe::real("SELECT purchase_price FROM products WHERE name = ?",
                         QStringLiteral("Organic Honey")),
             10.0);
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE name = ?",
                         QStringLiteral("Organic Honey")),
             12.5);
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE name = ?",
                         QStringLiteral("Organic Honey")),
             12.0);
    QCOMPARE(probe::real("SELECT min_stock_alert FROM products WHERE name = ?",
                         QStringLiteral("Organic Honey")),
             5.0);
    QCOMPARE(v("SELECT c.name FROM products p JOIN categories c ON c.id = p.category_id WHERE "
               "p.name = ?",
               QStringLiteral("Organic Honey")),
             QStringLiteral("Grocery"));
    QCOMPARE(v("SELECT barcode FROM products WHERE name = ?", QStringLiteral("Rye Bread")),
             QStringLiteral("SKU-RYE-1"));
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE name = ?",
                         QStringLiteral("Rye Bread")),
             3.25);
    QCOMPARE(probe::real("SELECT purchase_price FROM products WHERE name = ?",
                         QStringLiteral("Rye Bread")),
             2.5);
    QCOMPARE(
        probe::integer("SELECT COUNT(*) FROM categories WHERE name = ?", QStringLiteral("Bakery")),
        qint64(1));

    // openpyxl_products.xlsx: written by make_openpyxl.py beside it, run with
    // Debian's /usr/bin/python3 (python3-openpyxl 3.0.9): inline strings, the
    // second tab active, a formula without a calculated value.
    const OpResult py =
        ProductController::import_products_from_excel(fixture("openpyxl_products.xlsx"));
    QCOMPARE(py.message, imported(3, 0));
    QCOMPARE(v("SELECT barcode FROM products WHERE sku = ?", QStringLiteral("SKU-MIL-0")),
             QStringLiteral("4006381333931"));
    QCOMPARE(v("SELECT b.name FROM products p JOIN brands b ON b.id = p.brand_id WHERE p.sku = ?",
               QStringLiteral("SKU-MIL-0")),
             QStringLiteral("Nestle"));
    QCOMPARE(
        probe::real("SELECT discount FROM products WHERE sku = ?", QStringLiteral("SKU-MIL-0")),
        0.0);
    QCOMPARE(
        probe::real("SELECT tax_rate FROM products WHERE sku = ?", QStringLiteral("SKU-MIL-0")),
        5.0);
    QCOMPARE(v("SELECT name FROM products WHERE sku = ?", QStringLiteral("SKU-MIL-1")),
             QStringLiteral("Milk Powder"));
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE sku = ?",
                         QStringLiteral("SKU-MIL-1")),
             9.75);
    QCOMPARE(probe::real("SELECT min_stock_alert FROM products WHERE sku = ?",
                         QStringLiteral("SKU-MIL-1")),
             5.0);
    QCOMPARE(v("SELECT name FROM products WHERE sku = ?", QStringLiteral("NUM-NAME")),
             QStringLiteral("1234"));
    QCOMPARE(
        probe::real("SELECT selling_price FROM products WHERE sku = ?", QStringLiteral("NUM-NAME")),
        0.0);
    QCOMPARE(probe::real("SELECT min_stock_alert FROM products WHERE sku = ?",
                         QStringLiteral("NUM-NAME")),
             3.0);
    // Only the active sheets were read.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE name = ?",
                            QStringLiteral("Not a product")),
             qint64(0));
}

void TestProductWorkbooks::malformed_files_leave_the_store_unchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good_rows = row_xml(1, {QStringLiteral("Name"), QStringLiteral("SKU")}) +
                                 row_xml(2, {QStringLiteral("Saved?"), QStringLiteral("BAD-1")});
    const QByteArray good =
        zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(good_rows)));

    QTest::newRow("truncated zip") << good.left(good.size() - 30);
    {
        auto entries = zip_bytes::workbook_entries(zip_bytes::sheet(good_rows));
        entries[4].declared_size = 0xFFFFFF00u;
        QTest::newRow("zip bomb") << zip_bytes::build(entries);
    }
    QTest::newRow("XML bomb") << zip_bytes::build(zip_bytes::workbook_entries(
        "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<worksheet><sheetData>" +
        good_rows +
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>&b;</t></is></c></row>"
        "</sheetData></worksheet>"));
    {
        auto entries = zip_bytes::workbook_entries(zip_bytes::sheet(good_rows));
        entries.erase(entries.begin() + 4);
        QTest::newRow("missing sheet") << zip_bytes::build(entries);
    }
    QTest::newRow("encrypted") << (QByteArray::fromHex("d0cf11e0a1b11ae1") +
                                   QByteArray(1000, '\x01'));
    // Good rows first, damage at the end: still nothing is saved.
    QTest::newRow("bad XML after good rows") << zip_bytes::build(zip_bytes::workbook_entries(
        zip_bytes::sheet(good_rows + "<row r=\"3\"><c r=\"A3\"><v>1</v></row>")));
    QTest::newRow("cell reference out of range") << zip_bytes::build(zip_bytes::workbook_entries(
        zip_bytes::sheet(good_rows + "<row r=\"3\"><c r=\"ZZZZ3\"><v>1</v></c></row>")));
    QTest::newRow("not a zip at all") << QByteArray("Name;SKU\r\nMilk;M-1\r\n");
}

void TestProductWorkbooks::malformed_files_leave_the_store_unchanged()
{
    QFETCH(QByteArray, bytes);
    const QString state = store_state();
    const QStringList files_before =
        QDir(m_store->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    m_store->mark_log();
    const OpResult result = ProductController::import_products_from_excel(write(bytes));
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(QStringLiteral("Failed to import: ")),
             qPrintable(result.message));
    QCOMPARE(store_state(), state);
    QCOMPARE(QDir(m_store->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files_before);
    QVERIFY(m_store->log_messages()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("Error importing from excel: ")));
}

void TestProductWorkbooks::a_cancelled_import_keeps_and_reports_its_saved_rows()
{
    std::vector<QVariantList> rows{
        {QStringLiteral("Name"), QStringLiteral("SKU"), QStringLiteral("Stock Qty")}};
    for (int i = 0; i < 1000; ++i)
        rows.push_back({QStringLiteral("Bulk %1").arg(i), QStringLiteral("BULK-%1").arg(i), 1.0});
    const QString path = write(workbook(rows));
    const auto before = probe::rows("products");
    qint64 last_total = 0;
    const OpResult result =
        ProductController::import_products_from_excel(path, [&](qint64 done, qint64 total) {
            last_total = total;
            return done < 400;
        });
    QVERIFY(result.ok);
    QCOMPARE(last_total, qint64(1000));
    QVERIFY2(
        result.message.startsWith(QStringLiteral("Import cancelled.\nSuccessfully Inserted: ")),
        qPrintable(result.message));
    const qint64 saved = probe::rows("products") - before;
    QVERIFY(saved > 0 && saved < 1000);
    QVERIFY(result.message.contains(QStringLiteral("Successfully Inserted: %1\n").arg(saved)));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE notes = 'Initial stock "
                            "seeding.' AND product_id IN "
                            "(SELECT id FROM products WHERE sku LIKE 'BULK-%')"),
             saved);
}

QTEST_GUILESS_MAIN(TestProductWorkbooks)
#include "test_product_workbooks.moc"
