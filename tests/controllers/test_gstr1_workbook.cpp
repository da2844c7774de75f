#include "clock.h"
#include "controllers/gst.h"
#include "controllers/report_controller.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "number_format.h"
#include "return_rows.h"
#include "store_probe.h"
#include "test_store.h"
#include "timestamps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// The shop is registered in Karnataka (29).
const QString kShopGstin = u"29AAGCB7383J1Z4"_s;
const QString kBuyerMaharashtra = u"27AAPFU0939F1ZV"_s;
const QString kBuyerKarnataka = u"29AAPFU0939F1ZR"_s;

qint64 paise(double amount)
{
    return std::llround(amount * 100.0);
}

// Every sheet's rows of values, as openpyxl reads them.
QJsonObject read_sheets(const QString& path)
{
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {QStringLiteral(XLSX_DUMP_SCRIPT), path, u"--values"_s});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning("xlsx_dump failed: %s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A sheet's data rows (below its header row).
std::vector<QJsonArray> data_rows(const QJsonObject& book, const QString& sheet)
{
    std::vector<QJsonArray> rows;
    const QJsonArray all = book.value(sheet).toArray();
    for (qsizetype i = 1; i < all.size(); ++i)
        rows.push_back(all[i].toArray());
    return rows;
}

struct Heads
{
    qint64 taxable = 0, igst = 0, cgst = 0, sgst = 0;
    bool operator==(const Heads& o) const
    {
        return taxable == o.taxable && igst == o.igst && cgst == o.cgst && sgst == o.sgst;
    }
    Heads& operator+=(const Heads& o)
    {
        taxable += o.taxable;
        igst += o.igst;
        cgst += o.cgst;
        sgst += o.sgst;
        return *this;
    }
    Heads& operator-=(const Heads& o)
    {
        taxable -= o.taxable;
        igst -= o.igst;
        cgst -= o.cgst;
        sgst -= o.sgst;
        return *this;
    }
};

QString heads_text(const Heads& h)
{
    return u"%1/%2/%3/%4"_s.arg(h.taxable).arg(h.igst).arg(h.cgst).arg(h.sgst);
}

template <typename Key> QStringList listed(const std::map<Key, Heads>& map)
{
    QStringList list;
    for (const auto& [key, heads] : map) {
        QStringList parts;
        std::apply([&](const auto&... k) { ((parts << QVariant(k).toString()), ...); }, key);
        list << parts.join(u'|') + u" = "_s + heads_text(heads);
    }
    return list;
}

// What the month's documents say, summed by the test from the invoices as
// they reprint.
struct Expected
{
    std::map<std::tuple<QString, QString, double>, Heads> b2b; // gstin, invoice, rate
    std::map<std::tuple<QString, double>, Heads> b2cl;         // invoice, rate
    std::map<std::tuple<QString, double>, Heads> b2cs;         // place "29-Karnataka", rate
    std::map<std::tuple<QString, QString, double>, Heads> hsn; // hsn, unit, rate
    std::map<std::tuple<QString, QString, double>, qint64> hsn_quantity_milli;
    qint64 nil = 0;
    qint64 exempt = 0;
    std::map<std::tuple<QString, QString, double>, Heads> cdnr; // gstin, note, rate
    std::map<std::tuple<QString, double>, Heads> cdnur;         // note, rate
    QStringList notes;                                          // in the order issued
};

void set_zone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

CheckoutLine till_line(qint64 product, double quantity, bool same_state)
{
    gst::LineInput input;
    input.unit_price = probe::real("SELECT selling_price FROM products WHERE id = ?", product);
    input.quantity = quantity;
    input.rate = probe::real("SELECT tax_rate FROM products WHERE id = ?", product);
    input.price_includes_tax =
        probe::integer("SELECT IFNULL(price_includes_tax, 0) FROM products WHERE id = ?", product);
    input.exempt =
        probe::integer("SELECT IFNULL(tax_exempt, 0) FROM products WHERE id = ?", product);
    const gst::LineTax money = gst::line_tax({gst::Registration::Regular, same_state}, input);
    CheckoutLine l;
    l.product_id = product;
    l.quantity = quantity;
    l.unit_price = input.unit_price;
    l.tax_amount = money.tax();
    l.total_amount = money.total;
    return l;
}

} // namespace

