#pragma once

#include "controllers/sales_records.h"
#include "op_result.h"

#include <QString>

#include <optional>
#include <vector>

// A cart at the till given up: its lines are dropped without a sale. Only an
// operator with the right (or a manager's approval) may, and the audit log
// keeps what the cart held. A cart paid or held is not given up.
namespace cart_voids {

// The cart in words, for the audit log: its lines and what it came to.
QString describe(const std::vector<CartLine>& lines, double total);

// Records that the operator empties the cart of these lines (`total` as the
// till showed it). Refused, and nothing recorded, without the right or an
// approval of it; the till keeps the cart then. An empty cart needs nothing.
OpResult empty_cart(qint64 user_id, const std::vector<CartLine>& lines, double total,
                    std::optional<quint64> approval = std::nullopt);

} // namespace cart_voids
