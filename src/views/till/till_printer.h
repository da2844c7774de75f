#pragma once

#include "controllers/sales_records.h"
#include "database/settings_store.h"
#include "services/receipt_printer.h"

#include <QObject>

#include <functional>

class PrinterJobs;
class QWidget;

// Receipts, the till's other roll documents and the cash drawer. With no
// roll printer set up a document is handed to the desktop as a PDF; with
// one, it is sent there in the background, and a printer that fails never
// touches what was recorded: the cashier is told, and may try again or take
// the PDF.
class TillPrinter final : public QObject
{
    Q_OBJECT

public:
    // Writes a roll document at the paper's width and returns its PDF's
    // path; its pages are kept in `drawing` when given, so that the printer's
    // picture is drawn from them instead of from the file read back.
    using RollDocument = std::function<QString(int width_mm, pdf::Drawing* drawing)>;
    // What the cashier is told when it does not print: a receipt (a sale's,
    // a dues payment's, a credit note) is recorded and may be reprinted as a
    // PDF; a report is saved and may be opened.
    enum class Roll { Receipt, Report };

    explicit TillPrinter(QWidget* till);

    // Makes the document and prints it; `name` is its number (a receipt) or
    // its name (a report) in what the cashier is told. Throws only when the
    // PDF cannot be made or, with no printer, the desktop refuses it.
    void print_roll(const RollDocument& document, const QString& name, const SettingsMap& settings,
                    bool open_drawer, Roll roll = Roll::Receipt);
    // The same for a sale's receipt.
    void print_receipt(const InvoiceRecord& invoice, const SettingsMap& settings, bool open_drawer);
    // Kicks the drawer; a till with no printer, or no drawer on it, is told so.
    void open_drawer(const SettingsMap& settings);

    PrinterJobs* jobs() const { return m_jobs; }

private:
    struct Sending
    {
        QString pdf_path;
        pdf::Drawing drawing;
        QString name;
        ReceiptPrinterSetup setup;
        bool open_drawer = false;
        Roll roll = Roll::Receipt;
    };
    void send(const Sending& sending);
    void not_printed(const Sending& sending, const QString& reason);
    void handed_off(const Sending& sending);

    QWidget* m_till;
    PrinterJobs* m_jobs;
};