class TestGstr1Workbook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void every_sheet_equals_the_month_of_invoices_data();
    void every_sheet_equals_the_month_of_invoices();
    void libreoffice_opens_it();
    void a_shop_that_collects_no_tax_has_no_return_data();
    void a_shop_that_collects_no_tax_has_no_return();
    void b2cl_threshold_data();
    void b2cl_threshold();
    void hsn_description_is_the_least_name_data();
    void hsn_description_is_the_least_name();

private:
    // A month (March 2025, Indian time) of sales of every kind, and sales
    // just outside it; the invoice numbers of the month's completed sales.
    QStringList fill_month();
    QString sale(const QDateTime& local, std::vector<std::pair<qint64, double>> lines,
                 std::optional<qint64> customer, std::optional<BuyerDetails> buyer = {},
                 bool same_state = true);
    // A sale recorded before sales kept their GST columns, and its status.
    QString old_sale(const QDateTime& local, const QString& status);
    Expected expected_from(const QStringList& invoices);
    // Goods of the month's sales, of February's and of an old sale taken
    // back in March, and of a March sale in April.
    void return_goods(const QStringList& month);
    // The March credit notes as the test reads them from the store, off the
    // month's supplies.
    void take_off_notes(Expected& e);
    QString export_march(const QString& name);

    std::unique_ptr<TestStore> m_store;
    QByteArray m_zone;
};

void TestGstr1Workbook::init()
{
    m_zone = qgetenv("TZ");
    set_zone("Asia/Kolkata");
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    TestStore::set_setting("store_gstin", kShopGstin);
    TestStore::set_setting("gst_registration", u"Regular"_s);
}

void TestGstr1Workbook::cleanup()
{
    Clock::set_fixed(std::nullopt);
    m_store.reset();
    if (m_zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_zone);
    tzset();
}

QString TestGstr1Workbook::sale(const QDateTime& local,
                                std::vector<std::pair<qint64, double>> lines,
                                std::optional<qint64> customer, std::optional<BuyerDetails> buyer,
                                bool same_state)
{
    Clock::set_fixed(local);
    CheckoutRequest r;
    r.user_id = 1;
    r.customer_id = customer;
    r.payment_method = u"Cash"_s;
    r.buyer = std::move(buyer);
    for (const auto& [product, quantity] : lines) {
        const CheckoutLine l = till_line(product, quantity, same_state);
        r.total_amount += l.total_amount - l.tax_amount;
        r.tax_amount += l.tax_amount;
        r.items.push_back(l);
    }
    r.net_amount = r.total_amount + r.tax_amount;
    const CheckoutResult result = SalesController::process_checkout(r);
    if (!result.ok)
        qWarning("checkout refused: %s", qPrintable(result.message));
    return result.ok ? result.invoice->invoice_number : QString();
}

