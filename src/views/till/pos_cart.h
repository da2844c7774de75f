#pragma once

#include "controllers/gst.h"
#include "controllers/product_records.h"
#include "controllers/sales_records.h"

#include <QString>

#include <optional>
#include <vector>

// The till's cart: lines in the order their products were first added, and
// the arithmetic of a sale. Rates and discounts are kept to the paisa, each
// line's amounts are rounded to the paisa, and totals are sums of lines.
// `taxed`: the shop charges GST (a regular registration); each line's tax is
// then GST's rule for it (none on exempt goods, taken out of MRP prices).
class PosCart
{
public:
    struct Totals
    {
        double subtotal = 0.0; // taxable values: after discount, before tax
        double tax = 0.0;
        double discount = 0.0;
        double net = 0.0; // never below 0
    };

    // Why a product could not be added: the product's name and the stock there is.
    struct Refusal
    {
        QString name;
        double available = 0.0;
    };

    const std::vector<CartLine>& lines() const { return m_lines; }
    bool empty() const { return m_lines.empty(); }
    void clear() { m_lines.clear(); }
    void replace(std::vector<CartLine> lines) { m_lines = std::move(lines); }
    CartLine* find(qint64 product_id);

    // One more unit (or `quantity` more: a weighed item), or a new line;
    // refused when the stock would not cover it.
    template <typename ProductRecord>
    std::optional<Refusal> add(const ProductRecord& product, double quantity = 1.0);

    // Edits of a line's cells. Each returns the warning the operator should see, if any.
    enum class EditWarning { None, OutOfStock, InvalidDiscount };
    void set_rate(qint64 product_id, double rate);
    EditWarning set_quantity(qint64 product_id, double quantity);
    EditWarning set_discount(qint64 product_id, double discount);

    static double line_amount(const CartLine& line);   // after discount, as charged
    static double line_discount(const CartLine& line); // the line's whole discount
    static gst::LineTax line_gst(const CartLine& line, bool taxed);
    static double line_tax(const CartLine& line, bool taxed);
    static double line_total(const CartLine& line, bool taxed);
    Totals totals(bool taxed) const;

    // The request that records this cart as a sale.
    CheckoutRequest checkout_request(qint64 user_id, std::optional<qint64> customer_id,
                                     const QString& payment_method, bool taxed) const;

private:
    std::vector<CartLine> m_lines;
};

// Rounded the way the receipt shows it (correctly, halves to even).
double round_to_cents(double value);

// The largest rate or discount and the largest quantity a cart cell takes:
// what the cart, the payment field and the receipt can still show whole. A
// barcode scanned into a cell by mistake is far above them.
constexpr double kMaxCellMoney = 1000000.0;
constexpr double kMaxCellQuantity = 100000.0;

// The number typed into a cart cell; nothing for text that is not a finite
// number ("nan" and "inf" are letters to a cashier).
std::optional<double> cart_cell_number(const QString& text);

template <typename ProductRecord>
std::optional<PosCart::Refusal> PosCart::add(const ProductRecord& product, double quantity)
{
    CartLine* line = find(product.id);
    const double requested = line ? line->quantity + quantity : quantity;
    if (requested > product.stock_qty)
        return Refusal{product.name, product.stock_qty};
    if (line) {
        line->quantity = requested;
        return std::nullopt;
    }
    CartLine fresh;
    fresh.id = product.id;
    fresh.name = product.name;
    fresh.barcode = product.barcode;
    fresh.sku = product.sku;
    fresh.unit_price = round_to_cents(product.selling_price);
    fresh.tax_rate = product.tax_rate;
    fresh.quantity = quantity;
    fresh.stock_qty = product.stock_qty;
    fresh.sold_by_weight = product.sold_by_weight;
    fresh.discount = round_to_cents(fresh.unit_price * product.discount / 100.0);
    fresh.price_includes_tax = product.price_includes_tax;
    fresh.tax_exempt = product.tax_exempt;
    m_lines.push_back(fresh);
    return std::nullopt;
}
