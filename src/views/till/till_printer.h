#pragma once

#include "controllers/sales_records.h"
#include "database/settings_store.h"
#include "services/receipt_printer.h"

#include <QObject>

class PrinterJobs;
class QWidget;

// Receipts and the cash drawer at the till. With no roll printer set up a
// receipt is handed to the desktop as a PDF; with one, it is sent there in
// the background, and a printer that fails never touches the recorded sale:
// the cashier is told, and may try again or take the PDF.
class TillPrinter final : public QObject
{
    Q_OBJECT

public:
    explicit TillPrinter(QWidget* till);

    // Makes the receipt's PDF and prints it. Throws only when the PDF cannot
    // be made or, with no printer, the desktop refuses it.
    void print_receipt(const InvoiceRecord& invoice, const SettingsMap& settings, bool open_drawer);
    // The same for a roll document made already (a dues payment's receipt),
    // named by its number in what the cashier is told.
    void print_roll_pdf(const QString& pdf_path, const QString& number, const SettingsMap& settings,
                        bool open_drawer);

    // Prints another roll document (a till report) the way receipts are:
    // on the roll printer in the background, or handed to the desktop.
    // Throws only when, with no printer, the desktop refuses it.
    void print_document(const QString& pdf_path, const QString& name, const SettingsMap& settings);
    // Kicks the drawer; a till with no printer, or no drawer on it, is told so.
    void open_drawer(const SettingsMap& settings);

    PrinterJobs* jobs() const { return m_jobs; }

private:
    void send_receipt(const QString& pdf_path, const pdf::Drawing& drawing,
                      const QString& invoice_number, const ReceiptPrinterSetup& setup,
                      bool open_drawer);
    void handed_off(const QString& pdf_path);

    QWidget* m_till;
    PrinterJobs* m_jobs;
};
