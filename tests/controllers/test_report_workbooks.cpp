#include "clock.h"
#include "controllers/report_controller.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "document_tools.h"
#include "return_rows.h"
#include "store_probe.h"
#include "test_store.h"
#include "timestamps.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

void set_zone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

// The first sheet of a workbook, as openpyxl reads it.
QJsonObject read_workbook(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(XLSX_DUMP_SCRIPT), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning("xlsx_dump failed: %s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QJsonObject cell(const QJsonObject& book, const char* name)
{
    return book.value(QStringLiteral("cells")).toObject().value(QLatin1String(name)).toObject();
}

QStringList strings(const QJsonValue& v)
{
    QStringList list;
    for (const QJsonValue& item : v.toArray())
        list << (item.isDouble() ? QString::number(item.toDouble())
                 : item.isBool() ? (item.toBool() ? u"true"_s : u"false"_s)
                                 : item.toString());
    return list;
}

// Width as the user set it; the file adds the cell padding (5 px of 7).
int width(const QJsonObject& book, const char* column)
{
    return static_cast<int>(std::floor(
        book.value(QStringLiteral("widths")).toObject().value(QLatin1String(column)).toDouble()));
}

QStringList thin_grey_box()
{
    return {u"thin"_s, u"D1D5DB"_s, u"thin"_s, u"D1D5DB"_s,
            u"thin"_s, u"D1D5DB"_s, u"thin"_s, u"D1D5DB"_s};
}

QStringList border_of(const QJsonObject& c)
{
    QStringList flat;
    for (const QJsonValue& side : c.value(QStringLiteral("border")).toArray())
        flat << strings(side);
    return flat;
}

// A sale at a stored UTC moment.
void add_sale(const QString& invoice, const QDateTime& at, std::optional<qint64> customer,
              double total, double tax, double discount = 0,
              const QString& method = QStringLiteral("Cash"))
{
    get_db_session([&](Session& s) {
        s.insert("INSERT INTO sales (invoice_number, user_id, customer_id, total_amount, "
                 "discount_amount, tax_amount, net_amount, payment_method, payment_status, "
                 "status, created_at) VALUES (?, 1, ?, ?, ?, ?, ?, ?, 'Paid', 'Completed', ?)",
                 invoice, customer, total, discount, tax, total - discount + tax, method,
                 timestamps::to_stored(at));
    });
}

// Every sheet's rows of values as a spreadsheet shows them (formulas by
// their cached results), by sheet name.
QJsonObject read_values(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(XLSX_DUMP_SCRIPT), path, QStringLiteral("--values")});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning("xlsx_dump failed: %s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A sale of `quantity` teas at 10 each and 0.50 tax each, with its line, at a
// local moment; its id.
qint64 add_tea_sale(const QString& invoice, const QDateTime& at, std::optional<qint64> customer,
                    double quantity)
{
    return get_db_session([&](Session& s) {
        const qint64 id = s.insert(
            "INSERT INTO sales (invoice_number, user_id, customer_id, total_amount, "
            "discount_amount, tax_amount, net_amount, payment_method, payment_status, status, "
            "created_at) VALUES (?, 1, ?, ?, 0, ?, ?, 'Cash', 'Paid', 'Completed', ?)",
            invoice, customer, 10 * quantity, 0.5 * quantity, 10.5 * quantity,
            timestamps::to_stored(at));
        s.exec("INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, "
               "tax_amount, discount_amount, total_amount, unit_cost, taxable_value, "
               "cgst_amount, sgst_amount, igst_amount, gst_rate) "
               "VALUES (?, 1, ?, 10.5, 5, ?, 0, ?, 6, ?, ?, ?, 0, 5)",
               id, quantity, 0.5 * quantity, 10.5 * quantity, 10 * quantity, 0.25 * quantity,
               0.25 * quantity);
        return id;
    });
}

void set_currency(const QString& sign)
{
    get_db_session([&](Session& s) {
        s.exec("INSERT OR REPLACE INTO settings (\"key\", value) VALUES ('currency_symbol', ?)",
               sign);
    });
}

} // namespace

class TestReportWorkbooks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sales_ledger();
    void sales_ledger_of_an_empty_range();
    void returns_sheet_and_net_totals_data();
    void returns_sheet_and_net_totals();
    void inventory_valuation();
    void money_cells_carry_the_shop_sign_data();
    void money_cells_carry_the_shop_sign();
    void libreoffice_shows_the_same_figures();
    void failures_leave_what_was_there();
    void checkout_completes_while_a_report_is_written_data();
    void checkout_completes_while_a_report_is_written();

private:
    void fill_sales();
    std::unique_ptr<TestStore> m_store;
    QString m_out;
};

