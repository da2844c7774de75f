/*
 * Prints the till's roll documents and opens its cash drawer. print_roll collects what a print
 * needs into a Sending (printer setup read from the settings, the document's name, whether to open
 * the drawer, the roll kind) and has the document callback write the PDF. With no printing setup,
 * that PDF goes straight to the desktop. Otherwise send hands the job to m_jobs, whose completion
 * callback logs success or passes a failure to not_printed. not_printed lets the cashier retry the
 * same Sending or hand the PDF off through handed_off. open_drawer sends a drawer job through the
 * same job runner.
 */
#include "views/till/till_printer.h"

#include "config.h"
#include "platform/dialogs.h"
#include "services/printer_service.h"
#include "views/common/printer_jobs.h"

#include <QDir>
#include <QWidget>

// m_jobs is a child of this object, which in turn is a child of the till widget, so the job runner
// lasts as long as the printer does.
TillPrinter::TillPrinter(QWidget* till) : QObject(till), m_till(till), m_jobs(new PrinterJobs(this))
{
    setObjectName(QStringLiteral("tillPrinter"));
}

void TillPrinter::print_roll(const RollDocument& document, const QString& name,
                             const SettingsMap& settings, bool open_drawer, Roll roll)
{
    Sending sending;
    // The setup is read once and travels with the Sending, so a retry prints with the same setup
    // even if the settings change meanwhile.
    sending.setup = ReceiptPrinterSetup::from_settings(settings);
    sending.name = name;
    sending.open_drawer = open_drawer;
    sending.roll = roll;
    // The pages kept as drawn when they go to the printer: its picture is
    // made from them, far quicker than reading the PDF back and drawing it.
    sending.pdf_path =
        document(sending.setup.width_mm, sending.setup.prints() ? &sending.drawing : nullptr);
    // No printing setup: the PDF goes to the desktop synchronously, and any exception from that
    // reaches print_roll's caller, unlike in handed_off.
    if (!sending.setup.prints()) {
        PrinterService::print_pdf_win(sending.pdf_path);
        return;
    }
    send(sending);
}

void TillPrinter::print_receipt(const InvoiceRecord& invoice, const SettingsMap& settings,
                                bool open_drawer)
{
    // The lambda captures invoice and settings by reference; print_roll calls it before returning,
    // so those references are still live when it runs.
    print_roll(
        [&](int width_mm, pdf::Drawing* drawing) {
            return PrinterService::generate_receipt_pdf(invoice, settings, width_mm, drawing);
        },
        invoice.invoice_number, settings, open_drawer);
}

void TillPrinter::send(const Sending& sending)
{
    // Both lambdas capture the Sending by value, so the path, the drawn pages and the setup stay
    // with the job after the caller's Sending is gone; the first returns the Outcome that the
    // second receives.
    m_jobs->run(
        [sending] {
            return receipt_printer::print_pdf(sending.pdf_path, sending.drawing, sending.setup,
                                              sending.open_drawer);
        },
        [this, sending](const printer_link::Outcome& outcome) {
            if (outcome.ok) {
                logger::info(
                    sending.roll == Roll::Receipt
                        ? QStringLiteral("Receipt %1 sent to the printer").arg(sending.name)
                        : QStringLiteral("%1 sent to the printer").arg(sending.name));
                return;
            }
            not_printed(sending, outcome.message);
        });
}

void TillPrinter::not_printed(const Sending& sending, const QString& reason)
{
    // answer is read as the position of the chosen button. 0 is Retry and 1 is Reprint or Open;
    // anything else, Close included, does nothing more.
    int answer = 0;
    if (sending.roll == Roll::Receipt) {
        logger::error(QStringLiteral("Receipt %1 not printed: %2").arg(sending.name, reason));
        answer = dialogs::choice(
            m_till, QStringLiteral("Receipt Not Printed"),
            QStringLiteral("Receipt not printed: %1.\n\n%2 is recorded. Retry sends it to the "
                           "printer again; Reprint opens the receipt as a PDF to print elsewhere.")
                .arg(reason, sending.name),
            {QStringLiteral("Retry"), QStringLiteral("Reprint"), QStringLiteral("Close")});
    } else {
        logger::error(QStringLiteral("%1 not printed: %2").arg(sending.name, reason));
        answer = dialogs::choice(
            m_till, QStringLiteral("Report Not Printed"),
            QStringLiteral("%1 not printed: %2.\n\nIt is saved. Retry sends it to the printer "
                           "again; Open shows it as a PDF to print elsewhere.")
                .arg(sending.name, reason),
            {QStringLiteral("Retry"), QStringLiteral("Open"), QStringLiteral("Close")});
    }
    // Retry resends the same Sending, pages already drawn, without rebuilding the document; each
    // further failure asks again.
    if (answer == 0)
        send(sending);
    else if (answer == 1)
        handed_off(sending);
}

void TillPrinter::handed_off(const Sending& sending)
{
    // Handing off can itself fail. The cashier is then given the PDF's path, in the platform's
    // separators, to open by hand.
    try {
        PrinterService::print_pdf_win(sending.pdf_path);
    } catch (const std::exception& e) {
        const bool receipt = sending.roll == Roll::Receipt;
        dialogs::warning(
            m_till,
            receipt ? QStringLiteral("Receipt Not Printed") : QStringLiteral("Report Not Printed"),
            QStringLiteral("No program opened the %1 (%2).\nOpen it from %3 to print it.")
                .arg(receipt ? QStringLiteral("receipt") : QStringLiteral("report"),
                     QString::fromUtf8(e.what()), QDir::toNativeSeparators(sending.pdf_path)));
    }
}

void TillPrinter::open_drawer(const SettingsMap& settings)
{
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(settings);
    // The drawer is kicked through the receipt printer, so both a printing setup and a drawer are
    // needed; otherwise the cashier is told and nothing is sent.
    if (!setup.prints() || !setup.has_drawer()) {
        dialogs::warning(m_till, QStringLiteral("Cash Drawer"),
                         QStringLiteral("The cash drawer opens through the receipt printer: set "
                                        "up the printer and its drawer pin under Settings."));
        return;
    }
    // A failed drawer kick is logged and shown, with no retry offered.
    m_jobs->run(
        [setup] { return receipt_printer::send(setup, receipt_printer::drawer_job(setup)); },
        [this](const printer_link::Outcome& outcome) {
            if (outcome.ok) {
                logger::info(QStringLiteral("Cash drawer opened from the till"));
                return;
            }
            logger::error(QStringLiteral("Cash drawer not opened: %1").arg(outcome.message));
            dialogs::warning(m_till, QStringLiteral("Cash Drawer"),
                             QStringLiteral("The drawer did not open: %1.").arg(outcome.message));
        });
}
