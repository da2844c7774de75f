/*
 * Tests the receipt printer path end to end: shop settings and a sale, dues payment or X report
 * become a one-page roll PDF, `receipt_printer::print_pdf` turns it into ESC/POS bytes, and a
 * `FakePrinter` on loopback or a plain file receives them. `read_escpos` then parses the bytes
 * back into command names and a picture. The tests check that picture pixel by pixel against a
 * synthetic pattern or a `pdftoppm` rendering, and check that a scanner decodes the bill's barcode
 * from it. Other rows cover the paper-status answer, printers that cannot be reached or named, and
 * reading settings back with defaults. Each test row gets a fresh `TestStore` folder for its
 * files.
 */
#include "config.h"
#include "document_tools.h"
#include "escpos_reader.h"
#include "fake_printer.h"
#include "services/account_documents.h"
#include "services/escpos.h"
#include "services/printer_service.h"
#include "services/receipt_printer.h"
#include "services/till_report_document.h"
#include "test_store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

// Needed so `SettingsMap` can be a `QTest::addColumn` type in the settings rows.
Q_DECLARE_METATYPE(SettingsMap)

namespace {

InvoiceRecord sale(int lines, const QString& payment)
{
    InvoiceRecord r;
    r.sale_id = 1;
    r.invoice_number = u"INV-0007"_s;
    r.created_at = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    r.payment_method = payment;
    r.customer_name = u"Walk-in Customer"_s;
    for (int i = 0; i < lines; ++i) {
        InvoiceItem item;
        item.product_name = u"Line item number %1"_s.arg(i + 1);
        // Gives each line a distinct barcode by appending 1000 plus its index.
        item.product_barcode = u"890123456%1"_s.arg(1000 + i);
        item.quantity = 1 + i % 3;
        item.unit_price = 12.5 + i;
        item.total_amount = item.quantity * item.unit_price;
        r.items.push_back(item);
        r.total_amount += item.total_amount;
    }
    r.net_amount = r.total_amount;
    return r;
}

// What a shop naming its goods in Hindi prints: a name of 200 characters,
// a Hindi one, the rupee sign and a Hindi shop name.
void in_hindi(InvoiceRecord& r, SettingsMap& s)
{
    QString name = u"Hand-picked organic Darjeeling first flush tea"_s;
    // The 46-character start plus eleven 14-character appends reaches exactly 200, so `left(200)`
    // caps the length even if the text changes.
    while (name.size() < 200)
        name += u" with cardamom"_s;
    r.items.at(0).product_name = name.left(200);
    r.items.at(1).product_name =
        u"\u092c\u093e\u0938\u092e\u0924\u0940 \u091a\u093e\u0935\u0932 \u096b "
        u"\u0915\u093f\u0932\u094b"_s;
    s[u"currency_symbol"_s] = u"\u20b9"_s;
    s[u"store_name"_s] = u"\u0936\u094d\u0930\u0940 \u0917\u0923\u0947\u0936 "
                         u"\u0915\u093f\u0930\u093e\u0928\u093e"_s;
}

// A dues payment taken in the bill's tender from its customer.
customer_credit::DuesReceipt dues_paid(const InvoiceRecord& bill)
{
    // The figures agree with each other: 1300 received less 1250 paid is 50 change, and 4310.75
    // less 1250 is the 3060.75 balance after.
    customer_credit::DuesReceipt r;
    r.receipt_number = u"RCP-0003"_s;
    r.time = QDateTime(QDate(2026, 3, 2), QTime(11, 5));
    // Takes item 1's name, so `sale()` must have made at least two lines.
    r.customer_name = bill.items.at(1).product_name; // Hindi in the Hindi rows
    r.customer_phone = u"98450 12345"_s;
    r.tender = bill.payment_method;
    r.amount = 1250.0;
    r.received = 1300.0;
    r.change = 50.0;
    r.balance_before = 4310.75;
    r.balance_after = 3060.75;
    r.cashier = u"Meera Nair"_s;
    return r;
}

// The X report of a session that sold in every tender and took dues.
TillReport x_report()
{
    // The figures agree with each other. 8450 gross less 120 discounts is 8330 net. The three
    // tenders' first figures, 3100 + 4000 + 1646.5, sum to 8746.5, which is net plus 416.5 tax.
    // Cash's last figure, 5350, is 3100 plus the 1250 dues plus the 1000 float.
    TillReport r;
    r.session_id = 9;
    r.opened_at = u"2026-03-02 03:30:00.000000"_s;
    r.closed_at = u"2026-03-02 11:45:00.000000"_s;
    r.opened_by = r.closed_by = u"Meera Nair"_s;
    r.first_invoice = u"INV-0001"_s;
    r.last_invoice = u"INV-0007"_s;
    r.sale_count = 7;
    r.gross_sales = 8450.0;
    r.discounts = 120.0;
    r.net_sales = 8330.0;
    r.tax = 416.5;
    // At 5 % on 8330 the tax is 416.5, carried here as two halves of 208.25.
    r.taxes = {{5.0, 8330.0, 208.25, 208.25, 0.0}};
    r.tenders = {{u"Cash"_s, 3100.0, 1250.0, 0.0, 5350.0, std::nullopt},
                 {u"UPI"_s, 4000.0, 0.0, 0.0, 4000.0, std::nullopt},
                 {u"Card"_s, 1646.5, 0.0, 0.0, 1646.5, std::nullopt}};
    r.dues_collected = 1250.0;
    r.opening_float = 1000.0;
    return r;
}

// The roll document a row prints, at the paper's width, its pages kept.
QString roll_document(const QString& document, const InvoiceRecord& bill,
                      const SettingsMap& settings, int width_mm, pdf::Drawing* drawing)
{
    // Any name other than the two matched here yields a sale receipt. The same `drawing` is filled
    // either way, so the caller can keep or drop the drawn pages.
    if (document == u"dues receipt"_s)
        return account_documents::dues_receipt_pdf(dues_paid(bill), settings, width_mm, drawing);
    if (document == u"X report"_s)
        return till_report_document::generate_pdf(x_report(), settings, width_mm, drawing);
    return PrinterService::generate_receipt_pdf(bill, settings, width_mm, drawing);
}

// Starts from every default setting, so only the shop's name, address and paper width differ from
// a fresh install.
SettingsMap shop(int width_mm)
{
    SettingsMap s;
    for (const auto& [key, value] : config::DEFAULT_SETTINGS())
        s[key] = value;
    s[u"store_name"_s] = u"Corner Mart"_s;
    s[u"store_address"_s] = u"12 Station Road"_s;
    s[u"receipt_printer_width"_s] = QString::number(width_mm);
    return s;
}

// Runs the send on a worker, as the till does, while this thread lets the
// fake printer take the bytes; returns once the printer saw the end.
printer_link::Outcome send_to(FakePrinter& printer,
                              const std::function<printer_link::Outcome()>& work)
{
    // Runs `work` on Qt's global thread pool.
    auto future = QtConcurrent::run(work);
    // Waiting with `future.result()` alone would stall this thread, which the existing note says
    // the fake printer needs to take the bytes. Events are processed in slices of up to 20 ms
    // until the worker ends.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Allows at most 200 waits of 10 ms, about two seconds, for every accepted connection to be
    // counted closed, so `received` is complete. If the limit is hit it returns anyway, and the
    // byte checks that follow fail.
    for (int i = 0; i < 200 && printer.closed < printer.connections; ++i)
        QTest::qWait(10);
    return future.result();
}

// The page as poppler's own command draws it at that width, in grey.
QImage reference_page(const QString& pdf, int width, const QString& folder)
{
    const QString stem = QDir(folder).filePath(u"reference"_s);
    // Anti-aliasing is off and thin lines are solid, so the reference is close to black and white
    // like the printer's dots. Only page 1 is drawn, as one file without a page suffix, `width`
    // pixels wide, with the height following the aspect ratio (-1).
    document_tools::run(u"pdftoppm"_s,
                        {u"-aa"_s, u"no"_s, u"-aaVector"_s, u"no"_s, u"-thinlinemode"_s, u"solid"_s,
                         u"-gray"_s, u"-png"_s, u"-singlefile"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s,
                         u"-scale-to-x"_s, QString::number(width), u"-scale-to-y"_s, u"-1"_s, pdf,
                         stem});
    // Converted to 8-bit grey so `ink()` can read one byte per pixel.
    return QImage(stem + u".png"_s).convertToFormat(QImage::Format_Grayscale8);
}

// Counts a pixel as ink when it is darker than the shared ESC/POS threshold. Points past the right
// or bottom edge count as blank, which lets pictures of different sizes be compared. Negative
// coordinates are not guarded, and callers pass none.
bool ink(const QImage& grey, int x, int y)
{
    return x < grey.width() && y < grey.height() &&
           grey.constScanLine(y)[x] < escpos::kInkThreshold;
}

QImage pattern(int width, int height)
{
    QImage picture(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.scanLine(y)[x] = (x * 7 + y * 3) % 5 == 0 ? 0 : 255;
    return picture;
}

} // namespace

// Qt Test runs each private slot once per data row, calling `init` before and `cleanup` after each
// run.
class TestReceiptPrinter : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_store = std::make_unique<TestStore>(); }
    void cleanup() { m_store.reset(); }

    void raster_bands_hold_the_picture_data();
    void raster_bands_hold_the_picture();
    void network_printer_prints_the_receipt_data();
    void network_printer_prints_the_receipt();
    void paper_status_decides_data();
    void paper_status_decides();
    void unreachable_printers_fail_data();
    void unreachable_printers_fail();
    void settings_are_read_safely_data();
    void settings_are_read_safely();

