#include "clock.h"
#include "config.h"
#include "controllers/gst.h"
#include "document_tools.h"
#include "number_format.h"
#include "platform/desktop.h"
#include "platform/pdf_raster.h"
#include "services/escpos.h"
#include "services/printer_service.h"
#include "test_store.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <map>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

InvoiceItem item(const QString& name, double quantity, double price,
                 const QString& barcode = QStringLiteral("8901234"))
{
    InvoiceItem i;
    i.product_name = name;
    i.product_sku = QStringLiteral("SKU-") + name.left(3).toUpper();
    i.product_barcode = barcode;
    i.quantity = quantity;
    i.unit_price = price;
    i.tax_rate = 18.0;
    // Recorded as a shop without tax records it: the amount to the paisa, all of it taxable value.
    i.total_amount = number_format::cents(quantity * price);
    i.taxable_value = i.total_amount;
    i.unit = QStringLiteral("NOS");
    return i;
}

InvoiceRecord sale(int items = 3)
{
    InvoiceRecord r;
    r.sale_id = 1;
    r.invoice_number = QStringLiteral("INV-0001");
    r.created_at = QDateTime(QDate(2026, 3, 2), QTime(2, 0), Qt::UTC);
    r.payment_method = QStringLiteral("Card");
    r.customer_name = QStringLiteral("Walk-in Customer");
    r.customer_phone = QString();
    r.customer_address = QString();
    for (int i = 0; i < items; ++i)
        r.items.push_back(item(QStringLiteral("Item %1").arg(i + 1), i == 0 ? 1.5 : 2.0, 2.675));
    r.total_amount = 10.0;
    r.tax_amount = 1.8;
    r.net_amount = 11.8;
    return r;
}

SettingsMap settings()
{
    SettingsMap s;
    for (const auto& [key, value] : config::DEFAULT_SETTINGS())
        s[key] = value;
    s[QStringLiteral("store_name")] = QStringLiteral("Corner Mart");
    s[QStringLiteral("store_address")] = QStringLiteral("12 Station Road");
    s[QStringLiteral("store_phone")] = QStringLiteral("555-0100");
    return s;
}

// Every two words printed on one line of a page stand apart: no box runs
// into the next. Returns the first pair that touches.
QString touching_words(const std::vector<document_tools::Word>& words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t j = i + 1; j < words.size(); ++j) {
            const auto& a = words[i].box;
            const auto& b = words[j].box;
            if (words[i].page != words[j].page)
                continue;
            const double shared_height =
                std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            if (shared_height < 0.5 * std::min(a.height(), b.height()))
                continue;
            const double gap = std::max(b.left() - a.right(), a.left() - b.right());
            if (gap < 1.0)
                return words[i].text + QStringLiteral(" / ") + words[j].text;
        }
    }
    return QString();
}

QString squeeze(const QString& text)
{
    return text.simplified();
}

// A shop in Karnataka; the buyer of an inter-state sale is in Maharashtra.
const QString kShopGstin = QStringLiteral("29AAGCB7383J1Z4");
const QString kBuyerGstin = QStringLiteral("27AAPFU0939F1ZV");

SettingsMap gst_settings(const QString& registration, const QString& gstin)
{
    SettingsMap s = settings();
    s[QStringLiteral("gst_registration")] = registration;
    s[QStringLiteral("store_gstin")] = gstin;
    s[QStringLiteral("gst_legal_name")] = QStringLiteral("Corner Mart Retail Pvt Ltd");
    return s;
}

// A line as the till records it for a shop of this registration.
InvoiceItem gst_item(const QString& name, const QString& hsn, const QString& unit, double quantity,
                     double price, double rate, gst::Registration registration, bool same_state,
                     bool exempt = false, double discount = 0.0, bool mrp = false)
{
    const gst::LineTax tax =
        gst::line_tax({registration, same_state}, {price, quantity, discount, rate, mrp, exempt});
    InvoiceItem i;
    i.product_name = name;
    i.product_sku = name.left(3).toUpper();
    i.hsn_code = hsn;
    i.unit = unit;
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
    i.tax_exempt = exempt;
    return i;
}

// A sale with lines at 5, 12 and 18 %, two of them at 18 % with odd paise of
// tax, so that tax worked out on the summed value would differ from the lines.
// `exempt` marks which lines are exempt goods ("E") or taxable ("T").
InvoiceRecord gst_sale(const QString& registration, const QString& gstin, bool same_state,
                       const QString& exempt = QStringLiteral("TTTT"))
{
    const gst::Registration reg =
        gst::registration_from_name(registration).value_or(gst::Registration::Unregistered);
    InvoiceRecord r = sale(0);
    r.invoice_number = QStringLiteral("INV-0042");
    r.registration = registration;
    r.supplier_gstin = gstin;
    r.place_of_supply = same_state ? QStringLiteral("29") : QStringLiteral("27");
    if (!same_state) {
        r.customer_name = QStringLiteral("Sahyadri Traders");
        r.customer_address = QStringLiteral("Plot 4, MIDC Bhosari, Pune");
        r.buyer_gstin = kBuyerGstin;
        r.buyer_state = QStringLiteral("27");
    }
    auto is_exempt = [&](int i) { return exempt.at(i) == QLatin1Char('E'); };
    r.items = {gst_item(QStringLiteral("Basmati Rice 5kg"), QStringLiteral("10063020"),
                        QStringLiteral("KGS"), 2, 320, 5, reg, same_state, is_exempt(0)),
               gst_item(QStringLiteral("Pure Cow Ghee 1L"), QStringLiteral("0405"),
                        QStringLiteral("LTR"), 1, 615.5, 12, reg, same_state, is_exempt(1), 15.5),
               gst_item(QStringLiteral("Detergent Powder 1kg"), QStringLiteral("3402"),
                        QStringLiteral("PAC"), 3, 10.05, 18, reg, same_state, is_exempt(2)),
               gst_item(QStringLiteral("Neem Soap"), QStringLiteral("3401"), QStringLiteral("NOS"),
                        1, 10.05, 18, reg, same_state, is_exempt(3))};
    r.total_amount = r.tax_amount = r.discount_amount = r.net_amount = 0.0;
    for (const InvoiceItem& i : r.items) {
        r.total_amount = number_format::cents(r.total_amount + i.taxable_value);
        r.tax_amount = number_format::cents(r.tax_amount + i.tax_amount);
        r.discount_amount = number_format::cents(r.discount_amount + *i.discount_amount);
        r.net_amount = number_format::cents(r.net_amount + i.total_amount);
    }
    return r;
}

