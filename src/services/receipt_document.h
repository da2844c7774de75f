#pragma once

#include "controllers/sales_records.h"
#include "database/settings_store.h"

#include <QString>

// The roll receipt printed after every sale and on every reprint. Reached as
// PrinterService's.
class ReceiptDocument
{
public:
    ReceiptDocument() = delete;

    static QString generate_receipt_pdf(const InvoiceRecord& sale_data,
                                        const SettingsMap& store_settings, int width_mm = 80);
};
