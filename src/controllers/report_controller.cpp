#include "controllers/report_controller.h"

#include "clock.h"
#include "controllers/operation.h"
#include "controllers/sales_figures.h"
#include "database/connection.h"
#include "database/row_reader.h"
#include "local_days.h"
#include "timestamps.h"

#include <QLocale>

#include <algorithm>

namespace {

const QString kWalkIn = QStringLiteral("Walk-in Customer");

QString weekday_name(const QDate& date)
{
    return QLocale::c().toString(date, QStringLiteral("ddd"));
}

} // namespace

DashboardSummary ReportController::get_dashboard_summary()
{
    return run_operation(
        [] {
            return get_db_read_session([](Session& s) {
                DashboardSummary d;
                const QDate today = local_days::today();

                // The seven days' sales over the created_at index, each sale
                // put in its local day by its stored time.
                std::vector<std::string> starts;
                for (int offset = 6; offset >= -1; --offset)
                    starts.push_back(
                        local_days::stored_start_of(today.addDays(-offset)).toStdString());
                // The last day whose start is not after the stored time.
                auto day_of = [&](const char* at) {
                    int day = 6;
                    while (day > 0 && starts[static_cast<size_t>(day)].compare(at) > 0)
                        --day;
                    return static_cast<size_t>(day);
                };
                std::vector<double> amounts(7, 0.0);
                qint64 today_count = 0;
                // A closed day that is a whole UTC day (a shop on UTC time)
                // comes from its kept summary where one holds: its net
                // amount is the day's completed sales less its refunds, the
                // figure read below. Only the other days are read.
                std::vector<bool> read(7, true);
                for (size_t day = 0; day < 6; ++day) {
                    const QDate utc = QDate::fromString(QString::fromStdString(starts[day]),
                                                        QStringLiteral("yyyy-MM-dd 00:00:00"));
                    if (!utc.isValid() ||
                        starts[day + 1] != utc.addDays(1)
                                               .toString(QStringLiteral("yyyy-MM-dd 00:00:00"))
                                               .toStdString())
                        continue;
                    if (const auto kept = sales_figures::kept_day_totals(s, utc)) {
                        amounts[day] = kept->net_amount;
                        read[day] = false;
                    }
                }
                RowReader week(s, "SELECT created_at, net_amount FROM sales WHERE created_at >= ? "
                                  "AND created_at < ? AND status = 'Completed'");
                // What was refunded comes off the day of the refund, as in
                // the sales report; the count stays that of the invoices.
                RowReader refunds(s, "SELECT created_at, net_amount FROM sale_returns "
                                     "WHERE created_at >= ? AND created_at < ?");
                for (size_t from = 0; from < 7;) {
                    if (!read[from]) {
                        ++from;
                        continue;
                    }
                    size_t to = from;
                    while (to < 7 && read[to])
                        ++to;
                    const QString first = QString::fromStdString(starts[from]);
                    const QString past = QString::fromStdString(starts[to]);
                    week.reset();
                    week.bind(1, first).bind(2, past);
                    while (week.next()) {
                        const size_t day = day_of(week.raw_text(0));
                        amounts[day] += week.real(1);
                        if (day == 6)
                            ++today_count;
                    }
                    refunds.reset();
                    refunds.bind(1, first).bind(2, past);
                    while (refunds.next())
                        amounts[day_of(refunds.raw_text(0))] -= refunds.real(1);
                    from = to;
                }
                for (int k = 0; k < 7; ++k)
                    d.graph_data.push_back(
                        {weekday_name(today.addDays(k - 6)), amounts[static_cast<size_t>(k)]});
                d.today_sales_count = today_count;
                d.today_revenue = amounts[6];

                d.total_products = s.scalar_int("SELECT COUNT(*) FROM products").value_or(0);
                d.total_customers = s.scalar_int("SELECT COUNT(*) FROM customers").value_or(0);
                // Both statements below are served by the partial low-stock index.
                d.low_stock_count =
                    s.scalar_int("SELECT COUNT(*) FROM products WHERE stock_qty <= min_stock_alert")
                        .value_or(0);

                auto recent = s.query(
                    "SELECT s.invoice_number, c.name, s.net_amount, s.created_at FROM sales s "
                    "LEFT JOIN customers c ON c.id = s.customer_id ORDER BY s.created_at DESC "
                    "LIMIT 5");
                while (recent.executeStep()) {
                    const auto customer = column::opt_text(recent.getColumn(1));
                    d.recent_sales.push_back(
                        {column::text(recent.getColumn(0)), customer.value_or(kWalkIn),
                         column::real(recent.getColumn(2)),
                         timestamps::to_local_text(column::text(recent.getColumn(3)),
                                                   QStringLiteral("HH:mm"))});
                }

                auto low = s.query("SELECT name, stock_qty, min_stock_alert FROM products "
                                   "WHERE stock_qty <= min_stock_alert ORDER BY stock_qty LIMIT 5");
                while (low.executeStep()) {
                    d.low_stock_details.push_back({column::text(low.getColumn(0)),
                                                   column::real(low.getColumn(1)),
                                                   column::real(low.getColumn(2))});
                }
                return d;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error compiling dashboard summary: ") + e);
            return DashboardSummary{};
        });
}

namespace {

// A range's totals into `r` (its lines untouched), and a line for each
// product sold in it that still exists, made by `make` in ascending id order
// from its sums and the catalogue row it was read from (name and SKU at
// `name_column` and the next one when `with_names`).
template <typename Line, typename Make>
void compile(const QDate& start, const QDate& end, bool with_names,
             const sales_figures::BuildProgress& progress, SalesReport& r, std::vector<Line>& lines,
             Make make)
{
    using namespace sales_figures;
    const auto range = local_days::stored_range(start, end);
    // Whole closed UTC quarters, months and days come from their summary
    // (built and kept on first use); the partial days at the ends and today
    // from the sales.
    const Split parts = split(range.first, range.past, Clock::now_utc());
    if (parts.periods.empty() && parts.stretches.empty()) {
        r.net_profit = 0.0 - r.discounts; // never "-0.00"
        return;
    }
    const qint64 max_id = get_db_read_session(
        [](Session& s) { return s.scalar_int("SELECT MAX(id) FROM products").value_or(0); });
    Totals totals;
    ReportSumsTable sums(max_id);
    add_periods(parts.periods, max_id, totals, sums, progress);

    get_db_read_session([&](Session& s) {
        for (const auto& [first, past] : parts.stretches)
            add_stretch(s, first, past, totals, sums);
        r.total_invoices = totals.count;
        r.gross_sales = totals.total_amount;
        r.discounts = totals.discount_amount;
        r.taxes = totals.tax_amount;
        r.net_revenue = totals.net_amount;

        // Margin: Σ unit price × quantity less what the goods cost: the
        // cost each line recorded at checkout, and today's cost for the
        // quantity of older lines that recorded none, for the products
        // that still exist (a deleted one's old lines cost nothing; no
        // product line of its own). Returned goods, to stock or damaged,
        // count negative: the margin is that of the goods that stayed sold.
        double margin = sums.margin();
        auto found = [&](qint64 id, double cost, bool by_weight, const RowReader& row,
                         int name_column) {
            if (const ReportSums* p = sums.find(id)) {
                margin -= cost * p->uncosted_quantity;
                lines.push_back(make(id, *p, by_weight, row, name_column));
            }
        };
        lines.reserve(sums.size());
        // One pass over the catalogue when many products sold, a
        // lookup each when few did.
        if (static_cast<qint64>(sums.size()) * 8 >= max_id) {
            RowReader row(s, with_names ? "SELECT id, purchase_price, IFNULL(sold_by_weight, 0), "
                                          "name, sku FROM products ORDER BY id"
                                        : "SELECT id, purchase_price, IFNULL(sold_by_weight, 0) "
                                          "FROM products ORDER BY id");
            while (row.next())
                found(row.integer(0), row.real(1), row.integer(2) != 0, row, 3);
        } else {
            RowReader row(s, with_names
                                 ? "SELECT purchase_price, IFNULL(sold_by_weight, 0), name, sku "
                                   "FROM products WHERE id = ?"
                                 : "SELECT purchase_price, IFNULL(sold_by_weight, 0) FROM "
                                   "products WHERE id = ?");
            sums.for_each([&](qint64 id, const ReportSums&) {
                row.reset();
                row.bind(1, id);
                if (row.next())
                    found(id, row.real(0), row.integer(1) != 0, row, 2);
            });
        }
        r.net_profit = margin - r.discounts;
    });
}

// Highest revenue first, equal revenues in the order given (id order). Small
// keys are sorted, then each line is moved once into its place, so no second
// list of lines is ever held.
template <typename Line> void order_by_revenue(std::vector<Line>& lines)
{
    struct Key
    {
        double revenue;
        size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        keys.push_back({lines[i].revenue, i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.revenue != b.revenue)
            return a.revenue > b.revenue;
        return a.index < b.index;
    });
    // Place k takes the line at keys[k].index; a place filled is marked by
    // pointing at itself.
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].index == k)
            continue;
        Line first = std::move(lines[k]);
        size_t at = k;
        for (;;) {
            const size_t from = keys[at].index;
            keys[at].index = at;
            if (from == k) {
                lines[at] = std::move(first);
                break;
            }
            lines[at] = std::move(lines[from]);
            at = from;
        }
    }
}

} // namespace