private:
    // Holds the per-run store whose `dir()` receives the reference PNG, the printed picture and
    // the device file.
    std::unique_ptr<TestStore> m_store;
};

void TestReceiptPrinter::raster_bands_hold_the_picture_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("dots");
    QTest::addColumn<int>("band_rows");
    QTest::addColumn<int>("bands");
    // 13 pixels at 384 dots print 13 columns, padded to 16 (a whole byte). Five rows in bands of 2
    // need 3 bands.
    QTest::newRow("width not a whole byte") << 13 << 5 << 384 << 2 << 3;
    QTest::newRow("one row") << 16 << 1 << 384 << 256 << 1;
    // 600 rows in bands of 256 are 256 + 256 + 88, so 3 bands.
    QTest::newRow("full 80 mm line, several bands") << 576 << 600 << 576 << 256 << 3;
    // A 40-pixel picture on a 12-dot printer is cut to 12 columns, padded to 16. Nine rows in
    // bands of 4 need 3 bands.
    QTest::newRow("wider than the printer") << 40 << 9 << 12 << 4 << 3;
}

void TestReceiptPrinter::raster_bands_hold_the_picture()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, dots);
    QFETCH(int, band_rows);
    QFETCH(int, bands);
    const QImage picture = pattern(width, height);
    // Each band is expected to read back as one command, so the command count equals the band
    // count.
    const EscposReading read = read_escpos(escpos::raster(picture, dots, band_rows));
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.commands.size(), bands);
    QCOMPARE(read.picture.height(), height);
    const int printed = std::min(width, dots);
    // The width read back is the printed width rounded up to whole bytes, `(printed + 7) / 8 * 8`.
    QCOMPARE(read.picture.width(), (printed + 7) / 8 * 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < read.picture.width(); ++x)
            QCOMPARE(ink(read.picture, x, y), x < printed && ink(picture, x, y));
}

