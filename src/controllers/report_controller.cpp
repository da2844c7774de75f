#include "report_controller.h"

#include "database/connection.h"
#include "database/row_reader.h"
#include "local_days.h"
#include "operation.h"
#include "timestamps.h"

#include <QLocale>

#include <algorithm>
#include <unordered_map>

namespace {

const QString kWalkIn = QStringLiteral("Walk-in Customer");

// Per-product figures keyed by product id: a flat array over the ids up to
// the largest one when they are dense (the usual store), a hash map for the rest.
template <typename Value>
class ProductTable
{
public:
    ProductTable(qint64 max_id, qint64 count)
    {
        if (max_id >= 0 && max_id <= 4 * count + 4096)
            m_flat.resize(static_cast<size_t>(max_id) + 1);
    }

    // The entry of an id, or nullptr when the id has none.
    Value* find(qint64 id)
    {
        if (in_flat(id)) {
            auto& slot = m_flat[static_cast<size_t>(id)];
            return slot.present ? &slot.value : nullptr;
        }
        auto found = m_map.find(id);
        return found == m_map.end() ? nullptr : &found->second;
    }

    Value& add(qint64 id)
    {
        if (in_flat(id)) {
            auto& slot = m_flat[static_cast<size_t>(id)];
            slot.present = true;
            return slot.value;
        }
        return m_map[id];
    }

    // Asks for the id's entry to be brought into the cache ahead of its use.
    void prefetch(qint64 id) const
    {
        if (in_flat(id))
            __builtin_prefetch(&m_flat[static_cast<size_t>(id)]);
    }

    template <typename Fn>
    void for_each(Fn fn)
    {
        for (size_t id = 0; id < m_flat.size(); ++id) {
            if (m_flat[id].present)
                fn(static_cast<qint64>(id), m_flat[id].value);
        }
        for (auto& [id, value] : m_map)
            fn(id, value);
    }

private:
    bool in_flat(qint64 id) const { return id >= 0 && id < static_cast<qint64>(m_flat.size()); }

    // One entry per cache line half, never split across two lines.
    struct alignas(32) Slot
    {
        Value value;
        bool present = false;
    };
    std::vector<Slot> m_flat;
    std::unordered_map<qint64, Value> m_map;
};

struct ProductFigures
{
    double cost = 0.0;
    double quantity = 0.0;
    double revenue = 0.0;
    bool sold = false;
};

QString weekday_name(const QDate& date)
{
    return QLocale::c().toString(date, QStringLiteral("ddd"));
}

} // namespace