// The document of a kind: "58 mm" or "80 mm" roll receipt, or "A4".
QString make_document(const QString& kind, const InvoiceRecord& r, const SettingsMap& s)
{
    const QString path = kind == QLatin1String("A4")
                             ? PrinterService::generate_a4_invoice_pdf(r, s)
                             : PrinterService::generate_receipt_pdf(r, s, kind.left(2).toInt());
    return path;
}

void add_kind_rows(const std::function<void(const QString&)>& rows)
{
    for (const QString& kind :
         {QStringLiteral("58 mm"), QStringLiteral("80 mm"), QStringLiteral("A4")})
        rows(kind);
}

} // namespace

class TestPrinterService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void receipt_page_is_as_long_as_its_content_data();
    void receipt_page_is_as_long_as_its_content();
    void receipt_codes_and_long_names_stand_whole_data();
    void receipt_codes_and_long_names_stand_whole();
    void receipt_text();
    void weighed_lines_print_to_the_gram_data();
    void weighed_lines_print_to_the_gram();
    void receipt_instagram_line_data();
    void receipt_instagram_line();
    void receipt_date_is_the_local_day();
    void receipt_file_name_stays_in_the_invoices_folder();
    void receipt_prints_text_beyond_the_standard_fonts_data();
    void receipt_prints_text_beyond_the_standard_fonts();
    void hand_off();
    void a4_invoice();
    void a4_invoice_uses_the_shops_logo();
    void label_sheet_lays_copies_in_rows();
    void label_names_are_cut_after_25_characters_data();
    void label_names_are_cut_after_25_characters();
    void sheet_without_barcodes_fails();
    void random_sheet();
    void receipt_figures_stand_whole_and_apart_data();
    void receipt_figures_stand_whole_and_apart();
    void a4_invoice_long_word_stays_in_its_column();
    void label_text_stands_clear_of_the_bars_data();
    void label_text_stands_clear_of_the_bars();
    void document_title_and_tax_follow_the_registration_data();
    void document_title_and_tax_follow_the_registration();
    void tax_heads_follow_the_place_of_supply_data();
    void tax_heads_follow_the_place_of_supply();
    void rate_summary_adds_up_the_lines_data();
    void rate_summary_adds_up_the_lines();
    void copy_is_marked_data();
    void copy_is_marked();
    void reprinted_line_shows_its_discount_data();
    void reprinted_line_shows_its_discount();
    void invoice_number_barcode_decodes_data();
    void invoice_number_barcode_decodes();

private:
    std::unique_ptr<TestStore> m_store;
    QByteArray m_tz;
};

void TestPrinterService::init()
{
    m_tz = qgetenv("TZ");
    m_store = std::make_unique<TestStore>();
}

void TestPrinterService::cleanup()
{
    desktop::set_opener({});
    m_store.reset();
    if (m_tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_tz);
    tzset();
}

void TestPrinterService::receipt_page_is_as_long_as_its_content_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("width_mm");
    QTest::addColumn<double>("width");
    QTest::newRow("3 items, 80 mm") << 3 << 80 << 226.0;
    QTest::newRow("3 items, 58 mm") << 3 << 58 << 164.0;
    QTest::newRow("no items, 80 mm") << 0 << 80 << 226.0;
    QTest::newRow("a 60-line bill, 80 mm") << 60 << 80 << 226.0;
    QTest::newRow("a 60-line bill, 58 mm") << 60 << 58 << 164.0;
}

void TestPrinterService::receipt_page_is_as_long_as_its_content()
{
    QFETCH(int, items);
    QFETCH(int, width_mm);
    QFETCH(double, width);
    const QString path = PrinterService::generate_receipt_pdf(sale(items), settings(), width_mm);
    QCOMPARE(path,
             QDir(config::paths().INVOICES_DIR).filePath(QStringLiteral("receipt_INV-0001.pdf")));
    // One strip of paper: one page, its foot just below the last line.
    QCOMPARE(document_tools::page_count(path), 1);
    const QSizeF size = document_tools::page_size(path);
    QCOMPARE(size.width(), width);
    const auto words = document_tools::words(path);
    QCOMPARE(words.back().text, QStringLiteral("shopping"));
    const double foot = size.height() - words.back().box.bottom();
    // The 10 pt margin and the engine's 6 pt inset, the last line's leading
    // below its letters, and nothing more.
    QVERIFY2(foot >= 16 && foot <= 16 + 8, qPrintable(QString::number(foot)));
    QCOMPARE(document_tools::text(path).count(QRegularExpression(u"Item \\d+"_s)), items);
    QCOMPARE(document_tools::fonts(path),
             (QStringList{QStringLiteral("Helvetica no"), QStringLiteral("Helvetica-Bold no"),
                          QStringLiteral("Helvetica-BoldOblique no")}));
    QVERIFY(
        m_store->log_messages().contains(QStringLiteral("Thermal receipt PDF generated: ") + path));
}

void TestPrinterService::receipt_codes_and_long_names_stand_whole_data()
{
    QTest::addColumn<int>("width_mm");
    QTest::newRow("58 mm") << 58;
    QTest::newRow("80 mm") << 80;
}

void TestPrinterService::receipt_codes_and_long_names_stand_whole()
{
    QFETCH(int, width_mm);
    InvoiceRecord r = sale(0);
    // A 200-character name, and a 13-digit barcode with an HSN code.
    QStringList name;
    for (int i = 0; name.join(QLatin1Char(' ')).size() < 200; ++i)
        name << QStringLiteral("Organic%1").arg(i) << QStringLiteral("wholegrain")
             << QStringLiteral("flour");
    const QString long_name = name.join(QLatin1Char(' ')).left(200).trimmed();
    InvoiceItem line = gst_item(long_name, QStringLiteral("11010000"), QStringLiteral("KGS"), 2,
                                1234.5, 5, gst::Registration::Regular, true);
    line.product_barcode = QStringLiteral("1234567890128");
    r.items = {line, item(QStringLiteral("Tea"), 1, 12.5, QStringLiteral("8901234567892"))};
    const QString path = PrinterService::generate_receipt_pdf(r, settings(), width_mm);
    QCOMPARE(document_tools::page_count(path), 1);
    const double page_width = document_tools::page_size(path).width();
    QStringList texts;
    for (const auto& w : document_tools::words(path)) {
        texts << w.text;
        QVERIFY2(w.box.left() >= 0 && w.box.right() <= page_width, qPrintable(w.text));
    }
    for (const QString& code : {u"1234567890128"_s, u"8901234567892"_s, u"11010000"_s})
        QVERIFY2(texts.contains(code), qPrintable(texts.join(QLatin1Char('|'))));
    // The name wraps between its words: every word is printed whole.
    for (const QString& word : long_name.split(QLatin1Char(' ')))
        QVERIFY2(texts.contains(word), qPrintable(word));
}

