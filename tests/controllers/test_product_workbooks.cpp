/*
 * Exercises the product workbook export and import end to end against a temporary store. Workbooks
 * are built in memory as worksheet XML packed into a zip, written into a per-test temporary folder
 * and imported. The store is then inspected with probe queries; some tests read fixture files or
 * the controller's own export instead. init gives each test, and each data row, a new seeded store
 * and folder, and cleanup drops both, so no test sees another's products. Expected messages are
 * rebuilt by the helpers, so the layout of the count lines followed by the refused rows is kept in
 * one place.
 */
#include "controllers/product_controller.h"
#include "controllers/product_fields.h"
#include "database/connection.h"
#include "operator_bed.h"
#include "platform/xlsx_reader.h"
#include "store_probe.h"
#include "test_store.h"
#include "zip_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/Transaction.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// One worksheet row: texts as inline strings, numbers and booleans as such,
// invalid values as no cell.
QByteArray row_xml(int number, const QVariantList& values)
{
    // The column letter is 'A' plus the index, so only the first 26 columns can be addressed; the
    // widest row here has 9. A row of number 5 with three values gives cells A5, B5 and C5.
    QByteArray xml = "<row r=\"" + QByteArray::number(number) + "\">";
    for (int col = 0; col < values.size(); ++col) {
        const QVariant& v = values[col];
        const QByteArray ref =
            QByteArray(1, static_cast<char>('A' + col)) + QByteArray::number(number);
        // A bool QVariant would also convert to a double, so it is tested before the general
        // number branch. An invalid QVariant writes no cell at all, which the reader sees as a
        // blank. Numbers are written with 17 significant digits so every double comes back
        // exactly, e.g. 0.1 + 0.2 stays 0.30000000000000004, and texts are HTML-escaped so &, <
        // and quotes cannot break the XML.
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
    // Sheet rows are numbered from 1, so the first vector element becomes row 1, the header row.
    for (size_t i = 0; i < rows.size(); ++i)
        xml += row_xml(static_cast<int>(i) + 1, rows[i]);
    return zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(xml)));
}

QString fixture(const char* name)
{
    // Path of a named file in the xlsx folder under the fixture directory given by the
    // TILLORA_FIXTURES string macro.
    return QStringLiteral(TILLORA_FIXTURES "/xlsx/") + QLatin1String(name);
}

// The rows of a workbook, or the reader's complaint as a test failure.
std::vector<xlsx::Row> read_rows(const QString& path, QString* sheet_name = nullptr)
{
    std::vector<xlsx::Row> rows;
    // A reader error becomes a warning and an empty or partial list, so the test fails at its next
    // comparison instead of an exception leaving the slot.
    try {
        const xlsx::Reader reader(path);
        if (sheet_name)
            *sheet_name = reader.sheet_name();
        // Returning true asks for the next row, so every row of the sheet is collected.
        reader.for_each_row([&](const xlsx::Row& r) {
            rows.push_back(r);
            return true;
        });
    } catch (const xlsx::Error& e) {
        qWarning("cannot read %s: %s", qPrintable(path), e.what());
    }
    return rows;
}

QString imported(int inserted, int skipped, const QStringList& more = {})
{
    // imported(2, 1) yields "Import complete.\nSuccessfully Inserted: 2\nSkipped (Existing): 1",
    // and each extra line follows after a newline.
    QString text =
        QStringLiteral("Import complete.\nSuccessfully Inserted: %1\nSkipped (Existing): %2")
            .arg(inserted)
            .arg(skipped);
    for (const QString& line : more)
        text += QLatin1Char('\n') + line;
    return text;
}

// The owner's answer to the import's question about a workbook without prices.
const ProductController::Confirm yes = [](const QString&) { return true; };

// The lines that report refused rows: their count, and each row's reasons.
QStringList refused(const QStringList& rows, int more = 0)
{
    // The count covers the listed rows and the unlisted ones: 20 listed with more = 5 reports 25
    // and ends with "... and 5 more.".
    QStringList lines{QStringLiteral("Refused (bad values): %1").arg(rows.size() + more),
                      QStringLiteral("Refused rows:")};
    lines += rows;
    if (more > 0)
        lines << QStringLiteral("... and %1 more.").arg(more);
    return lines;
}

// The header row of every product column, and one row of good values for them.
const QStringList kAllHeaders{QStringLiteral("Name"),           QStringLiteral("SKU"),
                              QStringLiteral("Purchase Price"), QStringLiteral("Selling Price"),
                              QStringLiteral("Tax Rate"),       QStringLiteral("Discount"),
                              QStringLiteral("Stock Qty"),      QStringLiteral("Min Alert")};

QVariantList all_headers()
{
    QVariantList row;
    for (const QString& h : kAllHeaders)
        row << h;
    return row;
}

QVariantList good_row(const QString& name, const QString& sku)
{
    // The values follow kAllHeaders: cost 8, price 10, tax 5, discount 0, stock 12, min alert 3.
    // Each lies inside its form range, so only a cell that a test replaces can refuse the row.
    return {name, sku, 8.0, 10.0, 5.0, 0.0, 12.0, 3.0};
}

// What the store holds, to see that a refused import changed nothing.
QString store_state()
{
    // Row counts of four tables joined by slashes. Two equal strings show that no row was added to
    // or removed from any of them, though an update in place would go unseen.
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

// Three products of the store, and a workbook with a row of every kind about
// them: unchanged, changed, new, blank, of two products, repeated, bad, and one
// whose selling price is blank.
void add_product(const char* name, const char* sku, const char* barcode, double cost, double price,
                 double tax, double stock)
{
    ProductSaveRequest r;
    r.name = QString::fromLatin1(name);
    r.sku = QString::fromLatin1(sku);
    r.barcode = QString::fromLatin1(barcode);
    r.purchase_price = cost;
    r.selling_price = price;
    r.tax_rate = tax;
    r.stock_qty = stock;
    // qFatal stops the whole run, since every later expectation about these products assumes they
    // were saved.
    if (!ProductController::save_product(operator_bed::kAdministrator, r).ok)
        qFatal("cannot save the test product");
}

std::vector<QVariantList> rows_of_every_kind()
{
    add_product("Tea", "T-1", "B-1", 5.0, 8.0, 5.0, 10.0);
    add_product("Coffee", "C-1", "B-2", 9.0, 12.0, 5.0, 4.0);
    add_product("Sugar", "S-1", "B-3", 2.0, 3.0, 0.0, 7.0);
    const QVariant blank;
    // Counting the header as row 1, the data rows here are rows 2 to 9. That numbering gives the
    // "Row 6", "Row 7", "Row 8" and "Row 9" refusals expected elsewhere: Mixed pairs Sugar's SKU
    // with Coffee's barcode, Jam again repeats row 4's J-1, and Bad prices with words.
    return {
        {u"Name"_s, u"SKU"_s, u"Barcode"_s, u"Category"_s, u"Brand"_s, u"Purchase Price"_s,
         u"Selling Price"_s, u"Tax Rate"_s, u"Stock Qty"_s},
        {u"Tea"_s, u"T-1"_s, u"B-1"_s, blank, blank, 5.0, 8.0, 5.0, 10.0},
        {u"Coffee"_s, u"C-1"_s, blank, u"Drinks"_s, blank, blank, 13.0, u" "_s, 6.0},
        {u"New Jam"_s, u"J-1"_s, blank, u"Preserves"_s, u"Acme"_s, 1.0, 3.0, 0.0, 5.0},
        {blank, u"X-9"_s},
        {u"Mixed"_s, u"S-1"_s, u"B-2"_s, blank, blank, 1.0, 2.0},
        {u"Jam again"_s, u"J-1"_s, blank, blank, blank, 1.0, 2.0},
        {u"Bad"_s, u"BAD-1"_s, blank, blank, blank, 1.0, u"twelve"_s},
        {u"Sugar"_s, u"S-1"_s, u"B-3"_s, blank, blank, 2.0, blank, 0.0, 7.0},
    };
}

ProductController::ImportOptions updating(bool update)
{
    ProductController::ImportOptions options;
    // Only update_existing is set; every other option keeps its default.
    options.update_existing = update;
    return options;
}

// Products of the workbook whose stock is not what their ledger rows add up to.
qint64 stock_off_its_ledger()
{
    // Sums each product's quantity_changed over its ledger rows, 0 when it has none, and counts
    // products whose stock differs from that sum; 0 means each of the four SKUs is backed by its
    // ledger.
    return probe::integer("SELECT COUNT(*) FROM products p WHERE p.sku IN ('T-1', 'C-1', 'S-1', "
                          "'J-1') AND p.stock_qty != (SELECT COALESCE(SUM(quantity_changed), 0) "
                          "FROM stock_history h WHERE h.product_id = p.id)");
}

} // namespace