void TestReportWorkbooks::init()
{
    set_zone("America/New_York");
    m_store = std::make_unique<TestStore>();
    init_db();
    m_out = m_store->dir() + QStringLiteral("/out");
    QDir().mkpath(m_out);
    get_db_session([](Session& s) {
        s.exec("INSERT INTO users (username, password_hash, role, full_name, is_active) "
               "VALUES ('ravi', 'x', 'cashier', 'Ravi Kumar', 1)");
        s.exec("INSERT INTO customers (name, phone, loyalty_points) VALUES ('=HYPERLINK(\"x\")', "
               "'1', 0)");
        s.exec("INSERT INTO categories (name) VALUES ('Grocery')");
    });
}

void TestReportWorkbooks::cleanup()
{
    m_store.reset();
    set_zone("UTC");
}

void TestReportWorkbooks::fill_sales()
{
    // An evening sale in New York is stored on the next UTC date.
    add_sale(QStringLiteral("INV-0001"), QDateTime(QDate(2024, 5, 1), QTime(9, 5), Qt::LocalTime),
             std::nullopt, 100.5, 18);
    add_sale(QStringLiteral("INV-0002"), QDateTime(QDate(2024, 5, 7), QTime(20, 30), Qt::LocalTime),
             1, 1234.5, 0, 34.5, QStringLiteral("UPI"));
    add_sale(QStringLiteral("INV-0003"), QDateTime(QDate(2024, 5, 3), QTime(12, 0), Qt::LocalTime),
             std::nullopt, 50, 9);
    add_sale(QStringLiteral("INV-0004"), QDateTime(QDate(2024, 5, 8), QTime(0, 0), Qt::LocalTime),
             std::nullopt, 7, 0);
}

