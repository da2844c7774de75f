#pragma once

#include "controllers/sales_records.h"
#include "database/settings_store.h"

#include <QString>

// The full-page tax invoice with its QR code. Reached as PrinterService's.
class A4InvoiceDocument
{
public:
    A4InvoiceDocument() = delete;

    static QString generate_a4_invoice_pdf(const InvoiceRecord& sale_data,
                                           const SettingsMap& store_settings);
};