class TestProductWorkbooks : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before, and cleanup after, every test function and every data row.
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
    void bad_values_refuse_their_row_data();
    void bad_values_refuse_their_row();
    void blank_optional_cells_keep_their_defaults();
    void the_form_ranges_bound_the_import_data();
    void the_form_ranges_bound_the_import();
    void imported_stock_equals_its_ledger();
    void refused_rows_are_listed_twenty_then_counted();
    void workbooks_without_prices_ask_first_data();
    void workbooks_without_prices_ask_first();
    void a_taken_generated_sku_takes_the_next_free_number_data();
    void a_taken_generated_sku_takes_the_next_free_number();
    void other_writers_go_on_while_rows_are_prepared();
    void a_store_failure_on_a_row_leaves_nothing_of_it();
    void categories_and_ledger_rows();
    void workbooks_of_other_writers();
    void malformed_files_leave_the_store_unchanged_data();
    void malformed_files_leave_the_store_unchanged();
    void a_cancelled_import_keeps_and_reports_its_saved_rows();
    void each_kind_of_row_is_counted_data();
    void each_kind_of_row_is_counted();
    void an_update_keeps_blank_cells_and_moves_stock_through_the_ledger();
    void an_update_is_confirmed_first();
    void gst_cells_data();
    void gst_cells();
    void a_workbook_without_gst_columns_keeps_the_gst_data();
    void weighed_goods_survive_the_round_trip();
    void weighing_cells_data();
    void weighing_cells();
    void a_workbook_without_weighing_columns_keeps_the_weighing_data();

private:
    QString write(const QByteArray& bytes)
    {
        // ++m_count names the files in1.xlsx, in2.xlsx and so on, so a test that writes several
        // workbooks never overwrites one it still reads. A short write aborts the run.
        const QString path = m_files->filePath(QStringLiteral("in%1.xlsx").arg(++m_count));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test workbook");
        return path;
    }

    std::unique_ptr<TestStore> m_store;
    // A new temporary folder for each test; it and its files go away when cleanup resets the
    // pointer.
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
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, loose).ok);

    // A file already at the target path must be replaced by the export, not refused.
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
    // One header row plus one row for each product in the store.
    QCOMPARE(static_cast<qint64>(rows.size()), probe::rows("products") + 1);
    QStringList headers;
    // Eighteen cells are read: the seventeen headers and one more that must be empty, so nothing
    // is written past PLU.
    for (int c = 0; c < 18; ++c)
        headers << rows[0].value(c).toString();
    QCOMPARE(headers, QStringList({u"Name"_s, u"SKU"_s, u"Barcode"_s, u"Category"_s, u"Brand"_s,
                                   u"Purchase Price"_s, u"Selling Price"_s, u"Tax Rate"_s,
                                   u"Discount"_s, u"Stock Qty"_s, u"Min Alert"_s, u"HSN Code"_s,
                                   u"Unit"_s, u"Price Includes Tax"_s, u"Tax Exempt"_s,
                                   u"Sold By Weight"_s, u"PLU"_s, QString()}));
    const xlsx::Row& last = rows.back();
    QCOMPARE(last.value(0), QVariant(QStringLiteral("Loose Nails")));
    QCOMPARE(last.value(1), QVariant(QStringLiteral("=NAILS"))); // text, not a formula
    // No barcode was saved, so the export writes no cell there.
    QVERIFY(!last.value(2).isValid());
    // A product without category or brand is exported under these fallback names, which the import
    // later creates.
    QCOMPARE(last.value(3), QVariant(QStringLiteral("Uncategorized")));
    QCOMPARE(last.value(4), QVariant(QStringLiteral("Generic")));
    // A price of 250000 is written back as the number given.
    QCOMPARE(last.value(6), QVariant(250000.0));
    QCOMPARE(last.value(9), QVariant(10.125));
    // The min alert, never set in the request, comes back as 5.
    QCOMPARE(last.value(10), QVariant(5.0));
    // A product saved without GST data: no HSN code, NOS, prices before tax, taxable.
    QVERIFY(!last.value(11).isValid());
    QCOMPARE(last.value(12), QVariant(u"NOS"_s));
    QCOMPARE(last.value(13), QVariant(u"No"_s));
    QCOMPARE(last.value(14), QVariant(u"No"_s));
    // Sold by the piece, no PLU.
    QCOMPARE(last.value(15), QVariant(u"No"_s));
    QVERIFY(!last.value(16).isValid());
}

void TestProductWorkbooks::export_of_an_empty_catalogue_has_the_headers_only()
{
    TestStore empty;
    // The export runs against the store made by this local TestStore and init_db, which holds no
    // products, so the sheet keeps its header row alone.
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
    // The name mixes accented letters, &, angle brackets and quotes to check escaping both ways.
    // The cost 0.1 + 0.2 has no short decimal form, so an equal cost after import shows that every
    // digit survives; the price at the form's upper bound shows the import accepts its own
    // maximum. The barcode's leading zeros must stay text.
    odd.name =
        QStringLiteral("Ünïcode & <odd> \"name\" with a very long tail of words that goes on");
    odd.sku = QStringLiteral("ODD-1");
    odd.barcode = QStringLiteral("0012345");
    odd.purchase_price = 0.1 + 0.2;
    odd.selling_price = product_fields::kSellingPrice.high;
    odd.stock_qty = 10.125;
    odd.min_stock_alert = 0;
    odd.gst = ProductGst{u"0401"_s, u"LTR"_s, true, true};
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, odd).ok);
    const auto before = ProductController::get_all_products();
    const QString path = m_files->filePath(QStringLiteral("catalogue.xlsx"));
    QVERIFY(ProductController::export_products_to_excel(path).ok);

    // A second, empty store, into which the workbook just written is imported.
    TestStore fresh;
    init_db();
    // A store without any operator yet: its owner imports.
    const qint64 owner = operator_bed::add(u"owner"_s, rights::kAdministrator);
    QCOMPARE(probe::rows("products"), qint64(0));
    const OpResult result = ProductController::import_products_from_excel(owner, path);
    // Every product of the first store must be inserted and none skipped.
    QCOMPARE(result.message, imported(static_cast<int>(before.size()), 0));
    QVERIFY(result.ok);
    const auto after = ProductController::get_all_products();
    QCOMPARE(after.size(), before.size());
    // Compared position by position, so the import must also keep the listing order.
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
    // The GST data came along, the HSN code's leading zero included.
    QCOMPARE(v("SELECT hsn_code || '|' || unit || '|' || price_includes_tax || '|' || tax_exempt "
               "FROM products WHERE sku = ?",
               u"ODD-1"_s),
             u"0401|LTR|1|1"_s);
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
    // Every exported product already exists, so all are skipped, and the unchanged store state
    // shows that no category, brand or ledger row appears either.
    const QString state = store_state();
    const auto count = static_cast<int>(probe::rows("products"));
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path);
    QVERIFY(result.ok);
    QCOMPARE(result.message, imported(0, count));
    QCOMPARE(store_state(), state);
}

void TestProductWorkbooks::headers_in_any_case_order_and_blanks()
{
    // Headers are trimmed and matched in any case and order. The blank header of column C is
    // ignored although its cell holds "x", the first of the two name columns (D) is used and the
    // second (G) reported, and the name's outer spaces are trimmed.
    const QString path = write(workbook({
        {QStringLiteral("min alert"), QStringLiteral("  Stock QTY"), QString(),
         QStringLiteral(" NAME "), QStringLiteral("Ignored"), QStringLiteral("SKU"),
         QStringLiteral("name"), QStringLiteral("SELLING price ")},
        {2.0, 7.0, QStringLiteral("x"), QStringLiteral("  Tea Leaves "), QStringLiteral("y"),
         QStringLiteral("TEA-1"), QStringLiteral("second name column"), 4.0},
    }));
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path);
    // The columns it did not use are named, as headed in the sheet.
    QCOMPARE(result.message,
             imported(1, 0, {QStringLiteral("Columns not used: Ignored (E), name (G)")}));
    QCOMPARE(v("SELECT name FROM products WHERE sku = ?", QStringLiteral("TEA-1")),
             QStringLiteral("Tea Leaves"));
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE sku = ?", QStringLiteral("TEA-1")),
             7.0);
    QCOMPARE(
        probe::real("SELECT min_stock_alert FROM products WHERE sku = ?", QStringLiteral("TEA-1")),
        2.0);
    // With no Barcode column, the product's barcode takes its SKU.
    QCOMPARE(v("SELECT barcode FROM products WHERE sku = ?", QStringLiteral("TEA-1")),
             QStringLiteral("TEA-1"));
}

void TestProductWorkbooks::refused_sheets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // "Names" is not "Name", so the sheet lacks its required column.
    QTest::newRow("no name column") << workbook({{QStringLiteral("SKU"), QStringLiteral("Names")},
                                                 {QStringLiteral("A-1"), QStringLiteral("Milk")}})
                                    << QStringLiteral("Missing required column: name");
    QTest::newRow("header row only") << workbook({{QStringLiteral("Name"), QStringLiteral("SKU")}})
                                     << QStringLiteral("File is empty or missing headers.");
    QTest::newRow("empty sheet") << workbook({})
                                 << QStringLiteral("File is empty or missing headers.");
    // A header of SKU alone with no data rows reports the sheet empty rather than the name column
    // missing, so emptiness is checked before the columns.
    QTest::newRow("header only, no name") << workbook({{QStringLiteral("SKU")}})
                                          << QStringLiteral("File is empty or missing headers.");
}

