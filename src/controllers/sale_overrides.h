#pragma once

#include "controllers/rights.h"
#include "controllers/sales_records.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Session;

// What a sale asks of its operator beyond ringing up the catalogue: rates
// changed from the catalogue's price, and discounts over the operator's
// role's limit. The checkout refuses them without the right or a manager's
// approval, and records each one in the audit log with the sale.
namespace sale_overrides {

// A line sold at another rate than the catalogue's.
struct PriceChange
{
    qint64 product_id = 0;
    QString product_name;
    double list_price = 0.0; // the catalogue's, to the paisa
    double rate = 0.0;       // charged
};

// A discount the operator gave beyond their role's limit: on a line, or on
// the whole bill (no product).
struct DiscountOver
{
    std::optional<qint64> product_id;
    QString what;       // the product's name, or "Bill"
    double base = 0.0;  // the amount before this discount
    double given = 0.0; // the operator's discount (a catalogue discount is not theirs)
};

struct Overrides
{
    std::vector<PriceChange> prices;
    std::vector<DiscountOver> discounts;
    bool empty() const { return prices.empty() && discounts.empty(); }
};

// The part of a line's discount the operator gave: the line's whole discount
// less what the catalogue's own discount (a percentage of its price) gives
// the same quantity. Never below 0.
double given_discount(double list_price, double catalogue_percent, double quantity,
                      double line_discount);

// A product as the catalogue lists it, what the checks compare a line with.
struct Listed
{
    QString name;
    double selling_price = 0.0;
    double discount = 0.0; // percent
};

// What of the request goes beyond the catalogue and the operator's limit,
// with the products as `listed` gives them (nullptr: no longer in the
// catalogue, left to the checkout, which refuses it).
Overrides of(const CheckoutRequest& request,
             const std::function<const Listed*(qint64 product_id)>& listed);

// The same reading the products in the caller's transaction. A product that no longer
// exists is left to the checkout, which refuses it.
Overrides of(Session& s, const CheckoutRequest& request);
// The same in a read of its own: what the till asks a manager for before
// paying. Empty when the store cannot be read (logged): the checkout checks again.
Overrides of(const CheckoutRequest& request);

// The rights the request needs that its operator lacks, in the order
// PriceAtTill, DiscountOverLimit.
std::vector<Right> missing_rights(qint64 user_id, const Overrides& overrides);

// Who approved what: throws rights::Denied unless the operator has each
// right needed or the request carries a manager's approval of it. The
// approvals are left for use (spend them once the sale is kept).
struct Approvers
{
    std::optional<qint64> price;
    std::optional<qint64> discount;
};
Approvers approvers(const CheckoutRequest& request, const Overrides& overrides);

// The audit entries of the sale's overrides, in the caller's transaction.
void record(Session& s, qint64 user_id, const QString& invoice_number, const Overrides& overrides,
            const Approvers& approvers);

} // namespace sale_overrides
