#include "views/till/pos_actions.h"

#include "controllers/gst.h"
#include "controllers/loyalty.h"
#include "controllers/product_controller.h"
#include "controllers/returns.h"
#include "controllers/rights.h"
#include "controllers/sale_overrides.h"
#include "controllers/sales_controller.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/common/colours.h"
#include "views/common/credit_note_print.h"
#include "views/till/buyer_particulars_dialog.h"
#include "views/till/manager_override_dialog.h"
#include "views/till/pos_checkout_dialog.h"
#include "views/till/pos_view.h"
#include "views/till/return_dialog.h"
#include "views/till/scan_input.h"
#include "views/till/till_printer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace {

// An invoice number as a cashier types it: "3", "0003", "inv-0003" and
// "INV 3" all mean INV-0003. Anything else is looked up as typed.
QString invoice_number_from(const QString& typed)
{
    static const QRegularExpression number(QStringLiteral("^(?:inv[\\s-]*)?0*(\\d{1,18})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto match = number.match(typed);
    if (!match.hasMatch())
        return typed;
    return QStringLiteral("INV-%1").arg(match.captured(1).toLongLong(), 4, 10, QLatin1Char('0'));
}

} // namespace

void PosActions::trigger_checkout()
{
    // A cell still being typed in counts; if it was refused or corrected,
    // the cashier sees the cart first.
    if (!m_till.finish_cell_edit())
        return;
    // Every box on the way gives the keyboard back to the scanner's field.
    m_till.m_scan->back_to_search();
    if (m_till.m_cart.empty()) {
        dialogs::warning(&m_till, QStringLiteral("Empty Cart"),
                         QStringLiteral("No items added in cart to checkout."));
        return;
    }
    m_till.recalculate_totals();
    if (!approvals_for_checkout())
        return;
    POSCheckoutDialog payment(m_till.m_totals.net, m_till.m_currency, &m_till);
    payment.set_customer_account(customer_account());
    payment.set_largest_note(largest_note());
    const auto customer = customer_gst();
    payment.set_document(document_for_sale(customer));
    CheckoutRequest request;
    do {
        if (payment.exec() != QDialog::Accepted)
            return;
        request = m_till.m_cart.checkout_request(m_till.m_user.id, m_till.m_customer_id,
                                                 payment.payment_method(), m_till.charges_tax());
        request.tenders = payment.tenders();
        request.price_approval = m_till.m_price_approval;
        request.discount_approval = m_till.m_discount_approval;
    } while (!name_the_buyer(request, customer));
    const CheckoutResult result = SalesController::process_checkout(request);
    if (!result.ok) {
        dialogs::critical(&m_till, QStringLiteral("Checkout Error"), result.message);
        return;
    }
    dialogs::information(
        &m_till, QStringLiteral("Success"),
        QStringLiteral("Invoice %1 processed successfully!").arg(result.invoice->invoice_number));
    if (payment.document_picked())
        sale_document::remember(payment.document(), m_till.m_settings);
    try {
        print_checkout_invoice(*result.invoice, payment.document(),
                               receipt_printer::opens_drawer(result.invoice->payments));
    } catch (const std::exception& e) {
        // The sale is recorded: the cart must go all the same, or the same
        // goods would be rung up twice.
        dialogs::warning(
            &m_till, QStringLiteral("Receipt Not Printed"),
            QStringLiteral("Invoice %1 is recorded, but its %2 could not be printed (%3).\n"
                           "Use \"Reprint Old Bill\" to print it.")
                .arg(result.invoice->invoice_number, sale_document::noun(payment.document()),
                     QString::fromUtf8(e.what())));
    }
    m_till.clear_current_sale();
    m_till.refresh_customer_list();
}

bool PosActions::approvals_for_checkout()
{
    const qint64 user = m_till.m_user.id;
    const CheckoutRequest request =
        m_till.m_cart.checkout_request(user, m_till.m_customer_id, QString(), m_till.charges_tax());
    for (const Right right : sale_overrides::missing_rights(user, sale_overrides::of(request))) {
        std::optional<quint64>& held =
            right == Right::PriceAtTill ? m_till.m_price_approval : m_till.m_discount_approval;
        // An approval given while the cart was built still stands; a cart
        // resumed from hold, or passed to another operator, asks again.
        try {
            rights::approver_for(user, right, held);
            continue;
        } catch (const rights::Denied&) {
            held.reset();
        }
        held = ManagerOverrideDialog::ask(user, right, &m_till);
        if (!held) {
            dialogs::warning(&m_till, QStringLiteral("Approval Needed"),
                             QStringLiteral("%1\nThe cart is kept: change the %2 or ask a "
                                            "manager to approve it.")
                                 .arg(rights::refusal(right), right == Right::PriceAtTill
                                                                  ? QStringLiteral("rates")
                                                                  : QStringLiteral("discounts")));
            m_till.m_scan->back_to_search();
            return false;
        }
    }
    return true;
}

std::optional<POSCheckoutDialog::CustomerAccount> PosActions::customer_account() const
{
    if (!m_till.m_customer_id)
        return std::nullopt;
    const auto found = m_till.m_settings.find(QStringLiteral("loyalty_point_value"));
    const double value = loyalty::point_value(
        found != m_till.m_settings.end() ? std::optional<QString>(found->second) : std::nullopt);
    try {
        return get_db_read_session(
            [&](Session& s) -> std::optional<POSCheckoutDialog::CustomerAccount> {
                auto row = s.query("SELECT name, IFNULL(loyalty_points, 0), "
                                   "IFNULL(credit_limit, 0), IFNULL(balance_due, 0) "
                                   "FROM customers WHERE id = ?",
                                   *m_till.m_customer_id);
                if (!row.executeStep())
                    return std::nullopt;
                return POSCheckoutDialog::CustomerAccount{
                    column::text(row.getColumn(0)), column::integer(row.getColumn(1)), value,
                    column::real(row.getColumn(2)), column::real(row.getColumn(3))};
            });
    } catch (const std::exception&) {
        // The scope has logged it; the sale's own transaction checks again.
        return std::nullopt;
    }
}

double PosActions::largest_note() const
{
    const auto found = m_till.m_settings.find(QStringLiteral("largest_note"));
    bool is_number = false;
    const double note =
        found != m_till.m_settings.end() ? found->second.trimmed().toDouble(&is_number) : 0.0;
    return is_number && std::isfinite(note) && note > 0 ? note : 2000.0;
}

bool PosActions::may_open_drawer() const
{
    // Checked and recorded by the core: the audit log names who opened it,
    // and the manager who approved it for an operator without the right.
    std::optional<quint64> approval;
    if (!rights::allowed(m_till.m_user.id, Right::DrawerWithoutSale)) {
        approval = ManagerOverrideDialog::ask(m_till.m_user.id, Right::DrawerWithoutSale, &m_till);
        if (!approval)
            return false;
    }
    const OpResult recorded = till_sessions::record_drawer_opening(m_till.m_user.id, approval);
    if (!recorded.ok)
        dialogs::warning(&m_till, QStringLiteral("Open Drawer"), recorded.message);
    return recorded.ok;
}

void PosActions::open_cash_drawer()
{
    if (!may_open_drawer())
        return;
    m_till.m_printer->open_drawer(m_till.m_settings);
    m_till.m_scan->back_to_search();
}

void PosActions::print_checkout_invoice(InvoiceRecord invoice, sale_document::Kind kind,
                                        bool open_drawer)
{
    if (kind == sale_document::Kind::Roll) {
        SalesController::record_print(invoice);
        m_till.m_printer->print_receipt(invoice, m_till.m_settings, open_drawer);
        return;
    }
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(m_till.m_settings);
    if (open_drawer && setup.prints() && setup.has_drawer())
        m_till.m_printer->open_drawer(m_till.m_settings);
    sale_document::produce(std::move(invoice), m_till.m_settings, kind);
}

void PosActions::trigger_hold()
{
    if (!m_till.finish_cell_edit())
        return;
    // Every box on the way gives the keyboard back to the scanner's field.
    m_till.m_scan->back_to_search();
    if (m_till.m_cart.empty()) {
        dialogs::warning(&m_till, QStringLiteral("Hold Failure"),
                         QStringLiteral("Cart is empty. Cannot hold transaction."));
        return;
    }
    const HoldResult held = SalesController::hold_sale(m_till.m_cart.lines(), m_till.m_customer_id,
                                                       m_till.m_total_discount);
    if (!held.ok) {
        dialogs::warning(&m_till, QStringLiteral("Hold Failure"), held.message);
        return;
    }
    dialogs::information(
        &m_till, QStringLiteral("Held"),
        QStringLiteral("Transaction saved on hold with code: %1").arg(held.hold_id));
    m_till.clear_current_sale();
    refresh_held_sales_list();
}

void PosActions::refresh_held_sales_list()
{
    m_till.m_held->clear();
    const auto theme = m_till.m_settings.find(QStringLiteral("theme"));
    const bool dark = theme == m_till.m_settings.end() || theme->second == QLatin1String("dark");
    for (const HeldSaleSummary& held : SalesController::list_held_sales()) {
        // Which cart is whose: the customer and what the cart comes to.
        auto* item =
            new QListWidgetItem(QStringLiteral("Hold ID: %1 | Items: %2 | Time: %3\n%4 | %5")
                                    .arg(held.hold_id)
                                    .arg(held.items_count)
                                    .arg(held.time, held.customer, m_till.money(held.total)),
                                m_till.m_held);
        item->setData(Qt::UserRole, held.hold_id);
        item->setToolTip(item->text());
        item->setForeground(colours::color(dark ? colours::kText : colours::kTextOnLight));
    }
}

void PosActions::resume_held_sale(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString hold_id = item->data(Qt::UserRole).toString();
    m_till.finish_cell_edit();
    if (!m_till.m_cart.empty()) {
        // The cart being built is somebody's sale too: never dropped unasked.
        const auto lines = m_till.m_cart.lines().size();
        const int answer = dialogs::choice(
            &m_till, QStringLiteral("Resume Held Sale"),
            QStringLiteral("The cart holds %1 %2. Hold it before resuming %3, discard it, or "
                           "cancel?")
                .arg(lines)
                .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                .arg(hold_id),
            {QStringLiteral("Hold"), QStringLiteral("Discard"), QStringLiteral("Cancel")});
        if (answer == 2) {
            m_till.m_scan->back_to_search();
            return;
        }
        // Discarded is emptied: under the same right, and recorded.
        if (answer == 1 && !m_till.drop_cart(false)) {
            m_till.m_scan->back_to_search();
            return;
        }
        if (answer == 0) {
            const HoldResult held = SalesController::hold_sale(
                m_till.m_cart.lines(), m_till.m_customer_id, m_till.m_total_discount);
            if (!held.ok) {
                dialogs::warning(&m_till, QStringLiteral("Hold Failure"), held.message);
                m_till.m_scan->back_to_search();
                return;
            }
        }
    }
    auto held = SalesController::resume_sale(hold_id);
    if (!held) {
        refresh_held_sales_list();
        return;
    }
    const QStringList reduced = recheck_stock(held->items);
    m_till.m_cart.replace(std::move(held->items));
    m_till.m_total_discount = held->discount_amount;
    int index = 0;
    if (held->customer_id) {
        index = m_till.m_customers->findData(*held->customer_id);
        if (index < 0)
            index = m_till.m_customers->currentIndex();
    }
    m_till.m_customers->setCurrentIndex(index);
    m_till.handle_customer_changed(index);
    m_till.update_cart_table();
    refresh_held_sales_list();
    m_till.m_scan->focus();
    if (!reduced.isEmpty()) {
        dialogs::warning(&m_till, QStringLiteral("Stock Changed"),
                         QStringLiteral("Stock has changed since %1 was held:\n%2")
                             .arg(hold_id, reduced.join(QLatin1Char('\n'))));
        m_till.m_scan->back_to_search();
    }
}

void PosActions::void_held_sale()
{
    m_till.finish_cell_edit();
    const QListWidgetItem* item = m_till.m_held->currentItem();
    if (!item) {
        dialogs::information(&m_till, QStringLiteral("Void Held Sale"),
                             QStringLiteral("Select the held sale to void in the list first."));
        m_till.m_scan->back_to_search();
        return;
    }
    const QString hold_id = item->data(Qt::UserRole).toString();
    const qint64 user = m_till.m_user.id;
    std::optional<quint64> approval;
    if (!rights::allowed(user, Right::EmptyCart)) {
        approval = ManagerOverrideDialog::ask(user, Right::EmptyCart, &m_till);
        if (!approval) {
            m_till.m_scan->back_to_search();
            return;
        }
    } else if (!dialogs::warning_question(
                   &m_till, QStringLiteral("Void Held Sale"),
                   QStringLiteral("Void held sale %1? Its lines are dropped without a sale.")
                       .arg(hold_id))) {
        m_till.m_scan->back_to_search();
        return;
    }
    const OpResult voided = SalesController::void_held_sale(hold_id, user, approval);
    if (!voided.ok)
        dialogs::warning(&m_till, QStringLiteral("Void Held Sale"), voided.message);
    refresh_held_sales_list();
    m_till.m_scan->back_to_search();
}

QStringList PosActions::recheck_stock(std::vector<CartLine>& lines)
{
    // What was sold meanwhile is gone: each line is held to today's stock,
    // as a scan is. A product no longer in the catalogue stays as it was
    // (its checkout then says so).
    QStringList reduced;
    std::vector<CartLine> kept;
    for (CartLine& line : lines) {
        const auto product = ProductController::get_product(line.id);
        if (!product) {
            kept.push_back(line);
            continue;
        }
        line.stock_qty = product->stock_qty;
        if (line.quantity > product->stock_qty) {
            const int decimals = line.sold_by_weight ? 3 : 1;
            const QString was = number_format::fixed(line.quantity, decimals);
            if (product->stock_qty <= 0.0) {
                reduced
                    << QStringLiteral("%1: %2 held, none in stock; removed").arg(line.name, was);
                continue;
            }
            line.quantity = product->stock_qty;
            reduced << QStringLiteral("%1: %2 held, only %3 in stock")
                           .arg(line.name, was, number_format::fixed(product->stock_qty, decimals));
        }
        kept.push_back(line);
    }
    lines = std::move(kept);
    return reduced;
}

void PosActions::trigger_reprint()
{
    m_till.finish_cell_edit();
    m_till.m_scan->back_to_search();
    // The document is asked with the number: Enter prints the one remembered.
    const bool a4 = sale_document::remembered(m_till.m_settings) == sale_document::Kind::A4;
    const auto typed = dialogs::get_text_and_choice(
        &m_till, QStringLiteral("Reprint Receipt"),
        QStringLiteral("Enter Bill/Invoice or Credit Note Number:"), QStringLiteral("Print as:"),
        {sale_document::label(sale_document::Kind::Roll),
         sale_document::label(sale_document::Kind::A4),
         sale_document::label(sale_document::Kind::A4) + QStringLiteral(" on a printer...")},
        a4 ? 1 : 0);
    if (!typed || typed->text.trimmed().isEmpty())
        return;
    const QString number = typed->text.trimmed();
    if (returns::credit_note_number_of(number)) {
        reprint_credit_note(number, typed->chosen);
        return;
    }
    const auto invoice = SalesController::reprint_invoice(invoice_number_from(number));
    if (!invoice) {
        dialogs::warning(&m_till, QStringLiteral("Not Found"),
                         QStringLiteral("No sale invoice found with number: %1").arg(number));
        return;
    }
    if (typed->chosen == 1) {
        sale_document::print(&m_till, *invoice, m_till.m_settings, sale_document::Kind::A4);
        return;
    }
    if (typed->chosen == 2) {
        sale_document::print_a4_on_system_printer(&m_till, *invoice, m_till.m_settings);
        return;
    }
    // The roll goes to the till's own printer, as the sale's receipt did.
    try {
        print_checkout_invoice(*invoice, sale_document::Kind::Roll, false);
    } catch (const std::exception& e) {
        dialogs::critical(&m_till, QStringLiteral("Print Error"),
                          QStringLiteral("The receipt of %1 could not be printed: %2")
                              .arg(number, QString::fromUtf8(e.what())));
    }
}

// ---- returns ----

void PosActions::trigger_return()
{
    // The cart being built stays as it is, whatever comes back meanwhile.
    m_till.finish_cell_edit();
    m_till.m_scan->back_to_search();
    // Asked before the cashier types anything: without the right, a manager
    // approves this one return or void.
    std::optional<quint64> approval;
    if (!rights::allowed(m_till.m_user.id, Right::ReturnsAndVoids)) {
        approval = ManagerOverrideDialog::ask(m_till.m_user.id, Right::ReturnsAndVoids, &m_till);
        if (!approval) {
            m_till.m_scan->back_to_search();
            return;
        }
    }
    QString customer_name;
    if (m_till.m_customer_id)
        customer_name = m_till.m_customers->currentText();
    ReturnDialog dialog(m_till.m_user.id, m_till.m_customer_id, customer_name, m_till.m_settings,
                        &m_till);
    dialog.set_approval(approval);
    const bool recorded = dialog.exec() == QDialog::Accepted && dialog.credit_note();
    m_till.m_scan->back_to_search();
    if (!recorded)
        return;
    const CreditNoteRecord& note = *dialog.credit_note();
    QStringList refunds;
    for (const Tender& tender : note.refund.refunds)
        refunds << QStringLiteral("%1 %2").arg(tender.name, m_till.money(tender.amount));
    dialogs::information(&m_till, QStringLiteral("Return Recorded"),
                         QStringLiteral("Credit note %1 is recorded for %2.\nRefund %3: %4.")
                             .arg(note.credit_note_number, note.invoice_number,
                                  m_till.money(note.refund.net_amount),
                                  refunds.isEmpty() ? QStringLiteral("nothing to pay back")
                                                    : refunds.join(QStringLiteral(", "))));
    // The return stands whatever the printer does; the one box that tells a
    // failure says how to print the note again.
    credit_note_print::print(&m_till, note, m_till.m_settings, dialog.document(), true);
    // Points taken back change the balance shown for the customer.
    m_till.handle_customer_changed(m_till.m_customers->currentIndex());
    m_till.m_scan->back_to_search();
}

bool PosActions::print_credit_note(const CreditNoteRecord& note, int choice)
{
    try {
        if (choice == 2)
            return credit_note_print::print_a4_on_system_printer(&m_till, note, m_till.m_settings);
        return credit_note_print::print(&m_till, note, m_till.m_settings,
                                        choice == 1 ? sale_document::Kind::A4
                                                    : sale_document::Kind::Roll);
    } catch (const std::exception& e) {
        dialogs::critical(&m_till, QStringLiteral("Print Error"),
                          QStringLiteral("Credit note %1 could not be printed: %2")
                              .arg(note.credit_note_number, QString::fromUtf8(e.what())));
        return false;
    }
}

void PosActions::reprint_credit_note(const QString& typed, int choice)
{
    const QString number = returns::credit_note_number_of(typed).value_or(typed);
    const auto note = returns::credit_note(number);
    if (!note) {
        dialogs::warning(&m_till, QStringLiteral("Not Found"),
                         QStringLiteral("No credit note found with number: %1").arg(number));
        return;
    }
    print_credit_note(*note, choice);
}

// ---- which document, and whom a large invoice names ----

std::optional<PosActions::CustomerGst> PosActions::customer_gst() const
{
    if (!m_till.m_customer_id)
        return std::nullopt;
    try {
        return get_db_read_session([&](Session& s) -> std::optional<CustomerGst> {
            auto row = s.query("SELECT name, IFNULL(address, ''), IFNULL(state_code, ''), "
                               "IFNULL(gstin, '') FROM customers WHERE id = ?",
                               *m_till.m_customer_id);
            if (!row.executeStep())
                return std::nullopt;
            return CustomerGst{{column::text(row.getColumn(0)), column::text(row.getColumn(1)),
                                column::text(row.getColumn(2))},
                               gst::normalized_gstin(column::text(row.getColumn(3)))};
        });
    } catch (const std::exception&) {
        // The scope has logged it; the sale's own transaction reads the customer again.
        return std::nullopt;
    }
}

sale_document::Kind PosActions::document_for_sale(const std::optional<CustomerGst>& customer) const
{
    // A registered business keeps the A4 tax invoice for its books.
    if (customer && gst::is_valid_gstin(customer->gstin))
        return sale_document::Kind::A4;
    return sale_document::remembered(m_till.m_settings);
}

bool PosActions::name_the_buyer(CheckoutRequest& request,
                                const std::optional<CustomerGst>& customer)
{
    const QString gstin = customer ? customer->gstin : QString();
    if (!gst::needs_buyer_particulars(gst::registration(m_till.m_settings), request.net_amount,
                                      gstin))
        return true;
    const BuyerDetails known = customer ? customer->details : BuyerDetails{};
    if (!known.name.trimmed().isEmpty() && !known.address.trimmed().isEmpty() &&
        gst::state_name(known.state_code.trimmed()))
        return true;
    BuyerParticularsDialog dialog(
        known,
        QStringLiteral("An invoice of %1 or more to a buyer without a GSTIN must name the buyer. "
                       "Enter the buyer's name, address and state.")
            .arg(m_till.money(gst::kNamedBuyerValue)),
        &m_till);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.buyer = dialog.details();
    return true;
}