void TestPrinterService::receipt_text()
{
    InvoiceRecord r = sale(2);
    r.items[1].product_barcode.reset(); // a reprint carries no barcodes
    const QString text =
        squeeze(document_tools::text(PrinterService::generate_receipt_pdf(r, settings(), 80)));
    for (const char* expected :
         {"Corner Mart", "12 Station Road", "Tel: 555-0100", "Bill No: INV-0001",
          "Customer Name: Cash", "Item / HSN / Qty x Rate Amount", "1. Item 1 8901234",
          "1.50 NOS x 2.67 4.01", "2. Item 2 2.00 NOS x 2.67 5.35", "Pcs 3.500", "Net Total 11.80",
          "Payment: Card", "Exchange or Return within 3 days.",
          "Keep Receipt for exchange or return.", "Thank you for shopping"}) {
        QVERIFY2(text.contains(QLatin1String(expected)), expected);
    }
    QVERIFY(!text.contains(QStringLiteral("GSTIN")));
    QVERIFY(text.endsWith(QStringLiteral("Thank you for shopping")));

    SettingsMap with_gstin = settings();
    with_gstin[QStringLiteral("store_gstin")] = QStringLiteral("29AAGCB7383J1Z4");
    r.customer_name = QStringLiteral("Arlo Fenn");
    const QString second =
        squeeze(document_tools::text(PrinterService::generate_receipt_pdf(r, with_gstin, 58)));
    QVERIFY(second.contains(QStringLiteral("GSTIN: 29AAGCB7383J1Z4")));
    QVERIFY(second.contains(QStringLiteral("Customer Name: Arlo Fenn")));
}

void TestPrinterService::weighed_lines_print_to_the_gram_data()
{
    QTest::addColumn<QString>("document"); // "58", "80" or "A4"
    QTest::addColumn<QStringList>("expected");
    // 1.25 kg of rice and 0.5 kg of dal by weight, 2 bars of soap by the piece.
    QTest::newRow("58 mm") << u"58"_s
                           << QStringList{u"1.250 KGS x 64.00 80.00"_s,
                                          u"0.500 KGS x 120.00 60.00"_s,
                                          u"2.00 NOS x 25.00 50.00"_s, u"Pcs 4.000"_s};
    QTest::newRow("80 mm") << u"80"_s
                           << QStringList{u"1.250 KGS x 64.00 80.00"_s,
                                          u"0.500 KGS x 120.00 60.00"_s,
                                          u"2.00 NOS x 25.00 50.00"_s, u"Pcs 4.000"_s};
    QTest::newRow("A4") << u"A4"_s
                        << QStringList{u"1 Basmati Rice 1.250 KGS 64.00 0.00 80.00"_s,
                                       u"2 Toor Dal 0.500 KGS 120.00 0.00 60.00"_s,
                                       u"3 Bath Soap 2.0 NOS 25.00 0.00 50.00"_s};
}

void TestPrinterService::weighed_lines_print_to_the_gram()
{
    QFETCH(QString, document);
    QFETCH(QStringList, expected);
    InvoiceRecord r = sale(0);
    for (const auto& [name, quantity, price, weighed] :
         {std::tuple{u"Basmati Rice"_s, 1.25, 64.0, true},
          std::tuple{u"Toor Dal"_s, 0.5, 120.0, true},
          std::tuple{u"Bath Soap"_s, 2.0, 25.0, false}}) {
        InvoiceItem line = item(name, quantity, price);
        line.unit = weighed ? u"KGS"_s : u"NOS"_s;
        line.sold_by_weight = weighed;
        r.items.push_back(line);
    }
    r.total_amount = r.net_amount = 190.0;
    r.tax_amount = 0.0;
    const QString path =
        document == QLatin1String("A4")
            ? PrinterService::generate_a4_invoice_pdf(r, settings())
            : PrinterService::generate_receipt_pdf(r, settings(), document.toInt());
    const QString text = squeeze(document_tools::text(path));
    for (const QString& line : expected)
        QVERIFY2(text.contains(line), qPrintable(line + u" in: "_s + text));
}

void TestPrinterService::receipt_instagram_line_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("printed");
    QTest::newRow("plain id") << true << "shop"
                              << "Follow us on Instagram: @shop";
    QTest::newRow("id with @") << true << "@shop"
                               << "Follow us on Instagram: @shop";
    QTest::newRow("empty: no line") << true << ""
                                    << "";
    QTest::newRow("absent: the default id") << false << ""
                                            << "Follow us on Instagram: @Tillora";
}

void TestPrinterService::receipt_instagram_line()
{
    QFETCH(bool, present);
    QFETCH(QString, id);
    QFETCH(QString, printed);
    SettingsMap s = settings();
    if (present)
        s[QStringLiteral("instagram_id")] = id;
    else
        s.erase(QStringLiteral("instagram_id"));
    const QString text =
        squeeze(document_tools::text(PrinterService::generate_receipt_pdf(sale(), s, 80)));
    if (printed.isEmpty())
        QVERIFY(!text.contains(QStringLiteral("Instagram")));
    else
        QVERIFY2(text.contains(printed), qPrintable(text));
}

void TestPrinterService::receipt_date_is_the_local_day()
{
    // 02:00 UTC on 2 March is the evening of 1 March in New York.
    qputenv("TZ", "America/New_York");
    tzset();
    const QString evening =
        squeeze(document_tools::text(PrinterService::generate_receipt_pdf(sale(), settings(), 80)));
    QVERIFY(evening.contains(QStringLiteral("Bill Date: 01/03/2026")));
    InvoiceRecord undated = sale();
    undated.created_at = QDateTime();
    Clock::set_fixed(QDateTime(QDate(2026, 7, 4), QTime(12, 0), Qt::LocalTime));
    const QString today = squeeze(
        document_tools::text(PrinterService::generate_receipt_pdf(undated, settings(), 80)));
    QVERIFY(today.contains(QStringLiteral("Bill Date: 04/07/2026")));
}

