#include "config.h"
#include "controllers/gst.h"
#include "document_tools.h"
#include "number_format.h"
#include "services/account_documents.h"
#include "services/credit_note_document.h"
#include "services/printer_service.h"
#include "services/till_report_document.h"
#include "test_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

// The documents of a sale, a return, a dues payment and a till session as a
// person reads them: their text, laid out as pdftotext lays it out. The text
// of each kind is kept in tests/fixtures/documents, so that a change to the
// layout code that moves, drops or rewords anything is seen; run with
// TILLORA_WRITE_REFERENCES=1 to write the references anew after a change
// meant to alter what the documents say.
namespace {

const QString kShopGstin = u"29AAGCB7383J1Z4"_s;
const QString kBuyerGstin = u"27AAPFU0939F1ZV"_s;

SettingsMap settings()
{
    SettingsMap s;
    for (const auto& [key, value] : config::DEFAULT_SETTINGS())
        s[key] = value;
    s[u"store_name"_s] = u"Corner Mart"_s;
    s[u"store_address"_s] = u"12 Station Road"_s;
    s[u"store_phone"_s] = u"555-0100"_s;
    s[u"store_email"_s] = u"shop@example.com"_s;
    s[u"gst_registration"_s] = u"Regular"_s;
    s[u"store_gstin"_s] = kShopGstin;
    s[u"gst_legal_name"_s] = u"Corner Mart Retail Pvt Ltd"_s;
    return s;
}

InvoiceItem sale_line(const QString& name, const QString& hsn, double quantity, double price,
                      double rate, bool same_state, double discount = 0.0)
{
    const gst::LineTax tax = gst::line_tax({gst::Registration::Regular, same_state},
                                           {price, quantity, discount, rate, false, false});
    InvoiceItem i;
    i.product_name = name;
    i.product_sku = name.left(3).toUpper();
    i.product_barcode = u"8901234567894"_s;
    i.hsn_code = hsn;
    i.unit = u"NOS"_s;
    i.quantity = quantity;
    i.unit_price = price;
    i.discount_amount = number_format::cents(discount * quantity);
    i.tax_rate = rate;
    i.tax_amount = tax.tax();
    i.total_amount = tax.total;
    i.taxable_value = tax.taxable_value;
    i.cgst_amount = tax.cgst;
    i.sgst_amount = tax.sgst;
    i.igst_amount = tax.igst;
    i.gst_rate = tax.rate;
    return i;
}

// A sale within the shop's state (CGST and SGST) or to a registered buyer in
// another (IGST), paid partly in cash.
InvoiceRecord sale(bool same_state, const QString& cashier)
{
    InvoiceRecord r;
    r.sale_id = 42;
    r.invoice_number = u"INV-0042"_s;
    r.created_at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    r.payment_method = u"Split"_s;
    r.cashier_name = cashier;
    r.customer_name = same_state ? u"Asha Rao"_s : u"Sahyadri Traders"_s;
    r.customer_phone = u"9876543210"_s;
    r.customer_address = u"Plot 4, MIDC Bhosari, Pune"_s;
    r.registration = u"Regular"_s;
    r.supplier_gstin = kShopGstin;
    r.place_of_supply = same_state ? u"29"_s : u"27"_s;
    if (!same_state) {
        r.buyer_gstin = kBuyerGstin;
        r.buyer_state = u"27"_s;
    }
    r.items = {sale_line(u"Basmati Rice 5kg"_s, u"10063020"_s, 2, 320, 5, same_state),
               sale_line(u"Pure Cow Ghee 1L"_s, u"0405"_s, 1, 615.5, 12, same_state, 15.5),
               sale_line(u"Neem Soap"_s, u"3401"_s, 3, 10.05, 18, same_state)};
    for (const InvoiceItem& i : r.items) {
        r.total_amount = number_format::cents(r.total_amount + i.taxable_value);
        r.tax_amount = number_format::cents(r.tax_amount + i.tax_amount);
        r.discount_amount = number_format::cents(r.discount_amount + *i.discount_amount);
        r.net_amount = number_format::cents(r.net_amount + i.total_amount);
    }
    r.payments = {{u"UPI"_s, 1000.0, 1000.0},
                  {u"Cash"_s, number_format::cents(r.net_amount - 1000.0), 500.0}};
    return r;
}

CreditNoteLine note_line(const InvoiceItem& i, bool restocked)
{
    CreditNoteLine l;
    l.product_name = i.product_name;
    l.hsn_code = i.hsn_code;
    l.unit = i.unit;
    l.quantity = i.quantity;
    l.unit_price = i.unit_price;
    l.discount_amount = i.discount_amount.value_or(0.0);
    l.taxable_value = i.taxable_value;
    l.gst_rate = i.gst_rate;
    l.cgst_amount = i.cgst_amount;
    l.sgst_amount = i.sgst_amount;
    l.igst_amount = i.igst_amount;
    l.tax_amount = i.tax_amount;
    l.total_amount = i.total_amount;
    l.restocked = restocked;
    return l;
}

// The first two lines of the sale taken back, one of them damaged.
CreditNoteRecord credit_note(bool same_state, const QString& cashier)
{
    const InvoiceRecord s = sale(same_state, QString());
    CreditNoteRecord n;
    n.return_id = 7;
    n.credit_note_number = u"CN-0007"_s;
    n.created_at = QDateTime(QDate(2026, 3, 4), QTime(9, 15), Qt::UTC);
    n.reason = u"Wrong size"_s;
    n.cashier_name = cashier;
    n.invoice_number = s.invoice_number;
    n.invoice_created_at = s.created_at;
    n.customer_name = s.customer_name;
    n.customer_phone = s.customer_phone;
    n.buyer_gstin = s.buyer_gstin;
    n.buyer_state = s.buyer_state;
    n.registration = s.registration;
    n.supplier_gstin = s.supplier_gstin;
    n.place_of_supply = s.place_of_supply;
    auto& r = n.refund;
    r.lines = {note_line(s.items[0], true), note_line(s.items[1], false)};
    for (const CreditNoteLine& l : r.lines) {
        r.total_amount = number_format::cents(r.total_amount + l.taxable_value);
        r.discount_amount = number_format::cents(r.discount_amount + l.discount_amount);
        r.tax_amount = number_format::cents(r.tax_amount + l.tax_amount);
        r.net_amount = number_format::cents(r.net_amount + l.total_amount);
    }
    r.refunds = {{u"Customer Credit"_s, 100.0, 100.0},
                 {u"Cash"_s, number_format::cents(r.net_amount - 100.0),
                  number_format::cents(r.net_amount - 100.0)}};
    r.points_reversed = 12;
    return n;
}

customer_credit::DuesReceipt dues_receipt(const QString& cashier)
{
    customer_credit::DuesReceipt r;
    r.payment_id = 3;
    r.receipt_number = u"RCP-0003"_s;
    r.time = QDateTime(QDate(2026, 3, 4), QTime(15, 45));
    r.customer_id = 9;
    r.customer_name = u"Asha Rao"_s;
    r.customer_phone = u"9876543210"_s;
    r.tender = u"Cash"_s;
    r.amount = 250.0;
    r.received = 300.0;
    r.change = 50.0;
    r.balance_before = 400.0;
    r.balance_after = 150.0;
    r.cashier = cashier;
    return r;
}

TillReport till_report(bool close, const QString& cashier)
{
    TillReport r;
    r.session_id = 5;
    if (close)
        r.z_number = 12;
    r.opened_at = u"2026-03-04 03:30:00.000000"_s;
    r.closed_at = u"2026-03-04 14:30:00.000000"_s;
    r.opened_by = u"Meera Nair"_s;
    r.closed_by = cashier;
    r.first_invoice = u"INV-0040"_s;
    r.last_invoice = u"INV-0042"_s;
    r.sale_count = 3;
    r.gross_sales = 1500.0;
    r.discounts = 15.5;
    r.net_sales = 1484.5;
    r.tax = 120.25;
    r.tenders = {{u"Cash"_s, 600.0, 250.0, 0.0, 1850.0, std::nullopt},
                 {u"UPI"_s, 1000.0, 0.0, 0.0, 1000.0, std::nullopt}};
    r.dues_collected = 250.0;
    r.opening_float = 1000.0;
    if (close) {
        r.denominations = {{500.0, 3}, {100.0, 3}, {50.0, 1}};
        r.tenders[0].counted = 1850.0;
        r.left_in_drawer = 1000.0;
    }
    return r;
}

// Each kind of document, made for a record whose operator is `cashier`
// (empty: a record with no known operator).
struct Kind
{
    QString name;
    std::function<QString(const QString& cashier)> make;
};

std::vector<Kind> kinds()
{
    auto receipt = [](int width) {
        return [width](const QString& c) {
            return PrinterService::generate_receipt_pdf(sale(true, c), settings(), width);
        };
    };
    auto note_roll = [](int width) {
        return [width](const QString& c) {
            return CreditNoteDocument::generate_roll_pdf(credit_note(true, c), settings(), width);
        };
    };
    auto dues = [](int width) {
        return [width](const QString& c) {
            return account_documents::dues_receipt_pdf(dues_receipt(c), settings(), width);
        };
    };
    auto report = [](bool close, int width) {
        return [close, width](const QString& c) {
            return till_report_document::generate_pdf(till_report(close, c), settings(), width);
        };
    };
    return {
        {u"receipt 58 mm"_s, receipt(58)},
        {u"receipt 80 mm"_s, receipt(80)},
        {u"A4 invoice"_s,
         [](const QString& c) {
             return PrinterService::generate_a4_invoice_pdf(sale(true, c), settings());
         }},
        {u"A4 invoice, other state"_s,
         [](const QString& c) {
             return PrinterService::generate_a4_invoice_pdf(sale(false, c), settings());
         }},
        {u"credit note 58 mm"_s, note_roll(58)},
        {u"credit note 80 mm"_s, note_roll(80)},
        {u"credit note A4"_s,
         [](const QString& c) {
             return CreditNoteDocument::generate_a4_pdf(credit_note(true, c), settings());
         }},
        {u"credit note A4, other state"_s,
         [](const QString& c) {
             return CreditNoteDocument::generate_a4_pdf(credit_note(false, c), settings());
         }},
        {u"dues receipt 58 mm"_s, dues(58)},
        {u"dues receipt 80 mm"_s, dues(80)},
        {u"X report 58 mm"_s, report(false, 58)},
        {u"X report 80 mm"_s, report(false, 80)},
        {u"Z report 80 mm"_s, report(true, 80)},
    };
}

const Kind& kind(const QString& name)
{
    static const std::vector<Kind> all = kinds();
    for (const Kind& k : all) {
        if (k.name == name)
            return k;
    }
    qFatal("no such document kind");
}

// Runs of spaces as one: the layout's gaps between a label and its value
// depend on the font, not on what is said.
QString squeezed(const QString& text)
{
    return text.simplified();
}

QString reference_path(const QString& kind_name)
{
    QString file = kind_name;
    file.replace(QRegularExpression(u"[^A-Za-z0-9]+"_s), u"_"_s);
    return QDir(QStringLiteral(TILLORA_FIXTURES))
        .filePath(u"documents/"_s + file.toLower() + u".txt"_s);
}

} // namespace

