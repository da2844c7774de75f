#pragma once

#include "controllers/return_records.h"
#include "database/settings_store.h"
#include "platform/pdf_layout.h"

#include <QString>

// The credit note of a return, as a roll strip and as an A4 page, written
// into the invoices folder. Both return the file's path and log and rethrow
// when they cannot write it.
class CreditNoteDocument
{
public:
    CreditNoteDocument() = delete;

    // With `drawing`, the roll's pages are kept there too (for the roll printer).
    static QString generate_roll_pdf(const CreditNoteRecord& note, const SettingsMap& settings,
                                     int width_mm = 80, pdf::Drawing* drawing = nullptr);
    static QString generate_a4_pdf(const CreditNoteRecord& note, const SettingsMap& settings);
};
