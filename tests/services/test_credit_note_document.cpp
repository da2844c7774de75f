#include "config.h"
#include "document_tools.h"
#include "number_format.h"
#include "services/credit_note_document.h"
#include "test_store.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A shop in Karnataka.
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
    s[u"gst_registration"_s] = u"Regular"_s;
    s[u"store_gstin"_s] = kShopGstin;
    return s;
}

// A line taken back with its tax split as the sale recorded it.
CreditNoteLine line(const QString& name, const QString& hsn, double quantity, double price,
                    double rate, bool inter_state, bool weighed = false, double discount = 0.0)
{
    using number_format::cents;
    CreditNoteLine l;
    l.product_name = name;
    l.hsn_code = hsn;
    l.unit = weighed ? u"KGS"_s : u"NOS"_s;
    l.sold_by_weight = weighed;
    l.quantity = quantity;
    l.unit_price = price;
    l.discount_amount = discount;
    l.taxable_value = cents(quantity * price - discount);
    l.gst_rate = rate;
    if (inter_state) {
        l.igst_amount = cents(l.taxable_value * rate / 100.0);
    } else {
        l.cgst_amount = cents(l.taxable_value * rate / 200.0);
        l.sgst_amount = l.cgst_amount;
    }
    l.tax_amount = cents(l.cgst_amount + l.sgst_amount + l.igst_amount);
    l.total_amount = cents(l.taxable_value + l.tax_amount);
    return l;
}

enum class Variant { SameState, InterState, Weighed, Void, Duplicate };

CreditNoteRecord note(Variant v)
{
    using number_format::cents;
    const bool inter = v == Variant::InterState;
    CreditNoteRecord n;
    n.return_id = 7;
    n.credit_note_number = u"CN-0007"_s;
    n.created_at = QDateTime(QDate(2026, 3, 4), QTime(9, 15), Qt::UTC);
    n.is_void = v == Variant::Void;
    n.reason = u"Wrong size"_s;
    n.cashier_name = u"admin"_s;
    n.invoice_number = u"INV-0042"_s;
    n.invoice_created_at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    n.customer_name = inter ? u"Sahyadri Traders"_s : u"Asha Rao"_s;
    n.customer_phone = u"9876543210"_s;
    if (inter) {
        n.buyer_gstin = kBuyerGstin;
        n.buyer_state = u"27"_s;
    }
    n.registration = u"Regular"_s;
    n.supplier_gstin = kShopGstin;
    n.place_of_supply = inter ? u"27"_s : u"29"_s;
    auto& r = n.refund;
    // A large figure: it must stand whole even on 58 mm paper.
    r.lines = {line(u"Pure Cow Ghee 1L"_s, u"0405"_s, 2, 615.5, 12, inter, false, 15.5),
               line(u"Wall Clock Deluxe"_s, u"9105"_s, 1, 1234567.5, 18, inter)};
    if (v == Variant::Weighed)
        r.lines.push_back(line(u"Basmati Rice loose"_s, u"1006"_s, 1.25, 96, 5, inter, true));
    r.lines.front().restocked = false;
    for (const CreditNoteLine& l : r.lines) {
        r.total_amount = cents(r.total_amount + l.taxable_value);
        r.discount_amount = cents(r.discount_amount + l.discount_amount);
        r.tax_amount = cents(r.tax_amount + l.tax_amount);
        r.net_amount = cents(r.net_amount + l.total_amount);
    }
    r.refunds = {{u"Customer Credit"_s, 100.0, 100.0},
                 {u"Cash"_s, cents(r.net_amount - 100.0), cents(r.net_amount - 100.0)}};
    r.points_reversed = 12;
    r.points_shortfall = 3;
    if (v == Variant::Duplicate) {
        n.copy = CreditNoteRecord::Copy::Duplicate;
        n.printed_at = QDateTime(QDate(2026, 3, 5), QTime(18, 45, 10), Qt::LocalTime);
    }
    return n;
}

