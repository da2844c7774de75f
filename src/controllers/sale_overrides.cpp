#include "controllers/sale_overrides.h"

#include "controllers/audit.h"
#include "database/connection.h"
#include "number_format.h"

#include <algorithm>
#include <cmath>

namespace sale_overrides {
namespace {

using number_format::cents;
using number_format::fixed;

// Two amounts to the paisa are the same when they differ by less than half of one.
bool differs(double a, double b)
{
    return std::abs(a - b) >= 0.005;
}

QString percent_of(double part, double whole)
{
    return whole > 0.0 ? fixed(part * 100.0 / whole, 2) + u'%' : QStringLiteral("-");
}

} // namespace

double given_discount(double list_price, double catalogue_percent, double quantity,
                      double line_discount)
{
    // As the till gives the catalogue's discount: a rate per unit to the
    // paisa, the line's amount to the paisa.
    const double per_unit = cents(cents(list_price) * catalogue_percent / 100.0);
    const double catalogue = cents(per_unit * quantity);
    return std::max(0.0, cents(cents(line_discount) - catalogue));
}

Overrides of(const CheckoutRequest& request,
             const std::function<const Listed*(qint64 product_id)>& listed)
{
    Overrides found;
    double line_discounts = 0.0;
    double after_lines = 0.0;
    for (const CheckoutLine& line : request.items) {
        const double rate = cents(line.unit_price);
        const double discount = cents(line.discount_amount);
        const double base = cents(line.quantity * rate);
        line_discounts += line.discount_amount;
        after_lines += base - discount;
        const Listed* product = listed(line.product_id);
        if (!product)
            continue;
        const double list = cents(product->selling_price);
        if (differs(rate, list))
            found.prices.push_back({line.product_id, product->name, list, rate});
        const double given = given_discount(list, product->discount, line.quantity, discount);
        if (!rights::within_discount_limit(request.user_id, given, base))
            found.discounts.push_back({line.product_id, product->name, base, given});
    }
    // What the request takes off beyond its lines is a discount on the whole bill.
    const double bill = cents(request.discount_amount - line_discounts);
    if (bill > 0.0 && !rights::within_discount_limit(request.user_id, bill, cents(after_lines)))
        found.discounts.push_back({std::nullopt, QStringLiteral("Bill"), cents(after_lines), bill});
    return found;
}

Overrides of(Session& s, const CheckoutRequest& request)
{
    auto product = s.query("SELECT name, selling_price, discount FROM products WHERE id = ?");
    Listed read;
    return of(request, [&](qint64 id) -> const Listed* {
        Session::rebind(product, id);
        if (!product.executeStep())
            return nullptr;
        read.name = column::text(product.getColumn(0));
        read.selling_price = column::real(product.getColumn(1));
        read.discount = column::real(product.getColumn(2));
        return &read;
    });
}

Overrides of(const CheckoutRequest& request)
{
    try {
        return get_db_read_session([&](Session& s) { return of(s, request); });
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error reading what a sale needs approved: %1")
                          .arg(QString::fromUtf8(e.what())));
        return {};
    }
}

std::vector<Right> missing_rights(qint64 user_id, const Overrides& overrides)
{
    std::vector<Right> missing;
    if (!overrides.prices.empty() && !rights::allowed(user_id, Right::PriceAtTill))
        missing.push_back(Right::PriceAtTill);
    if (!overrides.discounts.empty() && !rights::allowed(user_id, Right::DiscountOverLimit))
        missing.push_back(Right::DiscountOverLimit);
    return missing;
}

Approvers approvers(const CheckoutRequest& request, const Overrides& overrides)
{
    Approvers by;
    if (!overrides.prices.empty())
        by.price =
            rights::approver_for(request.user_id, Right::PriceAtTill, request.price_approval);
    if (!overrides.discounts.empty()) {
        by.discount = rights::approver_for(request.user_id, Right::DiscountOverLimit,
                                           request.discount_approval);
    }
    return by;
}

void record(Session& s, qint64 user_id, const QString& invoice_number, const Overrides& overrides,
            const Approvers& approvers)
{
    for (const PriceChange& p : overrides.prices) {
        audit::record(s, user_id,
                      {audit::action::kPriceAtTill,
                       QStringLiteral("%1, %2").arg(invoice_number, p.product_name),
                       fixed(p.list_price, 2), fixed(p.rate, 2), approvers.price});
    }
    for (const DiscountOver& d : overrides.discounts) {
        audit::record(s, user_id,
                      {audit::action::kDiscountOverLimit,
                       QStringLiteral("%1, %2").arg(invoice_number, d.what), fixed(d.base, 2),
                       QStringLiteral("%1 (discount %2, %3)")
                           .arg(fixed(cents(d.base - d.given), 2), fixed(d.given, 2),
                                percent_of(d.given, d.base)),
                       approvers.discount});
    }
}

} // namespace sale_overrides