QString TestGstr1Workbook::old_sale(const QDateTime& local, const QString& status)
{
    return get_db_session([&](Session& s) {
        const qint64 next = s.scalar_int("SELECT IFNULL(MAX(id), 0) + 1 FROM sales").value_or(1);
        const QString number = u"INV-%1"_s.arg(next, 4, 10, QLatin1Char('0'));
        // 18 % on 123.45 and on 2 x 19.99: taxes of 22.22 and 7.20 (an even
        // split) and one of an odd paisa, 4.01 on 22.29.
        const qint64 id =
            s.insert("INSERT INTO sales (invoice_number, user_id, total_amount, discount_amount, "
                     "tax_amount, net_amount, payment_method, payment_status, status, "
                     "created_at) VALUES (?, 1, 185.72, 0, 33.43, 219.15, 'Cash', 'Paid', ?, ?)",
                     number, status, timestamps::to_stored(local.toUTC()));
        for (const auto& [product, quantity, price, tax] :
             std::vector<std::tuple<qint64, double, double, double>>{
                 {6, 1, 123.45, 22.22}, {2, 2, 19.99, 7.20}, {6, 1, 22.29, 4.01}})
            s.exec("INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, "
                   "tax_amount, discount_amount, total_amount) VALUES (?, ?, ?, ?, 18, ?, 0, ?)",
                   id, product, quantity, price, tax, number_format::cents(quantity * price + tax));
        return number;
    });
}

QStringList TestGstr1Workbook::fill_month()
{
    get_db_session([](Session& s) {
        s.exec("UPDATE products SET stock_qty = 100000");
        s.exec("UPDATE products SET tax_rate = 12, hsn_code = '6203', unit = 'PCS' WHERE id = 6");
        s.exec("UPDATE products SET tax_rate = 5, hsn_code = '1006', unit = 'KGS' WHERE id = 2");
        s.exec("UPDATE products SET tax_rate = 0, hsn_code = '1001', unit = 'KGS' WHERE id = 3");
        s.exec("UPDATE products SET tax_rate = 5, hsn_code = '0401', unit = 'LTR', tax_exempt = 1, "
               "price_includes_tax = 1 WHERE id = 1");
        s.exec("UPDATE products SET tax_rate = 18, hsn_code = '3305', unit = 'NOS', "
               "price_includes_tax = 1 WHERE id = 5");
        s.exec("UPDATE customers SET gstin = ?, state_code = '27' WHERE id = 2", kBuyerMaharashtra);
        s.exec("UPDATE customers SET gstin = ?, state_code = '29' WHERE id = 3", kBuyerKarnataka);
    });
    auto at = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2025, month, day), QTime(hour, minute), Qt::LocalTime);
    };
    const BuyerDetails kerala{u"Kerala Traders"_s, u"MG Road, Kochi"_s, u"32"_s};
    QStringList month;
    // The last evening of February: outside the month.
    sale(at(2, 28, 23, 50), {{6, 1}}, std::nullopt);
    // 00:30 on 1 March in India is 19:00 on 28 February in UTC: in the month.
    month << sale(at(3, 1, 0, 30), {{6, 3}, {1, 2}, {5, 1.5}}, std::nullopt);
    // A registered buyer's invoice dated 1 March (28 February in UTC), though
    // recorded after a later one.
    month << sale(at(3, 1, 0, 5), {{2, 2}}, 3);
    month << sale(at(3, 3, 11, 0), {{6, 2}, {2, 4}, {1, 1}}, 2, {}, false); // B2B, Maharashtra
    month << sale(at(3, 4, 12, 0), {{5, 1}, {3, 2}}, 3);                    // B2B, Karnataka
    // Unregistered buyers in Kerala: above the B2CL threshold, above the
    // named-buyer limit only, and a small one.
    month << sale(at(3, 10, 10, 0), {{6, 2500}, {3, 10}}, std::nullopt, kerala, false);
    month << sale(at(3, 11, 10, 0), {{6, 1700}}, std::nullopt, kerala, false);
    month << sale(at(3, 12, 10, 0), {{6, 2}, {2, 3}, {1, 4}}, std::nullopt,
                  BuyerDetails{u"Kochi Walk-in"_s, QString(), u"32"_s}, false);
    month << sale(at(3, 15, 18, 0), {{5, 2}, {2, 1}}, std::nullopt);
    month << old_sale(at(3, 20, 9, 0), u"Completed"_s);
    old_sale(at(3, 21, 9, 0), u"Cancelled"_s);
    month << sale(at(3, 31, 23, 40), {{6, 1}, {3, 1}}, 1);
    // Just after the month.
    sale(at(4, 1, 0, 10), {{6, 1}}, std::nullopt);
    Clock::set_fixed(std::nullopt);
    return month;
}