void TestReceiptPrinter::network_printer_prints_the_receipt_data()
{
    QTest::addColumn<int>("width_mm");
    QTest::addColumn<int>("dots");
    QTest::addColumn<QString>("payment");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("kick");
    QTest::addColumn<bool>("hindi");
    // The picture from the pages kept as they were drawn (the till's way),
    // or from the PDF file read back (a document made earlier).
    QTest::addColumn<bool>("kept");
    // A sale's receipt, a dues payment's receipt or an X report.
    QTest::addColumn<QString>("document");
    const QString receipt = u"receipt"_s;
    // The expected kick text follows the pin in these rows: pin 2 gives "kick 0 …", pin 5 gives
    // "kick 1 …", and pin 0 or a non-cash tender gives no kick.
    QTest::newRow("80 mm, cash, drawer on pin 2")
        << 80 << 576 << u"Cash"_s << u"2"_s << u"kick 0 50 100"_s << false << true << receipt;
    QTest::newRow("58 mm, cash, drawer on pin 5")
        << 58 << 384 << u"Cash"_s << u"5"_s << u"kick 1 50 100"_s << false << true << receipt;
    QTest::newRow("80 mm, UPI") << 80 << 576 << u"UPI"_s << u"2"_s << QString() << false << true
                                << receipt;
    QTest::newRow("58 mm, card") << 58 << 384 << u"Card"_s << u"2"_s << QString() << false << true
                                 << receipt;
    QTest::newRow("cash, no drawer")
        << 80 << 576 << u"Cash"_s << u"0"_s << QString() << false << true << receipt;
    QTest::newRow("80 mm paper, 512 dots")
        << 80 << 512 << u"Cash"_s << u"2"_s << u"kick 0 50 100"_s << false << true << receipt;
    QTest::newRow("58 mm, Hindi, rupee, a long name")
        << 58 << 384 << u"Cash"_s << u"2"_s << u"kick 0 50 100"_s << true << true << receipt;
    QTest::newRow("80 mm, Hindi, rupee, a long name")
        << 80 << 576 << u"UPI"_s << u"2"_s << QString() << true << true << receipt;
    QTest::newRow("80 mm, from the PDF file")
        << 80 << 576 << u"Cash"_s << u"2"_s << u"kick 0 50 100"_s << false << false << receipt;
    QTest::newRow("58 mm, Hindi, from the PDF file")
        << 58 << 384 << u"Card"_s << u"2"_s << QString() << true << false << receipt;
    QTest::newRow("58 mm dues receipt, Hindi, rupee, cash")
        << 58 << 384 << u"Cash"_s << u"2"_s << u"kick 0 50 100"_s << true << true
        << u"dues receipt"_s;
    QTest::newRow("80 mm dues receipt, UPI")
        << 80 << 576 << u"UPI"_s << u"2"_s << QString() << false << true << u"dues receipt"_s;
    // A report never opens the drawer.
    QTest::newRow("80 mm X report")
        << 80 << 576 << u"None"_s << u"2"_s << QString() << false << true << u"X report"_s;
    QTest::newRow("58 mm X report, Hindi shop name")
        << 58 << 384 << u"None"_s << u"2"_s << QString() << true << true << u"X report"_s;
}

