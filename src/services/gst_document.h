#pragma once

#include "controllers/gst.h"
#include "controllers/sales_records.h"
#include "database/settings_store.h"

#include <QString>

#include <vector>

// What a sale's GST document prints, worked out once for the roll receipt and
// the A4 invoice: the title for the shop's registration as recorded at the
// sale, the supplier and buyer particulars, which tax heads apply, and the
// summary per tax rate as sums of the recorded (rounded) lines.
namespace gst_document {

// The tax of one group of lines: one rate, or the exempt goods.
struct RateGroup
{
    bool exempt = false;
    double rate = 0.0; // per cent
    double taxable_value = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double tax() const;
};

struct Particulars
{
    gst::Registration registration = gst::Registration::Unregistered;
    QString title;            // "Tax Invoice", "Bill of Supply", ...
    QString composition_note; // a composition dealer's declaration, else empty
    QString store_name;
    QString legal_name;     // empty unless set and other than the store name
    QString supplier_name;  // the legal name when set, else the store name
    QString supplier_gstin; // only a valid GSTIN, else empty

    bool charges_tax = false; // a regular registration: the tax columns
    bool cgst_sgst = false;   // the heads printed: CGST and SGST ...
    bool igst = false;        // ... and/or IGST
    QString place_of_supply;  // "Karnataka (29)"; empty when not printed

    QString buyer_name; // empty for a walk-in sale
    QString buyer_address;
    QString buyer_gstin; // only a valid GSTIN
    QString buyer_state; // "Karnataka (29)"; empty when not known

    std::vector<RateGroup> rates; // taxable rates from low to high, then the exempt goods
    RateGroup totals;             // all lines together
    double lines_total = 0.0;     // the lines' amounts added up
    double adjustment = 0.0;      // what the sale's net adds beyond its lines

    QString copy_mark;      // "ORIGINAL FOR RECIPIENT" or "DUPLICATE"
    QDateTime reprinted_at; // a duplicate's print time (local); invalid for an original
};

Particulars particulars(const InvoiceRecord& sale, const SettingsMap& settings);

// "Karnataka (29)" for a state code; empty for none.
QString state_label(const QString& code);

// A rate as printed: 18 -> "18%", 2.5 -> "2.5%".
QString percent(double rate);

// The line's value before discount (quantity x rate, to the paisa) and its
// whole discount. A reprinted line carries no discount; it is read back from
// the recorded amounts.
double gross_value(const InvoiceItem& item);
double line_discount(const InvoiceItem& item);

} // namespace gst_document