void TestReportWorkbooks::sales_ledger()
{
    fill_sales();
    const QString path = m_out + QStringLiteral("/Sales_Report.xlsx");
    qint64 last_done = -1, last_total = -1;
    m_store->mark_log();
    QVERIFY(ReportController::export_sales_to_excel(QDate(2024, 5, 1), QDate(2024, 5, 7), path,
                                                    [&](qint64 done, qint64 total) {
                                                        last_done = done;
                                                        last_total = total;
                                                    }));
    QCOMPARE(last_done, 3);
    QCOMPARE(last_total, 3);
    QVERIFY(m_store->log_messages().contains(QStringLiteral("Sales report spreadsheet saved: ") +
                                             path));

    const QJsonObject book = read_workbook(path);
    QCOMPARE(strings(book.value(QStringLiteral("sheets"))),
             QStringList({u"Sales Report"_s, u"Returns"_s}));
    QCOMPARE(strings(book.value(QStringLiteral("merged"))), QStringList({u"A1:I1"_s}));
    const QJsonObject title = cell(book, "A1");
    QCOMPARE(title.value(QStringLiteral("value")).toString(),
             QStringLiteral("SALES REPORT (2024-05-01 to 2024-05-07)"));
    QCOMPARE(strings(title.value(QStringLiteral("font"))),
             QStringList({u"Calibri"_s, u"16"_s, u"true"_s, u"FFFFFF"_s}));
    QCOMPARE(strings(title.value(QStringLiteral("fill"))), QStringList({u"solid"_s, u"4F46E5"_s}));
    QCOMPARE(strings(title.value(QStringLiteral("align"))),
             QStringList({u"center"_s, u"center"_s}));

    const char* headers[] = {"Invoice Number", "Date & Time", "Cashier", "Customer", "Payment Mode",
                             "Subtotal",       "Discount",    "Tax",     "Net Total"};
    for (int c = 0; c < 9; ++c) {
        const QByteArray name = QByteArray(1, char('A' + c)) + "3";
        const QJsonObject h = cell(book, name.constData());
        QCOMPARE(h.value(QStringLiteral("value")).toString(), QLatin1String(headers[c]));
        QCOMPARE(strings(h.value(QStringLiteral("font"))),
                 QStringList({u"Calibri"_s, u"11"_s, u"true"_s, u"1F2937"_s}));
        QCOMPARE(strings(h.value(QStringLiteral("fill"))), QStringList({u"solid"_s, u"E5E7EB"_s}));
        QCOMPARE(border_of(h), thin_grey_box());
    }

    // Newest first; times in the shop's local time.
    QCOMPARE(cell(book, "A4").value(QStringLiteral("value")).toString(),
             QStringLiteral("INV-0002"));
    QCOMPARE(cell(book, "B4").value(QStringLiteral("value")).toString(),
             QStringLiteral("2024-05-07 20:30"));
    QCOMPARE(cell(book, "C4").value(QStringLiteral("value")).toString(),
             QStringLiteral("Ravi Kumar"));
    // A store text that looks like a formula stays text.
    QCOMPARE(cell(book, "D4").value(QStringLiteral("type")).toString(), QStringLiteral("s"));
    QCOMPARE(cell(book, "D4").value(QStringLiteral("value")).toString(),
             QStringLiteral("=HYPERLINK(\"x\")"));
    QCOMPARE(cell(book, "A5").value(QStringLiteral("value")).toString(),
             QStringLiteral("INV-0003"));
    QCOMPARE(cell(book, "A6").value(QStringLiteral("value")).toString(),
             QStringLiteral("INV-0001"));
    QCOMPARE(cell(book, "B6").value(QStringLiteral("value")).toString(),
             QStringLiteral("2024-05-01 09:05"));
    QCOMPARE(cell(book, "D6").value(QStringLiteral("value")).toString(),
             QStringLiteral("Walk-in Customer"));
    QCOMPARE(cell(book, "E4").value(QStringLiteral("value")).toString(), QStringLiteral("UPI"));
    QCOMPARE(cell(book, "E6").value(QStringLiteral("value")).toString(), QStringLiteral("Cash"));
    QCOMPARE(cell(book, "F4").value(QStringLiteral("value")).toDouble(), 1234.5);
    QCOMPARE(cell(book, "G4").value(QStringLiteral("value")).toDouble(), 34.5);
    QCOMPARE(cell(book, "I4").value(QStringLiteral("value")).toDouble(), 1200.0);
    QCOMPARE(cell(book, "F4").value(QStringLiteral("format")).toString(),
             QStringLiteral("\"Rs.\"#,##0.00"));
    QCOMPARE(strings(cell(book, "F4").value(QStringLiteral("align"))).first(),
             QStringLiteral("right"));
    QCOMPARE(strings(cell(book, "A4").value(QStringLiteral("align"))).first(),
             QStringLiteral("center"));
    QCOMPARE(strings(cell(book, "B5").value(QStringLiteral("align"))).first(),
             QStringLiteral("center"));
    QCOMPARE(strings(cell(book, "C5").value(QStringLiteral("align"))).first(), QString());
    for (const char* name : {"A4", "D5", "I6"})
        QCOMPARE(border_of(cell(book, name)), thin_grey_box());

    // Totals: formulas carrying the values they compute.
    QCOMPARE(cell(book, "E7").value(QStringLiteral("value")).toString(), QStringLiteral("Totals:"));
    QCOMPARE(strings(cell(book, "E7").value(QStringLiteral("align"))).first(),
             QStringLiteral("right"));
    QVERIFY(strings(cell(book, "E7").value(QStringLiteral("font"))).at(2) ==
            QStringLiteral("true"));
    const struct
    {
        const char* name;
        const char* formula;
        double value;
    } totals[] = {{"F7", "=SUM(F4:F6)", 1385.0},
                  {"G7", "=SUM(G4:G6)", 34.5},
                  {"H7", "=SUM(H4:H6)", 27.0},
                  {"I7", "=SUM(I4:I6)", 1377.5}};
    for (const auto& t : totals) {
        const QJsonObject c = cell(book, t.name);
        QCOMPARE(c.value(QStringLiteral("value")).toString(), QLatin1String(t.formula));
        QCOMPARE(c.value(QStringLiteral("cached")).toDouble(), t.value);
        QCOMPARE(c.value(QStringLiteral("format")).toString(), QStringLiteral("\"Rs.\"#,##0.00"));
        QCOMPARE(border_of(c),
                 QStringList({u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s}));
    }
    // No returns in the range: nothing taken off.
    for (const char* name : {"F8", "G8", "H8", "I8"}) {
        QCOMPARE(cell(book, name).value(QStringLiteral("value")).toDouble(), 0.0);
        QCOMPARE(cell(book, name).value(QStringLiteral("type")).toString(), QStringLiteral("n"));
    }
    const struct
    {
        const char* name;
        const char* formula;
        double value;
    } net[] = {{"F9", "=F7-F8", 1385.0},
               {"G9", "=G7-G8", 34.5},
               {"H9", "=H7-H8", 27.0},
               {"I9", "=I7-I8", 1377.5}};
    for (const auto& t : net) {
        const QJsonObject c = cell(book, t.name);
        QCOMPARE(c.value(QStringLiteral("value")).toString(), QLatin1String(t.formula));
        QCOMPARE(c.value(QStringLiteral("cached")).toDouble(), t.value);
    }
    QCOMPARE(cell(book, "E8").value(QStringLiteral("value")).toString(),
             QStringLiteral("Less returns:"));
    QCOMPARE(cell(book, "E9").value(QStringLiteral("value")).toString(),
             QStringLiteral("Net of returns:"));
    QCOMPARE(book.value(QStringLiteral("max_row")).toInt(), 9);

    const QJsonObject heights = book.value(QStringLiteral("heights")).toObject();
    QCOMPARE(heights.value(QStringLiteral("1")).toDouble(), 40.0);
    QCOMPARE(heights.value(QStringLiteral("3")).toDouble(), 25.0);
    QCOMPARE(heights.value(QStringLiteral("5")).toDouble(), 20.0);
    QVERIFY(!heights.contains(QStringLiteral("7")));
    // Column A follows the 39-character title; the rest their longest text, at least 12.
    QCOMPARE(width(book, "A"), 42);
    QCOMPARE(width(book, "B"), 19); // "2024-05-07 20:30"
    QCOMPARE(width(book, "C"), 13); // "Ravi Kumar"
    QCOMPARE(width(book, "D"), 19); // "Walk-in Customer"
    QCOMPARE(width(book, "E"), 18); // "Net of returns:"
    QCOMPARE(width(book, "F"), 14); // =SUM(F4:F6)
    QCOMPARE(width(book, "I"), 14);
}