void TestPrinterService::receipt_file_name_stays_in_the_invoices_folder()
{
    InvoiceRecord r = sale();
    r.invoice_number = QStringLiteral("../../evil");
    const QString path = PrinterService::generate_receipt_pdf(r, settings(), 80);
    QCOMPARE(QFileInfo(path).absolutePath(), config::paths().INVOICES_DIR);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("receipt_..%2F..%2Fevil.pdf"));
    r.invoice_number.clear();
    QCOMPARE(QFileInfo(PrinterService::generate_receipt_pdf(r, settings(), 80)).fileName(),
             QStringLiteral("receipt_temp.pdf"));
}

void TestPrinterService::receipt_prints_text_beyond_the_standard_fonts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("58 mm") << u"58 mm"_s;
    QTest::newRow("80 mm") << u"80 mm"_s;
    QTest::newRow("A4") << u"A4"_s;
}

void TestPrinterService::receipt_prints_text_beyond_the_standard_fonts()
{
    QFETCH(QString, kind);
    SettingsMap s = settings();
    const QString store = QStringLiteral("\u0916\u093e\u0926\u0940 Bhandar \u20b9");
    // A conjunct (ksha) and vowel signs before and above their letters.
    const QString product =
        QStringLiteral("\u0915\u094d\u0937\u0940\u0930 \u0939\u093f\u0902\u0926\u0940");
    s[QStringLiteral("store_name")] = store;
    InvoiceRecord r = sale(2);
    r.items[0].product_name = product;
    const QString path = make_document(kind, r, s);
    const QString text = squeeze(document_tools::text(path));
    QVERIFY2(text.contains(store), qPrintable(text));
    QVERIFY2(text.contains(product), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('?')), qPrintable(text));
    // The fonts travel with the document, cut to the letters it uses.
    for (const QString& font : document_tools::fonts(path))
        QVERIFY2(QRegularExpression(u"^[A-Z]{6}\\+\\S+ yes$"_s).match(font).hasMatch(),
                 qPrintable(font));
}

void TestPrinterService::hand_off()
{
    QStringList opened;
    bool accept = true;
    desktop::set_opener([&](const QString& path) {
        opened << path;
        return accept;
    });
    const QString missing = m_store->dir() + QStringLiteral("/invoices/none.pdf");
    PrinterService::print_pdf_win(missing);
    QVERIFY(opened.isEmpty());
    QVERIFY(m_store->log_messages().contains(QStringLiteral("File not found for printing: ") +
                                             missing));

    const QString path = PrinterService::generate_receipt_pdf(sale(), settings(), 80);
    PrinterService::print_pdf_win(path);
    QCOMPARE(opened, QStringList{path});
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Opened PDF document for viewing/printing: ") + path));

    accept = false;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, PrinterService::print_pdf_win(path));
    QVERIFY(
        m_store->log_messages().last().startsWith(QStringLiteral("Error executing xdg-open: ")));
}

void TestPrinterService::a4_invoice()
{
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    InvoiceRecord r = sale(2);
    r.invoice_number = QStringLiteral("INV-0007");
    r.net_amount = 250.5;
    r.items[0] = item(QStringLiteral("Item 1"), 3, 2.675);
    const QString path = PrinterService::generate_a4_invoice_pdf(r, settings());
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("invoice_a4_INV-0007.pdf"));
    QCOMPARE(document_tools::page_size(path), QSizeF(595.28, 841.89));
    QCOMPARE(document_tools::fonts(path),
             (QStringList{QStringLiteral("Helvetica no"), QStringLiteral("Helvetica-Bold no")}));
    const QString text = squeeze(document_tools::text(path));
    // An unregistered shop: a plain invoice, no tax anywhere.
    for (const char* expected :
         {"Corner Mart",
          "INVOICE",
          "Invoice No: INV-0007",
          "Date: 2026-03-02 07:30:00",
          "Payment Mode: Card",
          "Phone: 555-0100 | Email: support@tillora.example",
          "Instagram: @Tillora",
          "BILLED TO:",
          "Name: Walk-in Customer",
          "# Description HSN Qty Unit Rate Disc. Amount",
          "1 Item 1 3.0 NOS 2.67 0.00 8.02",
          "2 Item 2 2.0 NOS 2.67 0.00 5.35",
          "Discount allowed: 0.00",
          "Subtotal: 13.37",
          "Net Payable: 250.50",
          "QR code: invoice number, date and amount",
          "For Corner Mart",
          "Authorised Signatory",
          "Terms & Conditions:",
          "2. Subject to local jurisdiction. Thank you for your business!"}) {
        QVERIFY2(text.contains(QLatin1String(expected)), expected);
    }
    for (const char* absent : {"Address:", "TAX INVOICE", "GST", "Tax", "Place of supply"})
        QVERIFY2(!text.contains(QLatin1String(absent)), absent);
    const QString qr =
        QDir(config::paths().INVOICES_DIR).filePath(QStringLiteral("qr_INV-0007.png"));
    QCOMPARE(document_tools::decode(qr),
             QStringList{QStringLiteral("QR-Code:Invoice:INV-0007|Date:2026-03-02|Amount:250.50")});
    QCOMPARE(QImage(qr).width() % 3, 0); // 3 pixels a module
}

void TestPrinterService::a4_invoice_uses_the_shops_logo()
{
    QImage logo(280, 76, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QVERIFY(logo.save(QDir(config::paths().DATA_DIR).filePath(QStringLiteral("logo.png"))));
    const QString text =
        document_tools::text(PrinterService::generate_a4_invoice_pdf(sale(), settings()));
    // The logo stands for the name at the head; only the signatory line names the shop.
    QCOMPARE(text.count(QStringLiteral("Corner Mart")), 1);
    QVERIFY(text.contains(QStringLiteral("For Corner Mart")));
    QVERIFY(text.contains(QStringLiteral("12 Station Road")));
}

void TestPrinterService::label_sheet_lays_copies_in_rows()
{
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5), Qt::LocalTime));
    std::vector<LabelItem> items = {
        {QStringLiteral("Green Tea"), QStringLiteral("GT-1"), QStringLiteral("AAA"), 12.0, 3},
        {QStringLiteral("No Barcode"), QString(), QStringLiteral("NB"), 1.0, 5},
        {QStringLiteral("Zero Copies"), QStringLiteral("ZC-1"), QStringLiteral("ZZZ"), 1.0, 0.9},
        {QStringLiteral("Black Tea"), QStringLiteral("BT-1"), QString(), 4.5, 7}};
    const QString path =
        PrinterService::generate_barcode_sheet_pdf(items, 4, QStringLiteral("Rs."));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("barcodes_sheet_20261215_093005.pdf"));
    QCOMPARE(document_tools::page_size(path), QSizeF(595.28, 841.89));
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Barcode sheet PDF generated successfully: ") + path));
    QList<int> per_row;
    for (const QString& line : document_tools::text(path).split(QLatin1Char('\n'))) {
        const int labels = line.count(QStringLiteral("| Rs."));
        if (labels > 0)
            per_row << labels;
    }
    QCOMPARE(per_row, (QList<int>{4, 4, 2}));
    const QString text = squeeze(document_tools::text(path));
    QVERIFY(
        text.contains(QStringLiteral("AAA | Rs.12.00 AAA | Rs.12.00 AAA | Rs.12.00 | Rs.4.50")));
    QVERIFY(!text.contains(QStringLiteral("No Barcode")));
    QVERIFY(!text.contains(QStringLiteral("Zero Copies")));
}

