#pragma once

#include "database/settings_store.h"

#include <QString>

class QWidget;
struct InvoiceRecord;

// The two documents a sale can be printed as, and printing one: the roll
// receipt for the counter's printer, the A4 invoice for an office printer.
namespace sale_document {

enum class Kind { Roll, A4 };

// The settings row that remembers the last choice ("Roll" or "A4").
inline constexpr const char* kSettingKey = "invoice_document";

// What a person picks it by: "Roll receipt", "A4 invoice".
QString label(Kind kind);
// What a sentence calls it: "receipt", "A4 invoice".
QString noun(Kind kind);
// The choice remembered; the roll receipt when none is (or it is unknown).
Kind remembered(const SettingsMap& settings);
// Keeps the choice for the next sale, in the store and in `settings` (a
// screen's copy of them); false (logged) when the store could not take it.
bool remember(Kind kind, SettingsMap& settings);
// The roll's width in mm: receipt_printer_width as a whole number, 80 when
// it is missing or not one.
int roll_width(const SettingsMap& settings);

// Marks the print (original or duplicate), writes the document and hands it
// to the desktop. Throws, as the printer service does, when it cannot.
void produce(InvoiceRecord invoice, const SettingsMap& settings, Kind kind);
// As produce; a failure is told in a "Print Error" box. True when the
// document went to the desktop.
bool print(QWidget* parent, const InvoiceRecord& invoice, const SettingsMap& settings, Kind kind);
// The A4 invoice, marked and written as produce does, sent to a printer of
// the system through the print dialog. True when it was printed; a failure
// is told in a box, a cancelled dialog is not.
bool print_a4_on_system_printer(QWidget* parent, InvoiceRecord invoice,
                                const SettingsMap& settings);

} // namespace sale_document