void TestProductWorkbooks::refused_sheets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString state = store_state();
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, write(bytes));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, message);
    QCOMPARE(store_state(), state);
}

void TestProductWorkbooks::generated_skus_and_empty_names()
{
    // Rows 2 to 7: a SKU without a name, a name of spaces, Milk, Milk Powder with a blank SKU, the
    // two-letter ab, and number cells for SKU and barcode.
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
    // The row with a SKU but no name is counted; the one of blanks is no row.
    QCOMPARE(
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path, {}, yes)
            .message,
        imported(4, 0, {QStringLiteral("Blank rows (no name): 1")}));
    QCOMPARE(probe::rows("products"), before + 4);
    // A generated SKU is SKU-, the name's first letters in capitals, a dash and a number that runs
    // on through the workbook: Milk gets 0, Milk Powder 1, and ab, with only two letters, gets
    // SKU-AB-2. The barcode takes the generated SKU.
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
    // Number cells become their plain digits, without a decimal point or exponent.
    QCOMPARE(v("SELECT barcode FROM products WHERE sku = ?", QStringLiteral("4006381333931")),
             QStringLiteral("5012345678900"));
    QCOMPARE(
        probe::integer("SELECT COUNT(*) FROM products WHERE sku = ?", QStringLiteral("NOPE-1")),
        qint64(0));

    // The same file again: every row is now there, its generated SKU held by
    // a product of the same name.
    QCOMPARE(
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path, {}, yes)
            .message,
        imported(0, 4, {QStringLiteral("Blank rows (no name): 1")}));
}

void TestProductWorkbooks::text_in_number_cells_data()
{
    QTest::addColumn<QVariant>("cell");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("alert");
    // The same cell fills both Selling Price and Min Alert, so text with spaces around it or in
    // exponent form must parse for each column.
    QTest::newRow("number") << QVariant(12.5) << 12.5 << 12.5;
    QTest::newRow("text with a point") << QVariant(QStringLiteral(" 12.5 ")) << 12.5 << 12.5;
    QTest::newRow("text with an exponent") << QVariant(QStringLiteral("1.25e1")) << 12.5 << 12.5;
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
    QCOMPARE(
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path).message,
        imported(1, 0));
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
    // Twenty-two digits are beyond a double, so the expected SKU can only come from the cell's
    // written text; the exponent form expands to plain digits, 1.2345678901234568E+21 giving
    // 1234567890123456800000.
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
        row_xml(1, {QStringLiteral("Name"), QStringLiteral("SKU"), QStringLiteral("Barcode"),
                    QStringLiteral("Selling Price")}) +
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Long code</t></is></c>"
        "<c r=\"B2\"><v>" +
        written + "</v></c><c r=\"C2\"><v>" + written + "</v></c><c r=\"D2\"><v>12.5</v></c></row>";
    const QString path =
        write(zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(rows))));
    QCOMPARE(
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path).message,
        imported(1, 0));
    QCOMPARE(v("SELECT sku FROM products WHERE name = ?", QStringLiteral("Long code")), code);
    QCOMPARE(v("SELECT barcode FROM products WHERE name = ?", QStringLiteral("Long code")), code);
}

void TestProductWorkbooks::bad_values_refuse_their_row_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QVariant>("cell");
    QTest::addColumn<QString>("reason");
    const double inf = std::numeric_limits<double>::infinity();
    // Text cells are quoted in the reason, e.g. Selling Price "twelve" is not a number.
    const auto words = [](const char* header, const char* text) {
        return QStringLiteral("%1 \"%2\" is not a number.")
            .arg(QLatin1String(header), QLatin1String(text));
    };
    // Bounds print with up to 15 significant digits and no trailing zeros, e.g. a tax range reads
    // "0 to 100".
    const auto outside = [](const char* header, const char* value, product_fields::Range r) {
        return QStringLiteral("%1 %2 is outside %3 to %4.")
            .arg(QLatin1String(header), QLatin1String(value), QString::number(r.low, 'g', 15),
                 QString::number(r.high, 'g', 15));
    };
    using namespace product_fields;
    QTest::newRow("words") << QStringLiteral("Selling Price") << QVariant(QStringLiteral("twelve"))
                           << words("Selling Price", "twelve");
    QTest::newRow("currency") << QStringLiteral("Selling Price")
                              << QVariant(QStringLiteral("Rs. 45"))
                              << words("Selling Price", "Rs. 45");
    // A decimal comma is refused, not read as 12.5.
    QTest::newRow("decimal comma")
        << QStringLiteral("Purchase Price") << QVariant(QStringLiteral("12,50"))
        << words("Purchase Price", "12,50");
    QTest::newRow("N/A") << QStringLiteral("Tax Rate") << QVariant(QStringLiteral("N/A"))
                         << words("Tax Rate", "N/A");
    QTest::newRow("nan as text") << QStringLiteral("Discount") << QVariant(QStringLiteral("nan"))
                                 << words("Discount", "nan");
    QTest::newRow("inf as text") << QStringLiteral("Stock Qty") << QVariant(QStringLiteral("inf"))
                                 << words("Stock Qty", "inf");
    // A boolean cell is named TRUE, unquoted, and an infinite or NaN number is named inf or nan,
    // also unquoted.
    QTest::newRow("boolean") << QStringLiteral("Tax Rate") << QVariant(true)
                             << QStringLiteral("Tax Rate TRUE is not a number.");
    QTest::newRow("error cell") << QStringLiteral("Min Alert")
                                << QVariant(QStringLiteral("#DIV/0!"))
                                << words("Min Alert", "#DIV/0!");
    QTest::newRow("infinite number") << QStringLiteral("Selling Price") << QVariant(inf)
                                     << QStringLiteral("Selling Price inf is not a number.");
    QTest::newRow("nan number") << QStringLiteral("Purchase Price")
                                << QVariant(std::numeric_limits<double>::quiet_NaN())
                                << QStringLiteral("Purchase Price nan is not a number.");
    QTest::newRow("largest double") << QStringLiteral("Selling Price") << QVariant(1.797e308)
                                    << outside("Selling Price", "1.797e+308", kSellingPrice);
    QTest::newRow("huge stock") << QStringLiteral("Stock Qty") << QVariant(1e308)
                                << outside("Stock Qty", "1e+308", kStockQty);
    // The same value given as text is reported as 1e+308, just like the number.
    QTest::newRow("huge stock as text")
        << QStringLiteral("Stock Qty") << QVariant(QStringLiteral("1e308"))
        << outside("Stock Qty", "1e+308", kStockQty);
    QTest::newRow("negative tax") << QStringLiteral("Tax Rate") << QVariant(-50.0)
                                  << outside("Tax Rate", "-50", kTaxRate);
    QTest::newRow("tax of 150 %") << QStringLiteral("Tax Rate") << QVariant(150.0)
                                  << outside("Tax Rate", "150", kTaxRate);
    QTest::newRow("discount 250") << QStringLiteral("Discount") << QVariant(250.0)
                                  << outside("Discount", "250", kDiscount);
    QTest::newRow("negative price") << QStringLiteral("Selling Price") << QVariant(-3.0)
                                    << outside("Selling Price", "-3", kSellingPrice);
    QTest::newRow("negative cost")
        << QStringLiteral("Purchase Price") << QVariant(QStringLiteral("-0.5"))
        << outside("Purchase Price", "-0.5", kPurchasePrice);
    QTest::newRow("negative stock")
        << QStringLiteral("Stock Qty") << QVariant(-3.0) << outside("Stock Qty", "-3", kStockQty);
    // The form's highest alert plus one prints as 10000, and its highest price plus 0.01 as
    // 100000.01.
    QTest::newRow("alert above the form's")
        << QStringLiteral("Min Alert") << QVariant(kMinStockAlert.high + 1)
        << outside("Min Alert", "10000", kMinStockAlert);
    QTest::newRow("price above the form's")
        << QStringLiteral("Selling Price") << QVariant(kSellingPrice.high + 0.01)
        << outside("Selling Price", "100000.01", kSellingPrice);
    // A blank Selling Price refuses the row, and a cell of spaces counts as blank.
    QTest::newRow("blank selling price") << QStringLiteral("Selling Price") << QVariant()
                                         << QStringLiteral("Selling Price is blank.");
    QTest::newRow("selling price of blanks")
        << QStringLiteral("Selling Price") << QVariant(QStringLiteral("  "))
        << QStringLiteral("Selling Price is blank.");
}

