#pragma once

#include "controllers/sales_records.h"
#include "database/settings_store.h"
#include "platform/pdf_layout.h"

#include <QString>

// The roll receipt printed after every sale and on every reprint. Reached as
// PrinterService's.
class ReceiptDocument
{
public:
    ReceiptDocument() = delete;

    // With `drawing`, the receipt's pages are kept there too (for the roll printer).
    static QString generate_receipt_pdf(const InvoiceRecord& sale_data,
                                        const SettingsMap& store_settings, int width_mm = 80,
                                        pdf::Drawing* drawing = nullptr);

    // How many dots across the roll printer prints paper this wide: the
    // configured printer's for its width, else the usual for the width.
    static int printer_dots(const SettingsMap& settings, int width_mm);
    // A document number as a barcode with the number under it, sized so that
    // the printer draws every bar in whole dots; nothing when it cannot be made.
    static void add_number_barcode(std::vector<pdf::Block>& blocks, const QString& number,
                                   const SettingsMap& settings, double page_width, double room);
};