void TestPrinterService::label_names_are_cut_after_25_characters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    QTest::newRow("25 characters") << "Basmati Rice Premium 5 kg"
                                   << "Basmati Rice Premium 5 kg";
    QTest::newRow("26 characters") << "Basmati Rice Premium 10 kg"
                                   << "Basmati Rice Premium 10 k..";
}

void TestPrinterService::label_names_are_cut_after_25_characters()
{
    QFETCH(QString, name);
    QFETCH(QString, printed);
    const QString path = PrinterService::generate_barcode_sheet_pdf(
        {{name, QStringLiteral("R-1"), QStringLiteral("R"), 1, 1}}, 5);
    const QString text = squeeze(document_tools::text(path));
    QVERIFY2(text.contains(printed), qPrintable(text));
    if (printed != name)
        QVERIFY(!text.contains(name));
}

void TestPrinterService::sheet_without_barcodes_fails()
{
    try {
        PrinterService::generate_barcode_sheet_pdf(
            {{QStringLiteral("A"), QString(), QString(), 1, 1}});
        QFAIL("a sheet without barcodes was made");
    } catch (const std::exception& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("No valid barcodes to print."));
    }
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Error generating barcode sheet: No valid barcodes to print.")));
    QVERIFY_THROWS_EXCEPTION(std::exception, PrinterService::generate_random_barcodes_sheet_pdf(
                                                 {QStringLiteral("caf\u00e9")}));
}

void TestPrinterService::random_sheet()
{
    const QString path = PrinterService::generate_random_barcodes_sheet_pdf(
        {QStringLiteral("INT-0001"), QStringLiteral("INT-0002"), QStringLiteral("caf\u00e9")}, 2,
        QStringLiteral("Store Tag"));
    QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("random_barcodes_")));
    const QString text = squeeze(document_tools::text(path));
    QCOMPARE(text.count(QStringLiteral("Store Tag")), 2);
    QVERIFY(text.contains(QStringLiteral("INT-0001")));
    QVERIFY(m_store->log_messages()
                .filter(QStringLiteral("Failed to generate random barcode image: "))
                .size() == 1);
}

void TestPrinterService::receipt_figures_stand_whole_and_apart_data()
{
    QTest::addColumn<int>("width_mm");
    QTest::addColumn<bool>("regular");
    QTest::newRow("58 mm") << 58 << false;
    QTest::newRow("80 mm") << 80 << false;
    QTest::newRow("58 mm, tax invoice") << 58 << true;
    QTest::newRow("80 mm, tax invoice") << 80 << true;
}

void TestPrinterService::receipt_figures_stand_whole_and_apart()
{
    QFETCH(int, width_mm);
    QFETCH(bool, regular);
    InvoiceRecord r = sale(0);
    const QString unbroken =
        QStringLiteral("UltraConcentratedDetergentPowderFamilyPackLemonFresh5kg");
    for (int i = 0; i < 30; ++i) {
        const QString name = i == 3 ? unbroken : QStringLiteral("Basmati Rice %1").arg(i);
        const double quantity = i == 0 ? 125 : 1 + i;
        const double price = i == 0 ? 12345.50 : 1000.0 + 18.25 * i;
        InvoiceItem line = item(name, quantity, price);
        if (regular) {
            line = gst_item(name, QStringLiteral("340290%1").arg(i, 2, 10, QLatin1Char('0')),
                            QStringLiteral("NOS"), quantity, price, 18, gst::Registration::Regular,
                            true);
        }
        line.product_barcode = QStringLiteral("890123456%1").arg(i, 4, 10, QLatin1Char('0'));
        r.items.push_back(line);
    }
    r.net_amount = 1543187.5;
    SettingsMap s = settings();
    if (regular) {
        r.registration = QStringLiteral("Regular");
        r.supplier_gstin = kShopGstin;
        r.place_of_supply = QStringLiteral("29");
        s = gst_settings(QStringLiteral("Regular"), kShopGstin);
    }
    const QString path = PrinterService::generate_receipt_pdf(r, s, width_mm);
    const double page_width = document_tools::page_size(path).width();
    const auto words = document_tools::words(path);
    QStringList texts;
    for (const auto& w : words) {
        texts << w.text;
        QVERIFY2(w.box.left() >= 0 && w.box.right() <= page_width, qPrintable(w.text));
    }
    // The first line: 125 x 12345.50 = 1543187.50, each figure whole.
    QStringList figures = {u"125.00"_s, u"12345.50"_s, u"1543187.50"_s, u"1018.25"_s,
                           u"30.00"_s,  u"1529.25"_s,  u"45877.50"_s};
    if (regular) {
        // Its tax at 18 %: 277773.75, 138886.88 + 138886.87; every HSN code whole.
        figures << u"138886.88"_s << u"138886.87"_s << u"1820961.25"_s;
        for (const InvoiceItem& line : r.items)
            figures << line.hsn_code;
    }
    for (const QString& figure : figures)
        QVERIFY2(texts.contains(figure), qPrintable(figure));
    const QString touching = touching_words(words);
    QVERIFY2(touching.isEmpty(), qPrintable(touching));
    // The unbroken name is broken by characters inside its column, nothing lost.
    QString joined;
    for (const auto& w : words) {
        if ((joined.isEmpty() && w.text.startsWith(QLatin1String("Ultra"))) ||
            (!joined.isEmpty() && joined != unbroken && unbroken.startsWith(joined + w.text)))
            joined += w.text;
    }
    QCOMPARE(joined, unbroken);
}