QString make(const QString& kind, const CreditNoteRecord& n)
{
    return kind == QLatin1String("A4")
               ? CreditNoteDocument::generate_a4_pdf(n, settings())
               : CreditNoteDocument::generate_roll_pdf(n, settings(), kind.left(2).toInt());
}

QString money(double v)
{
    return number_format::fixed(v, 2);
}

} // namespace

class TestCreditNoteDocument : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void carries_what_a_credit_note_must_data();
    void carries_what_a_credit_note_must();
    void figures_stand_whole_on_the_paper_data();
    void figures_stand_whole_on_the_paper();
    void file_stays_in_the_invoices_folder_data();
    void file_stays_in_the_invoices_folder();

private:
    std::unique_ptr<TestStore> m_store;
    QByteArray m_tz;
};

void TestCreditNoteDocument::init()
{
    m_tz = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    m_store = std::make_unique<TestStore>();
}

void TestCreditNoteDocument::cleanup()
{
    m_store.reset();
    if (m_tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_tz);
    tzset();
}

void TestCreditNoteDocument::carries_what_a_credit_note_must_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("variant");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const CreditNoteRecord same = note(Variant::SameState);
    const CreditNoteRecord inter = note(Variant::InterState);
    const CreditNoteRecord weighed = note(Variant::Weighed);
    const QStringList always = {u"Corner Mart"_s,
                                u"12 Station Road"_s,
                                kShopGstin,
                                u"CREDIT NOTE"_s,
                                u"Credit Note No: CN-0007"_s,
                                u"Against Invoice No: INV-0042"_s,
                                u"9876543210"_s,
                                u"0405"_s,
                                u"9105"_s,
                                u"615.50"_s,
                                u"Damaged"_s,
                                u"Refund by Cash"_s,
                                u"Taken off customer credit"_s,
                                u"100.00"_s,
                                u"Points taken back"_s,
                                u"Points already spent"_s,
                                u"Reason: Wrong size"_s};
    for (const QString& kind : {u"58 mm"_s, u"80 mm"_s, u"A4"_s}) {
        const bool a4 = kind == QLatin1String("A4");
        const QString date = a4 ? u"2026-03-04 14:45"_s : u"04/03/2026 14:45"_s;
        const QString invoice_date =
            a4 ? u"Invoice Date: 2026-03-02"_s : u"Invoice Date: 02/03/2026"_s;
        QTest::newRow(qPrintable(kind + u", within the state"_s))
            << kind << int(Variant::SameState)
            << always + QStringList{date,
                                    invoice_date,
                                    u"Asha Rao"_s,
                                    u"CGST"_s,
                                    u"SGST"_s,
                                    money(same.refund.lines[1].cgst_amount),
                                    money(same.refund.lines[1].taxable_value),
                                    money(same.refund.tax_amount),
                                    money(same.refund.net_amount),
                                    u"ORIGINAL FOR RECIPIENT"_s,
                                    u"Karnataka (29)"_s}
            << QStringList{u"IGST"_s, u"VOID"_s, u"DUPLICATE"_s, u"Buyer GSTIN"_s};
        QTest::newRow(qPrintable(kind + u", to another state"_s))
            << kind << int(Variant::InterState)
            << always + QStringList{u"Sahyadri Traders"_s,
                                    kBuyerGstin,
                                    u"Maharashtra (27)"_s,
                                    u"IGST"_s,
                                    money(inter.refund.lines[1].igst_amount),
                                    money(inter.refund.net_amount)}
            << QStringList{u"CGST"_s, u"SGST"_s, u"VOID"_s};
        QTest::newRow(qPrintable(kind + u", a weighed line"_s))
            << kind << int(Variant::Weighed)
            << always + QStringList{u"Basmati Rice loose"_s, u"1.250"_s,
                                    money(weighed.refund.net_amount)}
            << QStringList{};
        QTest::newRow(qPrintable(kind + u", a void"_s))
            << kind << int(Variant::Void) << always + QStringList{u"VOID"_s} << QStringList{};
        QTest::newRow(qPrintable(kind + u", a reprint"_s))
            << kind << int(Variant::Duplicate)
            << always + QStringList{u"DUPLICATE"_s, u"Reprinted"_s}
            << QStringList{u"ORIGINAL FOR RECIPIENT"_s};
    }
}

