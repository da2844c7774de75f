#pragma once

#include "controllers/tenders.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// One line of a checkout request, as the till computed it.
struct CheckoutLine
{
    qint64 product_id = 0;
    double quantity = 0.0;
    double unit_price = 0.0;
    double tax_amount = 0.0;
    double discount_amount = 0.0; // the line's whole discount
    double total_amount = 0.0;    // after discount, plus tax
};

// A buyer's particulars typed in at the till for a sale to someone not on
// record (or on record without them): what a large invoice must name.
struct BuyerDetails
{
    QString name;
    QString address;
    QString state_code; // a GST state code
};

// A paid cart handed to process_checkout.
struct CheckoutRequest
{
    qint64 user_id = 0;
    std::optional<qint64> customer_id; // none or 0: walk-in
    double total_amount = 0.0;         // lines after discount, before tax
    double discount_amount = 0.0;
    double tax_amount = 0.0;
    double net_amount = 0.0; // payable
    QString payment_method;  // "Cash", "Card", "UPI", "Loyalty Points", "Customer Credit"
    // How the payable is paid. None: all of it in `payment_method` (cash
    // received exactly).
    std::vector<Tender> tenders;
    std::vector<CheckoutLine> items;
    // Given: the buyer the document names, in place of the customer's own
    // name and address (and the state the goods go to).
    std::optional<BuyerDetails> buyer;
    // A manager's approvals (rights::grant_approval) of what the operator
    // may not do alone: a discount over their limit, a rate changed from the
    // catalogue's. Used up by the sale that needs them.
    std::optional<quint64> discount_approval;
    std::optional<quint64> price_approval;
};

// One line of an invoice. A reprint carries the product's barcode as it is now.
struct InvoiceItem
{
    qint64 product_id = 0;
    QString product_name;
    QString product_sku;
    std::optional<QString> product_barcode;
    double quantity = 0.0;
    double unit_price = 0.0;
    std::optional<double> discount_amount;
    double tax_rate = 0.0;
    double tax_amount = 0.0;
    double total_amount = 0.0;
    // What the line's GST document prints, as recorded at the sale (a line
    // recorded before these were kept: the product as it is now, the tax
    // split as within the state).
    QString hsn_code; // empty when none
    QString unit;     // a unit quantity code
    double taxable_value = 0.0;
    double cgst_amount = 0.0;
    double sgst_amount = 0.0;
    double igst_amount = 0.0;
    double gst_rate = 0.0; // the rate charged: 0 when no tax was charged
    bool tax_exempt = false;
    bool sold_by_weight = false; // its quantity is printed to the gram
};

// What receipts and invoices are printed from.
struct InvoiceRecord
{
    qint64 sale_id = 0;
    QString invoice_number;
    QDateTime created_at; // UTC
    double total_amount = 0.0;
    double discount_amount = 0.0;
    double tax_amount = 0.0;
    double net_amount = 0.0;
    QString payment_method;
    // Each tender, with the cash received and the change (a sale recorded
    // before tenders were kept: one tender of its payment method).
    std::vector<Tender> payments;
    QString cashier_name;
    QString customer_name;
    std::optional<QString> customer_phone;
    std::optional<QString> customer_address;
    std::vector<InvoiceItem> items;

    // GST particulars as they were at the sale (a sale recorded before they
    // were kept: the shop as it is now, supplied within its own state).
    QString registration;    // the shop's: "Unregistered", "Regular" or "Composition"
    QString supplier_gstin;  // the shop's GSTIN; empty when none
    QString place_of_supply; // a state code; empty when the shop has no state
    QString buyer_gstin;     // empty for an unregistered buyer
    QString buyer_state;     // the buyer's state code; empty when not known

    // Which copy a print of it is: the first print is the original, every
    // later one a duplicate, printed at `printed_at` (local time).
    enum class Copy { Original, Duplicate };
    Copy copy = Copy::Original;
    QDateTime printed_at;
};

// process_checkout's answer: the invoice, or why there is none.
struct CheckoutResult
{
    bool ok = false;
    QString message;
    std::optional<InvoiceRecord> invoice;
};

struct RecentSale
{
    QString invoice_number;
    QString cashier;
    QString customer;
    double net_amount = 0.0;
    QString payment_method;
    QString status;
    QString created_at; // local time, "YYYY-MM-DD HH:MM"
};

// One line of the till's cart; held sales keep these as they were.
struct CartLine
{
    qint64 id = 0; // product id
    QString name;
    QString barcode;
    QString sku;
    double unit_price = 0.0;
    double tax_rate = 0.0;
    double quantity = 0.0;
    double stock_qty = 0.0;          // stock when the line was made: the ceiling for quantity
    double discount = 0.0;           // per unit, an amount
    bool price_includes_tax = false; // MRP goods: the tax is inside the rate
    bool tax_exempt = false;
    bool sold_by_weight = false; // its quantity is shown to the gram
};

struct HeldSale
{
    std::vector<CartLine> items;
    std::optional<qint64> customer_id;
    double discount_amount = 0.0;
    QDateTime time; // local
};

struct HeldSaleSummary
{
    QString hold_id;
    int items_count = 0; // lines, not units
    QString time;        // "HH:MM:SS"
    QString customer;    // the customer's name, or "Walk-in Customer"
    double total = 0.0;  // what the cart would pay now, tax included when the store charges it
};

struct HoldResult
{
    bool ok = false;
    QString hold_id;
    QString message; // why the sale could not be held
};

// A customer as listed.
struct CustomerRecord
{
    qint64 id = 0;
    QString name;
    QString phone;   // empty when none
    QString email;   // empty when none
    QString address; // empty when none
    qint64 loyalty_points = 0;
    QString gstin;      // empty when none
    QString state_code; // GST state code; empty when none
    QString pin_code;   // empty when none
};

// What save_customer stores: a missing id creates; missing fields are stored
// as no value (points as 0).
struct CustomerSaveRequest
{
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
    std::optional<qint64> loyalty_points;
    // GST details. No value: a new customer has none, an edited one keeps
    // what it has; empty text clears it. A GSTIN gives the state when none is given.
    std::optional<QString> gstin;
    std::optional<QString> state_code;
    std::optional<QString> pin_code;
    // What the customer may owe the shop: no value keeps what is stored (a
    // new customer gets none: no credit).
    std::optional<double> credit_limit;
};

// A customer exactly as stored: a text the row holds no value for stays no
// value, so that saving it back unchanged changes nothing.
struct StoredCustomer
{
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
    qint64 loyalty_points = 0;
    std::optional<QString> gstin;
    std::optional<QString> state_code;
    std::optional<QString> pin_code;
    double credit_limit = 0.0; // no value reads as 0: no credit
    double balance_due = 0.0;  // what they owe the shop; no value reads as 0
};

// Where a page of the customer list goes on from: the last customer shown.
struct CustomerPageKey
{
    QString name;
    qint64 id = 0;
    double balance_due = 0.0; // for a list by balance
};

// How the customers screen lists its customers.
struct CustomerListing
{
    QString search;          // name or phone, as get_customers matches it
    bool by_balance = false; // most owed first (then by name); otherwise by name
    bool only_owing = false; // only customers who owe something
};