void TestReceiptPrinter::network_printer_prints_the_receipt()
{
    QFETCH(int, width_mm);
    QFETCH(int, dots);
    QFETCH(QString, payment);
    QFETCH(QString, pin);
    QFETCH(QString, kick);
    QFETCH(bool, hindi);
    QFETCH(bool, kept);
    QFETCH(QString, document);
    const bool receipt = document == u"receipt"_s;
    FakePrinter printer;
    QVERIFY(printer.listening());
    SettingsMap settings = shop(width_mm);
    // Points the setup at the fake printer on loopback, at the port it is listening on.
    settings[u"receipt_printer"_s] = u"network"_s;
    settings[u"receipt_printer_address"_s] = u"127.0.0.1"_s;
    settings[u"receipt_printer_port"_s] = QString::number(printer.port());
    settings[u"receipt_printer_dots"_s] = QString::number(dots);
    settings[u"cash_drawer_pin"_s] = pin;
    InvoiceRecord bill = sale(12, payment);
    if (hindi)
        in_hindi(bill, settings);
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(settings);
    pdf::Drawing drawing;
    const QString pdf = roll_document(document, bill, settings, setup.width_mm, &drawing);
    // The later reference comparison uses only page 1, so the document must fit on one roll page.
    QCOMPARE(drawing.page_count(), 1);
    QVERIFY(drawing.drawable());
    if (!kept)
        drawing = pdf::Drawing();
    const bool drawer = receipt_printer::opens_drawer(bill.payment_method);

    const auto outcome =
        send_to(printer, [&] { return receipt_printer::print_pdf(pdf, drawing, setup, drawer); });
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    // ESC @ (0x1B 0x40) is the ESC/POS reset, so a job must begin with it.
    QVERIFY(printer.received.startsWith(QByteArray("\x1b\x40", 2)));
    const EscposReading read = read_escpos(printer.received);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.commands.mid(0, 2), (QStringList{u"init"_s, u"status 4"_s}));
    // A wrong pin, or a kick on a tender that should not open the drawer, fails here. The next
    // check rules out a second kick.
    QCOMPARE(read.commands.contains(kick), !kick.isEmpty());
    QCOMPARE(read.commands.filter(u"kick"_s).size(), kick.isEmpty() ? 0 : 1);
    // The job must end with a feed and a cut, so nothing may follow the cut.
    QCOMPARE(read.commands.mid(read.commands.size() - 2), (QStringList{u"feed 4"_s, u"cut 66"_s}));
    // A long receipt comes in bands.
    QVERIFY(read.commands.filter(u"raster"_s).size() >= (receipt ? 2 : 1));

    // The picture printed is the PDF page as poppler's own tool draws it at
    // the printer's width: at least 98 % of the printed pixels agree, and the
    // ink of the two overlaps by at least 85 %. What was left off below is
    // blank paper.
    const QImage reference = reference_page(pdf, dots, m_store->dir());
    QCOMPARE(reference.width(), dots);
    // The printed picture may drop blank paper below the content, but must keep more than a
    // quarter of the page's height and never exceed it.
    QVERIFY(read.picture.height() > reference.height() / 4);
    QVERIFY(read.picture.height() <= reference.height());
    qint64 agree = 0;
    qint64 both = 0;
    qint64 either = 0;
    // Rows past the printed picture read as blank through `ink()`, so any ink the reference has
    // there counts against agreement.
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < dots; ++x) {
            const bool printed = ink(read.picture, x, y);
            const bool drawn = ink(reference, x, y);
            agree += printed == drawn;
            both += printed && drawn;
            either += printed || drawn;
        }
    }
    // Columns past the printer's dots exist only as byte padding and must stay unprinted.
    for (int y = 0; y < read.picture.height(); ++y)
        for (int x = dots; x < read.picture.width(); ++x)
            QVERIFY(!ink(read.picture, x, y));
    const double agreement = double(agree) / (double(reference.height()) * dots);
    // Overlap is shared ink over the ink of either picture. Blank paper cannot raise it, unlike
    // agreement.
    const double overlap = double(both) / double(either);
    QVERIFY2(either > 0, "nothing drawn");
    QVERIFY2(agreement >= 0.98, qPrintable(u"agreement %1"_s.arg(agreement)));
    QVERIFY2(overlap >= 0.85, qPrintable(u"ink overlap %1"_s.arg(overlap)));

    // The bill's number reads back from the printed dots, as a scanner sees
    // the strip: white beyond its edges, each dot in several of its pixels;
    // the other documents carry no code, and nothing reads as one.
    QImage paper(read.picture.width() + 80, read.picture.height() + 80, QImage::Format_Grayscale8);
    // The 40-pixel white border gives the scanner blank space around the code.
    paper.fill(255);
    for (int y = 0; y < read.picture.height(); ++y)
        for (int x = 0; x < read.picture.width(); ++x)
            paper.scanLine(y + 40)[x + 40] = ink(read.picture, x, y) ? 0 : 255;
    const QString png = QDir(m_store->dir()).filePath(u"printed.png"_s);
    QVERIFY(
        paper.scaled(paper.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(png));
    QCOMPARE(document_tools::decode(png),
             receipt ? QStringList{u"CODE-128:"_s + bill.invoice_number} : QStringList{});

    // A device file gets the same job, without the status query it cannot answer.
    const QString device = QDir(m_store->dir()).filePath(u"lp0"_s);
    QFile made(device);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    settings[u"receipt_printer"_s] = u"device"_s;
    settings[u"receipt_printer_address"_s] = device;
    // Run directly, not through `send_to`, since writing to a file needs no event loop.
    const auto written = receipt_printer::print_pdf(
        pdf, drawing, ReceiptPrinterSetup::from_settings(settings), drawer);
    QVERIFY2(written.ok, qPrintable(written.message));
    QVERIFY(made.open(QIODevice::ReadOnly));
    QByteArray expected = printer.received;
    // Drops the three bytes after the two-byte reset: the status query sent to the network
    // printer, which a file job leaves out.
    expected.remove(2, 3);
    QCOMPARE(made.readAll(), expected);
}