Expected TestGstr1Workbook::expected_from(const QStringList& invoices)
{
    Expected e;
    for (const QString& number : invoices) {
        const auto inv = SalesController::reprint_invoice(number);
        if (!inv) {
            qWarning("no reprint of %s", qPrintable(number));
            continue;
        }
        const QString place = inv->place_of_supply.isEmpty() ? u"29"_s : inv->place_of_supply;
        const QString place_text = place + u'-' + gst::state_name(place).value_or(QString());
        const bool inter = place != u"29"_s;
        for (const InvoiceItem& item : inv->items) {
            const Heads h{paise(item.taxable_value), paise(item.igst_amount),
                          paise(item.cgst_amount), paise(item.sgst_amount)};
            const double rate = item.tax_exempt ? 0.0 : item.gst_rate;
            const auto hsn_key = std::make_tuple(item.hsn_code, item.unit, rate);
            e.hsn[hsn_key] += h;
            e.hsn_quantity_milli[hsn_key] += std::llround(item.quantity * 1000);
            if (item.tax_exempt) {
                e.exempt += h.taxable + h.igst + h.cgst + h.sgst;
                continue;
            }
            if (rate == 0.0) {
                e.nil += h.taxable + h.igst + h.cgst + h.sgst;
                continue;
            }
            if (!inv->buyer_gstin.isEmpty())
                e.b2b[{inv->buyer_gstin, number, rate}] += h;
            else if (inter && inv->net_amount > 100000.0)
                e.b2cl[{number, rate}] += h;
            else
                e.b2cs[{place_text, rate}] += h;
        }
    }
    return e;
}

void TestGstr1Workbook::return_goods(const QStringList& month)
{
    auto at = [](int month_number, int day, int hour, int minute) {
        return timestamps::to_stored(
            QDateTime(QDate(2025, month_number, day), QTime(hour, minute), Qt::LocalTime));
    };
    auto sale_id = [](const QString& invoice) {
        return probe::integer("SELECT id FROM sales WHERE invoice_number = ?", invoice);
    };
    // The sale lines of an invoice, in order.
    auto lines = [&](const QString& invoice) { return return_rows::whole_sale(sale_id(invoice)); };
    // February's last evening sale, brought back in March's first minutes
    // (still 28 February in UTC).
    const qint64 february = probe::integer("SELECT MIN(id) FROM sales");
    return_rows::add_return(at(3, 1, 0, 20), february, return_rows::whole_sale(february));
    // Of the registered Maharashtra buyer's invoice: one of two shirts and
    // the exempt milk.
    const auto b2b = lines(month[2]);
    return_rows::add_return(at(3, 5, 12, 0), sale_id(month[2]),
                            {{b2b[0].sale_item_id, 1}, {b2b[2].sale_item_id, 1, false}});
    // Of the large Kerala invoice: a hundred shirts and the nil-rated wheat.
    const auto large = lines(month[4]);
    return_rows::add_return(at(3, 20, 15, 0), sale_id(month[4]),
                            {{large[0].sale_item_id, 100}, {large[1].sale_item_id, 10}});
    // The old sale's first line.
    const auto old = lines(month[8]);
    return_rows::add_return(at(3, 25, 10, 0), sale_id(month[8]), {old[0]});
    // The small Kerala sale voided in the month's last minutes.
    return_rows::Options void_sale;
    void_sale.kind = u"Void"_s;
    return_rows::add_return(at(3, 31, 23, 55), sale_id(month[6]), lines(month[6]), void_sale);
    // April's return of a March sale is April's.
    return_rows::add_return(at(4, 1, 0, 5), sale_id(month[0]), {lines(month[0])[0]});
}