void TestPrinterService::a4_invoice_long_word_stays_in_its_column()
{
    InvoiceRecord r = sale(2);
    const QString unbroken = QString(QStringLiteral("Unbroken")).repeated(8).left(60);
    r.items[0].product_name = unbroken;
    r.items[0].hsn_code = QStringLiteral("10063020");
    r.items[1].unit_price = 1234567.89;
    r.items[1].total_amount = 2469135.78;
    const QString path = PrinterService::generate_a4_invoice_pdf(r, settings());
    const auto words = document_tools::words(path);
    const QString touching = touching_words(words);
    QVERIFY2(touching.isEmpty(), qPrintable(touching));
    double hsn_left = -1;
    double name_right = 0;
    QString joined;
    for (const auto& w : words) {
        if (w.text == QLatin1String("10063020") && hsn_left < 0)
            hsn_left = w.box.left();
        if (w.text.startsWith(QLatin1String("Unbr")) ||
            (!joined.isEmpty() && unbroken.contains(joined + w.text))) {
            joined += w.text;
            name_right = std::max(name_right, w.box.right());
        }
    }
    QCOMPARE(joined, unbroken);
    QVERIFY(hsn_left > 0);
    QVERIFY(name_right < hsn_left);
    QVERIFY(squeeze(document_tools::text(path)).contains(QStringLiteral("1234567.89")));
}

void TestPrinterService::label_text_stands_clear_of_the_bars_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("columns");
    QTest::newRow("product, 4 columns") << "product" << 4;
    QTest::newRow("product, 5 columns") << "product" << 5;
    QTest::newRow("random, 4 columns") << "random" << 4;
}

void TestPrinterService::label_text_stands_clear_of_the_bars()
{
    QFETCH(QString, sheet);
    QFETCH(int, columns);
    const QString path = sheet == QLatin1String("product")
                             ? PrinterService::generate_barcode_sheet_pdf(
                                   {{QStringLiteral("Tea"), QStringLiteral("8901396384712"),
                                     QStringLiteral("TEXT-UNDER"), 1018.25, 1}},
                                   columns, QStringLiteral("Rs."))
                             : PrinterService::generate_random_barcodes_sheet_pdf(
                                   {QStringLiteral("TEXT-UNDER")}, columns);
    // The page as a picture, 4 pixels a point; the rows below the text's
    // first letters and above it, within the text's width.
    const QString prefix = QDir(m_store->dir()).filePath(QStringLiteral("page"));
    document_tools::run(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-r"), QStringLiteral("288"), QStringLiteral("-gray"),
                         QStringLiteral("-png"), QStringLiteral("-singlefile"), path, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    QRectF under;
    for (const auto& w : document_tools::words(path)) {
        if (w.text == QLatin1String("TEXT-UNDER"))
            under = w.box;
    }
    QVERIFY(under.isValid());
    const int x0 = qRound(under.left() * 4) + 2, x1 = qRound(under.right() * 4) - 2;
    auto dark = [&](int y) {
        for (int x = x0; x <= x1; ++x) {
            if (qGray(page.pixel(x, y)) < 128)
                return true;
        }
        return false;
    };
    // Up from the middle of the text: its ink, then white, then the bars.
    int y = qRound((under.top() + under.bottom()) * 2);
    while (y > 0 && dark(y))
        --y;
    const int white_from = y;
    while (y > 0 && !dark(y))
        --y;
    const double gap = (white_from - y) / 4.0;
    QVERIFY2(gap >= 4.0,
             qPrintable(QStringLiteral("%1 pt between the bars and the text").arg(gap)));
    QVERIFY2(gap < 20.0, "the bars are right above the text");
}

void TestPrinterService::document_title_and_tax_follow_the_registration_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("registration");
    QTest::addColumn<QString>("gstin");
    QTest::addColumn<QString>("exempt");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("composition");
    QTest::addColumn<bool>("taxed");
    add_kind_rows([](const QString& kind) {
        auto row = [&](const QString& name) -> QTestData& {
            return QTest::newRow(qPrintable(kind + u", "_s + name));
        };
        row(u"unregistered"_s) << kind << u"Unregistered"_s << QString() << u"TTTT"_s
                               << u"INVOICE"_s << false << false;
        row(u"unregistered, GSTIN NA"_s)
            << kind << u"Unregistered"_s << u"NA"_s << u"TTTT"_s << u"INVOICE"_s << false << false;
        row(u"composition"_s) << kind << u"Composition"_s << kShopGstin << u"TTTT"_s
                              << u"BILL OF SUPPLY"_s << true << false;
        row(u"regular"_s) << kind << u"Regular"_s << kShopGstin << u"TTTT"_s << u"TAX INVOICE"_s
                          << false << true;
        row(u"regular, GSTIN NA"_s)
            << kind << u"Regular"_s << u"NA"_s << u"TTTT"_s << u"TAX INVOICE"_s << false << true;
        row(u"regular, exempt goods only"_s) << kind << u"Regular"_s << kShopGstin << u"EEEE"_s
                                             << u"BILL OF SUPPLY"_s << false << true;
        row(u"regular, taxable and exempt"_s) << kind << u"Regular"_s << kShopGstin << u"TETE"_s
                                              << u"INVOICE-CUM-BILL OF SUPPLY"_s << false << true;
    });
}

