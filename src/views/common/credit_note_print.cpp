/*
 * Prints a recorded credit note as an A4 PDF or on the receipt roll, and turns any failure into a
 * dialog. Both paths record the print through returns::record_print before a PDF is made. Roll
 * printing goes through the nearest TillPrinter found up the parent chain, or a new one on the
 * parent's window, so that the note queues behind receipts.
 */
#include "views/common/credit_note_print.h"

#include "controllers/returns.h"
#include "platform/dialogs.h"
#include "services/credit_note_document.h"
#include "services/printer_service.h"
#include "services/receipt_printer.h"
#include "views/common/system_print.h"
#include "views/till/till_printer.h"

#include <QWidget>

namespace credit_note_print {

namespace {

// The till's own printer, so that a credit note queues behind its receipts;
// a screen without one gets its own.
TillPrinter* printer_for(QWidget* parent)
{
    // Only direct children of each ancestor are searched, and the nearest ancestor holding a
    // TillPrinter wins.
    for (QWidget* w = parent; w; w = w->parentWidget()) {
        if (auto* found = w->findChild<TillPrinter*>(QString(), Qt::FindDirectChildrenOnly))
            return found;
    }
    // Parented to the top-level window, which is an ancestor of the parent, so later calls from
    // that window find this printer.
    return new TillPrinter(parent->window());
}

void failed(QWidget* parent, const QString& what, const CreditNoteRecord& note,
            const std::exception& e)
{
    dialogs::critical(parent, QStringLiteral("Print Error"),
                      QStringLiteral("The %1 %2 could not be printed: %3")
                          .arg(what, note.credit_note_number, QString::fromUtf8(e.what())));
}

} // namespace

bool print(QWidget* parent, CreditNoteRecord note, const SettingsMap& settings,
           sale_document::Kind kind, bool just_recorded)
{
    const bool a4 = kind == sale_document::Kind::A4;
    try {
        // The print is recorded before any PDF is made; an exception from either ends in the same
        // handler.
        returns::record_print(note);
        if (a4) {
            PrinterService::print_pdf_win(CreditNoteDocument::generate_a4_pdf(note, settings));
            return true;
        }
        // The printer chooses the width and drawing through this lambda. Without a parent, the
        // roll PDF is made at the configured roll width and sent as a file.
        const auto roll = [&](int width_mm, pdf::Drawing* drawing) {
            return CreditNoteDocument::generate_roll_pdf(note, settings, width_mm, drawing);
        };
        if (parent)
            printer_for(parent)->print_roll(roll, note.credit_note_number, settings,
                                            receipt_printer::opens_drawer(note.refund.refunds));
        else
            PrinterService::print_pdf_win(roll(sale_document::roll_width(settings), nullptr));
        return true;
    } catch (const std::exception& e) {
        // A note just recorded gets a warning that it exists and how to reprint it; any other
        // failure gets a plain print error.
        if (just_recorded)
            dialogs::warning(parent, QStringLiteral("Credit Note Not Printed"),
                             QStringLiteral("Credit note %1 is recorded, but it could not be "
                                            "printed (%2).\nUse \"Reprint Old Bill\" with its "
                                            "number to print it.")
                                 .arg(note.credit_note_number, QString::fromUtf8(e.what())));
        else
            failed(parent, a4 ? QStringLiteral("A4 credit note") : QStringLiteral("credit note"),
                   note, e);
        return false;
    }
}

bool print_a4_on_system_printer(QWidget* parent, CreditNoteRecord note, const SettingsMap& settings)
{
    QString path;
    try {
        returns::record_print(note);
        path = CreditNoteDocument::generate_a4_pdf(note, settings);
    } catch (const std::exception& e) {
        failed(parent, QStringLiteral("A4 credit note"), note, e);
        return false;
    }
    // Only recording and generation failures are shown here; the system print's own result is
    // returned as it is.
    return system_print::print_pdf(parent, path, QStringLiteral("Print A4 Credit Note"));
}

} // namespace credit_note_print