void TestGstr1Workbook::take_off_notes(Expected& e)
{
    const QString first =
        timestamps::to_stored(QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime));
    const QString past =
        timestamps::to_stored(QDateTime(QDate(2025, 4, 1), QTime(0, 0), Qt::LocalTime));
    struct Part
    {
        QString note, invoice;
        qint64 position; // of its sale line among the sale's lines
        double quantity;
        Heads heads;
    };
    const std::vector<Part> parts = get_db_session([&](Session& s) {
        std::vector<Part> read;
        auto row = s.query(
            "SELECT r.credit_note_number, s.invoice_number, ri.quantity, ri.taxable_value, "
            "ri.igst_amount, ri.cgst_amount, ri.sgst_amount, (SELECT COUNT(*) FROM sale_items o "
            "WHERE o.sale_id = s.id AND o.id < ri.sale_item_id) FROM sale_returns r "
            "JOIN sales s ON s.id = r.sale_id JOIN sale_return_items ri ON ri.return_id = r.id "
            "WHERE r.created_at >= ? AND r.created_at < ? ORDER BY r.id, ri.id",
            first, past);
        while (row.executeStep())
            read.push_back(
                {column::text(row.getColumn(0)), column::text(row.getColumn(1)),
                 column::integer(row.getColumn(7)), column::real(row.getColumn(2)),
                 Heads{paise(column::real(row.getColumn(3))), paise(column::real(row.getColumn(4))),
                       paise(column::real(row.getColumn(5))),
                       paise(column::real(row.getColumn(6)))}});
        return read;
    });
    for (const Part& part : parts) {
        if (!e.notes.contains(part.note))
            e.notes << part.note;
        // The sale line as its invoice reprints it: rate, HSN and unit.
        const auto inv = SalesController::reprint_invoice(part.invoice);
        QVERIFY(inv);
        const InvoiceItem& item = inv->items.at(static_cast<size_t>(part.position));
        const Heads& h = part.heads;
        const double rate = item.tax_exempt ? 0.0 : item.gst_rate;
        const auto hsn_key = std::make_tuple(item.hsn_code, item.unit, rate);
        e.hsn[hsn_key] -= h;
        e.hsn_quantity_milli[hsn_key] -= std::llround(part.quantity * 1000);
        const qint64 value = h.taxable + h.igst + h.cgst + h.sgst;
        if (item.tax_exempt) {
            e.exempt -= value;
            continue;
        }
        if (rate == 0.0) {
            e.nil -= value;
            continue;
        }
        const QString place = inv->place_of_supply.isEmpty() ? u"29"_s : inv->place_of_supply;
        if (!inv->buyer_gstin.isEmpty())
            e.cdnr[{inv->buyer_gstin, part.note, rate}] += h;
        else if (place != u"29"_s && inv->net_amount > 100000.0)
            e.cdnur[{part.note, rate}] += h;
        else
            e.b2cs[{place + u'-' + gst::state_name(place).value_or(QString()), rate}] -= h;
    }
}

QString TestGstr1Workbook::export_march(const QString& name)
{
    const QString path = QDir(m_store->dir()).filePath(name);
    std::vector<std::pair<qint64, qint64>> told;
    const OpResult result = ReportController::export_gstr1_to_excel(
        QDate(2025, 3, 17), path,
        [&](qint64 done, qint64 total) { told.emplace_back(done, total); });
    if (!result.ok)
        qWarning("export failed: %s", qPrintable(result.message));
    if (told.empty() || told.back().first != told.back().second)
        qWarning("the progress never reached its end");
    return result.ok ? path : QString();
}

void TestGstr1Workbook::every_sheet_equals_the_month_of_invoices_data()
{
    QTest::addColumn<bool>("returns");
    QTest::newRow("invoices") << false;
    // Credit notes of every kind: each in its section, or off the month's sums.
    QTest::newRow("invoices and credit notes") << true;
}

