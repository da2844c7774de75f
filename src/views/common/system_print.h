#pragma once

#include <QString>

class QWidget;

// A finished PDF sent to a printer of the system (CUPS on Linux, the Windows
// spooler) through the system print dialog: the pages are drawn by the same
// PDF rasteriser the roll printer uses.
namespace system_print {

// Asks for the printer, then prints. False when the person cancelled or the
// printing failed (the failure is shown and logged).
bool print_pdf(QWidget* parent, const QString& pdf_path, const QString& title);

} // namespace system_print