void TestProductWorkbooks::bad_values_refuse_their_row()
{
    QFETCH(QString, header);
    QFETCH(QVariant, cell);
    QFETCH(QString, reason);
    QVariantList bad = good_row(QStringLiteral("Notebook A5 Ruled 020"), QStringLiteral("BAD-1"));
    // The bad value goes into the column named by the data row, so each case changes exactly one
    // cell.
    bad[kAllHeaders.indexOf(header)] = cell;
    const QString path = write(workbook({
        all_headers(),
        good_row(QStringLiteral("Good Pen"), QStringLiteral("GOOD-1")),
        bad,
        good_row(QStringLiteral("Good Pencil"), QStringLiteral("GOOD-2")),
    }));
    const auto ledger = probe::rows("stock_history");
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path);
    QVERIFY(result.ok);
    QCOMPARE(result.message, imported(2, 0, refused({QStringLiteral("Row 3: ") + reason})));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sku = 'BAD-1' OR name = ?",
                            QStringLiteral("Notebook A5 Ruled 020")),
             qint64(0));
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE sku = 'GOOD-2'"), 10.0);
    // Each good row has a stock of 12 and so adds one ledger row; the refused row adds neither a
    // product nor a ledger row, and the check on its name as well shows it was not saved under
    // another SKU.
    QCOMPARE(probe::rows("stock_history"), ledger + 2);
}

void TestProductWorkbooks::blank_optional_cells_keep_their_defaults()
{
    const QString path = write(workbook({
        all_headers(),
        {QStringLiteral("Plain Soap"), QStringLiteral("SOAP-1"), QString(), 2.5, QVariant(),
         QStringLiteral(" ")},
    }));
    const auto ledger = probe::rows("stock_history");
    QCOMPARE(
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path).message,
        imported(1, 0));
    QCOMPARE(probe::rows_of("SELECT purchase_price, selling_price, tax_rate, discount, stock_qty, "
                            "min_stock_alert FROM products WHERE sku = 'SOAP-1'"),
             (QList<QList<QVariant>>{{0.0, 2.5, 0.0, 0.0, 0.0, 5.0}}));
    // A stock of 0 writes no ledger row.
    QCOMPARE(probe::rows("stock_history"), ledger);
}

void TestProductWorkbooks::the_form_ranges_bound_the_import_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    using namespace product_fields;
    const std::pair<const char*, Range> fields[] = {{"Purchase Price", kPurchasePrice},
                                                    {"Selling Price", kSellingPrice},
                                                    {"Tax Rate", kTaxRate},
                                                    {"Discount", kDiscount},
                                                    {"Stock Qty", kStockQty},
                                                    {"Min Alert", kMinStockAlert}};
    for (const auto& [header, range] : fields)
        QTest::newRow(header) << QString::fromLatin1(header) << range.low << range.high;
}

void TestProductWorkbooks::the_form_ranges_bound_the_import()
{
    QFETCH(QString, header);
    QFETCH(double, low);
    QFETCH(double, high);
    const int col = static_cast<int>(kAllHeaders.indexOf(header));
    std::vector<QVariantList> rows{all_headers()};
    // For one column, rows 2 to 5 take the low end, the high end, 0.01 below low and 0.01 above
    // high; the first two are saved and the last two refused.
    const double values[] = {low, high, low - 0.01, high + 0.01};
    for (int i = 0; i < 4; ++i) {
        QVariantList row =
            good_row(QStringLiteral("Edge %1").arg(i), QStringLiteral("EDGE-%1").arg(i));
        row[col] = values[i];
        rows.push_back(row);
    }
    const OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, write(workbook(rows)));
    QVERIFY2(
        result.message.startsWith(imported(2, 0) + QStringLiteral("\nRefused (bad values): 2")),
        qPrintable(result.message));
    // The column name comes from the header, e.g. "Selling Price" gives selling_price, while Min
    // Alert maps to min_stock_alert; the stored value must equal the upper bound exactly.
    QCOMPARE(
        probe::real(QStringLiteral("SELECT %1 FROM products WHERE sku = 'EDGE-1'")
                        .arg(header == QStringLiteral("Min Alert")
                                 ? QStringLiteral("min_stock_alert")
                                 : header.toLower().replace(QLatin1Char(' '), QLatin1Char('_')))
                        .toUtf8()
                        .constData()),
        high);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sku IN ('EDGE-2', 'EDGE-3')"),
             qint64(0));
}

void TestProductWorkbooks::imported_stock_equals_its_ledger()
{
    const QString path = write(workbook({
        all_headers(),
        {QStringLiteral("Whole"), QStringLiteral("ST-1"), 1.0, 2.0, 0.0, 0.0, 12.0},
        {QStringLiteral("Tenths"), QStringLiteral("ST-2"), 1.0, 2.0, 0.0, 0.0, 0.3},
        {QStringLiteral("None"), QStringLiteral("ST-3"), 1.0, 2.0, 0.0, 0.0, 0.0},
        {QStringLiteral("Owed"), QStringLiteral("ST-4"), 1.0, 2.0, 0.0, 0.0, -3.0},
    }));
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path);
    QVERIFY2(result.message.startsWith(imported(3, 0)), qPrintable(result.message));
    // Every product the import made holds exactly the stock its ledger rows add up to.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products p WHERE p.sku LIKE 'ST-%' AND "
                            "p.stock_qty != (SELECT COALESCE(SUM(quantity_changed), 0) FROM "
                            "stock_history h WHERE h.product_id = p.id)"),
             qint64(0));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sku LIKE 'ST-%'"), qint64(3));
}

void TestProductWorkbooks::refused_rows_are_listed_twenty_then_counted()
{
    std::vector<QVariantList> rows{all_headers()};
    QStringList listed;
    for (int i = 0; i < 25; ++i) {
        QVariantList row =
            good_row(QStringLiteral("Bad %1").arg(i), QStringLiteral("BAD-%1").arg(i));
        // Two faults for each row, one in the Selling Price column and one in Tax Rate, joined by
        // "; " in the reason. rows.size() after the push is the sheet row number, so the first bad
        // row is row 2.
        row[3] = QStringLiteral("Rs. %1").arg(i);
        row[4] = 200.0 + i;
        rows.push_back(row);
        if (listed.size() < 20)
            listed << QStringLiteral(
                          "Row %1: Selling Price \"Rs. %2\" is not a number; Tax Rate %3 is "
                          "outside 0 to 100.")
                          .arg(rows.size())
                          .arg(i)
                          .arg(200 + i);
    }
    // A good row after the 25 bad ones is still saved, so the store changes.
    rows.push_back(good_row(QStringLiteral("Fine"), QStringLiteral("FINE-1")));
    const QString state = store_state();
    const OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, write(workbook(rows)));
    QCOMPARE(result.message, imported(1, 0, refused(listed, 5)));
    QVERIFY(store_state() != state);
}

void TestProductWorkbooks::workbooks_without_prices_ask_first_data()
{
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QString>("unused");
    // Neither snake case nor Price or MRP counts as Selling Price; these columns are only reported
    // as unused.
    QTest::newRow("snake case") << QStringList{QStringLiteral("Name"), QStringLiteral("SKU"),
                                               QStringLiteral("selling_price")}
                                << QStringLiteral("selling_price (C)");
    QTest::newRow("Price and MRP") << QStringList{QStringLiteral("Name"), QStringLiteral("Price"),
                                                  QStringLiteral("SKU"), QStringLiteral("MRP")}
                                   << QStringLiteral("Price (B), MRP (D)");
    QTest::newRow("purchase price alone")
        << QStringList{QStringLiteral("Name"), QStringLiteral("SKU"),
                       QStringLiteral("Purchase Price")}
        << QString();
}

void TestProductWorkbooks::workbooks_without_prices_ask_first()
{
    QFETCH(QStringList, headers);
    QFETCH(QString, unused);
    QVariantList header_row;
    QVariantList row;
    for (const QString& h : headers) {
        header_row << h;
        row << (h == QStringLiteral("Name")  ? QVariant(QStringLiteral("Unpriced Tea"))
                : h == QStringLiteral("SKU") ? QVariant(QStringLiteral("TEA-9"))
                                             : QVariant(45.0));
    }
    const QString path = write(workbook({header_row, row}));
    const QString state = store_state();

    // Nobody to ask, or the owner says no: nothing is imported.
    QStringList questions;
    const auto answer = [&](bool choice) {
        return ProductController::Confirm([&questions, choice](const QString& q) {
            questions << q;
            return choice;
        });
    };
    // With no Confirm the import is refused without asking, and a no answer refuses it too; only
    // the second of the two asks, so one question is recorded.
    for (const auto& confirm : {ProductController::Confirm(), answer(false)}) {
        const OpResult result = ProductController::import_products_from_excel(
            operator_bed::kAdministrator, path, {}, confirm);
        QVERIFY(!result.ok);
        QVERIFY2(result.message.contains(QStringLiteral("no Selling Price column")),
                 qPrintable(result.message));
        QCOMPARE(store_state(), state);
    }
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].contains(QStringLiteral("no Selling Price column")),
             qPrintable(questions[0]));
    if (!unused.isEmpty())
        QVERIFY2(questions[0].contains(unused), qPrintable(questions[0]));

    // Yes: imported as it stands, and the unused columns named.
    const OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, path, {}, answer(true));
    QCOMPARE(result.message, unused.isEmpty()
                                 ? imported(1, 0)
                                 : imported(1, 0, {QStringLiteral("Columns not used: ") + unused}));
    // Imported without a price, the product stores 0.
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE sku = 'TEA-9'"), 0.0);
}