void TestReceiptPrinter::paper_status_decides_data()
{
    QTest::addColumn<int>("status"); // -1: the printer does not answer
    QTest::addColumn<bool>("printed");
    QTest::newRow("no answer") << -1 << true;
    // The expected outcomes come from the row names: only the "paper out" reply stops the job. No
    // answer, or a byte that is not a status, still prints.
    QTest::newRow("paper present") << 0x12 << true;
    QTest::newRow("paper near its end") << 0x1e << true;
    QTest::newRow("paper out") << 0x72 << false;
    QTest::newRow("not a status byte") << 0xff << true;
}

void TestReceiptPrinter::paper_status_decides()
{
    QFETCH(int, status);
    QFETCH(bool, printed);
    FakePrinter printer;
    // A negative row leaves `paper_status` at the fake printer's default, which the row's name
    // describes as not answering.
    if (status >= 0)
        printer.paper_status = static_cast<char>(status);
    SettingsMap settings = shop(80);
    settings[u"receipt_printer"_s] = u"network"_s;
    settings[u"receipt_printer_address"_s] = u"127.0.0.1"_s;
    settings[u"receipt_printer_port"_s] = QString::number(printer.port());
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(settings);
    const QString pdf = PrinterService::generate_receipt_pdf(sale(2, u"Cash"_s), settings, 80);
    const auto outcome =
        send_to(printer, [&] { return receipt_printer::print_pdf(pdf, setup, true); });
    QCOMPARE(outcome.ok, printed);
    const EscposReading read = read_escpos(printer.received);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    if (printed) {
        QCOMPARE(read.commands.last(), u"cut 66"_s);
    } else {
        QCOMPARE(outcome.message, u"the printer is out of paper"_s);
        // Nothing is printed, and the drawer stays shut, on a printer without paper.
        QCOMPARE(read.commands, (QStringList{u"init"_s, u"status 4"_s}));
    }
}