void TestGstr1Workbook::every_sheet_equals_the_month_of_invoices()
{
    QFETCH(bool, returns);
    const QStringList month = fill_month();
    QCOMPARE(month.size(), 10);
    QVERIFY(!month.contains(QString()));
    Expected e = expected_from(month);
    // The month holds every kind of supply the sheets tell apart.
    QVERIFY(e.b2b.size() >= 3);
    QCOMPARE(e.b2cl.size(), size_t(1));
    QVERIFY(e.nil > 0 && e.exempt > 0);
    if (returns) {
        return_goods(month);
        take_off_notes(e);
        QCOMPARE(e.notes.size(), 5);
        QVERIFY(!e.cdnr.empty() && !e.cdnur.empty());
    }

    const QString path = export_march(u"march.xlsx"_s);
    QVERIFY(!path.isEmpty());
    const QJsonObject book = read_sheets(path);
    QCOMPARE(book.keys(), (QStringList{u"b2b"_s, u"b2cl"_s, u"b2cs"_s, u"cdnr"_s, u"cdnur"_s,
                                       u"docs"_s, u"exemp"_s, u"hsn"_s}));

    auto money = [](const QJsonValue& v) { return paise(v.toDouble()); };

    std::map<std::tuple<QString, QString, double>, Heads> b2b;
    for (const QJsonArray& row : data_rows(book, u"b2b"_s)) {
        b2b[{row[0].toString(), row[2].toString(), row[10].toDouble()}] +=
            Heads{money(row[11]), money(row[12]), money(row[13]), money(row[14])};
        const auto inv = SalesController::reprint_invoice(row[2].toString());
        QVERIFY(inv);
        QCOMPARE(row[1].toString(), inv->customer_name);
        QCOMPARE(money(row[4]), paise(inv->net_amount));
        QCOMPARE(row[3].toString().left(10),
                 inv->created_at.toLocalTime().date().toString(Qt::ISODate));
        QCOMPARE(row[5].toString().left(3), inv->place_of_supply + u'-');
        QCOMPARE(row[6].toString(), u"N"_s);
        QCOMPARE(money(row[15]), 0);
    }
    QCOMPARE(listed(b2b), listed(e.b2b));

    std::map<std::tuple<QString, double>, Heads> b2cl;
    for (const QJsonArray& row : data_rows(book, u"b2cl"_s)) {
        b2cl[{row[0].toString(), row[5].toDouble()}] += Heads{money(row[6]), money(row[7]), 0, 0};
        QCOMPARE(row[3].toString(), u"32-Kerala"_s);
    }
    QCOMPARE(listed(b2cl), listed(e.b2cl));

    std::map<std::tuple<QString, double>, Heads> b2cs;
    for (const QJsonArray& row : data_rows(book, u"b2cs"_s)) {
        QCOMPARE(row[0].toString(), u"OE"_s);
        b2cs[{row[1].toString(), row[3].toDouble()}] +=
            Heads{money(row[4]), money(row[5]), money(row[6]), money(row[7])};
    }
    QCOMPARE(listed(b2cs), listed(e.b2cs));

    qint64 nil = 0, exempt = 0;
    for (const QJsonArray& row : data_rows(book, u"exemp"_s)) {
        nil += money(row[1]);
        exempt += money(row[2]);
    }
    QCOMPARE(nil, e.nil);
    QCOMPARE(exempt, e.exempt);

    std::map<std::tuple<QString, QString, double>, Heads> hsn;
    for (const QJsonArray& row : data_rows(book, u"hsn"_s)) {
        const auto key = std::make_tuple(row[0].isNull() ? QString() : row[0].toString(),
                                         row[2].toString(), row[5].toDouble());
        hsn[key] += Heads{money(row[6]), money(row[7]), money(row[8]), money(row[9])};
        const Heads& h = hsn[key];
        QCOMPARE(money(row[4]), h.taxable + h.igst + h.cgst + h.sgst);
        QCOMPARE(std::llround(row[3].toDouble() * 1000), e.hsn_quantity_milli.at(key));
    }
    QCOMPARE(listed(hsn), listed(e.hsn));

    std::map<std::tuple<QString, QString, double>, Heads> cdnr;
    for (const QJsonArray& row : data_rows(book, u"cdnr"_s)) {
        cdnr[{row[0].toString(), row[2].toString(), row[10].toDouble()}] +=
            Heads{money(row[11]), money(row[12]), money(row[13]), money(row[14])};
        const QString invoice = probe::text(
            "SELECT s.invoice_number FROM sale_returns r JOIN sales s ON s.id = r.sale_id "
            "WHERE r.credit_note_number = ?",
            row[2].toString());
        const auto inv = SalesController::reprint_invoice(invoice);
        QVERIFY(inv);
        QCOMPARE(row[1].toString(), inv->customer_name);
        QCOMPARE(row[4].toString(), u"C"_s);
        QCOMPARE(row[5].toString().left(3), inv->place_of_supply + u'-');
        QCOMPARE(row[6].toString(), u"N"_s);
        QCOMPARE(row[7].toString(), u"Regular B2B"_s);
        QCOMPARE(
            money(row[8]),
            paise(probe::real("SELECT net_amount FROM sale_returns WHERE credit_note_number = ?",
                              row[2].toString())));
    }
    QCOMPARE(listed(cdnr), listed(e.cdnr));

    std::map<std::tuple<QString, double>, Heads> cdnur;
    for (const QJsonArray& row : data_rows(book, u"cdnur"_s)) {
        QCOMPARE(row[0].toString(), u"B2CL"_s);
        QCOMPARE(row[3].toString(), u"C"_s);
        QCOMPARE(row[4].toString(), u"32-Kerala"_s);
        cdnur[{row[1].toString(), row[7].toDouble()}] += Heads{money(row[8]), money(row[9]), 0, 0};
    }
    QCOMPARE(listed(cdnur), listed(e.cdnur));

    const auto docs = data_rows(book, u"docs"_s);
    QCOMPARE(docs.size(), size_t(returns ? 2 : 1));
    QCOMPARE(docs[0][1].toString(), month.first());
    QCOMPARE(docs[0][2].toString(), month.last());
    QCOMPARE(docs[0][3].toDouble(), 11.0); // the ten, and the cancelled one
    QCOMPARE(docs[0][4].toDouble(), 1.0);
    if (returns) {
        QCOMPARE(docs[1][0].toString(), u"Credit Note"_s);
        QCOMPARE(docs[1][1].toString(), e.notes.first());
        QCOMPARE(docs[1][2].toString(), e.notes.last());
        QCOMPARE(docs[1][3].toDouble(), double(e.notes.size()));
        QCOMPARE(docs[1][4].toDouble(), 0.0);
    }
}