std::optional<SalesReport> ReportController::get_sales_report(const QDate& start, const QDate& end,
                                                              bool with_names)
{
    return run_operation(
        [&]() -> std::optional<SalesReport> {
            SalesReport r;
            compile(start, end, with_names, {}, r, r.products,
                    [&](qint64 id, const sales_figures::ReportSums& p, bool by_weight,
                        const RowReader& row, int name_column) {
                        if (!with_names)
                            return ProductSalesLine{QString(), QString(), p.quantity,
                                                    p.revenue, id,        by_weight};
                        return ProductSalesLine{row.text(name_column),
                                                row.text(name_column + 1),
                                                p.quantity,
                                                p.revenue,
                                                id,
                                                by_weight};
                    });
            order_by_revenue(r.products);
            return r;
        },
        [](const QString& e) -> std::optional<SalesReport> {
            logger::error(QStringLiteral("Error compiling sales report: ") + e);
            return std::nullopt;
        });
}

std::optional<SalesReportFigures>
ReportController::get_sales_report_figures(const QDate& start, const QDate& end,
                                           const std::function<void(int, int)>& progress)
{
    return run_operation(
        [&]() -> std::optional<SalesReportFigures> {
            SalesReportFigures r;
            compile(start, end, false, progress, r.totals, r.products,
                    [](qint64 id, const sales_figures::ReportSums& p, bool, const RowReader&, int) {
                        return ProductSalesFigure{id, p.quantity, p.revenue};
                    });
            // Lines this small are sorted as they are.
            std::sort(r.products.begin(), r.products.end(),
                      [](const ProductSalesFigure& a, const ProductSalesFigure& b) {
                          if (a.revenue != b.revenue)
                              return a.revenue > b.revenue;
                          return a.product_id < b.product_id;
                      });
            return r;
        },
        [](const QString& e) -> std::optional<SalesReportFigures> {
            logger::error(QStringLiteral("Error compiling sales report: ") + e);
            return std::nullopt;
        });
}

std::optional<InventoryReport> ReportController::get_inventory_report()
{
    return run_operation(
        [] {
            return get_db_read_session([](Session& s) -> std::optional<InventoryReport> {
                InventoryReport r;
                RowReader row(
                    s, "SELECT id, stock_qty, min_stock_alert, purchase_price, selling_price, "
                       "name, sku, barcode FROM products");
                while (row.next()) {
                    const double stock = row.real(1);
                    const double min_alert = row.real(2);
                    ++r.total_sku_count;
                    r.total_stock_quantity += stock;
                    r.valuation_at_cost += stock * row.real(3);
                    r.valuation_at_selling += stock * row.real(4);
                    if (stock <= min_alert)
                        r.low_stock_items.push_back({row.integer(0), row.text(5), row.text(6),
                                                     row.text(7), stock, min_alert});
                }
                r.potential_profit = r.valuation_at_selling - r.valuation_at_cost;
                return r;
            });
        },
        [](const QString& e) -> std::optional<InventoryReport> {
            logger::error(QStringLiteral("Error compiling inventory report: ") + e);
            return std::nullopt;
        });
}
