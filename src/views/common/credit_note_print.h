#pragma once

#include "controllers/return_records.h"
#include "database/settings_store.h"
#include "views/common/sale_document.h"

class QWidget;

// Printing a credit note as a sale's documents are printed: the roll at the
// receipt's width, or the A4 page.
namespace credit_note_print {

// Marks the print (original or duplicate) and writes the document. The roll
// goes to the receipt printer when one is set up (opening the drawer when
// cash is paid back), else to the desktop; the A4 page to the desktop. A
// failure is told in a "Print Error" box. True when the document went out
// (a roll printer's own failure is told later, the credit note kept). A
// note `just_recorded` is told as recorded, with the way to print it again,
// in that one box.
bool print(QWidget* parent, CreditNoteRecord note, const SettingsMap& settings,
           sale_document::Kind kind, bool just_recorded = false);

// The A4 credit note, marked and written as print does, sent to a printer of
// the system through the print dialog. True when it was printed; a failure
// is told in a box, a cancelled dialog is not.
bool print_a4_on_system_printer(QWidget* parent, CreditNoteRecord note,
                                const SettingsMap& settings);

} // namespace credit_note_print