void TestReceiptPrinter::unreachable_printers_fail_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing listens on the port")
        << u"network"_s << u"127.0.0.1"_s << u"did not answer"_s;
    QTest::newRow("no such device") << u"device"_s << u"missing/lp9"_s << u"cannot open"_s;
    // Queue names that look like a command-line option or a relative path must be refused before
    // any printing is tried.
    QTest::newRow("queue name that is an option")
        << u"cups"_s << u"-h evil"_s << u"is not a printer queue name"_s;
    QTest::newRow("queue name that is a path")
        << u"cups"_s << u"../x"_s << u"is not a printer queue name"_s;
    QTest::newRow("no address") << u"network"_s << QString() << u"no printer address"_s;
    QTest::newRow("no printer at all") << u"none"_s << u"x"_s << u"no receipt printer"_s;
}

void TestReceiptPrinter::unreachable_printers_fail()
{
    QFETCH(QString, kind);
    QFETCH(QString, address);
    QFETCH(QString, message);
    SettingsMap settings = shop(80);
    settings[u"receipt_printer"_s] = kind;
    settings[u"receipt_printer_address"_s] =
        address.startsWith(u"missing"_s) ? QDir(m_store->dir()).filePath(address) : address;
    // Takes its port from `closed_port()`, so the network row's connection is expected to fail
    // with "did not answer".
    settings[u"receipt_printer_port"_s] = QString::number(closed_port());
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(settings);
    const QString pdf = PrinterService::generate_receipt_pdf(sale(1, u"Cash"_s), settings, 80);
    const auto outcome = receipt_printer::print_pdf(pdf, setup, true);
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.message.contains(message), qPrintable(outcome.message));
    // A failed device print must not leave behind a file at the missing path.
    QVERIFY(!QFileInfo::exists(QDir(m_store->dir()).filePath(u"missing/lp9"_s)));
}

