#pragma once

#include "controllers/tenders.h"

#include "database/settings_store.h"
#include "platform/pdf_layout.h"
#include "platform/printer_link.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The roll printer the till prints receipts on and kicks the cash drawer
// through, as the settings describe it.
struct ReceiptPrinterSetup
{
    enum class Kind { None, Network, Device, Cups, Spooler };

    Kind kind = Kind::None; // None: receipts go to the desktop as PDF files
    QString address;        // host, device path, CUPS queue or Windows printer name
    int port = 9100;
    int width_mm = 80;
    int dots = 576;     // printable dots across the paper
    int drawer_pin = 2; // 2 or 5; 0 when no drawer hangs on the printer
    int pulse_ms = 100;

    static ReceiptPrinterSetup from_settings(const SettingsMap& settings);
    // The settings rows this setup is stored as (the width is stored apart,
    // with the receipt's other options).
    std::vector<std::pair<QString, QString>> to_settings() const;

    bool prints() const { return kind != Kind::None; }
    bool has_drawer() const { return drawer_pin == 2 || drawer_pin == 5; }
    printer_link::Target target() const;
};

namespace receipt_printer {

// How long one job may take, connecting included.
constexpr int kTimeoutMs = 5000;

QString kind_key(ReceiptPrinterSetup::Kind kind);
ReceiptPrinterSetup::Kind kind_from_key(const QString& key);
// Dots across 58 mm and 80 mm paper at the usual 203 dpi.
int default_dots(int width_mm);

// Whether a sale paid this way opens the drawer: only cash goes in it.
bool opens_drawer(const QString& payment_method);
// ... and a sale paid in several tenders: when one of them is cash.
bool opens_drawer(const std::vector<Tender>& payments);

// The job that prints the PDF: initialise, kick the drawer when asked (first,
// so it opens while the receipt prints), the picture, feed and cut.
// Throws when the PDF cannot be read.
printer_link::Job receipt_job(const QString& pdf_path, const ReceiptPrinterSetup& setup,
                              bool open_drawer);
// The same from the pages as they were drawn into the PDF, which spares
// reading the file back; from the file when the drawing cannot be drawn.
printer_link::Job receipt_job(const QString& pdf_path, const pdf::Drawing& drawing,
                              const ReceiptPrinterSetup& setup, bool open_drawer);
// Initialise and kick the drawer, nothing printed.
printer_link::Job drawer_job(const ReceiptPrinterSetup& setup);

// A one-page PDF for the settings' test print: the paper's edges, the width
// and dots, the time. Its path; throws when it cannot be written. Its pages
// are kept in `drawing` when given.
QString test_page_pdf(const ReceiptPrinterSetup& setup, pdf::Drawing* drawing = nullptr);

// Sends the job; paper out, where the printer tells it, is a failure too.
// Never throws.
printer_link::Outcome send(const ReceiptPrinterSetup& setup, const printer_link::Job& job);

// Builds the receipt job from the PDF and sends it: the work a printing
// thread does. Never throws.
printer_link::Outcome print_pdf(const QString& pdf_path, const ReceiptPrinterSetup& setup,
                                bool open_drawer);
// ... from its drawing, as receipt_job does.
printer_link::Outcome print_pdf(const QString& pdf_path, const pdf::Drawing& drawing,
                                const ReceiptPrinterSetup& setup, bool open_drawer);

} // namespace receipt_printer