void TestPrinterService::document_title_and_tax_follow_the_registration()
{
    QFETCH(QString, kind);
    QFETCH(QString, registration);
    QFETCH(QString, gstin);
    QFETCH(QString, exempt);
    QFETCH(QString, title);
    QFETCH(bool, composition);
    QFETCH(bool, taxed);
    // The sale's own record decides, not what the settings say today.
    const SettingsMap today = gst_settings(QStringLiteral("Regular"), kBuyerGstin);
    const QString path = make_document(kind, gst_sale(registration, gstin, true, exempt), today);
    const QString text = squeeze(document_tools::text(path));

    QVERIFY2(text.contains(title), qPrintable(text));
    for (const QString& other :
         {QStringLiteral("TAX INVOICE"), QStringLiteral("BILL OF SUPPLY"),
          QStringLiteral("INVOICE-CUM-BILL OF SUPPLY"), QStringLiteral("INVOICE")}) {
        if (!title.contains(other))
            QVERIFY2(!text.contains(other), qPrintable(other));
    }
    QCOMPARE(text.contains(QStringLiteral(
                 "composition taxable person, not eligible to collect tax on supplies")),
             composition);
    for (const char* tax :
         {"CGST", "SGST", "Taxable value", "Place of supply: Karnataka (29)", "Reverse charge: No"})
        QVERIFY2(text.contains(QLatin1String(tax)) == taxed, tax);
    QVERIFY(!text.contains(QStringLiteral("IGST")));
    // Only a valid GSTIN is printed, and only the shop's: never one it does not hold.
    const bool shown = registration != QLatin1String("Unregistered") && gstin == kShopGstin;
    QCOMPARE(text.contains(QStringLiteral("GSTIN")), shown);
    if (shown)
        QVERIFY(text.contains(QStringLiteral("GSTIN: ") + kShopGstin));
    QVERIFY(!text.contains(kBuyerGstin));
    QVERIFY(!text.contains(QStringLiteral(": NA")));
    // The supplier by its trade and its legal name; the invoice signed for the latter.
    QVERIFY(text.contains(QStringLiteral("Corner Mart Retail Pvt Ltd")));
    if (kind == QLatin1String("A4")) {
        QVERIFY(text.contains(QStringLiteral("For Corner Mart Retail Pvt Ltd")));
        QVERIFY(text.contains(QStringLiteral("Authorised Signatory")));
        // The QR code holds what its label says: the shop's GSTIN only when it has a valid one.
        const QString qr =
            QDir(config::paths().INVOICES_DIR).filePath(QStringLiteral("qr_INV-0042.png"));
        const InvoiceRecord r = gst_sale(registration, gstin, true, exempt);
        const QString data = u"QR-Code:Invoice:INV-0042|Date:"_s +
                             r.created_at.toLocalTime().toString(u"yyyy-MM-dd"_s) + u"|Amount:"_s +
                             number_format::fixed(r.net_amount, 2);
        QCOMPARE(document_tools::decode(qr),
                 QStringList{shown ? data + u"|GSTIN:"_s + kShopGstin : data});
        QCOMPARE(
            text.contains(QStringLiteral("QR code: invoice number, date, amount and our GSTIN")),
            shown);
    }
}

void TestPrinterService::tax_heads_follow_the_place_of_supply_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("same_state");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    add_kind_rows([](const QString& kind) {
        const bool a4 = kind == QLatin1String("A4");
        QTest::newRow(qPrintable(kind + QStringLiteral(", walk-in of the same state")))
            << kind << true
            << QStringList{QStringLiteral("CGST"), QStringLiteral("SGST"),
                           QStringLiteral("Place of supply: Karnataka (29)")}
            << QStringList{QStringLiteral("IGST"), QStringLiteral("Maharashtra")};
        QTest::newRow(qPrintable(kind + QStringLiteral(", registered buyer of another state")))
            << kind << false
            << QStringList{QStringLiteral("IGST"),
                           QStringLiteral("Place of supply: Maharashtra (27)"),
                           (a4 ? QStringLiteral("Name: ") : QStringLiteral("Customer Name: ")) +
                               QStringLiteral("Sahyadri Traders"),
                           (a4 ? QStringLiteral("GSTIN: ") : QStringLiteral("Buyer GSTIN: ")) +
                               kBuyerGstin,
                           (a4 ? QStringLiteral("State: ") : QStringLiteral("Buyer State: ")) +
                               QStringLiteral("Maharashtra (27)"),
                           QStringLiteral("Plot 4, MIDC Bhosari, Pune")}
            << QStringList{QStringLiteral("CGST"), QStringLiteral("SGST")};
    });
}

void TestPrinterService::tax_heads_follow_the_place_of_supply()
{
    QFETCH(QString, kind);
    QFETCH(bool, same_state);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString text = squeeze(document_tools::text(
        make_document(kind, gst_sale(QStringLiteral("Regular"), kShopGstin, same_state),
                      gst_settings(QStringLiteral("Regular"), kShopGstin))));
    for (const QString& expected : present)
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text));
    for (const QString& unexpected : absent)
        QVERIFY2(!text.contains(unexpected), qPrintable(unexpected));
}

void TestPrinterService::rate_summary_adds_up_the_lines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("same_state");
    add_kind_rows([](const QString& kind) {
        QTest::newRow(qPrintable(kind + QStringLiteral(", same state"))) << kind << true;
        QTest::newRow(qPrintable(kind + QStringLiteral(", other state"))) << kind << false;
    });
}

void TestPrinterService::rate_summary_adds_up_the_lines()
{
    QFETCH(QString, kind);
    QFETCH(bool, same_state);
    const InvoiceRecord r = gst_sale(QStringLiteral("Regular"), kShopGstin, same_state);
    const QString text = squeeze(document_tools::text(
        make_document(kind, r, gst_settings(QStringLiteral("Regular"), kShopGstin))));
    // Each rate's figures are the sums of its lines' recorded figures, in paise.
    struct Sum
    {
        qint64 taxable = 0, cgst = 0, sgst = 0, igst = 0;
    };
    std::map<double, Sum> rates;
    auto paise = [](double v) { return qRound64(v * 100); };
    for (const InvoiceItem& i : r.items) {
        Sum& sum = rates[i.gst_rate];
        sum.taxable += paise(i.taxable_value);
        sum.cgst += paise(i.cgst_amount);
        sum.sgst += paise(i.sgst_amount);
        sum.igst += paise(i.igst_amount);
    }
    QCOMPARE(rates.size(), size_t(3));
    // At 18 % the lines' heads (2.72 + 0.91, 2.71 + 0.90) differ from halving
    // the tax on the summed value (7.24 / 2).
    if (same_state)
        QCOMPARE(rates[18].cgst, qint64(363));
    auto money = [](qint64 p) { return number_format::fixed(static_cast<double>(p) / 100.0, 2); };
    for (const auto& [rate, sum] : rates) {
        const QString percent = QString::number(rate) + QLatin1Char('%');
        const QString half = QString::number(rate / 2) + QLatin1Char('%');
        const qint64 tax = sum.cgst + sum.sgst + sum.igst;
        QString row;
        if (kind == QLatin1String("A4")) {
            row = same_state ? QStringLiteral("%1 %2 %3 %4 %5")
                                   .arg(percent, money(sum.taxable), money(sum.cgst),
                                        money(sum.sgst), money(tax))
                             : QStringLiteral("%1 %2 %3 %4")
                                   .arg(percent, money(sum.taxable), money(sum.igst), money(tax));
        } else {
            row = same_state
                      ? QStringLiteral("%1 Taxable value %2 CGST %3 %4 SGST %3 %5 Total tax %6")
                            .arg(percent, money(sum.taxable), half, money(sum.cgst),
                                 money(sum.sgst), money(tax))
                      : QStringLiteral("%1 Taxable value %2 IGST %1 %3 Total tax %4")
                            .arg(percent, money(sum.taxable), money(sum.igst), money(tax));
        }
        QVERIFY2(text.contains(row), qPrintable(row + QStringLiteral(" in ") + text));
    }
}

