#pragma once

#include "controllers/tenders.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A line's money by head, to the paisa.
struct LineMoney
{
    double taxable_value = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double tax = 0.0;
    double discount = 0.0; // the line's own discount and its share of the bill's
    double total = 0.0;    // what was paid, tax included
};

// One line of a sale as the return dialog shows it: what was sold, what came
// back already and what still can.
struct ReturnableLine
{
    qint64 sale_item_id = 0;
    qint64 product_id = 0;
    QString product_name;
    QString hsn_code;
    QString unit;
    bool sold_by_weight = false; // its quantity is taken to the gram
    double sold = 0.0;
    double returned = 0.0;
    double unit_price = 0.0;
    double gst_rate = 0.0;
    std::optional<double> unit_cost;
    LineMoney paid;     // the whole line, after its discount and its share of the bill's
    LineMoney refunded; // by earlier returns of the line
    double left() const { return sold - returned > 1e-9 ? sold - returned : 0.0; }
};

// A sale as a return starts from, with its customer's standing now.
struct ReturnableSale
{
    qint64 sale_id = 0;
    QString invoice_number;
    QDateTime created_at; // UTC
    std::optional<qint64> customer_id;
    QString customer_name; // "Walk-in Customer" when none
    double net_amount = 0.0;
    double refunded = 0.0; // by earlier returns
    // What each tender paid, less what earlier returns gave back through it.
    std::vector<Tender> refundable;
    qint64 points_earned = 0;   // what the sale earned the customer
    qint64 points_taken = 0;    // ... and what earlier returns took back or found spent
    double points_paid = 0.0;   // the part paid with points
    double point_value = 1.0;   // what a point is worth now
    qint64 customer_points = 0; // the customer's balance now
    double customer_due = 0.0;  // what the customer owes now
    std::vector<ReturnableLine> lines;
    bool fully_returned() const;
    const ReturnableLine* line(qint64 sale_item_id) const;
};

// One line the cashier takes back.
struct ReturnLineRequest
{
    qint64 sale_item_id = 0;
    double quantity = 0.0;
    bool restock = true; // false: damaged, written off
};

struct ReturnRequest
{
    qint64 sale_id = 0;
    qint64 user_id = 0;
    std::vector<ReturnLineRequest> lines;
    QString reason;
    bool is_void = false; // the whole sale taken back: every line, all that is left
    // A manager's approval for an operator without the right to take returns.
    std::optional<quint64> approval = std::nullopt;
};

// One line of a credit note, its figures to the paisa.
struct CreditNoteLine
{
    qint64 sale_item_id = 0;
    qint64 product_id = 0;
    QString product_name;
    QString hsn_code;
    QString unit;
    bool sold_by_weight = false;
    bool restocked = true;
    double quantity = 0.0;
    double unit_price = 0.0;
    double discount_amount = 0.0; // the line's and the bill's discount on this part
    double taxable_value = 0.0;
    double gst_rate = 0.0;
    double cgst_amount = 0.0;
    double sgst_amount = 0.0;
    double igst_amount = 0.0;
    double tax_amount = 0.0;
    double total_amount = 0.0; // refunded for this line, tax included
};

// A return's refund and how it goes back: what a credit note prints and
// what the return dialog shows before it is recorded.
struct RefundPlan
{
    std::vector<CreditNoteLine> lines;
    double total_amount = 0.0; // taxable value of the lines
    double discount_amount = 0.0;
    double tax_amount = 0.0;
    double net_amount = 0.0; // the refund
    // Per tender, credit first, never more than the tender paid.
    std::vector<Tender> refunds;
    qint64 points_restored = 0;  // given back for the part paid with points
    qint64 points_reversed = 0;  // earned on the part returned, taken back from the balance
    qint64 points_shortfall = 0; // ... earned but already spent: not taken back
};

// What credit notes are printed from.
struct CreditNoteRecord
{
    qint64 return_id = 0;
    QString credit_note_number;
    QDateTime created_at; // UTC
    bool is_void = false;
    QString reason;
    QString cashier_name;
    QString invoice_number; // the original sale
    QDateTime invoice_created_at;
    QString customer_name;
    std::optional<QString> customer_phone;
    std::optional<QString> customer_address;
    QString buyer_gstin; // empty for an unregistered buyer
    QString buyer_state; // empty when not known
    // The shop's GST particulars as they were at the sale.
    QString registration;
    QString supplier_gstin;
    QString place_of_supply;
    RefundPlan refund;

    enum class Copy { Original, Duplicate };
    Copy copy = Copy::Original;
    QDateTime printed_at; // local
};

struct ReturnResult
{
    bool ok = false;
    QString message;
    std::optional<CreditNoteRecord> credit_note;
};