void TestProductWorkbooks::a_taken_generated_sku_takes_the_next_free_number_data()
{
    // The workbook has no SKU column, so each row gets a generated SKU.
    QTest::addColumn<QStringList>("taken"); // "name|sku|barcode" of products already there
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sku"); // the SKU it gets; empty when it is skipped as existing
    QTest::newRow("free") << QStringList{} << QStringLiteral("Milk") << QStringLiteral("SKU-MIL-0");
    QTest::newRow("SKU of another product")
        << QStringList{QStringLiteral("Milk|SKU-MIL-0|SKU-MIL-0")}
        << QStringLiteral("Milkshake Vanilla") << QStringLiteral("SKU-MIL-1");
    // A generated number held by another product as SKU or barcode is passed over: with 0, 1 and 3
    // taken, the new product gets SKU-MIL-2.
    QTest::newRow("a run of them")
        << QStringList{QStringLiteral("Milk|SKU-MIL-0|M0"),
                       QStringLiteral("Mild Salsa|SKU-MIL-1|M1"),
                       QStringLiteral("Millet|SKU-MIL-3|M3")}
        << QStringLiteral("Milkshake Vanilla") << QStringLiteral("SKU-MIL-2");
    QTest::newRow("barcode of another product")
        << QStringList{QStringLiteral("Milo|MILO-1|SKU-MIL-0")}
        << QStringLiteral("Milkshake Vanilla") << QStringLiteral("SKU-MIL-1");
    // When a product of the same name already holds the generated SKU, the row is skipped as
    // existing.
    QTest::newRow("the same product again")
        << QStringList{QStringLiteral("Milk|SKU-MIL-0|SKU-MIL-0")} << QStringLiteral("Milk")
        << QString();
    QTest::newRow("the same product, moved on")
        << QStringList{QStringLiteral("Milk|SKU-MIL-0|SKU-MIL-0"),
                       QStringLiteral("Milkshake Vanilla|SKU-MIL-1|SKU-MIL-1")}
        << QStringLiteral("Milkshake Vanilla") << QString();
}

void TestProductWorkbooks::a_taken_generated_sku_takes_the_next_free_number()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, name);
    QFETCH(QString, sku);
    for (const QString& product : taken) {
        const QStringList parts = product.split(QLatin1Char('|'));
        ProductSaveRequest r;
        r.name = parts[0];
        r.sku = parts[1];
        r.barcode = parts[2];
        QVERIFY(ProductController::save_product(operator_bed::kAdministrator, r).ok);
    }
    const QString path =
        write(workbook({{QStringLiteral("Name"), QStringLiteral("Selling Price")}, {name, 3.0}}));
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path);
    QCOMPARE(result.message, sku.isEmpty() ? imported(0, 1) : imported(1, 0));
    if (!sku.isEmpty()) {
        QCOMPARE(v("SELECT name FROM products WHERE sku = ?", sku), name);
        QCOMPARE(v("SELECT barcode FROM products WHERE sku = ?", sku), sku);
    }
}

void TestProductWorkbooks::other_writers_go_on_while_rows_are_prepared()
{
    std::vector<QVariantList> rows{all_headers()};
    for (int i = 0; i < 1000; ++i)
        rows.push_back(
            good_row(QStringLiteral("Prepared %1").arg(i), QStringLiteral("PR-%1").arg(i)));
    const QString path = write(workbook(rows));

    // Another till, at the first word of progress: it must not wait for the
    // import, nor be refused, since nothing has been written yet.
    SQLite::Database other(m_store->db_path().toStdString(), SQLite::OPEN_READWRITE);
    // A busy timeout of 0 makes any lock held by the import fail this insert at once instead of
    // waiting.
    other.setBusyTimeout(0);
    QString other_result;
    const OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, path, [&](qint64, qint64) {
            // other_result is empty only on the first progress call, so the other connection
            // writes once.
            if (other_result.isEmpty()) {
                try {
                    // An IMMEDIATE transaction takes the write lock on its begin, so it meets any
                    // writer the import holds.
                    SQLite::Transaction t(other, SQLite::TransactionBehavior::IMMEDIATE);
                    other.exec("INSERT INTO categories (name, description, created_at) VALUES "
                               "('Other Till', '', '2026-01-01 00:00:00.000000')");
                    t.commit();
                    other_result = QStringLiteral("written");
                } catch (const std::exception& e) {
                    other_result = QString::fromUtf8(e.what());
                }
            }
            return true;
        });
    QCOMPARE(other_result, QStringLiteral("written"));
    QCOMPARE(result.message, imported(1000, 0));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM categories WHERE name = ?",
                            QStringLiteral("Other Till")),
             qint64(1));
}

void TestProductWorkbooks::a_store_failure_on_a_row_leaves_nothing_of_it()
{
    std::vector<QVariantList> rows{all_headers()};
    for (int i = 0; i < 10; ++i)
        rows.push_back(good_row(QStringLiteral("Whole %1").arg(i), QStringLiteral("WH-%1").arg(i)));
    const QString path = write(workbook(rows));
    const QString state = store_state();
    // The store gives out on the sixth product's ledger row.
    get_db_session([](Session& s) {
        // The trigger aborts ledger inserts only for WH-5, the sixth data row and sheet row 7, and
        // its message becomes the reason reported.
        s.exec("CREATE TRIGGER fail_ledger BEFORE INSERT ON stock_history WHEN "
               "(SELECT sku FROM products WHERE id = new.product_id) = 'WH-5' "
               "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    });
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path);
    // Dropped straight after the import, before any check can end the test early.
    get_db_session([](Session& s) { s.exec("DROP TRIGGER fail_ledger"); });
    QVERIFY(result.ok);
    QCOMPARE(result.message,
             imported(9, 0,
                      {QStringLiteral("Refused (not saved): 1"), QStringLiteral("Refused rows:"),
                       QStringLiteral("Row 7: Not saved: disk I/O error.")}));
    // The failed row left nothing: no product without its ledger row.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sku = 'WH-5'"), qint64(0));
    // The other nine products are saved, so the store does change.
    QVERIFY(store_state() != state);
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
        // Refused (its SKU is the first row's), yet its new category stays.
        {QStringLiteral("Beans"), QStringLiteral("R-1"), QStringLiteral("Pulses"), QString(), 3.0},
    }));
    // yes answers the question asked because the sheet has no Selling Price column.
    QCOMPARE(
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path, {}, yes)
            .message,
        imported(2, 0,
                 {QStringLiteral("Refused (SKU or barcode): 1"), QStringLiteral("Refused rows:"),
                  QStringLiteral("Row 4: SKU repeated in the workbook (row 2).")}));
    // " grocery " and "GROCERY" resolve to one category named Grocery, which Oats joins.
    QCOMPARE(
        v("SELECT c.name FROM products p JOIN categories c ON c.id = p.category_id WHERE p.sku = ?",
          QStringLiteral("R-2")),
        QStringLiteral("Grocery"));
    // The categories table gains exactly one row from this import.
    QCOMPARE(probe::rows("categories"), categories + 1);
    QCOMPARE(
        probe::integer("SELECT COUNT(*) FROM brands WHERE name = ?", QStringLiteral("Fresh Farms")),
        qint64(1));
    // The two brand spellings make one brand, named as first written.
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
    // A stock of 12 writes one opening ledger row of 12, and a stock of 0 writes none.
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
    const auto calc_rows = read_rows(fixture("libreoffice_stock.xlsx"));
    // Header plus two data rows.
    QCOMPARE(calc_rows.size(), size_t(3));
    QCOMPARE(calc_rows[1].value(0), QVariant(QStringLiteral("Organic Honey"))); // two runs
    QCOMPARE(calc_rows[1].value(2), QVariant(10.0)); // a formula's calculated value
    QCOMPARE(calc_rows[1].value(3), QVariant(5012345678900.0));
    const OpResult calc = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, fixture("libreoffice_stock.xlsx"));
    // Organic Honey's min alert reads "lots": refused, the rest of the sheet imported.
    QCOMPARE(
        calc.message,
        imported(1, 0, refused({QStringLiteral("Row 2: Min Alert \"lots\" is not a number.")})));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE name = ?",
                            QStringLiteral("Organic Honey")),
             qint64(0));
    // Rye Bread is the second row handled.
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
    const auto py_rows = read_rows(fixture("openpyxl_products.xlsx"));
    // Header plus four data rows.
    QCOMPARE(py_rows.size(), size_t(5));
    QCOMPARE(py_rows[1].value(2), QVariant(4006381333931.0));
    QCOMPARE(py_rows[1].value(4), QVariant(2.5));
    // A number stored as text is returned as text, as in row 4.
    QCOMPARE(py_rows[3].value(4), QVariant(QStringLiteral("9.75")));
    QVERIFY(!py_rows[4].value(4).isValid()); // the formula without a value
    const OpResult py = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, fixture("openpyxl_products.xlsx"));
    QCOMPARE(py.message,
             imported(0, 0,
                      QStringList{QStringLiteral("Refused (bad values): 3"),
                                  QStringLiteral("Blank rows (no name): 1"),
                                  QStringLiteral("Columns not used: Unused (I)"),
                                  QStringLiteral("Refused rows:"),
                                  QStringLiteral("Row 2: Discount \"12,5\" is not a number."),
                                  QStringLiteral("Row 4: Tax Rate TRUE is not a number; Min Alert "
                                                 "\"low\" is not a number."),
                                  QStringLiteral("Row 5: Selling Price is blank.")}));
    // Only the active sheets were read.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE name = ?",
                            QStringLiteral("Not a product")),
             qint64(0));
}