void TestGstr1Workbook::libreoffice_opens_it()
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    const QStringList month = fill_month();
    const QString path = export_march(u"march.xlsx"_s);
    QVERIFY(!path.isEmpty());
    const QString out = QDir(m_store->dir()).filePath(u"csv"_s);
    QProcess lo;
    // A profile of its own: a LibreOffice already running elsewhere is not disturbed.
    lo.start(soffice, {u"-env:UserInstallation=file://"_s + m_store->dir() + u"/lo-profile"_s,
                       u"--headless"_s, u"--convert-to"_s, u"csv"_s, u"--outdir"_s, out, path});
    QVERIFY(lo.waitForFinished(180000));
    QFile csv(QDir(out).filePath(u"march.csv"_s));
    QVERIFY2(csv.open(QIODevice::ReadOnly), "LibreOffice did not convert the workbook");
    const QString text = QString::fromUtf8(csv.readAll());
    // The first sheet, b2b, with the month's registered buyers.
    QVERIFY(text.startsWith(u"GSTIN/UIN of Recipient,"_s));
    QVERIFY(text.contains(kBuyerMaharashtra));
    QVERIFY(text.contains(kBuyerKarnataka));
    QVERIFY(text.contains(month[1]));
}

void TestGstr1Workbook::a_shop_that_collects_no_tax_has_no_return_data()
{
    QTest::addColumn<QString>("registration");
    QTest::addColumn<QString>("gstin");
    QTest::newRow("unregistered") << u"Unregistered"_s << QString();
    QTest::newRow("composition dealer") << u"Composition"_s << kShopGstin;
}