DashboardSummary ReportController::get_dashboard_summary()
{
    return run_operation(
        [] {
            return get_db_session([](Session& s) {
                DashboardSummary d;
                const QDate today = local_days::today();

                // The seven days' sales in one pass over the created_at index,
                // each sale put in its local day by its stored time.
                std::vector<std::string> starts;
                for (int offset = 6; offset >= -1; --offset)
                    starts.push_back(local_days::stored_start_of(today.addDays(-offset)).toStdString());
                std::vector<double> amounts(7, 0.0);
                qint64 today_count = 0;
                RowReader week(s, "SELECT created_at, net_amount FROM sales WHERE created_at >= ? "
                                  "AND created_at < ? AND status = 'Completed'");
                week.bind(1, QString::fromStdString(starts.front())).bind(2, QString::fromStdString(starts.back()));
                while (week.next()) {
                    const char* at = week.raw_text(0);
                    // The last day whose start is not after the sale.
                    int day = 6;
                    while (day > 0 && starts[static_cast<size_t>(day)].compare(at) > 0)
                        --day;
                    amounts[static_cast<size_t>(day)] += week.real(1);
                    if (day == 6)
                        ++today_count;
                }
                for (int k = 0; k < 7; ++k)
                    d.graph_data.push_back({weekday_name(today.addDays(k - 6)), amounts[static_cast<size_t>(k)]});
                d.today_sales_count = today_count;
                d.today_revenue = amounts[6];

                d.total_products = s.scalar_int("SELECT COUNT(*) FROM products").value_or(0);
                d.total_customers = s.scalar_int("SELECT COUNT(*) FROM customers").value_or(0);
                // Both statements below are served by the partial low-stock index.
                d.low_stock_count =
                    s.scalar_int("SELECT COUNT(*) FROM products WHERE stock_qty <= min_stock_alert").value_or(0);

                auto recent = s.query(
                    "SELECT s.invoice_number, c.name, s.net_amount, s.created_at FROM sales s "
                    "LEFT JOIN customers c ON c.id = s.customer_id ORDER BY s.created_at DESC LIMIT 5");
                while (recent.executeStep()) {
                    const auto customer = column::opt_text(recent.getColumn(1));
                    d.recent_sales.push_back({column::text(recent.getColumn(0)), customer.value_or(kWalkIn),
                                              column::real(recent.getColumn(2)),
                                              timestamps::to_local_text(column::text(recent.getColumn(3)),
                                                                        QStringLiteral("HH:mm"))});
                }

                auto low = s.query("SELECT name, stock_qty, min_stock_alert FROM products "
                                   "WHERE stock_qty <= min_stock_alert ORDER BY stock_qty LIMIT 5");
                while (low.executeStep()) {
                    d.low_stock_details.push_back({column::text(low.getColumn(0)), column::real(low.getColumn(1)),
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

std::optional<SalesReport> ReportController::get_sales_report(const QDate& start, const QDate& end)
{
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> std::optional<SalesReport> {
                SalesReport r;
                const auto range = local_days::stored_range(start, end);

                // 1. The completed sales of the range and their totals.
                std::vector<qint64> ids;
                {
                    RowReader sale(s, "SELECT id, total_amount, discount_amount, tax_amount, net_amount "
                                      "FROM sales WHERE created_at >= ? AND created_at < ? "
                                      "AND status = 'Completed'");
                    sale.bind(1, range.first).bind(2, range.past);
                    while (sale.next()) {
                        ids.push_back(sale.integer(0));
                        r.gross_sales += sale.real(1);
                        r.discounts += sale.real(2);
                        r.taxes += sale.real(3);
                        r.net_revenue += sale.real(4);
                    }
                }
                r.total_invoices = static_cast<qint64>(ids.size());
                if (ids.empty()) {
                    r.net_profit = 0.0 - r.discounts; // never "-0.00"
                    return r;
                }
                // Usually in order already (ids grow with time).
                if (!std::is_sorted(ids.begin(), ids.end()))
                    std::sort(ids.begin(), ids.end());

                // 2. Today's cost of every product, in memory.
                const qint64 max_id = s.scalar_int("SELECT MAX(id) FROM products").value_or(0);
                const qint64 count = s.scalar_int("SELECT COUNT(*) FROM products").value_or(0);
                ProductTable<ProductFigures> products(max_id, count);
                {
                    RowReader row(s, "SELECT id, purchase_price FROM products");
                    while (row.next())
                        products.add(row.integer(0)).cost = row.real(1);
                }

                // 3. The sales' lines, read once in sale order: the margin
                // line by line, quantity and revenue per product.
                // Each line's product is a random place in a table of megabytes:
                // lines are taken a batch at a time, their products' entries
                // fetched ahead, so the waits for memory overlap instead of
                // adding up. The sums still run in line order.
                double margin = 0.0;
                struct Line
                {
                    qint64 product_id;
                    double quantity;
                    double unit_price;
                    double total;
                };
                constexpr size_t kBatch = 256;
                std::vector<Line> batch;
                batch.reserve(kBatch);
                auto flush = [&] {
                    for (const Line& l : batch)
                        products.prefetch(l.product_id);
                    for (const Line& l : batch) {
                        ProductFigures* p = products.find(l.product_id);
                        // A product that no longer exists costs nothing and has no line.
                        margin += (l.unit_price - (p ? p->cost : 0.0)) * l.quantity;
                        if (p) {
                            p->sold = true;
                            p->quantity += l.quantity;
                            p->revenue += l.total;
                        }
                    }
                    batch.clear();
                };
                auto take_line = [&](const RowReader& line) {
                    batch.push_back({line.integer(1), line.real(2), line.real(3), line.real(4)});
                    if (batch.size() == kBatch)
                        flush();
                };
                const qint64 lo = ids.front();
                const qint64 hi = ids.back();
                if (static_cast<qint64>(ids.size()) * 4 >= hi - lo + 1) {
                    // Sale ids grow with time, so the range's sales are (nearly)
                    // all the ids between its first and last: one range read.
                    std::vector<bool> wanted(static_cast<size_t>(hi - lo + 1), false);
                    for (const qint64 id : ids)
                        wanted[static_cast<size_t>(id - lo)] = true;
                    RowReader line(s, "SELECT sale_id, product_id, quantity, unit_price, total_amount "
                                      "FROM sale_items WHERE sale_id BETWEEN ? AND ?");
                    line.bind(1, lo).bind(2, hi);
                    while (line.next()) {
                        if (wanted[static_cast<size_t>(line.integer(0) - lo)])
                            take_line(line);
                    }
                } else {
                    // Scattered ids (a clock that was set back): sale by sale.
                    RowReader line(s, "SELECT sale_id, product_id, quantity, unit_price, total_amount "
                                      "FROM sale_items WHERE sale_id = ?");
                    for (const qint64 id : ids) {
                        line.reset();
                        line.bind(1, id);
                        while (line.next())
                            take_line(line);
                    }
                }
                flush();
                r.net_profit = margin - r.discounts;

                // 4. One line per product sold, highest revenue first.
                std::vector<std::pair<qint64, const ProductFigures*>> sold;
                products.for_each([&](qint64 id, const ProductFigures& p) {
                    if (p.sold)
                        sold.emplace_back(id, &p);
                });
                std::stable_sort(sold.begin(), sold.end(), [](const auto& a, const auto& b) {
                    return a.second->revenue > b.second->revenue;
                });
                r.products.resize(sold.size());
                std::unordered_map<qint64, size_t> position;
                position.reserve(sold.size());
                for (size_t i = 0; i < sold.size(); ++i) {
                    r.products[i].quantity = sold[i].second->quantity;
                    r.products[i].revenue = sold[i].second->revenue;
                    position.emplace(sold[i].first, i);
                }
                // Names and SKUs: one pass over the catalogue when many
                // products sold, a lookup each when few did.
                if (static_cast<qint64>(sold.size()) * 8 >= count) {
                    RowReader row(s, "SELECT id, name, sku FROM products");
                    while (row.next()) {
                        const auto found = position.find(row.integer(0));
                        if (found != position.end()) {
                            r.products[found->second].name = row.text(1);
                            r.products[found->second].sku = row.text(2);
                        }
                    }
                } else {
                    RowReader row(s, "SELECT name, sku FROM products WHERE id = ?");
                    for (const auto& [id, index] : position) {
                        row.reset();
                        row.bind(1, id);
                        if (row.next()) {
                            r.products[index].name = row.text(0);
                            r.products[index].sku = row.text(1);
                        }
                    }
                }
                return r;
            });
        },
        [](const QString& e) -> std::optional<SalesReport> {
            logger::error(QStringLiteral("Error compiling sales report: ") + e);
            return std::nullopt;
        });
}

std::optional<InventoryReport> ReportController::get_inventory_report()
{
    return run_operation(
        [] {
            return get_db_session([](Session& s) -> std::optional<InventoryReport> {
                InventoryReport r;
                RowReader row(s, "SELECT id, stock_qty, min_stock_alert, purchase_price, selling_price, "
                                 "name, sku, barcode FROM products");
                while (row.next()) {
                    const double stock = row.real(1);
                    const double min_alert = row.real(2);
                    ++r.total_sku_count;
                    r.total_stock_quantity += stock;
                    r.valuation_at_cost += stock * row.real(3);
                    r.valuation_at_selling += stock * row.real(4);
                    if (stock <= min_alert)
                        r.low_stock_items.push_back(
                            {row.integer(0), row.text(5), row.text(6), row.text(7), stock, min_alert});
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
