#include "controllers/held_sales.h"

#include "clock.h"
#include "config.h"
#include "controllers/audit.h"
#include "controllers/cart_voids.h"
#include "controllers/gst_profile.h"
#include "controllers/operation.h"
#include "controllers/rights.h"
#include "database/connection.h"
#include "timestamps.h"

#include <QRandomGenerator>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A held line's total as the held list shows it, over held_sale_items i and
// its product p: tax is added only to prices before tax, never to exempt
// goods, and only when the shop charges it (the one parameter).
std::string held_line_total()
{
    return "i.quantity * (i.unit_price - i.discount) * "
           "(1 + CASE WHEN ? AND NOT COALESCE(i.tax_exempt, p.tax_exempt, 0) "
           "AND NOT COALESCE(i.price_includes_tax, p.price_includes_tax, 0) "
           "THEN i.tax_rate / 100.0 ELSE 0 END)";
}

bool is_held(Session& s, const QString& hold_id)
{
    return s.scalar_int("SELECT id FROM held_sales WHERE hold_id = ?", hold_id).has_value();
}

// "HLD-MMSS-NN". A new hold never replaces one still held: when the drawn
// suffix is taken, another free one of the same minute and second is used.
std::optional<QString> free_hold_id(Session& s, const QDateTime& now)
{
    const QString prefix = QStringLiteral("HLD-%1-").arg(now.toString(QStringLiteral("mmss")));
    auto id_for = [&](int suffix) { return prefix + QString::number(suffix); };
    const int drawn = QRandomGenerator::global()->bounded(10, 100);
    if (!is_held(s, id_for(drawn)))
        return id_for(drawn);
    std::vector<int> free;
    for (int suffix = 10; suffix <= 99; ++suffix) {
        if (!is_held(s, id_for(suffix)))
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
    return run_operation(
        [&] {
            // The sale and all its lines in one transaction: a cart is held
            // whole or not at all, whatever stops the program.
            return get_db_session([&](Session& s) -> HoldResult {
                const QDateTime now = Clock::now_local();
                const auto hold_id = free_hold_id(s, now);
                if (!hold_id) {
                    return {false, QString(),
                            QStringLiteral("Too many sales are on hold right now. Resume one, or "
                                           "hold this sale again in a moment.")};
                }
                const qint64 held_id = s.insert(
                    "INSERT INTO held_sales (hold_id, customer_id, discount_amount, held_at) "
                    "VALUES (?, ?, ?, ?)",
                    *hold_id, customer_id, require_number(discount_amount, "discount"),
                    timestamps::to_stored(now));
                for (const CartLine& line : items) {
                    s.exec("INSERT INTO held_sale_items (held_sale_id, product_id, name, barcode, "
                           "sku, unit_price, tax_rate, quantity, stock_qty, discount, "
                           "price_includes_tax, tax_exempt, sold_by_weight) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           held_id, line.id, line.name, line.barcode, line.sku,
                           require_number(line.unit_price, "rate"), line.tax_rate,
                           require_number(line.quantity, "quantity"), line.stock_qty,
                           require_number(line.discount, "discount"), line.price_includes_tax,
                           line.tax_exempt, line.sold_by_weight);
                }
                logger::info(
                    QStringLiteral("Transaction placed on hold with ID: %1").arg(*hold_id));
                return {true, *hold_id, QString()};
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error holding sale: ") + e);
            return HoldResult{false, QString(),
                              QStringLiteral("The sale could not be held: %1").arg(e)};
        });
}

std::vector<HeldSaleSummary> HeldSales::list_held_sales()
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                const bool taxed =
                    gst::registration(gst_profile::read_settings(s)) == gst::Registration::Regular;
                auto row =
                    s.query(("SELECT h.hold_id, h.held_at, c.name, "
                             "(SELECT COUNT(*) FROM held_sale_items WHERE held_sale_id = h.id), "
                             "(SELECT IFNULL(SUM(" +
                             held_line_total() +
                             "), 0) "
                             "FROM held_sale_items i LEFT JOIN products p ON p.id = i.product_id "
                             "WHERE i.held_sale_id = h.id) "
                             "FROM held_sales h LEFT JOIN customers c ON c.id = h.customer_id "
                             "ORDER BY h.id")
                                .c_str(),
                            taxed);
                std::vector<HeldSaleSummary> list;
                while (row.executeStep()) {
                    HeldSaleSummary summary;
                    summary.hold_id = column::text(row.getColumn(0));
                    summary.time = timestamps::to_local_text(column::text(row.getColumn(1)),
                                                             QStringLiteral("HH:mm:ss"));
                    const auto name = column::opt_text(row.getColumn(2));
                    summary.customer = name ? *name : QStringLiteral("Walk-in Customer");
                    summary.items_count = static_cast<int>(column::integer(row.getColumn(3)));
                    summary.total = std::max(0.0, column::real(row.getColumn(4)));
                    list.push_back(summary);
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error listing held sales: ") + e);
            return std::vector<HeldSaleSummary>{};
        });
}

std::optional<HeldSale> HeldSales::resume_sale(const QString& hold_id)
{
    return run_operation(
        [&] {
            // Read and removed in one transaction, so a sale is resumed once.
            return get_db_session([&](Session& s) -> std::optional<HeldSale> {
                auto head = s.query("SELECT id, customer_id, discount_amount, held_at "
                                    "FROM held_sales WHERE hold_id = ?",
                                    hold_id);
                if (!head.executeStep())
                    return std::nullopt;
                const qint64 id = column::integer(head.getColumn(0));
                HeldSale sale;
                sale.customer_id = column::opt_integer(head.getColumn(1));
                sale.discount_amount = column::real(head.getColumn(2));
                if (const auto at = timestamps::from_stored(column::text(head.getColumn(3))))
                    sale.time = at->toLocalTime();
                // Lines held before their tax flags were kept take the product's.
                auto lines = s.query(
                    "SELECT i.product_id, i.name, i.barcode, i.sku, i.unit_price, i.tax_rate, "
                    "i.quantity, i.stock_qty, i.discount, "
                    "COALESCE(i.price_includes_tax, p.price_includes_tax, 0), "
                    "COALESCE(i.tax_exempt, p.tax_exempt, 0), "
                    "COALESCE(i.sold_by_weight, p.sold_by_weight, 0) FROM held_sale_items i "
                    "LEFT JOIN products p ON p.id = i.product_id "
                    "WHERE i.held_sale_id = ? ORDER BY i.id",
                    id);
                while (lines.executeStep()) {
                    CartLine line;
                    line.id = column::integer(lines.getColumn(0));
                    line.name = column::text(lines.getColumn(1));
                    line.barcode = column::text(lines.getColumn(2));
                    line.sku = column::text(lines.getColumn(3));
                    line.unit_price = column::real(lines.getColumn(4));
                    line.tax_rate = column::real(lines.getColumn(5));
                    line.quantity = column::real(lines.getColumn(6));
                    line.stock_qty = column::real(lines.getColumn(7));
                    line.discount = column::real(lines.getColumn(8));
                    line.price_includes_tax = column::integer(lines.getColumn(9)) != 0;
                    line.tax_exempt = column::integer(lines.getColumn(10)) != 0;
                    line.sold_by_weight = column::integer(lines.getColumn(11)) != 0;
                    sale.items.push_back(line);
                }
                s.exec("DELETE FROM held_sale_items WHERE held_sale_id = ?", id);
                s.exec("DELETE FROM held_sales WHERE id = ?", id);
                logger::info(QStringLiteral("Resumed sale ID: %1").arg(hold_id));
                return sale;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error resuming held sale: ") + e);
            return std::optional<HeldSale>{};
        });
}

OpResult HeldSales::void_held_sale(const QString& hold_id, qint64 user_id,
                                   std::optional<quint64> approval)
{
    try {
        const std::optional<qint64> approver =
            rights::approver_for(user_id, Right::EmptyCart, approval);
        const bool voided = get_db_session([&](Session& s) {
            const auto id = s.scalar_int("SELECT id FROM held_sales WHERE hold_id = ?", hold_id);
            if (!id)
                return false;
            // What the held list showed for it: the lines at their rates, tax
            // added where the shop charges it.
            const bool taxed =
                gst::registration(gst_profile::read_settings(s)) == gst::Registration::Regular;
            auto lines =
                s.query(("SELECT i.name, i.quantity, i.unit_price, i.discount, "
                         "COALESCE(i.sold_by_weight, p.sold_by_weight, 0), " +
                         held_line_total() +
                         " FROM held_sale_items i LEFT JOIN products p ON p.id = i.product_id "
                         "WHERE i.held_sale_id = ? ORDER BY i.id")
                            .c_str(),
                        taxed, *id);
            std::vector<CartLine> held;
            double total = 0.0;
            while (lines.executeStep()) {
                CartLine line;
                line.name = column::text(lines.getColumn(0));
                line.quantity = column::real(lines.getColumn(1));
                line.unit_price = column::real(lines.getColumn(2));
                line.discount = column::real(lines.getColumn(3));
                line.sold_by_weight = column::integer(lines.getColumn(4)) != 0;
                total += column::real(lines.getColumn(5));
                held.push_back(line);
            }
            s.exec("DELETE FROM held_sale_items WHERE held_sale_id = ?", *id);
            s.exec("DELETE FROM held_sales WHERE id = ?", *id);
            audit::record(s, user_id,
                          {audit::action::kHeldCartVoided, hold_id,
                           cart_voids::describe(held, std::max(0.0, total)), std::nullopt,
                           approver});
            return true;
        });
        if (!voided)
            return {false, QStringLiteral("Held sale %1 is no longer on hold.").arg(hold_id)};
        if (approver)
            rights::spend(*approval);
        logger::info(QStringLiteral("Held sale voided: %1").arg(hold_id));
        return {true, QString()};
    } catch (const rights::Denied& e) {
        return {false, e.message()};
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error voiding held sale: %1").arg(QString::fromUtf8(e.what())));
        return {false, QStringLiteral("Database error occurred.")};
    }
}
