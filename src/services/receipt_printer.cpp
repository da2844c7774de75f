/*
 * Reads the roll printer's setup from the settings and turns a receipt into an ESC/POS job for it.
 * from_settings parses and range-checks each key, falling back to defaults; to_settings writes the
 * same keys back, except the width. receipt_job rasters the receipt's pages at the printer's dot
 * width, with an optional drawer kick first and a feed and cut last. send hands a job to
 * printer_link with a paper-out check, and print_pdf wraps both so that exceptions become a failed
 * outcome.
 */
#include "services/receipt_printer.h"

#include "clock.h"
#include "config.h"
#include "platform/pdf_layout.h"
#include "platform/pdf_raster.h"
#include "services/escpos.h"

#include <QDir>

#include <array>
#include <cmath>
#include <stdexcept>

namespace {

using Kind = ReceiptPrinterSetup::Kind;

// The stored key for each kind; kind_key and kind_from_key search this table in both directions,
// so a new kind needs a row here. The spooler is stored as "windows".
const std::array<std::pair<Kind, const char*>, 5> kKinds = {{
    {Kind::None, "none"},
    {Kind::Network, "network"},
    {Kind::Device, "device"},
    {Kind::Cups, "cups"},
    {Kind::Spooler, "windows"},
}};

// White rows kept under the last printed one, before the feed.
constexpr int kFootRows = 16;

// A missing key reads as empty text; a present value is trimmed.
QString value(const SettingsMap& settings, const char* key)
{
    const auto found = settings.find(QLatin1String(key));
    return found != settings.end() ? found->second.trimmed() : QString();
}

// Returns the number only when it parses and lies in [low, high]; with 9100 as the fallback, "abc"
// and "70000" both give 9100.
int whole(const SettingsMap& settings, const char* key, int fallback, int low, int high)
{
    bool ok = false;
    const int v = value(settings, key).toInt(&ok);
    return ok && v >= low && v <= high ? v : fallback;
}

} // namespace

ReceiptPrinterSetup ReceiptPrinterSetup::from_settings(const SettingsMap& settings)
{
    ReceiptPrinterSetup s;
    // An unknown or empty key reads as Kind::None, which prints nothing.
    s.kind = receipt_printer::kind_from_key(value(settings, "receipt_printer"));
    s.address = value(settings, "receipt_printer_address");
    s.port = whole(settings, "receipt_printer_port", 9100, 1, 65535);
    // Only the two widths a receipt is laid out for, as the settings screen
    // stores them; anything else is the standard roll.
    const auto width = settings.find(QStringLiteral("receipt_printer_width"));
    // Only the exact stored text "58" selects the narrow roll; unlike the other keys, this one is
    // not trimmed.
    s.width_mm = width != settings.end() && width->second == QLatin1String("58") ? 58 : 80;
    // The default dots follow the width just chosen, so the width must be read first: 58 gives
    // 384, anything else gives 576.
    s.dots = whole(settings, "receipt_printer_dots", receipt_printer::default_dots(s.width_mm), 64,
                   2048);
    const int pin = whole(settings, "cash_drawer_pin", 2, 0, 5);
    // An unreadable pin or one outside 0..5 falls back to 2, while an in-range value other than 2
    // or 5, such as 3, becomes 0, which has_drawer reads as no drawer.
    s.drawer_pin = pin == 2 || pin == 5 ? pin : 0;
    s.pulse_ms = whole(settings, "cash_drawer_pulse_ms", 100, 2, 510);
    return s;
}

// The address is trimmed again, so the stored text matches what target() uses.
std::vector<std::pair<QString, QString>> ReceiptPrinterSetup::to_settings() const
{
    return {
        {QStringLiteral("receipt_printer"), receipt_printer::kind_key(kind)},
        {QStringLiteral("receipt_printer_address"), address.trimmed()},
        {QStringLiteral("receipt_printer_port"), QString::number(port)},
        {QStringLiteral("receipt_printer_dots"), QString::number(dots)},
        {QStringLiteral("cash_drawer_pin"), QString::number(drawer_pin)},
        {QStringLiteral("cash_drawer_pulse_ms"), QString::number(pulse_ms)},
    };
}

printer_link::Target ReceiptPrinterSetup::target() const
{
    printer_link::Target t;
    // None maps to a network target; send checks prints() before it ever uses target().
    switch (kind) {
    case Kind::Device:
        t.kind = printer_link::Kind::Device;
        break;
    case Kind::Cups:
        t.kind = printer_link::Kind::Cups;
        break;
    case Kind::Spooler:
        t.kind = printer_link::Kind::Spooler;
        break;
    case Kind::None:
    case Kind::Network:
        t.kind = printer_link::Kind::Network;
        break;
    }
    t.address = address.trimmed();
    // The narrowing keeps the value for any port from_settings read, since it holds ports within
    // 1..65535.
    t.port = static_cast<quint16>(port);
    return t;
}

QString receipt_printer::kind_key(Kind kind)
{
    for (const auto& [k, key] : kKinds) {
        if (k == kind)
            return QLatin1String(key);
    }
    return QStringLiteral("none");
}

Kind receipt_printer::kind_from_key(const QString& key)
{
    for (const auto& [k, name] : kKinds) {
        if (key == QLatin1String(name))
            return k;
    }
    return Kind::None;
}

int receipt_printer::default_dots(int width_mm)
{
    // Any width other than 58, not only 80, gets the 80 mm count.
    return width_mm == 58 ? 384 : 576;
}