void TestCreditNoteDocument::carries_what_a_credit_note_must()
{
    QFETCH(QString, kind);
    QFETCH(int, variant);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString path = make(kind, note(static_cast<Variant>(variant)));
    QCOMPARE(document_tools::page_count(path), 1);
    const QString text = document_tools::text(path).simplified();
    for (const QString& expected : present)
        QVERIFY2(text.contains(expected), qPrintable(expected + u" in: "_s + text));
    for (const QString& unexpected : absent)
        QVERIFY2(!text.contains(unexpected), qPrintable(unexpected + u" in: "_s + text));
    // Its own number as a barcode, for a reprint by scanning.
    QCOMPARE(document_tools::decode_page(path, 300).filter(QRegularExpression(u"^CODE-128:"_s)),
             QStringList{u"CODE-128:CN-0007"_s});
}

void TestCreditNoteDocument::figures_stand_whole_on_the_paper_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("variant");
    for (const QString& kind : {u"58 mm"_s, u"80 mm"_s, u"A4"_s}) {
        QTest::newRow(qPrintable(kind + u", CGST and SGST"_s)) << kind << int(Variant::SameState);
        QTest::newRow(qPrintable(kind + u", IGST"_s)) << kind << int(Variant::InterState);
        QTest::newRow(qPrintable(kind + u", a weighed line"_s)) << kind << int(Variant::Weighed);
    }
}

void TestCreditNoteDocument::figures_stand_whole_on_the_paper()
{
    QFETCH(QString, kind);
    QFETCH(int, variant);
    const CreditNoteRecord n = note(static_cast<Variant>(variant));
    const QString path = make(kind, n);
    const QSizeF page = document_tools::page_size(path);
    QStringList words;
    for (const auto& w : document_tools::words(path)) {
        words << w.text;
        QVERIFY2(w.box.left() >= 0 && w.box.right() <= page.width(),
                 qPrintable(w.text + u" runs off the paper"_s));
    }
    // Every figure of every line and of the totals is one word on the paper.
    QStringList figures = {money(n.refund.net_amount), money(n.refund.tax_amount)};
    for (const CreditNoteLine& l : n.refund.lines) {
        figures << money(l.unit_price) << money(l.taxable_value) << money(l.total_amount);
        for (const double head : {l.cgst_amount, l.sgst_amount, l.igst_amount}) {
            if (head != 0.0)
                figures << money(head);
        }
    }
    for (const Tender& t : n.refund.refunds)
        figures << money(t.amount);
    for (const QString& figure : figures)
        QVERIFY2(words.contains(figure), qPrintable(figure + u" is not whole"_s));
}

void TestCreditNoteDocument::file_stays_in_the_invoices_folder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("number");
    for (const QString& kind : {u"80 mm"_s, u"A4"_s}) {
        QTest::newRow(qPrintable(kind + u", plain"_s)) << kind << u"CN-0001"_s;
        QTest::newRow(qPrintable(kind + u", slashes"_s)) << kind << u"CN/../../x"_s;
    }
}

void TestCreditNoteDocument::file_stays_in_the_invoices_folder()
{
    QFETCH(QString, kind);
    QFETCH(QString, number);
    CreditNoteRecord n = note(Variant::SameState);
    n.credit_note_number = number;
    const QString path = make(kind, n);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).absoluteDir(), QDir(config::paths().INVOICES_DIR));
    QVERIFY(QFileInfo(path).fileName().contains(u"credit_note"_s));
}

QTEST_GUILESS_MAIN(TestCreditNoteDocument)
#include "test_credit_note_document.moc"