void TestProductWorkbooks::malformed_files_leave_the_store_unchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Without damage these rows would import the product "Saved?", so each variant breaks an
    // otherwise valid workbook.
    const QByteArray good_rows = row_xml(1, {QStringLiteral("Name"), QStringLiteral("SKU")}) +
                                 row_xml(2, {QStringLiteral("Saved?"), QStringLiteral("BAD-1")});
    const QByteArray good =
        zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(good_rows)));

    QTest::newRow("truncated zip") << good.left(good.size() - 30);
    {
        auto entries = zip_bytes::workbook_entries(zip_bytes::sheet(good_rows));
        // Changes the declared size of entries[4], the same entry the missing-sheet variant
        // erases.
        entries[4].declared_size = 0xFFFFFF00u;
        QTest::newRow("zip bomb") << zip_bytes::build(entries);
    }
    // Entity b expands to eight copies of a, and the sheet's third row refers to b.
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
    // A cell reference whose column letters are outside the sheet's range.
    QTest::newRow("cell reference out of range") << zip_bytes::build(zip_bytes::workbook_entries(
        zip_bytes::sheet(good_rows + "<row r=\"3\"><c r=\"ZZZZ3\"><v>1</v></c></row>")));
    // Semicolon-separated text, not a zip.
    QTest::newRow("not a zip at all") << QByteArray("Name;SKU\r\nMilk;M-1\r\n");
}

void TestProductWorkbooks::malformed_files_leave_the_store_unchanged()
{
    QFETCH(QByteArray, bytes);
    const QString state = store_state();
    const QStringList files_before =
        QDir(m_store->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    m_store->mark_log();
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, write(bytes));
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
    // Every row has a stock of 1, so each saved product has an opening ledger row.
    for (int i = 0; i < 1000; ++i)
        rows.push_back({QStringLiteral("Bulk %1").arg(i), QStringLiteral("BULK-%1").arg(i), 1.0});
    const QString path = write(workbook(rows));
    const auto before = probe::rows("products");
    qint64 last_total = 0;
    const OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, path,
        [&](qint64 done, qint64 total) {
            last_total = total;
            // Returning false once 400 rows are done stops the import; total is the 1000 data
            // rows, without the header.
            return done < 400;
        },
        yes);
    QVERIFY(result.ok);
    QCOMPARE(last_total, qint64(1000));
    QVERIFY2(
        result.message.startsWith(QStringLiteral("Import cancelled.\nSuccessfully Inserted: ")),
        qPrintable(result.message));
    const qint64 saved = probe::rows("products") - before;
    // Some but not all rows were saved, and the message counts exactly those.
    QVERIFY(saved > 0 && saved < 1000);
    QVERIFY(result.message.contains(QStringLiteral("Successfully Inserted: %1\n").arg(saved)));
    // Each saved product has its opening ledger row, so a product and its ledger row are kept
    // together.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM stock_history WHERE notes = 'Initial stock "
                            "seeding.' AND product_id IN "
                            "(SELECT id FROM products WHERE sku LIKE 'BULK-%')"),
             saved);
}

void TestProductWorkbooks::each_kind_of_row_is_counted_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<double>("coffee_price");
    const QStringList conflicts{
        u"Row 6: SKU and barcode belong to two different products."_s,
        u"Row 7: SKU repeated in the workbook (row 4)."_s,
        u"Row 8: Selling Price \"twelve\" is not a number."_s,
    };
    // Off: the existing products stay as they are, and Sugar's blank price
    // refuses its row as any blank price does.
    QTest::newRow("existing left as they are")
        << false
        << QStringList{u"Successfully Inserted: 1"_s, u"Skipped (Existing): 2"_s,
                       u"Refused (bad values): 2"_s, u"Refused (SKU or barcode): 2"_s,
                       u"Blank rows (no name): 1"_s}
        << (conflicts + QStringList{u"Row 9: Selling Price is blank."_s}) << 12.0;
    // On: Coffee changes; Tea is identical, and Sugar's blank price keeps its own.
    QTest::newRow("existing updated")
        << true << QStringList{u"Successfully Inserted: 1"_s,    u"Updated (Existing): 1"_s,
                               u"Skipped (Existing): 2"_s,       u"Refused (bad values): 1"_s,
                               u"Refused (SKU or barcode): 2"_s, u"Blank rows (no name): 1"_s}
        << conflicts << 13.0;
}

void TestProductWorkbooks::each_kind_of_row_is_counted()
{
    QFETCH(bool, update);
    QFETCH(QStringList, counts);
    QFETCH(QStringList, refused);
    QFETCH(double, coffee_price);
    const QString path = write(workbook(rows_of_every_kind()));
    const auto products = probe::rows("products");
    QStringList questions;
    const OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, path, {},
        [&](const QString& q) {
            questions << q;
            return true;
        },
        updating(update));
    QVERIFY(result.ok);
    QCOMPARE(result.message.split(QLatin1Char('\n')), QStringList{u"Import complete."_s} + counts +
                                                          QStringList{u"Refused rows:"_s} +
                                                          refused);
    // The question is about the update, so it is asked only when updating; the sheet has a Selling
    // Price column and needs no other question.
    QCOMPARE(questions.size(), update ? 1 : 0);
    // Only New Jam is a new product.
    QCOMPARE(probe::rows("products"), products + 1);
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE sku = 'C-1'"), coffee_price);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sku = 'J-1' AND name = ?",
                            u"New Jam"_s),
             qint64(1));
    QCOMPARE(stock_off_its_ledger(), qint64(0));
}

void TestProductWorkbooks::an_update_keeps_blank_cells_and_moves_stock_through_the_ledger()
{
    const QString path = write(workbook(rows_of_every_kind()));
    const qint64 coffee = probe::integer("SELECT id FROM products WHERE sku = 'C-1'");
    const auto ledger = probe::rows("stock_history");
    const OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, path, {}, yes, updating(true));
    QVERIFY2(result.ok, qPrintable(result.message));

    // Coffee takes the price, stock and category given; its blank cost and
    // tax (a cell of blanks) keep their values.
    QCOMPARE(probe::rows_of("SELECT purchase_price, selling_price, tax_rate, stock_qty, "
                            "brand_id IS NULL FROM products WHERE sku = 'C-1'"),
             (QList<QList<QVariant>>{{9.0, 13.0, 5.0, 6.0, 1.0}}));
    QCOMPARE(v("SELECT c.name FROM products p JOIN categories c ON c.id = p.category_id WHERE "
               "p.sku = ?",
               u"C-1"_s),
             u"Drinks"_s);
    // Sugar's blank selling price keeps its own; Tea was not touched.
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE sku = 'S-1'"), 3.0);
    QCOMPARE(probe::rows_of("SELECT purchase_price, selling_price, tax_rate, stock_qty FROM "
                            "products WHERE sku = 'T-1'"),
             (QList<QList<QVariant>>{{5.0, 8.0, 5.0, 10.0}}));

    // The new stock is an adjustment in the ledger, a count correction, and
    // the only ledger rows added are Coffee's and the new Jam's opening stock.
    QCOMPARE(probe::rows("stock_history"), ledger + 2);
    const char* last = "SELECT %1 FROM stock_history WHERE product_id = ? ORDER BY id DESC LIMIT 1";
    const auto of_last = [&](const char* columns) {
        return QString::fromLatin1(last).arg(QLatin1String(columns)).toUtf8();
    };
    QCOMPARE(probe::real(of_last("quantity_changed").constData(), coffee), 2.0);
    QCOMPARE(probe::text(of_last("change_type || '|' || reason").constData(), coffee),
             u"Manual Adjustment|Count correction"_s);
    const QString notes = probe::text(of_last("notes").constData(), coffee);
    QVERIFY2(notes.contains(u"workbook import"_s), qPrintable(notes));
    QCOMPARE(stock_off_its_ledger(), qint64(0));

    // The same workbook again changes nothing more: nothing to ask, nothing updated.
    QStringList questions;
    const OpResult again = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, path, {},
        [&](const QString& q) {
            questions << q;
            return true;
        },
        updating(true));
    // New Jam now exists too, so all four matched products are skipped.
    QVERIFY(again.message.contains(u"\nUpdated (Existing): 0\nSkipped (Existing): 4\n"_s));
    QVERIFY(questions.isEmpty());
    QCOMPARE(probe::rows("stock_history"), ledger + 2);
}

