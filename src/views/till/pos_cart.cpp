#include "views/till/pos_cart.h"

#include "number_format.h"

#include <algorithm>
#include <cmath>

double round_to_cents(double value)
{
    return number_format::cents(value);
}

std::optional<double> cart_cell_number(const QString& text)
{
    bool is_number = false;
    const double value = text.trimmed().toDouble(&is_number);
    if (!is_number || !std::isfinite(value))
        return std::nullopt;
    return value;
}

CartLine* PosCart::find(qint64 product_id)
{
    const auto found = std::find_if(m_lines.begin(), m_lines.end(),
                                    [&](const CartLine& l) { return l.id == product_id; });
    return found == m_lines.end() ? nullptr : &*found;
}

void PosCart::set_rate(qint64 product_id, double rate)
{
    CartLine* line = find(product_id);
    if (!line)
        return;
    // To the paisa as typed, so the rate shown is the rate charged.
    line->unit_price = std::max(0.0, round_to_cents(rate));
    if (line->discount > line->unit_price)
        line->discount = line->unit_price;
}

PosCart::EditWarning PosCart::set_quantity(qint64 product_id, double quantity)
{
    CartLine* line = find(product_id);
    if (!line)
        return EditWarning::None;
    if (quantity <= 0) {
        m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(),
                                     [&](const CartLine& l) { return l.id == product_id; }),
                      m_lines.end());
        return EditWarning::None;
    }
    if (quantity > line->stock_qty) {
        line->quantity = line->stock_qty;
        return EditWarning::OutOfStock;
    }
    line->quantity = quantity;
    return EditWarning::None;
}

PosCart::EditWarning PosCart::set_discount(qint64 product_id, double discount)
{
    CartLine* line = find(product_id);
    if (!line)
        return EditWarning::None;
    discount = std::max(0.0, round_to_cents(discount));
    if (discount > line->unit_price) {
        line->discount = 0.0;
        return EditWarning::InvalidDiscount;
    }
    line->discount = discount;
    return EditWarning::None;
}

// Every line's money is to the paisa, as shown and as recorded; the totals
// are the sums of the lines, so the printed lines add up to the printed total.
double PosCart::line_amount(const CartLine& line)
{
    return round_to_cents(line.quantity * (line.unit_price - line.discount));
}

double PosCart::line_discount(const CartLine& line)
{
    return round_to_cents(line.discount * line.quantity);
}

// The cart's totals do not depend on where the goods go (the tax is the
// same, only its heads differ), so the till takes the shop's own state.
gst::LineTax PosCart::line_gst(const CartLine& line, bool taxed)
{
    gst::LineInput input;
    input.unit_price = line.unit_price;
    input.quantity = line.quantity;
    input.discount = line.discount;
    input.rate = line.tax_rate;
    input.price_includes_tax = line.price_includes_tax;
    input.exempt = line.tax_exempt;
    const gst::Supply supply{taxed ? gst::Registration::Regular : gst::Registration::Unregistered,
                             true};
    return gst::line_tax(supply, input);
}

double PosCart::line_tax(const CartLine& line, bool taxed)
{
    return line_gst(line, taxed).tax();
}

double PosCart::line_total(const CartLine& line, bool taxed)
{
    return line_gst(line, taxed).total;
}

PosCart::Totals PosCart::totals(bool taxed) const
{
    Totals t;
    for (const CartLine& line : m_lines) {
        const gst::LineTax money = line_gst(line, taxed);
        t.subtotal += money.taxable_value;
        t.tax += money.tax();
        t.discount += line_discount(line);
    }
    t.subtotal = round_to_cents(t.subtotal);
    t.tax = round_to_cents(t.tax);
    t.discount = round_to_cents(t.discount);
    t.net = std::max(0.0, round_to_cents(t.subtotal + t.tax));
    return t;
}

CheckoutRequest PosCart::checkout_request(qint64 user_id, std::optional<qint64> customer_id,
                                          const QString& payment_method, bool taxed) const
{
    const Totals t = totals(taxed);
    CheckoutRequest r;
    r.user_id = user_id;
    r.customer_id = customer_id;
    r.total_amount = t.subtotal;
    r.discount_amount = t.discount;
    r.tax_amount = t.tax;
    r.net_amount = t.net;
    r.payment_method = payment_method;
    for (const CartLine& line : m_lines) {
        CheckoutLine l;
        l.product_id = line.id;
        l.quantity = line.quantity;
        l.unit_price = line.unit_price;
        const gst::LineTax money = line_gst(line, taxed);
        l.tax_amount = money.tax();
        l.discount_amount = line_discount(line);
        l.total_amount = money.total;
        r.items.push_back(l);
    }
    return r;
}
