#include "clock.h"
#include "config.h"
#include "document_tools.h"
#include "platform/desktop.h"
#include "services/printer_service.h"
#include "test_store.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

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
    i.total_amount = quantity * price;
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

} // namespace

class TestPrinterService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void receipt_page_grows_with_the_sale_data();
    void receipt_page_grows_with_the_sale();
    void long_receipt_continues_on_pages_of_the_same_size();
    void receipt_text();
    void receipt_instagram_line_data();
    void receipt_instagram_line();
    void receipt_date_is_the_local_day();
    void receipt_file_name_stays_in_the_invoices_folder();
    void receipt_survives_text_the_fonts_cannot_show();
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

void TestPrinterService::receipt_page_grows_with_the_sale_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("width_mm");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("3 items, 80 mm") << 3 << 80 << QSizeF(226, 510);
    QTest::newRow("3 items, 58 mm") << 3 << 58 << QSizeF(164, 510);
    QTest::newRow("no items, 80 mm") << 0 << 80 << QSizeF(226, 420);
}

void TestPrinterService::receipt_page_grows_with_the_sale()
{
    QFETCH(int, items);
    QFETCH(int, width_mm);
    QFETCH(QSizeF, size);
    const QString path = PrinterService::generate_receipt_pdf(sale(items), settings(), width_mm);
    QCOMPARE(path,
             QDir(config::paths().INVOICES_DIR).filePath(QStringLiteral("receipt_INV-0001.pdf")));
    QCOMPARE(document_tools::page_count(path), 1);
    QCOMPARE(document_tools::page_size(path), size);
    QCOMPARE(document_tools::fonts(path),
             (QStringList{QStringLiteral("Helvetica no"), QStringLiteral("Helvetica-Bold no"),
                          QStringLiteral("Helvetica-BoldOblique no")}));
    QVERIFY(
        m_store->log_messages().contains(QStringLiteral("Thermal receipt PDF generated: ") + path));
}

void TestPrinterService::long_receipt_continues_on_pages_of_the_same_size()
{
    InvoiceRecord big = sale(0);
    for (int i = 0; i < 40; ++i)
        big.items.push_back(item(QStringLiteral("A rather long product name number %1 that wraps "
                                                "over several lines of the narrow column")
                                     .arg(i),
                                 1, 1));
    const QString path = PrinterService::generate_receipt_pdf(big, settings(), 80);
    QVERIFY(document_tools::page_count(path) >= 2);
    QCOMPARE(document_tools::page_size(path, 2), document_tools::page_size(path, 1));
    QCOMPARE(document_tools::page_size(path, 1), QSizeF(226, 420 + 30 * 40));
    QVERIFY(document_tools::text(path, 2).contains(QStringLiteral("Thank you for shopping")));
}

void TestPrinterService::receipt_text()
{
    InvoiceRecord r = sale(2);
    r.items[1].product_barcode.reset(); // a reprint carries no barcodes
    const QString text =
        squeeze(document_tools::text(PrinterService::generate_receipt_pdf(r, settings(), 80)));
    for (const char* expected :
         {"Corner Mart", "12 Station Road", "Tel: 555-0100", "Bill No: INV-0001",
          "Customer Name: Cash", "No. Product Name Qty Rate Amount", "1 Item 1 1.50 2.67 4.01",
          "8901234", "2 Item 2 2.00 2.67 5.35", "Pcs 3.500", "Net Total 11.80", "Payment: Card",
          "Exchange or Return within 3 days.", "Keep Receipt for exchange or return.",
          "Thank you for shopping"}) {
        QVERIFY2(text.contains(QLatin1String(expected)), expected);
    }
    QVERIFY(!text.contains(QStringLiteral("GSTIN")));
    QVERIFY(text.endsWith(QStringLiteral("Thank you for shopping")));

    SettingsMap with_gstin = settings();
    with_gstin[QStringLiteral("store_gstin")] = QStringLiteral("29ABCDE1234F1Z5");
    r.customer_name = QStringLiteral("Arlo Fenn");
    const QString second =
        squeeze(document_tools::text(PrinterService::generate_receipt_pdf(r, with_gstin, 58)));
    QVERIFY(second.contains(QStringLiteral("GSTIN: 29ABCDE1234F1Z5")));
    QVERIFY(second.contains(QStringLiteral("Customer Name: Arlo Fenn")));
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

void TestPrinterService::receipt_survives_text_the_fonts_cannot_show()
{
    SettingsMap s = settings();
    s[QStringLiteral("store_name")] = QStringLiteral("\u0916\u093e\u0926\u0940 Bhandar \u20b9");
    const QString text =
        squeeze(document_tools::text(PrinterService::generate_receipt_pdf(sale(), s, 80)));
    QVERIFY2(text.contains(QStringLiteral("?? Bhandar ?")), qPrintable(text));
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
    QVERIFY(m_store->log_messages().last().startsWith(
        QStringLiteral("Error executing print command on Windows: ")));
}

void TestPrinterService::a4_invoice()
{
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    InvoiceRecord r = sale(2);
    r.invoice_number = QStringLiteral("INV-0007");
    r.net_amount = 250.5;
    r.items[0].quantity = 3;
    r.items[0].tax_rate = 0;
    r.items[1].tax_rate = 12.5;
    const QString path = PrinterService::generate_a4_invoice_pdf(r, settings());
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("invoice_a4_INV-0007.pdf"));
    QCOMPARE(document_tools::page_size(path), QSizeF(595.28, 841.89));
    QCOMPARE(document_tools::fonts(path),
             (QStringList{QStringLiteral("Helvetica no"), QStringLiteral("Helvetica-Bold no")}));
    const QString text = squeeze(document_tools::text(path));
    for (const char* expected :
         {"Corner Mart", "TAX INVOICE", "Invoice No: INV-0007", "Date: 2026-03-02 07:30:00",
          "Payment Mode: Card", "Phone: 555-0100 | Email: support@tillora.example",
          "Instagram: @Tillora", "BILLED TO:", "Name: Walk-in Customer",
          "# Product Name SKU Price Qty Tax% Total", "1 Item 1 SKU-ITE 2.67 3.0 0.0%", "12.5%",
          "Subtotal: 10.00", "Tax Amount: 1.80", "Discount: 0.00", "Net Payable: 250.50",
          "Scan QR for payment verification:", "Terms & Conditions:",
          "2. Subject to local jurisdiction. Thank you for your business!"}) {
        QVERIFY2(text.contains(QLatin1String(expected)), expected);
    }
    QVERIFY(!text.contains(QStringLiteral("Address:")));
    const QString qr =
        QDir(config::paths().INVOICES_DIR).filePath(QStringLiteral("qr_INV-0007.png"));
    QCOMPARE(document_tools::decode(qr),
             QStringList{QStringLiteral("QR-Code:Invoice:INV-0007|Total:250.5")});
    QCOMPARE(QImage(qr).width() % 3, 0); // 3 pixels a module
}