void TestGstr1Workbook::a_shop_that_collects_no_tax_has_no_return()
{
    QFETCH(QString, registration);
    QFETCH(QString, gstin);
    TestStore::set_setting("gst_registration", registration);
    TestStore::set_setting("store_gstin", gstin);
    const QString path = QDir(m_store->dir()).filePath(u"none.xlsx"_s);
    const OpResult result = ReportController::export_gstr1_to_excel(QDate(2025, 3, 1), path);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(u"collects no tax"_s), qPrintable(result.message));
    QVERIFY(result.message.contains(registration.toLower()));
    QVERIFY(!QFile::exists(path));
}

void TestGstr1Workbook::b2cl_threshold_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<double>("threshold");
    QTest::newRow("July 2024: Rs 2.5 lakh") << QDate(2024, 7, 31) << 250000.0;
    QTest::newRow("August 2024: Rs 1 lakh") << QDate(2024, 8, 1) << 100000.0;
    QTest::newRow("2025") << QDate(2025, 3, 15) << 100000.0;
    QTest::newRow("2017") << QDate(2017, 7, 1) << 250000.0;
}

void TestGstr1Workbook::b2cl_threshold()
{
    QFETCH(QDate, month);
    QFETCH(double, threshold);
    QCOMPARE(ReportController::b2cl_threshold(month), threshold);
}

void TestGstr1Workbook::hsn_description_is_the_least_name_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("plain names") << u"Rice Basmati"_s << u"Rice Atta"_s;
    QTest::newRow("capitals before small letters") << u"rice"_s << u"Rice"_s;
    QTest::newRow("a Devanagari name after a Latin one") << u"चावल"_s << u"Chawal"_s;
    // In UTF-16 a letter outside the BMP (a surrogate pair) sorts before
    // U+FF21, though its code point, and so its UTF-8, is greater.
    QTest::newRow("outside the BMP and a full-width letter")
        << u"\uFF21 Rice"_s << u"\U0001F33E Rice"_s;
    QTest::newRow("one name only in Devanagari") << u"Rice"_s << u"Rice चावल"_s;
}

// Two products under one HSN code, unit and rate, sold together: the summary
// row names them by the name that sorts first, as texts compare.
void TestGstr1Workbook::hsn_description_is_the_least_name()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    get_db_session([&](Session& s) {
        s.exec("UPDATE products SET stock_qty = 1000");
        s.exec("UPDATE products SET tax_rate = 18, hsn_code = '1006', unit = 'KGS', name = ? "
               "WHERE id = 2",
               first);
        s.exec("UPDATE products SET tax_rate = 18, hsn_code = '1006', unit = 'KGS', name = ? "
               "WHERE id = 3",
               second);
    });
    QVERIFY(!sale(QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::LocalTime), {{2, 1}, {3, 2}},
                  std::nullopt)
                 .isEmpty());
    const QString path = export_march(u"names.xlsx"_s);
    QVERIFY(!path.isEmpty());
    QStringList described;
    for (const QJsonArray& row : data_rows(read_sheets(path), u"hsn"_s)) {
        if (row[0].toString() == u"1006"_s)
            described << row[1].toString();
    }
    QCOMPARE(described, QStringList{std::min(first, second)});
}

QTEST_GUILESS_MAIN(TestGstr1Workbook)
#include "test_gstr1_workbook.moc"