void TestReportWorkbooks::sales_ledger_of_an_empty_range()
{
    const QString path = m_out + QStringLiteral("/empty.xlsx");
    QVERIFY(ReportController::export_sales_to_excel(QDate(2030, 1, 1), QDate(2030, 1, 2), path));
    const QJsonObject book = read_workbook(path);
    QCOMPARE(cell(book, "A3").value(QStringLiteral("value")).toString(),
             QStringLiteral("Invoice Number"));
    QCOMPARE(cell(book, "E4").value(QStringLiteral("value")).toString(), QStringLiteral("Totals:"));
    for (const char* name : {"F4", "G4", "H4", "I4"}) {
        QCOMPARE(cell(book, name).value(QStringLiteral("value")).toDouble(), 0.0);
        QCOMPARE(cell(book, name).value(QStringLiteral("type")).toString(), QStringLiteral("n"));
    }
    QCOMPARE(width(book, "A"), 42);
    QCOMPARE(width(book, "F"), 12);
}

void TestReportWorkbooks::returns_sheet_and_net_totals_data()
{
    QTest::addColumn<QByteArray>("zone");
    // Just after local midnight is the previous UTC date here...
    QTest::newRow("UTC+5:30") << QByteArray("Asia/Kolkata");
    // ... and just before it the next UTC date here.
    QTest::newRow("UTC-5") << QByteArray("America/New_York");
}