class TestDocumentPages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void text_is_the_reference_data();
    void text_is_the_reference();
    void names_the_operator_data();
    void names_the_operator();
    void long_operator_name_wraps_at_words_data();
    void long_operator_name_wraps_at_words();

private:
    std::unique_ptr<TestStore> m_store;
    QByteArray m_tz;
};

void TestDocumentPages::init()
{
    m_tz = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    m_store = std::make_unique<TestStore>();
}

void TestDocumentPages::cleanup()
{
    m_store.reset();
    if (m_tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_tz);
    tzset();
}

void TestDocumentPages::text_is_the_reference_data()
{
    QTest::addColumn<QString>("kind");
    for (const Kind& k : kinds())
        QTest::newRow(qPrintable(k.name)) << k.name;
}

void TestDocumentPages::text_is_the_reference()
{
    QFETCH(QString, kind);
    const QString text = document_tools::text(::kind(kind).make(u"Meera Nair"_s));
    QVERIFY(!text.isEmpty());
    QFile file(reference_path(kind));
    if (qEnvironmentVariableIsSet("TILLORA_WRITE_REFERENCES")) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QStringList expected = QString::fromUtf8(file.readAll()).split(u'\n');
    const QStringList actual = text.split(u'\n');
    // Line by line, so that a difference names its line.
    for (qsizetype i = 0; i < std::min(expected.size(), actual.size()); ++i)
        QCOMPARE(actual[i], expected[i]);
    QCOMPARE(actual.size(), expected.size());
}