bool receipt_printer::opens_drawer(const QString& payment_method)
{
    // Case and surrounding blanks are ignored: " cash " opens the drawer, "Card" does not.
    return payment_method.trimmed().compare(QLatin1String("Cash"), Qt::CaseInsensitive) == 0;
}

bool receipt_printer::opens_drawer(const std::vector<Tender>& payments)
{
    // Returns true at the first cash tender; an empty list opens nothing.
    for (const Tender& tender : payments) {
        if (opens_drawer(tender.name))
            return true;
    }
    return false;
}

printer_link::Job receipt_printer::receipt_job(const QString& pdf_path,
                                               const ReceiptPrinterSetup& setup, bool open_drawer)
{
    // Passes a default-constructed Drawing and leaves the choice between it and the file to
    // receipt_job's drawable() test.
    return receipt_job(pdf_path, pdf::Drawing(), setup, open_drawer);
}

printer_link::Job receipt_printer::receipt_job(const QString& pdf_path, const pdf::Drawing& drawing,
                                               const ReceiptPrinterSetup& setup, bool open_drawer)
{
    printer_link::Job job;
    job.head = escpos::initialise();
    // Sent with the job so the printer can report paper out, which the check built in send turns
    // into a failure.
    job.status_query = escpos::paper_status_query();
    // The kick is sent only when asked and when a drawer is configured on pin 2 or 5.
    if (open_drawer && setup.has_drawer())
        job.body += escpos::drawer_kick(setup.drawer_pin, setup.pulse_ms);
    // A roll receipt is one page as long as its content, or several for a
    // bill longer than a PDF page can be, printed one after the other on
    // the strip; blank paper below the last line is not printed.
    std::vector<QImage> pages;
    // Pages are drawn straight from the drawing at setup.dots wide; otherwise the PDF is read back
    // and rastered at the same width, which throws when it cannot be read.
    if (drawing.drawable()) {
        for (int i = 0; i < drawing.page_count(); ++i)
            pages.push_back(drawing.picture(i, setup.dots));
    } else {
        pages = pdf_raster::render_all_width(pdf_path, setup.dots);
    }
    for (const QImage& page : pages)
        job.body += escpos::raster(page, setup.dots, 256, escpos::printed_rows(page, kFootRows));
    // A single feed and cut after all pages, so a bill of several pages stays one strip.
    job.body += escpos::feed_and_cut();
    return job;
}

// Without a drawer, the job carries only the initialise sequence.
printer_link::Job receipt_printer::drawer_job(const ReceiptPrinterSetup& setup)
{
    printer_link::Job job;
    job.head = escpos::initialise();
    if (setup.has_drawer())
        job.body = escpos::drawer_kick(setup.drawer_pin, setup.pulse_ms);
    return job;
}

QString receipt_printer::test_page_pdf(const ReceiptPrinterSetup& setup, pdf::Drawing* drawing)
{
    using namespace pdf;
    Document doc;
    // Uses the same width rule as roll_layout::page_width, so 80 mm gives 226 points.
    doc.page_width = std::floor(setup.width_mm * 2.83464);
    doc.fit_height = true;
    doc.margin_left = doc.margin_right = doc.margin_top = doc.margin_bottom = 4;
    Style title = body_style();
    title.face = Face::Bold;
    title.size = 11;
    title.leading = 14;
    title.align = Align::Center;
    Style line = body_style();
    line.size = 8;
    line.leading = 10;
    line.align = Align::Center;
    // A box along the whole paper: its sides show whether the width is right.
    auto box = std::make_shared<Table>();
    // With margins of 4 on each side, the single column is exactly page_width - 8, so the box's
    // sides sit on the margins.
    box->columns = {doc.page_width - 8};
    box->rows = {
        {text_cell(QStringLiteral("Test print"), title)},
        {text_cell(
            QStringLiteral("%1 mm paper, %2 dots a line").arg(setup.width_mm).arg(setup.dots),
            line)},
        {text_cell(Clock::now_local().toString(QStringLiteral("dd/MM/yyyy HH:mm")), line)}};
    box->rules.push_back({Range{}, Table::Edge::Box, Line{1.0, Color::hex("#000000")}});
    doc.blocks.push_back(box);
    // Every test print uses this same file name.
    QString path = QDir(config::paths().INVOICES_DIR).filePath(QStringLiteral("printer_test.pdf"));
    render(doc, path, drawing);
    return path;
}

printer_link::Outcome receipt_printer::send(const ReceiptPrinterSetup& setup,
                                            const printer_link::Job& job)
{
    // Without a printer, the outcome is a failure and nothing is contacted.
    if (!setup.prints())
        return {false, QStringLiteral("no receipt printer is set up")};
    printer_link::StatusCheck check;
    check.stop = escpos::paper_out;
    check.refusal = QStringLiteral("the printer is out of paper");
    // kTimeoutMs bounds the whole job, connecting included.
    return printer_link::send(setup.target(), job, kTimeoutMs, check);
}

printer_link::Outcome receipt_printer::print_pdf(const QString& pdf_path,
                                                 const ReceiptPrinterSetup& setup, bool open_drawer)
{
    return print_pdf(pdf_path, pdf::Drawing(), setup, open_drawer);
}

printer_link::Outcome receipt_printer::print_pdf(const QString& pdf_path,
                                                 const pdf::Drawing& drawing,
                                                 const ReceiptPrinterSetup& setup, bool open_drawer)
{
    try {
        // receipt_job throws when the PDF cannot be read; the catch turns that into a failed
        // outcome carrying the message.
        return send(setup, receipt_job(pdf_path, drawing, setup, open_drawer));
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
}
