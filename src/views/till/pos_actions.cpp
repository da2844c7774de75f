// The till's actions that end or park a sale: paying, holding, resuming and
// reprinting.
#include "views/till/pos_view.h"

#include "controllers/sales_controller.h"
#include "platform/dialogs.h"
#include "services/printer_service.h"
#include "views/common/colours.h"
#include "views/till/pos_checkout_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

void PosView::trigger_checkout()
{
    // A cell still being typed in counts; if it was refused or corrected,
    // the cashier sees the cart first.
    if (!finish_cell_edit())
        return;
    // Every box on the way gives the keyboard back to the scanner's field.
    back_to_search();
    if (m_cart.empty()) {
        dialogs::warning(this, QStringLiteral("Empty Cart"),
                         QStringLiteral("No items added in cart to checkout."));
        return;
    }
    recalculate_totals();
    POSCheckoutDialog payment(m_totals.net, m_currency, this);
    if (payment.exec() != QDialog::Accepted)
        return;
    const CheckoutRequest request =
        m_cart.checkout_request(m_user.id, m_customer_id, payment.payment_method(), has_gstin());
    const CheckoutResult result = SalesController::process_checkout(request);
    if (!result.ok) {
        dialogs::critical(this, QStringLiteral("Checkout Error"), result.message);
        return;
    }
    dialogs::information(
        this, QStringLiteral("Success"),
        QStringLiteral("Invoice %1 processed successfully!").arg(result.invoice->invoice_number));
    try {
        print_checkout_invoice(*result.invoice);
    } catch (const std::exception& e) {
        // The sale is recorded: the cart must go all the same, or the same
        // goods would be rung up twice.
        dialogs::warning(
            this, QStringLiteral("Receipt Not Printed"),
            QStringLiteral("Invoice %1 is recorded, but its receipt could not be printed (%2).\n"
                           "Use \"Reprint Old Bill\" to print it.")
                .arg(result.invoice->invoice_number, QString::fromUtf8(e.what())));
    }
    clear_current_sale();
    refresh_customer_list();
}

int PosView::receipt_width() const
{
    const auto found = m_settings.find(QStringLiteral("receipt_printer_width"));
    if (found == m_settings.end())
        return 80;
    bool whole = false;
    const int width = found->second.trimmed().toInt(&whole);
    return whole ? width : 80;
}

void PosView::print_checkout_invoice(const InvoiceRecord& invoice)
{
    const QString path = PrinterService::generate_receipt_pdf(invoice, m_settings, receipt_width());
    PrinterService::print_pdf_win(path);
}

void PosView::trigger_hold()
{
    if (!finish_cell_edit())
        return;
    // Every box on the way gives the keyboard back to the scanner's field.
    back_to_search();
    if (m_cart.empty()) {
        dialogs::warning(this, QStringLiteral("Hold Failure"),
                         QStringLiteral("Cart is empty. Cannot hold transaction."));
        return;
    }
    const HoldResult held =
        SalesController::hold_sale(m_cart.lines(), m_customer_id, m_total_discount);
    if (!held.ok) {
        dialogs::warning(this, QStringLiteral("Hold Failure"), held.message);
        return;
    }
    dialogs::information(
        this, QStringLiteral("Held"),
        QStringLiteral("Transaction saved on hold with code: %1").arg(held.hold_id));
    clear_current_sale();
    refresh_held_sales_list();
}

void PosView::refresh_held_sales_list()
{
    m_held->clear();
    const auto theme = m_settings.find(QStringLiteral("theme"));
    const bool dark = theme == m_settings.end() || theme->second == QLatin1String("dark");
    for (const HeldSaleSummary& held : SalesController::list_held_sales()) {
        auto* item = new QListWidgetItem(QStringLiteral("Hold ID: %1 | Items: %2 | Time: %3")
                                             .arg(held.hold_id)
                                             .arg(held.items_count)
                                             .arg(held.time),
                                         m_held);
        item->setData(Qt::UserRole, held.hold_id);
        item->setForeground(colours::color(dark ? colours::kText : colours::kTextOnLight));
    }
}

void PosView::resume_held_sale(QListWidgetItem* item)
{
    if (!item)
        return;
    auto held = SalesController::resume_sale(item->data(Qt::UserRole).toString());
    if (!held)
        return;
    m_cart.replace(std::move(held->items));
    m_total_discount = held->discount_amount;
    int index = 0;
    if (held->customer_id) {
        index = m_customers->findData(*held->customer_id);
        if (index < 0)
            index = m_customers->currentIndex();
    }
    m_customers->setCurrentIndex(index);
    handle_customer_changed(index);
    update_cart_table();
    refresh_held_sales_list();
    m_search->setFocus();
}

void PosView::trigger_reprint()
{
    finish_cell_edit();
    back_to_search();
    const auto typed = dialogs::get_text(this, QStringLiteral("Reprint Receipt"),
                                         QStringLiteral("Enter Bill/Invoice Number:"));
    if (!typed || typed->trimmed().isEmpty())
        return;
    const QString number = typed->trimmed();
    const auto invoice = SalesController::reprint_invoice(number);
    if (!invoice) {
        dialogs::warning(this, QStringLiteral("Not Found"),
                         QStringLiteral("No sale invoice found with number: %1").arg(number));
        return;
    }
    try {
        print_checkout_invoice(*invoice);
    } catch (const std::exception& e) {
        dialogs::critical(this, QStringLiteral("Print Error"),
                          QStringLiteral("The receipt of %1 could not be printed: %2")
                              .arg(number, QString::fromUtf8(e.what())));
    }
}
