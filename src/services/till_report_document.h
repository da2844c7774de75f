#pragma once

#include "controllers/till_sessions.h"
#include "database/settings_store.h"
#include "platform/pdf_layout.h"

#include <QString>

// The X and Z reports as a roll document: one strip at the receipt printer's
// width, saved as a PDF in the invoices folder.
namespace till_report_document {

// Writes the report's PDF and returns its path. A report with a Z number is
// the close; one without, the X report of the session so far. Throws (after
// logging) when it cannot be written. With `drawing`, its pages are kept
// there too (for the roll printer).
QString generate_pdf(const TillReport& report, const SettingsMap& settings, int width_mm,
                     pdf::Drawing* drawing = nullptr);

} // namespace till_report_document
