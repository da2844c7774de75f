#pragma once

#include "controllers/sales_records.h"
#include "database/settings_store.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// One product label of a sheet, in as many copies as `quantity` says.
struct LabelItem
{
    QString name = QStringLiteral("Product");
    QString barcode;
    QString sku;
    double price = 0.0;
    double quantity = 1.0;
};

// Documents as PDF files in the invoices folder, and handing a finished file
// to the desktop. Every builder returns the file's full path and throws (after
// logging) when it cannot make the file.
class PrinterService final
{
public:
    PrinterService() = delete;

    static QString generate_receipt_pdf(const InvoiceRecord& sale_data,
                                        const SettingsMap& store_settings, int width_mm = 80);
    // Opens the file with the desktop's default application. A missing file is
    // logged and ignored; a refusal by the desktop is logged and thrown.
    static void print_pdf_win(const QString& pdf_path);

    static QString generate_a4_invoice_pdf(const InvoiceRecord& sale_data,
                                           const SettingsMap& store_settings);
    // The QR picture's path, or empty text when it could not be made (never throws).
    static QString generate_qr_code(const QString& data, const QString& filename_prefix);

    static QString
    generate_barcode_sheet_pdf(const std::vector<LabelItem>& barcode_items, int columns = 4,
                               const QString& currency_symbol = QStringLiteral("Rs."));
    static QString
    generate_random_barcodes_sheet_pdf(const QStringList& barcodes, int columns = 4,
                                       const QString& header_text = QStringLiteral("Internal Tag"));
};
