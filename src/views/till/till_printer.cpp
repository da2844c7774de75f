#include "views/till/till_printer.h"

#include "config.h"
#include "platform/dialogs.h"
#include "services/printer_service.h"
#include "views/common/printer_jobs.h"

#include <QDir>
#include <QWidget>

TillPrinter::TillPrinter(QWidget* till) : QObject(till), m_till(till), m_jobs(new PrinterJobs(this))
{
    setObjectName(QStringLiteral("tillPrinter"));
}

void TillPrinter::print_receipt(const InvoiceRecord& invoice, const SettingsMap& settings,
                                bool open_drawer)
{
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(settings);
    // The pages kept as drawn: the printer's picture is made from them, far
    // quicker than reading the PDF back and drawing it.
    pdf::Drawing drawing;
    const QString path = PrinterService::generate_receipt_pdf(invoice, settings, setup.width_mm,
                                                              setup.prints() ? &drawing : nullptr);
    if (!setup.prints()) {
        PrinterService::print_pdf_win(path);
        return;
    }
    send_receipt(path, drawing, invoice.invoice_number, setup, open_drawer);
}

void TillPrinter::print_roll_pdf(const QString& pdf_path, const QString& number,
                                 const SettingsMap& settings, bool open_drawer)
{
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(settings);
    if (!setup.prints()) {
        PrinterService::print_pdf_win(pdf_path);
        return;
    }
    send_receipt(pdf_path, pdf::Drawing(), number, setup, open_drawer);
}

void TillPrinter::send_receipt(const QString& pdf_path, const pdf::Drawing& drawing,
                               const QString& invoice_number, const ReceiptPrinterSetup& setup,
                               bool open_drawer)
{
    m_jobs->run(
        [pdf_path, drawing, setup, open_drawer] {
            return receipt_printer::print_pdf(pdf_path, drawing, setup, open_drawer);
        },
        [this, pdf_path, drawing, invoice_number, setup,
         open_drawer](const printer_link::Outcome& outcome) {
            if (outcome.ok) {
                logger::info(QStringLiteral("Receipt %1 sent to the printer").arg(invoice_number));
                return;
            }
            logger::error(
                QStringLiteral("Receipt %1 not printed: %2").arg(invoice_number, outcome.message));
            const int answer = dialogs::choice(
                m_till, QStringLiteral("Receipt Not Printed"),
                QStringLiteral("Receipt not printed: %1.\n\n%2 is recorded. Retry sends "
                               "it to the printer again; Reprint opens the receipt as a PDF to "
                               "print elsewhere.")
                    .arg(outcome.message, invoice_number),
                {QStringLiteral("Retry"), QStringLiteral("Reprint"), QStringLiteral("Close")});
            if (answer == 0)
                send_receipt(pdf_path, drawing, invoice_number, setup, open_drawer);
            else if (answer == 1)
                handed_off(pdf_path);
        });
}

void TillPrinter::handed_off(const QString& pdf_path)
{
    try {
        PrinterService::print_pdf_win(pdf_path);
    } catch (const std::exception& e) {
        dialogs::warning(m_till, QStringLiteral("Receipt Not Printed"),
                         QStringLiteral("No program opened the receipt (%1).\nOpen it from %2 to "
                                        "print it.")
                             .arg(QString::fromUtf8(e.what()), QDir::toNativeSeparators(pdf_path)));
    }
}

void TillPrinter::print_document(const QString& pdf_path, const QString& name,
                                 const SettingsMap& settings)
{
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(settings);
    if (!setup.prints()) {
        PrinterService::print_pdf_win(pdf_path);
        return;
    }
    m_jobs->run([pdf_path, setup] { return receipt_printer::print_pdf(pdf_path, setup, false); },
                [this, pdf_path, name](const printer_link::Outcome& outcome) {
                    if (outcome.ok) {
                        logger::info(QStringLiteral("%1 sent to the printer").arg(name));
                        return;
                    }
                    logger::error(QStringLiteral("%1 not printed: %2").arg(name, outcome.message));
                    const int answer = dialogs::choice(
                        m_till, QStringLiteral("Report Not Printed"),
                        QStringLiteral("%1 not printed: %2.\n\nIt is saved; Open shows it as a "
                                       "PDF to print elsewhere.")
                            .arg(name, outcome.message),
                        {QStringLiteral("Open"), QStringLiteral("Close")});
                    if (answer == 0)
                        handed_off(pdf_path);
                });
}

void TillPrinter::open_drawer(const SettingsMap& settings)
{
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(settings);
    if (!setup.prints() || !setup.has_drawer()) {
        dialogs::warning(m_till, QStringLiteral("Cash Drawer"),
                         QStringLiteral("The cash drawer opens through the receipt printer: set "
                                        "up the printer and its drawer pin under Settings."));
        return;
    }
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