void TestReportWorkbooks::returns_sheet_and_net_totals()
{
    QFETCH(QByteArray, zone);
    set_zone(zone.constData());
    get_db_session([](Session& s) {
        s.exec("INSERT INTO products (id, name, purchase_price, selling_price, tax_rate, "
               "discount, stock_qty, min_stock_alert) VALUES (1, 'Tea', 6, 10.5, 5, 0, 50, 1)");
    });
    auto at = [](int day, int hour, int minute) {
        return QDateTime(QDate(2024, 5, day), QTime(hour, minute), Qt::LocalTime);
    };
    // A sale the day before the range, partly returned in its first minutes
    // and again the day after it; a sale inside it, voided in its last minutes.
    const qint64 before =
        add_tea_sale(QStringLiteral("INV-0101"),
                     QDateTime(QDate(2024, 4, 30), QTime(23, 30), Qt::LocalTime), 1, 4);
    const qint64 inside = add_tea_sale(QStringLiteral("INV-0102"), at(2, 10, 0), std::nullopt, 2);
    const qint64 line = probe::integer("SELECT id FROM sale_items WHERE sale_id = ?", before);
    return_rows::Options upi;
    upi.refunds = {{QStringLiteral("UPI"), 10.5}};
    return_rows::add_return(timestamps::to_stored(at(1, 0, 10)), before, {{line, 1}}, upi);
    return_rows::Options void_sale;
    void_sale.kind = QStringLiteral("Void");
    void_sale.reason = QStringLiteral("Wrong bill");
    return_rows::add_return(timestamps::to_stored(at(7, 23, 50)), inside,
                            return_rows::whole_sale(inside), void_sale);
    return_rows::add_return(timestamps::to_stored(at(8, 0, 5)), before, {{line, 1}});

    const QString path = m_out + QStringLiteral("/with_returns.xlsx");
    qint64 last_done = -1;
    QVERIFY(ReportController::export_sales_to_excel(
        QDate(2024, 5, 1), QDate(2024, 5, 7), path,
        [&](qint64 done, qint64 total) { last_done = done == total ? done : -1; }));
    // One sale and two credit notes written.
    QCOMPARE(last_done, 3);

    const QJsonObject sheets = read_values(path);
    QCOMPARE(sheets.keys(), QStringList({u"Returns"_s, u"Sales Report"_s}));
    const QJsonArray returns = sheets.value(QStringLiteral("Returns")).toArray();
    QCOMPARE(returns.size(), 6); // title, gap, headers, two notes, totals
    QCOMPARE(returns[0].toArray()[0].toString(),
             QStringLiteral("RETURNS (2024-05-01 to 2024-05-07)"));
    QCOMPARE(strings(returns[2]),
             QStringList({u"Credit Note"_s, u"Date & Time"_s, u"Invoice Number"_s, u"Customer"_s,
                          u"Type"_s, u"Reason"_s, u"Refunded To"_s, u"Taxable"_s, u"Discount"_s,
                          u"Tax"_s, u"Refund"_s}));
    // Newest first, in local time.
    QCOMPARE(strings(returns[3]), QStringList({u"CN-0002"_s, u"2024-05-07 23:50"_s, u"INV-0102"_s,
                                               u"Walk-in Customer"_s, u"Void"_s, u"Wrong bill"_s,
                                               u"Cash 21.00"_s, u"20"_s, u"0"_s, u"1"_s, u"21"_s}));
    QCOMPARE(strings(returns[4]),
             QStringList({u"CN-0001"_s, u"2024-05-01 00:10"_s, u"INV-0101"_s,
                          u"=HYPERLINK(\"x\")"_s, u"Return"_s, u"Changed mind"_s, u"UPI 10.50"_s,
                          u"10"_s, u"0"_s, u"0.5"_s, u"10.5"_s}));
    QCOMPARE(strings(returns[5]).mid(6),
             QStringList({u"Totals:"_s, u"30"_s, u"0"_s, u"1.5"_s, u"31.5"_s}));

    // The sales sheet: its sale, its totals, the returns off them.
    const QJsonArray ledger = sheets.value(QStringLiteral("Sales Report")).toArray();
    QCOMPARE(ledger.size(), 7);
    QCOMPARE(ledger[3].toArray()[0].toString(), QStringLiteral("INV-0102"));
    QCOMPARE(strings(ledger[4]).mid(4),
             QStringList({u"Totals:"_s, u"20"_s, u"0"_s, u"1"_s, u"21"_s}));
    QCOMPARE(strings(ledger[5]).mid(4),
             QStringList({u"Less returns:"_s, u"30"_s, u"0"_s, u"1.5"_s, u"31.5"_s}));
    QCOMPARE(strings(ledger[6]).mid(4),
             QStringList({u"Net of returns:"_s, u"-10"_s, u"0"_s, u"-0.5"_s, u"-10.5"_s}));
    // The same figures as the sales report of the range.
    const auto report = ReportController::get_sales_report(QDate(2024, 5, 1), QDate(2024, 5, 7));
    QCOMPARE(report->gross_sales, ledger[6].toArray()[5].toDouble());
    QCOMPARE(report->taxes, ledger[6].toArray()[7].toDouble());
    QCOMPARE(report->net_revenue, ledger[6].toArray()[8].toDouble());
}