void TestProductWorkbooks::an_update_is_confirmed_first()
{
    const QString path = write(workbook(rows_of_every_kind()));
    const QString state = store_state();
    QStringList questions;
    const OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, path, {},
        [&](const QString& q) {
            questions << q;
            return false;
        },
        updating(true));
    // The question comes before any write, so declining saves nothing, New Jam included.
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(u"Import cancelled"_s), qPrintable(result.message));
    // Only Coffee changes: the identical Tea and Sugar with its blank price
    // are not counted.
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].startsWith(u"1 product already in the store will be updated"_s),
             qPrintable(questions[0]));
    // Declined: nothing at all, not even the new products.
    QCOMPARE(store_state(), state);
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE sku = 'C-1'"), 12.0);
}

void TestProductWorkbooks::gst_cells_data()
{
    QTest::addColumn<QString>("registration");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QVariant>("hsn");
    QTest::addColumn<QVariant>("unit");
    QTest::addColumn<QVariant>("includes_tax");
    QTest::addColumn<QVariant>("exempt");
    QTest::addColumn<QString>("stored"); // hsn|unit|includes|exempt, or the refusal
    const QVariant blank;
    QTest::newRow("blank cells: the defaults")
        << u"Unregistered"_s << u"4"_s << blank << blank << blank << blank << u"-|NOS|0|0"_s;
    QTest::newRow("yes and no in any case, a unit in small letters")
        << u"Unregistered"_s << u"4"_s << QVariant(u"1006"_s) << QVariant(u"kgs"_s)
        << QVariant(u"Yes"_s) << QVariant(u"no"_s) << u"1006|KGS|1|0"_s;
    QTest::newRow("TRUE and FALSE as words")
        << u"Unregistered"_s << u"4"_s << QVariant(u"0401"_s) << QVariant(u"LTR"_s)
        << QVariant(u"FALSE"_s) << QVariant(u"TRUE"_s) << u"0401|LTR|0|1"_s;
    QTest::newRow("boolean cells") << u"Unregistered"_s << u"4"_s << blank << QVariant(u"PCS"_s)
                                   << QVariant(true) << QVariant(false) << u"-|PCS|1|0"_s;
    QTest::newRow("1 and 0, as numbers and as text")
        << u"Unregistered"_s << u"4"_s << blank << blank << QVariant(1.0) << QVariant(u"0"_s)
        << u"-|NOS|1|0"_s;
    // A number cell gives the HSN code as its digits.
    QTest::newRow("an HSN code read from a number cell")
        << u"Regular"_s << u"6"_s << QVariant(620342.0) << blank << blank << blank
        << u"620342|NOS|0|0"_s;
    QTest::newRow("an HSN code with a letter")
        << u"Unregistered"_s << u"4"_s << QVariant(u"12a4"_s) << blank << blank << blank
        << u"Row 2: HSN Code \"12a4\": An HSN code holds digits only."_s;
    // With the Regular registration and 6 as the digits setting, a 4-digit code is refused; with 4
    // as the setting it is accepted.
    QTest::newRow("too short for a registered shop of large turnover")
        << u"Regular"_s << u"6"_s << QVariant(u"1006"_s) << blank << blank << blank
        << u"Row 2: HSN Code \"1006\": A registered shop gives at least 6 digits of the HSN "
           "code."_s;
    QTest::newRow("four digits are enough for a small one")
        << u"Regular"_s << u"4"_s << QVariant(u"1006"_s) << blank << blank << blank
        << u"1006|NOS|0|0"_s;
    // The refusal names the unit in capitals.
    QTest::newRow("a unit that is no unit quantity code")
        << u"Unregistered"_s << u"4"_s << blank << QVariant(u"Kilo"_s) << blank << blank
        << u"Row 2: Unit \"KILO\" is not a unit quantity code."_s;
    QTest::newRow("a flag that is neither yes nor no")
        << u"Unregistered"_s << u"4"_s << blank << blank << QVariant(u"maybe"_s) << QVariant(2.0)
        << u"Row 2: Price Includes Tax \"maybe\" is not Yes or No; Tax Exempt \"2\" is not "
           "Yes or No."_s;
}

void TestProductWorkbooks::gst_cells()
{
    QFETCH(QString, registration);
    QFETCH(QString, digits);
    QFETCH(QVariant, hsn);
    QFETCH(QVariant, unit);
    QFETCH(QVariant, includes_tax);
    QFETCH(QVariant, exempt);
    QFETCH(QString, stored);
    TestStore::set_setting("gst_registration", registration);
    // A GSTIN is set only for the Regular registration, and empty otherwise.
    TestStore::set_setting("store_gstin",
                           registration == u"Regular"_s ? u"29AAGCB7383J1Z4"_s : QString());
    TestStore::set_setting("gst_hsn_digits", digits);
    const QString path = m_files->filePath(u"gst.xlsx"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(workbook({{u"Name"_s, u"SKU"_s, u"Selling Price"_s, u"HSN Code"_s, u"Unit"_s,
                          u"Price Includes Tax"_s, u"Tax Exempt"_s},
                         {u"Rice"_s, u"RICE-1"_s, 50.0, hsn, unit, includes_tax, exempt}}));
    file.close();
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path);
    // A refused row still leaves the import ok; only the message lists the refusal.
    QVERIFY(result.ok);
    if (stored.startsWith(u"Row 2:"_s)) {
        QCOMPARE(result.message, imported(0, 0, refused({stored})));
        QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sku = 'RICE-1'"), 0);
        return;
    }
    QCOMPARE(result.message, imported(1, 0));
    QCOMPARE(v("SELECT IFNULL(hsn_code, '-') || '|' || unit || '|' || price_includes_tax || '|' "
               "|| tax_exempt FROM products WHERE sku = ?",
               u"RICE-1"_s),
             stored);
}

void TestProductWorkbooks::a_workbook_without_gst_columns_keeps_the_gst_data()
{
    ProductSaveRequest milk;
    milk.name = u"Milk"_s;
    milk.sku = u"MILK-1"_s;
    milk.barcode = u"MILK-1"_s;
    milk.selling_price = 30.0;
    milk.gst = ProductGst{u"0401"_s, u"LTR"_s, true, true};
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, milk).ok);
    auto gst_of = [](const QString& sku) {
        return v("SELECT IFNULL(hsn_code, '-') || '|' || unit || '|' || price_includes_tax || "
                 "'|' || tax_exempt FROM products WHERE sku = ?",
                 sku);
    };

    // A workbook of the eleven columns written before GST: the price changes,
    // the GST data stays; a new product takes the defaults.
    const QString old_path = m_files->filePath(u"old.xlsx"_s);
    QFile old_file(old_path);
    QVERIFY(old_file.open(QIODevice::WriteOnly));
    old_file.write(workbook({{u"Name"_s, u"SKU"_s, u"Barcode"_s, u"Selling Price"_s},
                             {u"Milk"_s, u"MILK-1"_s, u"MILK-1"_s, 32.0},
                             {u"Bread"_s, u"BREAD-1"_s, u"BREAD-1"_s, 40.0}}));
    old_file.close();
    OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, old_path, {}, yes, updating(true));
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE sku = 'MILK-1'"), 32.0);
    QCOMPARE(gst_of(u"MILK-1"_s), u"0401|LTR|1|1"_s);
    QCOMPARE(gst_of(u"BREAD-1"_s), u"-|NOS|0|0"_s);

    // A row that changes only the GST data is an update; its blank cells keep theirs.
    const QString new_path = m_files->filePath(u"new.xlsx"_s);
    QFile new_file(new_path);
    QVERIFY(new_file.open(QIODevice::WriteOnly));
    new_file.write(
        workbook({{u"Name"_s, u"SKU"_s, u"Selling Price"_s, u"HSN Code"_s, u"Unit"_s,
                   u"Price Includes Tax"_s, u"Tax Exempt"_s},
                  {u"Milk"_s, u"MILK-1"_s, 32.0, QVariant(), u"BTL"_s, QVariant(), u"No"_s}}));
    new_file.close();
    result = ProductController::import_products_from_excel(operator_bed::kAdministrator, new_path,
                                                           {}, yes, updating(true));
    // Changing only the unit and the exempt flag counts as an update, while the blank HSN code and
    // price-includes-tax cells keep 0401 and 1.
    QVERIFY2(result.message.contains(u"Updated (Existing): 1"_s), qPrintable(result.message));
    QCOMPARE(gst_of(u"MILK-1"_s), u"0401|BTL|1|0"_s);
}