void TestReceiptPrinter::settings_are_read_safely_data()
{
    QTest::addColumn<SettingsMap>("stored");
    QTest::addColumn<int>("dots");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("pin");
    QTest::newRow("nothing stored: 80 mm, 576 dots, pin 2") << SettingsMap{} << 576 << 9100 << 2;
    QTest::newRow("58 mm without dots: 384")
        << SettingsMap{{u"receipt_printer_width"_s, u"58"_s}} << 384 << 9100 << 2;
    QTest::newRow("stored values") << SettingsMap{{u"receipt_printer_dots"_s, u"512"_s},
                                                  {u"receipt_printer_port"_s, u"9101"_s},
                                                  {u"cash_drawer_pin"_s, u"5"_s}}
                                   << 512 << 9101 << 5;
    // Each value falls back on its own: "lots" is not a number, so dots become 576; 70000 is above
    // the highest TCP port (65535), so the port becomes 9100. Pin 3, unlike the 2 and 5 accepted
    // elsewhere, reads as 0.
    QTest::newRow("nonsense falls back") << SettingsMap{{u"receipt_printer_dots"_s, u"lots"_s},
                                                        {u"receipt_printer_port"_s, u"70000"_s},
                                                        {u"cash_drawer_pin"_s, u"3"_s}}
                                         << 576 << 9100 << 0;
}

void TestReceiptPrinter::settings_are_read_safely()
{
    QFETCH(SettingsMap, stored);
    QFETCH(int, dots);
    QFETCH(int, port);
    QFETCH(int, pin);
    const ReceiptPrinterSetup read = ReceiptPrinterSetup::from_settings(stored);
    QCOMPARE(read.dots, dots);
    QCOMPARE(read.port, port);
    QCOMPARE(read.drawer_pin, pin);
    // None of these maps chooses a printer kind, so the setup must report that it cannot print.
    QVERIFY(!read.prints());
    // What is stored reads back the same.
    SettingsMap again;
    // Writes the setup out and reads it back. Together with the width, every compared field must
    // survive the round trip unchanged, including the fallbacks.
    for (const auto& [key, value] : read.to_settings())
        again[key] = value;
    again[u"receipt_printer_width"_s] = QString::number(read.width_mm);
    const ReceiptPrinterSetup back = ReceiptPrinterSetup::from_settings(again);
    QCOMPARE(back.dots, read.dots);
    QCOMPARE(back.port, read.port);
    QCOMPARE(back.drawer_pin, read.drawer_pin);
    QCOMPARE(back.width_mm, read.width_mm);
}

// A GUI application: pictures of the kept pages draw their text with its fonts.
QTEST_MAIN(TestReceiptPrinter)
#include "test_receipt_printer.moc"
