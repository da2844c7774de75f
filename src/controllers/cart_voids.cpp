#include "controllers/cart_voids.h"

#include "controllers/audit.h"
#include "controllers/rights.h"
#include "database/connection.h"
#include "number_format.h"

#include <QStringList>

namespace cart_voids {

QString describe(const std::vector<CartLine>& lines, double total)
{
    QStringList parts;
    for (const CartLine& line : lines) {
        parts << QStringLiteral("%1 x %2 at %3")
                     .arg(line.name,
                          number_format::fixed(line.quantity, line.sold_by_weight ? 3 : 1),
                          number_format::fixed(line.unit_price - line.discount, 2));
    }
    const auto count = static_cast<qint64>(lines.size());
    return QStringLiteral("%1 %2, %3: %4")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
             number_format::fixed(total, 2), parts.join(QStringLiteral("; ")));
}

OpResult empty_cart(qint64 user_id, const std::vector<CartLine>& lines, double total,
                    std::optional<quint64> approval)
{
    if (lines.empty())
        return {true, QString()};
    try {
        const std::optional<qint64> approver =
            rights::approver_for(user_id, Right::EmptyCart, approval);
        get_db_session([&](Session& s) {
            audit::record(s, user_id,
                          {audit::action::kCartEmptied, QStringLiteral("Cart"),
                           describe(lines, total), std::nullopt, approver});
        });
        if (approver)
            rights::spend(*approval);
        logger::info(
            QStringLiteral("Cart emptied at the till: %1 %2.")
                .arg(lines.size())
                .arg(lines.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines")));
        return {true, QString()};
    } catch (const rights::Denied& e) {
        return {false, e.message()};
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error recording an emptied cart: %1").arg(QString::fromUtf8(e.what())));
        return {false, QStringLiteral("Database error occurred.")};
    }
}

} // namespace cart_voids