void TestReportWorkbooks::inventory_valuation()
{
    get_db_session([](Session& s) {
        s.exec("INSERT INTO products (name, sku, barcode, category_id, purchase_price, "
               "selling_price, tax_rate, "
               "discount, stock_qty, min_stock_alert) VALUES ('Basmati Rice 5kg', 'RICE-5', "
               "'0071234500', 1, 12.5, "
               "15.25, 5, 0, 40, 5)");
        s.exec("INSERT INTO products (name, sku, barcode, category_id, purchase_price, "
               "selling_price, tax_rate, "
               "discount, stock_qty, min_stock_alert) VALUES ('=1+2', NULL, NULL, NULL, 10, 15, 0, "
               "0, -2, 5)");
        s.exec("INSERT INTO products (name, sku, barcode, category_id, purchase_price, "
               "selling_price, tax_rate, "
               "discount, stock_qty, min_stock_alert) VALUES ('Salt', '', '', 7, 1234.5, 2000, 0, "
               "0, 0, 5)");
    });
    const QString path = m_out + QStringLiteral("/Inventory_Valuation.xlsx");
    m_store->mark_log();
    QVERIFY(ReportController::export_inventory_to_excel(path));
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Inventory report spreadsheet saved: ") + path));

    const QJsonObject book = read_workbook(path);
    QCOMPARE(strings(book.value(QStringLiteral("sheets"))),
             QStringList({u"Inventory Valuation"_s}));
    QCOMPARE(strings(book.value(QStringLiteral("merged"))), QStringList({u"A1:I1"_s}));
    QCOMPARE(cell(book, "A1").value(QStringLiteral("value")).toString(),
             QStringLiteral("INVENTORY VALUATION & STOCK REPORT"));
    QCOMPARE(strings(cell(book, "A1").value(QStringLiteral("fill"))),
             QStringList({u"solid"_s, u"10B981"_s}));
    QCOMPARE(cell(book, "I3").value(QStringLiteral("value")).toString(),
             QStringLiteral("Stock Valuation"));

    QCOMPARE(cell(book, "A4").value(QStringLiteral("value")).toDouble(), 1.0);
    QCOMPARE(cell(book, "D4").value(QStringLiteral("value")).toString(),
             QStringLiteral("0071234500"));
    QCOMPARE(cell(book, "D4").value(QStringLiteral("type")).toString(), QStringLiteral("s"));
    QCOMPARE(cell(book, "E4").value(QStringLiteral("value")).toString(), QStringLiteral("Grocery"));
    QCOMPARE(cell(book, "H4").value(QStringLiteral("format")).toString(),
             QStringLiteral("#,##0.00"));
    QCOMPARE(cell(book, "I4").value(QStringLiteral("value")).toString(), QStringLiteral("=F4*H4"));
    QCOMPARE(cell(book, "I4").value(QStringLiteral("cached")).toDouble(), 500.0);
    QCOMPARE(cell(book, "I4").value(QStringLiteral("format")).toString(),
             QStringLiteral("\"Rs.\"#,##0.00"));
    QCOMPARE(border_of(cell(book, "I4")), thin_grey_box());

    // No SKU, barcode or category; a name that looks like a formula.
    QCOMPARE(cell(book, "B5").value(QStringLiteral("value")).toString(), QStringLiteral("=1+2"));
    QCOMPARE(cell(book, "B5").value(QStringLiteral("type")).toString(), QStringLiteral("s"));
    QCOMPARE(cell(book, "C5").value(QStringLiteral("value")).toString(), QStringLiteral("-"));
    QCOMPARE(cell(book, "D5").value(QStringLiteral("value")).toString(), QStringLiteral("-"));
    QCOMPARE(cell(book, "E5").value(QStringLiteral("value")).toString(),
             QStringLiteral("Uncategorized"));
    QCOMPARE(cell(book, "I5").value(QStringLiteral("cached")).toDouble(), -20.0);
    // Empty texts count as none; a category id that no longer exists too.
    QCOMPARE(cell(book, "C6").value(QStringLiteral("value")).toString(), QStringLiteral("-"));
    QCOMPARE(cell(book, "E6").value(QStringLiteral("value")).toString(),
             QStringLiteral("Uncategorized"));
    // A stock of 0 is the number 0.
    QCOMPARE(cell(book, "H6").value(QStringLiteral("type")).toString(), QStringLiteral("n"));
    QCOMPARE(cell(book, "H6").value(QStringLiteral("value")).toDouble(), 0.0);
    // The whole stock's value below the rows: 500 - 20 + 0.
    QCOMPARE(cell(book, "H7").value(QStringLiteral("value")).toString(), QStringLiteral("Totals:"));
    QCOMPARE(cell(book, "I7").value(QStringLiteral("value")).toString(),
             QStringLiteral("=SUM(I4:I6)"));
    QCOMPARE(cell(book, "I7").value(QStringLiteral("cached")).toDouble(), 480.0);
    QCOMPARE(book.value(QStringLiteral("max_row")).toInt(), 7);

    QCOMPARE(width(book, "A"), 37); // the title, 34 characters
    QCOMPARE(width(book, "B"), 19); // "Basmati Rice 5kg"
    QCOMPARE(width(book, "C"), 11); // "RICE-5", "SKU": the minimum
    QCOMPARE(width(book, "D"), 13); // "0071234500"
    QCOMPARE(width(book, "E"), 16); // "Uncategorized"
    QCOMPARE(width(book, "F"), 13); // "Cost Price"
    QCOMPARE(width(book, "H"), 16); // "Current Stock"; the zero counts nothing
    QCOMPARE(width(book, "I"), 18); // "Stock Valuation"
}

