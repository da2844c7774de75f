#pragma once

#include "controllers/return_records.h"
#include "controllers/sales_records.h"
#include "views/common/sale_document.h"
#include "views/till/pos_checkout_dialog.h"

#include <QStringList>

#include <optional>
#include <vector>

struct InvoiceRecord;
class PosView;
class QListWidgetItem;

// The till's actions that end or park a sale: paying, holding, resuming and
// reprinting. They work on the till's own cart, customer and lists, and
// every box on the way gives the keyboard back to the scanner's field.
class PosActions
{
public:
    explicit PosActions(PosView& till) : m_till(till) {}

    void trigger_checkout();
    void trigger_hold();
    void refresh_held_sales_list();
    void resume_held_sale(QListWidgetItem* item);
    void trigger_reprint();
    // Goods taken back from a sale: the return dialog, then the credit note printed.
    void trigger_return();
    void open_cash_drawer();
    // The held cart selected in the held list, dropped without a sale.
    void void_held_sale();

private:
    // Asks a manager for the rights the cart needs at its checkout that the
    // operator lacks and holds no approval of; false (told why) when refused.
    bool approvals_for_checkout();
    std::optional<POSCheckoutDialog::CustomerAccount> customer_account() const;
    double largest_note() const;
    // The customer's particulars as the record holds them; none for a walk-in.
    struct CustomerGst
    {
        BuyerDetails details;
        QString gstin;
    };
    std::optional<CustomerGst> customer_gst() const;
    // The document a sale starts with: A4 for a registered buyer, else the one remembered.
    sale_document::Kind document_for_sale(const std::optional<CustomerGst>& customer) const;
    // Asks for the buyer a large invoice must name, when the record lacks them;
    // false when the cashier went back to the payment.
    bool name_the_buyer(CheckoutRequest& request, const std::optional<CustomerGst>& customer);
    // Lowers held lines to the stock there is now; what was lowered, one text a line.
    static QStringList recheck_stock(std::vector<CartLine>& lines);
    bool may_open_drawer() const;
    // The roll goes to the till's printer (kicking the drawer when asked);
    // the A4 invoice to the desktop, and the drawer still opens for cash.
    void print_checkout_invoice(InvoiceRecord invoice, sale_document::Kind kind, bool open_drawer);
    // A credit note as the document chosen (the third choice of a reprint is
    // the A4 note through the system's print dialog); false when it was not printed.
    bool print_credit_note(const CreditNoteRecord& note, int choice);
    void reprint_credit_note(const QString& typed, int choice);

    PosView& m_till;
};