void TestPrinterService::a4_invoice_uses_the_shops_logo()
{
    QImage logo(280, 76, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QVERIFY(logo.save(QDir(config::paths().DATA_DIR).filePath(QStringLiteral("logo.png"))));
    const QString text =
        document_tools::text(PrinterService::generate_a4_invoice_pdf(sale(), settings()));
    QVERIFY(!text.contains(QStringLiteral("Corner Mart")));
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
    QTest::newRow("58 mm") << 58;
    QTest::newRow("80 mm") << 80;
}

void TestPrinterService::receipt_figures_stand_whole_and_apart()
{
    QFETCH(int, width_mm);
    InvoiceRecord r = sale(0);
    const QString unbroken =
        QStringLiteral("UltraConcentratedDetergentPowderFamilyPackLemonFresh5kg");
    for (int i = 0; i < 30; ++i) {
        InvoiceItem line = item(i == 3 ? unbroken : QStringLiteral("Basmati Rice %1").arg(i),
                                i == 0 ? 125 : 1 + i, i == 0 ? 12345.50 : 1000.0 + 18.25 * i,
                                QStringLiteral("890123456%1").arg(i, 4, 10, QLatin1Char('0')));
        r.items.push_back(line);
    }
    r.net_amount = 1543187.5;
    const QString path = PrinterService::generate_receipt_pdf(r, settings(), width_mm);
    const double page_width = document_tools::page_size(path).width();
    const auto words = document_tools::words(path);
    QStringList texts;
    for (const auto& w : words) {
        texts << w.text;
        QVERIFY2(w.box.left() >= 0 && w.box.right() <= page_width, qPrintable(w.text));
    }
    // The first line: 125 x 12345.50 = 1543187.50, each figure whole.
    for (const char* figure :
         {"125.00", "12345.50", "1543187.50", "1018.25", "30.00", "1529.25", "45877.50"})
        QVERIFY2(texts.contains(QLatin1String(figure)), figure);
    const QString touching = touching_words(words);
    QVERIFY2(touching.isEmpty(), qPrintable(touching));
    // The unbroken name is broken by characters inside its column, nothing lost.
    QString joined;
    for (const auto& w : words) {
        if (w.text.size() >= 3 && unbroken.contains(w.text))
            joined += w.text;
    }
    QCOMPARE(joined, unbroken);
}

void TestPrinterService::a4_invoice_long_word_stays_in_its_column()
{
    InvoiceRecord r = sale(2);
    const QString unbroken = QString(QStringLiteral("Unbroken")).repeated(8).left(60);
    r.items[0].product_name = unbroken;
    r.items[1].unit_price = 1234567.89;
    r.items[1].total_amount = 2469135.78;
    const QString path = PrinterService::generate_a4_invoice_pdf(r, settings());
    const auto words = document_tools::words(path);
    const QString touching = touching_words(words);
    QVERIFY2(touching.isEmpty(), qPrintable(touching));
    double sku_left = -1;
    double name_right = 0;
    QString joined;
    for (const auto& w : words) {
        if (w.text == QLatin1String("SKU-ITE") && sku_left < 0)
            sku_left = w.box.left();
        if (w.text.startsWith(QLatin1String("Unbr")) ||
            (!joined.isEmpty() && unbroken.contains(joined + w.text))) {
            joined += w.text;
            name_right = std::max(name_right, w.box.right());
        }
    }
    QCOMPARE(joined, unbroken);
    QVERIFY(sku_left > 0);
    QVERIFY(name_right < sku_left);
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

QTEST_GUILESS_MAIN(TestPrinterService)
#include "test_printer_service.moc"