void TestReportWorkbooks::money_cells_carry_the_shop_sign_data()
{
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QString>("format");
    QTest::newRow("rupee sign") << u"₹"_s << u"\"₹\"#,##0.00"_s;
    QTest::newRow("spaces around") << u" Rs. "_s << u"\"Rs.\"#,##0.00"_s;
    QTest::newRow("none") << QString() << u"#,##0.00"_s;
    // A quote would end the literal text early and spoil the format.
    QTest::newRow("a quote in it") << u"R\"s"_s << u"\"Rs\"#,##0.00"_s;
}

void TestReportWorkbooks::money_cells_carry_the_shop_sign()
{
    QFETCH(QString, sign);
    QFETCH(QString, format);
    set_currency(sign);
    fill_sales();
    get_db_session([](Session& s) {
        s.exec("INSERT INTO products (name, purchase_price, selling_price, tax_rate, discount, "
               "stock_qty, min_stock_alert) VALUES ('Salt', 2, 3, 0, 0, 10, 1)");
    });
    const QString sales = m_out + QStringLiteral("/sales.xlsx");
    const QString stock = m_out + QStringLiteral("/stock.xlsx");
    QVERIFY(ReportController::export_sales_to_excel(QDate(2024, 5, 1), QDate(2024, 5, 7), sales));
    QVERIFY(ReportController::export_inventory_to_excel(stock));
    const QJsonObject sales_book = read_workbook(sales);
    for (const char* name : {"F4", "G5", "I6", "F7", "I7"})
        QCOMPARE(cell(sales_book, name).value(QStringLiteral("format")).toString(), format);
    const QJsonObject stock_book = read_workbook(stock);
    for (const char* name : {"F4", "G4", "I4", "I5"})
        QCOMPARE(cell(stock_book, name).value(QStringLiteral("format")).toString(), format);
}