void TestPrinterService::copy_is_marked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("duplicate");
    QTest::addColumn<QString>("reprinted");
    add_kind_rows([](const QString& kind) {
        QTest::newRow(qPrintable(kind + QStringLiteral(", original")))
            << kind << false << QString();
        QTest::newRow(qPrintable(kind + QStringLiteral(", duplicate")))
            << kind << true
            << (kind == QLatin1String("A4") ? QStringLiteral("Reprinted 2026-03-05 18:45:10")
                                            : QStringLiteral("Reprinted 05/03/2026 18:45:10"));
    });
}

void TestPrinterService::copy_is_marked()
{
    QFETCH(QString, kind);
    QFETCH(bool, duplicate);
    QFETCH(QString, reprinted);
    InvoiceRecord r = gst_sale(QStringLiteral("Regular"), kShopGstin, true);
    if (duplicate) {
        r.copy = InvoiceRecord::Copy::Duplicate;
        r.printed_at = QDateTime(QDate(2026, 3, 5), QTime(18, 45, 10), Qt::LocalTime);
    }
    const QString text = squeeze(document_tools::text(
        make_document(kind, r, gst_settings(QStringLiteral("Regular"), kShopGstin))));
    QCOMPARE(text.contains(QStringLiteral("ORIGINAL FOR RECIPIENT")), !duplicate);
    QCOMPARE(text.contains(QStringLiteral("DUPLICATE")), duplicate);
    QCOMPARE(text.contains(QStringLiteral("Reprinted")), duplicate);
    if (duplicate)
        QVERIFY2(text.contains(reprinted), qPrintable(text));
}

void TestPrinterService::reprinted_line_shows_its_discount_data()
{
    QTest::addColumn<bool>("mrp");
    QTest::addColumn<double>("discount");
    QTest::addColumn<QString>("row");
    // 2 x 118.00 at 18 %: on top of the price, or inside it (MRP).
    QTest::newRow("tax on top") << false << 0.0
                                << u"2.0 NOS 118.00 0.00 236.00 18% 21.24 21.24 278.48"_s;
    QTest::newRow("tax on top, discounted")
        << false << 8.0 << u"2.0 NOS 118.00 16.00 220.00 18% 19.80 19.80 259.60"_s;
    QTest::newRow("MRP") << true << 0.0 << u"2.0 NOS 118.00 0.00 200.00 18% 18.00 18.00 236.00"_s;
}

void TestPrinterService::reprinted_line_shows_its_discount()
{
    QFETCH(bool, mrp);
    QFETCH(double, discount);
    QFETCH(QString, row);
    InvoiceRecord r = gst_sale(u"Regular"_s, kShopGstin, true);
    r.items = {gst_item(u"Tea"_s, u"0902"_s, u"NOS"_s, 2, 118, 18, gst::Registration::Regular, true,
                        false, discount, mrp)};
    // A reprint's record carries no discount: the document reads it from the amounts.
    r.items[0].discount_amount.reset();
    r.net_amount = r.items[0].total_amount;
    const QString text = squeeze(document_tools::text(
        PrinterService::generate_a4_invoice_pdf(r, gst_settings(u"Regular"_s, kShopGstin))));
    QVERIFY2(text.contains(row), qPrintable(text));
}

void TestPrinterService::invoice_number_barcode_decodes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("duplicate");
    QTest::addColumn<QStringList>("codes");
    // The resolution the page is drawn at for the scanner: finer for a code
    // whose modules are one dot of a 58 mm printer.
    QTest::addColumn<int>("dpi");
    add_kind_rows([](const QString& kind) {
        for (const QString& number :
             {u"INV-0001"_s, u"INV-1234567"_s, u"SHOP/2627/000042"_s, u"CN-9/a b"_s}) {
            const bool one_dot = kind == QLatin1String("58 mm") && number.size() > 12;
            QTest::newRow(qPrintable(kind + u", "_s + number))
                << kind << number << false << QStringList{u"CODE-128:"_s + number}
                << (one_dot ? 600 : 300);
        }
        // A reprint is the same document: it carries the code too.
        QTest::newRow(qPrintable(kind + u", a reprint"_s))
            << kind << u"INV-0001"_s << true << QStringList{u"CODE-128:INV-0001"_s} << 300;
        // Code 128 read from such a number is misread: the document goes without it.
        QTest::newRow(qPrintable(kind + u", a number Code 128 cannot carry"_s))
            << kind << u"INV-\u00e9001"_s << false << QStringList{} << 300;
    });
}

void TestPrinterService::invoice_number_barcode_decodes()
{
    QFETCH(QString, kind);
    QFETCH(QString, number);
    QFETCH(bool, duplicate);
    QFETCH(QStringList, codes);
    QFETCH(int, dpi);
    InvoiceRecord r = gst_sale(u"Regular"_s, kShopGstin, true);
    r.invoice_number = number;
    if (duplicate) {
        r.copy = InvoiceRecord::Copy::Duplicate;
        r.printed_at = QDateTime(QDate(2026, 3, 5), QTime(18, 45, 10), Qt::LocalTime);
    }
    const QString path = make_document(kind, r, gst_settings(u"Regular"_s, kShopGstin));
    auto code_128 = [](const QStringList& found) {
        return found.filter(QRegularExpression(u"^CODE-128:"_s));
    };
    // The page as a scanner sees a print of it ...
    const bool a4 = kind == QLatin1String("A4");
    QCOMPARE(code_128(document_tools::decode_page(path, dpi)), codes);
    if (a4)
        return;
    // ... and as the roll printer prints it, one pixel a dot.
    const int dots = kind.left(2).toInt() == 58 ? 384 : 576;
    QImage raster =
        pdf_raster::render_width(path, 0, dots).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < raster.height(); ++y) {
        uchar* line = raster.scanLine(y);
        for (int x = 0; x < raster.width(); ++x)
            line[x] = line[x] < escpos::kInkThreshold ? 0 : 255;
    }
    // Scanners read a printed strip with white beyond its edges, and see
    // each dot in several of their own pixels.
    QImage paper(raster.width() + 80, raster.height() + 80, QImage::Format_Grayscale8);
    paper.fill(255);
    QPainter(&paper).drawImage(40, 40, raster);
    const QString png = QDir(m_store->dir()).filePath(u"dots.png"_s);
    QVERIFY(
        paper.scaled(paper.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(png));
    QCOMPARE(code_128(document_tools::decode(png)), codes);
}

QTEST_GUILESS_MAIN(TestPrinterService)
#include "test_printer_service.moc"