void TestDocumentPages::names_the_operator_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cashier");
    for (const Kind& k : kinds()) {
        QTest::addRow("%s, named", qPrintable(k.name)) << k.name << u"Meera Nair"_s;
        // A sale recorded before its operator was known prints no operator.
        QTest::addRow("%s, no operator", qPrintable(k.name)) << k.name << QString();
    }
}

void TestDocumentPages::names_the_operator()
{
    QFETCH(QString, kind);
    QFETCH(QString, cashier);
    const QString text = squeezed(document_tools::text(::kind(kind).make(cashier)));
    QVERIFY(!text.isEmpty());
    if (cashier.isEmpty()) {
        QVERIFY2(!text.contains(u"Cashier:"_s), qPrintable(text));
    } else {
        QCOMPARE(text.count(u"Cashier: "_s + cashier), 1);
    }
}

void TestDocumentPages::long_operator_name_wraps_at_words_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& k :
         {u"receipt 58 mm"_s, u"credit note 58 mm"_s, u"dues receipt 58 mm"_s, u"X report 58 mm"_s,
          u"Z report 80 mm"_s, u"A4 invoice"_s, u"credit note A4"_s})
        QTest::newRow(qPrintable(k)) << k;
}

void TestDocumentPages::long_operator_name_wraps_at_words()
{
    QFETCH(QString, kind);
    // 60 characters: wider than a 58 mm roll.
    const QString name = u"Venkata Lakshmi Narasimha Subramanian Chandrasekhara Iyengar"_s;
    QCOMPARE(name.size(), 60);
    const QString pdf = ::kind(kind).make(name);
    const double page_width = document_tools::page_size(pdf).width();
    const auto words = document_tools::words(pdf);
    const QStringList parts = name.split(u' ');
    // The name's words follow "Cashier:" whole and in order, every one on the paper.
    auto at = std::find_if(words.begin(), words.end(),
                           [](const document_tools::Word& w) { return w.text == u"Cashier:"_s; });
    QVERIFY(at != words.end());
    std::vector<document_tools::Word> printed(at + 1, at + 1 + parts.size());
    QCOMPARE(printed.size(), size_t(parts.size()));
    QSet<double> lines;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QCOMPARE(printed[size_t(i)].text, parts[i]);
        QVERIFY(printed[size_t(i)].box.left() >= 0.0);
        QVERIFY(printed[size_t(i)].box.right() <= page_width);
        lines.insert(std::round(printed[size_t(i)].box.top()));
    }
    if (page_width < 200)
        QVERIFY2(lines.size() > 1, "the name wraps on a narrow roll");
}

QTEST_GUILESS_MAIN(TestDocumentPages)
#include "test_document_pages.moc"