void TestReportWorkbooks::libreoffice_shows_the_same_figures()
{
    fill_sales();
    const QString path = m_out + QStringLiteral("/ledger.xlsx");
    QVERIFY(ReportController::export_sales_to_excel(QDate(2024, 5, 1), QDate(2024, 5, 7), path));
    QProcess office;
    office.setWorkingDirectory(m_out);
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + m_store->dir() +
                      QStringLiteral("/lo-profile"),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  // Comma-separated, UTF-8, cells as shown (with their number formats).
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
                  QStringLiteral("--outdir"), m_out, path});
    QVERIFY(office.waitForFinished(180000));
    QFile csv(m_out + QStringLiteral("/ledger.csv"));
    QVERIFY2(csv.open(QIODevice::ReadOnly), office.readAllStandardError().constData());
    const QStringList rows =
        QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(rows.size() >= 7);
    QVERIFY2(rows[0].startsWith(QStringLiteral("SALES REPORT (2024-05-01 to 2024-05-07)")),
             qPrintable(rows[0]));
    QVERIFY2(rows[3].startsWith(QStringLiteral("INV-0002,2024-05-07 20:30,Ravi Kumar,")),
             qPrintable(rows[3]));
    QVERIFY2(
        rows[3].contains(QStringLiteral("UPI,\"Rs.1,234.50\",Rs.34.50,Rs.0.00,\"Rs.1,200.00\"")),
        qPrintable(rows[3]));
    QCOMPARE(rows[6].trimmed(),
             QStringLiteral(",,,,Totals:,\"Rs.1,385.00\",Rs.34.50,Rs.27.00,\"Rs.1,377.50\""));
}

void TestReportWorkbooks::failures_leave_what_was_there()
{
    fill_sales();
    m_store->mark_log();
    QVERIFY(!ReportController::export_sales_to_excel(
        QDate(2024, 5, 1), QDate(2024, 5, 7), m_out + QStringLiteral("/no/such/folder/x.xlsx")));
    QVERIFY(!m_store->log_messages()
                 .filter(QStringLiteral("Error exporting sales report to Excel: "))
                 .isEmpty());

    // A target that cannot be replaced keeps what it was, and no part file stays.
    const QString blocked = m_out + QStringLiteral("/taken.xlsx");
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    QVERIFY(!ReportController::export_inventory_to_excel(blocked));
    QVERIFY(QFileInfo(blocked + QStringLiteral("/inside")).isDir());
    QVERIFY(!m_store->log_messages()
                 .filter(QStringLiteral("Error exporting inventory to Excel: "))
                 .isEmpty());
    QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden), QStringList());

    // An older file at the path is replaced.
    const QString old_file = m_out + QStringLiteral("/old.xlsx");
    QFile file(old_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    QVERIFY(ReportController::export_inventory_to_excel(old_file));
    QVERIFY(QFileInfo(old_file).size() > 1000);
    QCOMPARE(probe::rows("sales"), 4);
}

void TestReportWorkbooks::checkout_completes_while_a_report_is_written_data()
{
    QTest::addColumn<bool>("sales");
    QTest::newRow("sales export") << true;
    QTest::newRow("inventory export") << false;
}

void TestReportWorkbooks::checkout_completes_while_a_report_is_written()
{
    QFETCH(bool, sales);
    fill_sales();
    get_db_session([](Session& s) {
        s.exec("INSERT INTO products (id, name, purchase_price, selling_price, tax_rate, "
               "discount, stock_qty, min_stock_alert) VALUES (1, 'Tea', 1, 10, 0, 0, 50, 1)");
    });
    // Another till sells while the workbook is being written; a short wait
    // for the write lock is enough, since an export takes none.
    std::optional<CheckoutResult> sold;
    auto sell = [&](qint64, qint64) {
        if (sold)
            return;
        std::thread till([&] {
            Database::BusyWait wait(200);
            CheckoutRequest r;
            r.user_id = 1;
            r.payment_method = QStringLiteral("Cash");
            r.items.push_back({1, 1.0, 10.0, 0.0, 0.0, 10.0});
            r.total_amount = r.net_amount = 10.0;
            sold = SalesController::process_checkout(r);
            Database::close();
        });
        till.join();
    };
    const QString path = m_out + QStringLiteral("/report.xlsx");
    const bool exported = sales ? ReportController::export_sales_to_excel(
                                      QDate(2024, 1, 1), QDate(2024, 12, 31), path, sell)
                                : ReportController::export_inventory_to_excel(path, sell);
    QVERIFY(exported);
    QVERIFY(sold.has_value());
    QVERIFY2(sold->ok, qPrintable(sold->message));
    QCOMPARE(probe::rows("sales"), qint64(5));
}

QTEST_GUILESS_MAIN(TestReportWorkbooks)
#include "test_report_workbooks.moc"
