#include "controllers/held_sales.h"

#include "clock.h"
#include "config.h"

#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace {

// Insertion order matters (oldest first), and there are only ever a few.
std::vector<std::pair<QString, HeldSale>>& held()
{
    static std::vector<std::pair<QString, HeldSale>> table;
    return table;
}

bool is_held(const QString& hold_id)
{
    const auto& table = held();
    return std::any_of(table.begin(), table.end(),
                       [&](const auto& entry) { return entry.first == hold_id; });
}

// "HLD-MMSS-NN". A new hold never replaces one still held: when the drawn
// suffix is taken, another free one of the same minute and second is used.
std::optional<QString> free_hold_id(const QDateTime& now)
{
    const QString prefix = QStringLiteral("HLD-%1-").arg(now.toString(QStringLiteral("mmss")));
    auto id_for = [&](int suffix) { return prefix + QString::number(suffix); };
    const int drawn = QRandomGenerator::global()->bounded(10, 100);
    if (!is_held(id_for(drawn)))
        return id_for(drawn);
    std::vector<int> free;
    for (int suffix = 10; suffix <= 99; ++suffix) {
        if (!is_held(id_for(suffix)))
            free.push_back(suffix);
    }
    if (free.empty())
        return std::nullopt;
    return id_for(free[QRandomGenerator::global()->bounded(static_cast<int>(free.size()))]);
}

} // namespace

HoldResult HeldSales::hold_sale(const std::vector<CartLine>& items,
                                std::optional<qint64> customer_id, double discount_amount)
{
    const QDateTime now = Clock::now_local();
    const auto hold_id = free_hold_id(now);
    if (!hold_id) {
        return {false, QString(),
                QStringLiteral("Too many sales are on hold right now. Resume one, or hold this "
                               "sale again in a moment.")};
    }
    held().emplace_back(*hold_id, HeldSale{items, customer_id, discount_amount, now});
    logger::info(QStringLiteral("Transaction placed on hold with ID: %1").arg(*hold_id));
    return {true, *hold_id, QString()};
}

std::vector<HeldSaleSummary> HeldSales::list_held_sales()
{
    std::vector<HeldSaleSummary> list;
    for (const auto& [id, sale] : held()) {
        list.push_back({id, static_cast<int>(sale.items.size()),
                        sale.time.toString(QStringLiteral("HH:mm:ss"))});
    }
    return list;
}

std::optional<HeldSale> HeldSales::resume_sale(const QString& hold_id)
{
    auto& table = held();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const auto& entry) { return entry.first == hold_id; });
    if (found == table.end())
        return std::nullopt;
    HeldSale sale = std::move(found->second);
    table.erase(found);
    logger::info(QStringLiteral("Resumed sale ID: %1").arg(hold_id));
    return sale;
}
