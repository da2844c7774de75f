#pragma once

#include "services/a4_invoice_document.h"
#include "services/label_sheets.h"
#include "services/receipt_document.h"

#include <QString>

// Documents as PDF files in the invoices folder (the receipt, the A4 invoice
// and the label sheets have their own files), and handing a finished file to
// the desktop. Every builder returns the file's full path and throws (after
// logging) when it cannot make the file.
class PrinterService final : public ReceiptDocument, public A4InvoiceDocument, public LabelSheets
{
public:
    PrinterService() = delete;

    // Opens the file with the desktop's default application. A missing file is
    // logged and ignored; a refusal by the desktop is logged and thrown.
    static void print_pdf_win(const QString& pdf_path);

    // The QR picture's path, or empty text when it could not be made (never throws).
    static QString generate_qr_code(const QString& data, const QString& filename_prefix);
};
