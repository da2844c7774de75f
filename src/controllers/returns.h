#pragma once

#include "controllers/return_records.h"

#include <QString>
#include <QStringList>

#include <optional>

class Session;

// Goods taken back from a sale, in part or whole, under credit notes of their
// own gap-free series ("CN-0001"). The sale's rows are never changed; stock
// comes back through the ledger ("Return", or "Damaged" for goods written
// off), and the refund goes back through the tenders the sale was paid with.
namespace returns {

// The ledger's change types for goods back on the shelf and goods written off.
inline const char* const kReturnChange = "Return";
inline const char* const kDamagedChange = "Damaged";
inline const QString kKindReturn = QStringLiteral("Return");
inline const QString kKindVoid = QStringLiteral("Void");

// The reasons the dialog offers (a reason may also be typed).
const QStringList& reasons();

// The invoice number a cashier typed or scanned, as stored ("INV-0003" for
// "3", "inv-3", " INV-0003 "); nothing when it cannot be one.
std::optional<QString> invoice_number_of(const QString& typed);
// ... and the credit note number ("CN-0001" for "cn-1", "CN 0001").
std::optional<QString> credit_note_number_of(const QString& typed);

// The sale with that invoice number and what of it can still come back;
// nothing when there is no such sale.
std::optional<ReturnableSale> find_sale(const QString& typed);
std::optional<ReturnableSale> load_sale(Session& session, qint64 sale_id);

// Why the request cannot be recorded against the sale as it stands, or
// nothing when it can.
std::optional<QString> refusal(const ReturnableSale& sale, const ReturnRequest& request);

// The refund of the request: line by line pro rata of what the line was
// paid (the last return of a line takes what is left), the tenders it goes
// back through, and the points taken back. The request must pass refusal().
RefundPlan plan(const ReturnableSale& sale, const ReturnRequest& request);

// The request as it will be recorded: a void takes every line with all that
// is left of it (a line's restock choice kept when the request names it).
ReturnRequest effective(const ReturnableSale& sale, const ReturnRequest& request);

// Records the return in one write transaction (the check and the write
// together, so two tills cannot both take back the same goods).
ReturnResult record_return(const ReturnRequest& request);

// "CN-" and the next number of the series, at least four digits.
QString next_credit_note_number(Session& session);

// A recorded credit note, for a reprint; nothing when there is none.
std::optional<CreditNoteRecord> credit_note(const QString& number);
// Records a print of the credit note and sets which copy it is.
bool record_print(CreditNoteRecord& note);

} // namespace returns
