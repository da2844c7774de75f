#pragma once

#include "controllers/sales_records.h"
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
    void open_cash_drawer();

private:
    std::optional<POSCheckoutDialog::LoyaltyAccount> loyalty_account() const;
    double largest_note() const;
    bool may_open_drawer() const;
    // Lowers held lines to the stock there is now; what was lowered, one text a line.
    static QStringList recheck_stock(std::vector<CartLine>& lines);
    void print_checkout_invoice(InvoiceRecord invoice, bool open_drawer);

    PosView& m_till;
};