// ---- loose goods ----

namespace {

// What the store holds of a product's weighing: "sold_by_weight|plu|stock",
// the PLU "-" when none.
QString weighing_of(const QString& sku)
{
    // printf gives three decimals, so a stock of 2.5 reads "2.500", and a null sold_by_weight
    // reads 0.
    return v("SELECT IFNULL(sold_by_weight, 0) || '|' || IFNULL(plu, '-') || '|' || "
             "printf('%.3f', stock_qty) FROM products WHERE sku = ?",
             sku);
}

} // namespace

void TestProductWorkbooks::weighed_goods_survive_the_round_trip()
{
    ProductSaveRequest rice;
    rice.name = u"Sona Masoori Rice"_s;
    rice.sku = u"RICE-1"_s;
    rice.barcode = u"RICE-1"_s;
    rice.selling_price = 64.0;
    rice.stock_qty = 12.345;
    rice.gst = ProductGst{u"1006"_s, u"KGS"_s, false, false};
    rice.weighing = ProductWeighing{true, 123};
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, rice).ok);
    const QString path = m_files->filePath(u"weighed.xlsx"_s);
    QVERIFY(ProductController::export_products_to_excel(path).ok);
    const auto rows = read_rows(path);
    const xlsx::Row& last = rows.back();
    // The export writes the weighed stock with its fraction, Yes for weighing and the PLU as a
    // number.
    QCOMPARE(last.value(9), QVariant(12.345));
    QCOMPARE(last.value(15), QVariant(u"Yes"_s));
    QCOMPARE(last.value(16), QVariant(123.0));

    // Imported into an empty store, the weighing data must come back with the product.
    TestStore fresh;
    init_db();
    const qint64 owner = operator_bed::add(u"owner"_s, rights::kAdministrator);
    const OpResult result = ProductController::import_products_from_excel(owner, path);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(weighing_of(u"RICE-1"_s), u"1|123|12.345"_s);
    // The seeded products came back sold by the piece, without a PLU.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sold_by_weight != 0"), 1);
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE plu IS NOT NULL"), 1);
}

void TestProductWorkbooks::weighing_cells_data()
{
    QTest::addColumn<QVariant>("unit");
    QTest::addColumn<QVariant>("weighed");
    QTest::addColumn<QVariant>("plu");
    QTest::addColumn<QString>("stored"); // sold_by_weight|plu|stock, or the refusal
    const QVariant blank;
    QTest::newRow("blank cells: by the piece")
        << QVariant(u"NOS"_s) << blank << blank << u"0|-|2.500"_s;
    QTest::newRow("by weight, PLU as the scale prints it")
        << QVariant(u"KGS"_s) << QVariant(u"Yes"_s) << QVariant(u"00123"_s) << u"1|123|2.500"_s;
    QTest::newRow("PLU from a number cell")
        << QVariant(u"GMS"_s) << QVariant(true) << QVariant(4711.0) << u"1|4711|2.500"_s;
    // A PLU is allowed on a product sold by the piece.
    QTest::newRow("a PLU without weighing")
        << QVariant(u"NOS"_s) << QVariant(u"No"_s) << QVariant(u"55"_s) << u"0|55|2.500"_s;
    // Weighing needs a Unit of KGS, GMS, LTR or MLT; NOS or a blank unit refuses the row.
    QTest::newRow("weighed in pieces")
        << QVariant(u"NOS"_s) << QVariant(u"Yes"_s) << blank
        << u"Row 2: Sold By Weight needs a Unit of KGS, GMS, LTR or MLT."_s;
    QTest::newRow("weighed without a unit")
        << blank << QVariant(u"Yes"_s) << blank
        << u"Row 2: Sold By Weight needs a Unit of KGS, GMS, LTR or MLT."_s;
    QTest::newRow("a PLU with a letter")
        << QVariant(u"KGS"_s) << QVariant(u"Yes"_s) << QVariant(u"12a"_s)
        << u"Row 2: PLU \"12a\" is not an item code of 1 to 6 digits."_s;
    // Seven digits or a PLU of 0 is outside the item code's range.
    QTest::newRow("a PLU of seven digits")
        << QVariant(u"KGS"_s) << QVariant(u"Yes"_s) << QVariant(1234567.0)
        << u"Row 2: PLU \"1234567\" is not an item code of 1 to 6 digits."_s;
    QTest::newRow("a PLU of 0") << QVariant(u"KGS"_s) << QVariant(u"Yes"_s) << QVariant(u"0"_s)
                                << u"Row 2: PLU \"0\" is not an item code of 1 to 6 digits."_s;
    QTest::newRow("neither yes nor no") << QVariant(u"KGS"_s) << QVariant(u"loose"_s) << blank
                                        << u"Row 2: Sold By Weight \"loose\" is not Yes or No."_s;
}

void TestProductWorkbooks::weighing_cells()
{
    QFETCH(QVariant, unit);
    QFETCH(QVariant, weighed);
    QFETCH(QVariant, plu);
    QFETCH(QString, stored);
    const QString path = write(workbook({{u"Name"_s, u"SKU"_s, u"Selling Price"_s, u"Stock Qty"_s,
                                          u"Unit"_s, u"Sold By Weight"_s, u"PLU"_s},
                                         {u"Rice"_s, u"RICE-1"_s, 50.0, 2.5, unit, weighed, plu}}));
    const OpResult result =
        ProductController::import_products_from_excel(operator_bed::kAdministrator, path);
    QVERIFY(result.ok);
    if (stored.startsWith(u"Row 2:"_s)) {
        QCOMPARE(result.message, imported(0, 0, refused({stored})));
        QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE sku = 'RICE-1'"), 0);
        return;
    }
    QCOMPARE(result.message, imported(1, 0));
    QCOMPARE(weighing_of(u"RICE-1"_s), stored);
}

void TestProductWorkbooks::a_workbook_without_weighing_columns_keeps_the_weighing_data()
{
    ProductSaveRequest rice;
    rice.name = u"Rice"_s;
    rice.sku = u"RICE-1"_s;
    rice.barcode = u"RICE-1"_s;
    rice.selling_price = 60.0;
    rice.stock_qty = 4.25;
    rice.gst = ProductGst{QString(), u"KGS"_s, false, false};
    rice.weighing = ProductWeighing{true, 123};
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, rice).ok);

    // A workbook written before loose goods: the price and the stock change,
    // the weighing stays; a new product is sold by the piece.
    const QString old_path =
        write(workbook({{u"Name"_s, u"SKU"_s, u"Barcode"_s, u"Selling Price"_s, u"Stock Qty"_s},
                        {u"Rice"_s, u"RICE-1"_s, u"RICE-1"_s, 64.0, 3.125},
                        {u"Sugar"_s, u"SUGAR-1"_s, u"SUGAR-1"_s, 45.0, 10.0}}));
    OpResult result = ProductController::import_products_from_excel(
        operator_bed::kAdministrator, old_path, {}, yes, updating(true));
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(probe::real("SELECT selling_price FROM products WHERE sku = 'RICE-1'"), 64.0);
    // Price and stock change to 64 and 3.125, while the weighing stays on and PLU 123.
    QCOMPARE(weighing_of(u"RICE-1"_s), u"1|123|3.125"_s);
    QCOMPARE(weighing_of(u"SUGAR-1"_s), u"0|-|10.000"_s);

    // A row that changes only the weighing is an update; a blank PLU keeps its own.
    const QString new_path = write(workbook(
        {{u"Name"_s, u"SKU"_s, u"Selling Price"_s, u"Unit"_s, u"Sold By Weight"_s, u"PLU"_s},
         {u"Sugar"_s, u"SUGAR-1"_s, 45.0, u"KGS"_s, u"Yes"_s, 77.0},
         {u"Rice"_s, u"RICE-1"_s, 64.0, u"KGS"_s, u"Yes"_s, QVariant()}}));
    // Sugar gains weighing and PLU 77 and counts as the one update; Rice's blank PLU keeps 123, so
    // its row is identical and not counted.
    result = ProductController::import_products_from_excel(operator_bed::kAdministrator, new_path,
                                                           {}, yes, updating(true));
    QVERIFY2(result.message.contains(u"Updated (Existing): 1"_s), qPrintable(result.message));
    QCOMPARE(weighing_of(u"SUGAR-1"_s), u"1|77|10.000"_s);
    QCOMPARE(weighing_of(u"RICE-1"_s), u"1|123|3.125"_s);
}

// Builds a main with a non-GUI application that runs every private slot of the class.
QTEST_GUILESS_MAIN(TestProductWorkbooks)
#include "test_product_workbooks.moc"
