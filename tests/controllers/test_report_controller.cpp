/*
 * Exercises ReportController's sales report, dashboard summary and inventory report. It checks
 * them against rows written straight into a fresh store, against the checkout and returns
 * controllers, and against plain SQL statements that define each figure. The helpers in the
 * anonymous namespace insert products and sales at chosen stored UTC times, compute the expected
 * report with differs_from_plain_query, and read which months, days and quarters of the stored
 * sales summary still match their change counters. Each case gets a new store from init, which
 * also adds user 1 and two customers; cleanup clears the period-built hook, the fixed clock and
 * the zone. Local day bounds, "today" and the closed periods follow the zone from set_zone and the
 * time from Clock::set_fixed, so cases that need them set them before asking for a report.
 */
#include "clock.h"
#include "controllers/product_controller.h"
#include "controllers/report_controller.h"
#include "controllers/returns.h"
#include "controllers/sales_controller.h"
#include "controllers/sales_figures.h"
#include "controllers/stock_controller.h"
#include "database/connection.h"
#include "operator_bed.h"
#include "return_rows.h"
#include "store_probe.h"
#include "test_store.h"
#include "timestamps.h"

#include <QMutex>
#include <QThread>
#include <QtTest>

#include <SQLiteCpp/Database.h>

#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Local days depend on the zone: each case sets TZ as a shop PC would have it.
void set_zone(const char* zone)
{
    // TZ must be in the environment before tzset, which makes the C runtime reread it; local-time
    // conversions then use the new zone for the rest of the case, until cleanup sets UTC again.
    qputenv("TZ", zone);
    tzset();
}

// Builds a wall-clock moment in whatever zone set_zone last chose, so the same arguments give a
// different stored UTC time in each zone: 01:00 on 10 February at Asia/Kolkata is 19:30 UTC on the
// 9th.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

qint64 add_product(const QString& name, double cost, double price, double stock,
                   double min_alert = 0)
{
    // Writes the product directly, bypassing every controller: sku is "SKU-" plus the name,
    // barcode NULL, tax and discount zero. Returns the new row's id. A min_alert of 0 keeps a
    // product off the low-stock list unless its stock is zero or less.
    return get_db_session([&](Session& s) {
        return s.insert(
            "INSERT INTO products (name, sku, barcode, purchase_price, selling_price, tax_rate, "
            "discount, stock_qty, min_stock_alert) VALUES (?, ?, NULL, ?, ?, 0, 0, ?, ?)",
            name, QStringLiteral("SKU-") + name, cost, price, stock, min_alert);
    });
}

struct Line
{
    qint64 product;
    // Quantity times price gives the line's total; add_sale stores no tax or discount on the line
    // itself.
    double quantity;
    double price;
    std::optional<double> cost = {}; // none: a line from before lines kept their cost
};

// A sale stored as the checkout stores it, at a stored UTC time of our choosing.
qint64 add_sale(const QString& stored_at, const std::vector<Line>& lines, double discount = 0,
                double tax = 0, const QString& status = QStringLiteral("Completed"),
                std::optional<qint64> customer = {})
{
    // The header total is the sum of quantity × price less the bill discount, and net adds tax:
    // one line of 2 × 21.5 with no discount or tax stores a total and net of 43.
    return get_db_session([&](Session& s) {
        double total = 0;
        for (const Line& l : lines)
            total += l.quantity * l.price;
        total -= discount;
        // Invoice numbers follow the next id, zero-padded to four digits. On an empty sales table
        // COALESCE yields 1, so the first sale is INV-0001 and the seventh INV-0007.
        const qint64 next = s.scalar_int("SELECT COALESCE(MAX(id), 0) + 1 FROM sales").value_or(1);
        // user_id 1 is the admin row that init adds. A sale given no customer shows on the
        // dashboard as the walk-in customer (see recent_sales_newest_first).
        const qint64 id = s.insert("INSERT INTO sales (invoice_number, user_id, customer_id, "
                                   "total_amount, discount_amount, tax_amount, "
                                   "net_amount, payment_method, payment_status, status, "
                                   "created_at) VALUES (?, 1, ?, ?, ?, ?, ?, 'Cash', "
                                   "'Paid', ?, ?)",
                                   QStringLiteral("INV-%1").arg(next, 4, 10, QLatin1Char('0')),
                                   customer, total, discount, tax, total + tax, status, stored_at);
        // Each line's total is quantity × price, with zero line tax and discount. unit_cost is
        // written from Line::cost, so a line without one reads as a line that recorded no cost,
        // and the report falls back to the product's current purchase price.
        for (const Line& l : lines) {
            s.exec("INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, "
                   "tax_amount, discount_amount, total_amount, unit_cost) "
                   "VALUES (?, ?, ?, ?, 0, 0, 0, ?, ?)",
                   id, l.product, l.quantity, l.price, l.quantity * l.price, l.cost);
        }
        return id;
    });
}

// to_stored gives the UTC text the sales table holds. Its first ten characters are the UTC date,
// which can differ from the local date (checked in dashboard_counts_today_in_the_local_zone), and
// the range queries compare these texts in time order.
QString stored(const QDateTime& moment)
{
    return timestamps::to_stored(moment);
}

bool near(double a, double b)
{
    // The tolerance is 1e-9 of the larger magnitude and never tighter than 1e-9 absolute, so sums
    // of the same amounts added in another order still match: at 1000 the allowed gap is 1e-6.
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// The report of a range against the plain statements that define it; the
// first difference found, or an empty text.
QString differs_from_plain_query(const QDate& from, const QDate& to)
{
    // The report under check is fetched first; a failed report is itself a difference.
    const auto r = ReportController::get_sales_report(from, to);
    if (!r)
        return QStringLiteral("no report");
    // The range is the half-open span from local midnight of `from` to local midnight after `to`,
    // written as stored UTC text: at Asia/Kolkata the 10th begins at 18:30 UTC on the 9th. A
    // `from` after `to` makes hi fall before lo, and every statement then finds nothing.
    const QString lo = timestamps::to_stored(from.startOfDay(Qt::LocalTime));
    const QString hi = timestamps::to_stored(to.addDays(1).startOfDay(Qt::LocalTime));
    return get_db_read_session([&](Session& s) -> QString {
        // The completed sales of the range less the returns made in it,
        // whatever the day of their sale.
        auto totals = s.query(
            "SELECT (SELECT COUNT(*) FROM sales WHERE created_at >= ?1 AND created_at < ?2 "
            "AND status = 'Completed'), TOTAL(t), TOTAL(d), TOTAL(x), TOTAL(n) FROM ("
            "SELECT total_amount AS t, discount_amount AS d, tax_amount AS x, net_amount AS n "
            "FROM sales WHERE created_at >= ?1 AND created_at < ?2 AND status = 'Completed' "
            "UNION ALL SELECT -total_amount, -discount_amount, -tax_amount, -net_amount "
            "FROM sale_returns WHERE created_at >= ?1 AND created_at < ?2)",
            lo, hi);
        // The aggregate returns one row even for an empty range, and TOTAL gives 0.0 rather than
        // NULL, so an empty range compares against zeros.
        totals.executeStep();
        // Only completed sales count as invoices; returns take money off but add no invoice.
        if (r->total_invoices != column::integer(totals.getColumn(0)))
            return QStringLiteral("invoices %1, plainly %2")
                .arg(r->total_invoices)
                .arg(column::integer(totals.getColumn(0)));
        // Pairs each report figure with its column in the totals row: gross 1, discounts 2, taxes
        // 3, net 4.
        const std::pair<double, int> figures[] = {
            {r->gross_sales, 1}, {r->discounts, 2}, {r->taxes, 3}, {r->net_revenue, 4}};
        for (const auto& [value, c] : figures) {
            if (!near(value, column::real(totals.getColumn(c))))
                return QStringLiteral("total %1: %2, plainly %3")
                    .arg(c)
                    .arg(value)
                    .arg(column::real(totals.getColumn(c)));
        }
        // Every line sold in the range and every line returned in it (negative),
        // with the price, cost and total of its sale line (pro rata).
        const char* const moved =
            "SELECT si.product_id AS product_id, si.quantity AS quantity, "
            "si.unit_price AS unit_price, si.unit_cost AS unit_cost, "
            "si.total_amount AS total_amount FROM sale_items si JOIN sales s "
            "ON s.id = si.sale_id WHERE s.created_at >= ?1 AND s.created_at < ?2 "
            "AND s.status = 'Completed' UNION ALL SELECT ri.product_id, -ri.quantity, "
            "ri.unit_price, ri.unit_cost, -si.total_amount * ri.quantity / si.quantity "
            "FROM sale_return_items ri JOIN sale_returns r ON r.id = ri.return_id "
            "JOIN sale_items si ON si.id = ri.sale_item_id WHERE r.created_at >= ?1 "
            "AND r.created_at < ?2";
        // The margin of each moved line is (price − cost) × quantity. The cost comes from the line
        // if it recorded one, else from the product's current purchase price, else 0 when the
        // product has been deleted (LEFT JOIN). Returned lines carry a negative quantity and so
        // take their margin back.
        auto margin =
            s.query(("SELECT TOTAL((m.unit_price - COALESCE(m.unit_cost, p.purchase_price, 0)) "
                     "* m.quantity) FROM (" +
                     std::string(moved) + ") m LEFT JOIN products p ON p.id = m.product_id")
                        .c_str(),
                    lo, hi);
        margin.executeStep();
        // Profit is that margin less the discounts, which already net the returned discounts:
        // margins of 3 + 2 + 6 + 7.5 with a 1.00 discount give 17.5.
        const double profit = column::real(margin.getColumn(0)) - column::real(totals.getColumn(2));
        if (!near(r->net_profit, profit))
            return QStringLiteral("profit %1, plainly %2").arg(r->net_profit).arg(profit);
        // Product lines join products with an inner join, so a deleted product gets no line,
        // though its sales still count in the totals and the margin; a NULL sku compares as empty
        // text. Returned revenue is the sale line's total scaled by returned over sold quantity: 2
        // of 7 on a 390.25 line gives −111.5.
        auto lines = s.query(("SELECT p.name, COALESCE(p.sku, ''), SUM(m.quantity), "
                              "SUM(m.total_amount) FROM products p JOIN (" +
                              std::string(moved) + ") m ON m.product_id = p.id GROUP BY p.id")
                                 .c_str(),
                             lo, hi);
        // Keyed by name, so this check needs the product names within a case to be distinct, as
        // the cases here make them.
        std::map<QString, std::tuple<QString, double, double>> expected;
        while (lines.executeStep())
            expected[column::text(lines.getColumn(0))] = {column::text(lines.getColumn(1)),
                                                          column::real(lines.getColumn(2)),
                                                          column::real(lines.getColumn(3))};
        if (r->products.size() != expected.size())
            return QStringLiteral("%1 product lines, plainly %2")
                .arg(r->products.size())
                .arg(expected.size());
        // Each report line must match the plain line of its name in sku, quantity and revenue.
        // Lines must run from highest to lowest revenue; tied lines pass in either order.
        for (size_t i = 0; i < r->products.size(); ++i) {
            const ProductSalesLine& line = r->products[i];
            if (!expected.count(line.name))
                return QStringLiteral("unexpected line ") + line.name;
            const auto& [sku, quantity, revenue] = expected[line.name];
            if (line.sku != sku || !near(line.quantity, quantity) || !near(line.revenue, revenue))
                return QStringLiteral("line ") + line.name;
            if (i > 0 && r->products[i - 1].revenue < line.revenue)
                return QStringLiteral("order at ") + line.name;
        }
        // An empty text means the report and the plain statements agree on every figure and every
        // line.
        return QString();
    });
}

// The periods whose summary is stored and still holds: months ("YYYY-MM") or days.
QStringList summarized(bool months)
{
    // A stored summary counts only while the change counter recorded with it equals the period's
    // current counter in sales_period_changes; a period whose counter has moved since drops out of
    // the join. The key length picks the kind: 7 for "YYYY-MM", 10 for a day.
    return get_db_read_session([&](Session& s) {
        QStringList periods;
        auto row =
            s.query("SELECT m.period FROM sales_period_summary m JOIN sales_period_changes c "
                    "ON c.period = m.period AND c.changes = m.changes "
                    "WHERE length(m.period) = ? ORDER BY m.period",
                    months ? 7 : 10);
        while (row.executeStep())
            periods << column::text(row.getColumn(0));
        return periods;
    });
}

QStringList summarized_months()
{
    return summarized(true);
}

// The quarters whose summary is stored and still holds: its months' counters
// add up to what they did when it was made.
QStringList summarized_quarters()
{
    return get_db_read_session([&](Session& s) {
        QStringList quarters;
        auto row = s.query("SELECT period, changes FROM sales_period_summary "
                           "WHERE period LIKE '____-Q_' ORDER BY period");
        while (row.executeStep()) {
            const QString key = column::text(row.getColumn(0));
            // The key's year and quarter digit give the quarter's first month: "2026-Q2" gives (2
            // − 1) × 3 + 1 = April, so the months read are 2026-04, 2026-05 and 2026-06.
            const QDate first(key.left(4).toInt(), (key.right(1).toInt() - 1) * 3 + 1, 1);
            qint64 changes = 0;
            int counted = 0;
            for (int m = 0; m < 3; ++m) {
                auto counter = s.query("SELECT changes FROM sales_period_changes WHERE period = ?",
                                       first.addMonths(m).toString(u"yyyy-MM"_s));
                if (counter.executeStep()) {
                    changes += column::integer(counter.getColumn(0));
                    ++counted;
                }
            }
            // A quarter holds only if all three of its months have a counter row and their sum
            // equals the changes stored with it; one month without a counter rules the quarter
            // out.
            if (counted == 3 && changes == column::integer(row.getColumn(1)))
                quarters << key;
        }
        return quarters;
    });
}

// Sales on every few hours from `first` to `last` (UTC dates), over a few
// products; every seventh one not completed. Every other sale's first line
// recorded its cost, the rest are lines from before lines kept it.
std::vector<qint64> add_sales_over(const QDate& first, const QDate& last,
                                   const std::vector<qint64>& products)
{
    // Starts at 01:30 UTC on `first` and steps seven hours until the UTC date passes `last`, so
    // sale times drift through every hour of the day; n numbers the sales from 0.
    std::vector<qint64> sales;
    int n = 0;
    for (QDateTime at(first, QTime(1, 30), Qt::UTC); at.date() <= last;
         at = at.addSecs(7 * 3600), ++n) {
        // The two lines take their products from n and from 7n + 3, each modulo the product count,
        // spreading sales over the products; with a single product both lines name it.
        const qint64 p = products[static_cast<size_t>(n) % products.size()];
        const qint64 q = products[static_cast<size_t>(n * 7 + 3) % products.size()];
        // An even n records a first-line cost of 1.25 plus n mod 4 (n = 2 gives 3.25). An odd n,
        // and every second line, records none.
        const std::optional<double> cost =
            n % 2 == 0 ? std::optional<double>(1.25 + n % 4) : std::nullopt;
        // Worked case n = 6: a first line of 1 unit at 8.50 costing 3.25, a second line of 1 at
        // 9.75, discount 0 and tax 0.10. Its status is Refunded because 6 mod 7 is 6, so it adds
        // no invoice.
        sales.push_back(add_sale(
            stored(at), {{p, double(1 + n % 3), 2.5 + n % 11, cost}, {q, 1, 9.75}}, 0.25 * (n % 3),
            0.1 * (n % 5), n % 7 == 6 ? QStringLiteral("Refunded") : QStringLiteral("Completed")));
    }
    // Ids come back in creation order, so callers can pick a sale by its place: sales[3] is the
    // one made 21 hours after the start.
    return sales;
}

} // namespace

// QtTest runs each private slot as a case between init and cleanup. A slot whose name ends in
// _data supplies the rows for the slot of the same name, which runs once per row.
class TestReportController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void no_sales_still_gives_seven_days();
    void day_bounds_are_local_days_data();
    void day_bounds_are_local_days();
    void dashboard_counts_today_in_the_local_zone_data();
    void dashboard_counts_today_in_the_local_zone();
    void daylight_saving_days_data();
    void daylight_saving_days();
    void recent_sales_newest_first();
    void low_stock_is_at_or_under_the_alert();
    void start_after_end_gives_an_empty_report();
    void one_product_on_three_sales_is_one_line();
    void margin_uses_todays_cost();
    void past_profit_keeps_the_cost_it_was_sold_at_data();
    void past_profit_keeps_the_cost_it_was_sold_at();
    void negative_stock_enters_valuations();
    void report_equals_the_plain_query_on_a_generated_store();
    void returns_count_on_their_own_local_day_data();
    void returns_count_on_their_own_local_day();
    void a_sale_returned_in_two_parts_nets_to_nothing();
    void failures_give_the_failure_values();
    void summary_holds_whole_closed_months_data();
    void summary_holds_whole_closed_months();
    void summary_follows_every_change_data();
    void summary_follows_every_change();
    void month_changed_while_built_is_not_stored();
    void store_without_the_summary_gains_it();
    void summary_that_cannot_be_stored_still_reports();
    void quarter_summary_follows_its_months_data();
    void quarter_summary_follows_its_months();
    void two_reports_build_each_period_once();
    void lean_lines_equal_the_full_report();
    void dashboard_takes_closed_days_from_the_summary();

private:
    // Created in init and released in cleanup, so each case and each data row starts from an empty
    // store.
    std::unique_ptr<TestStore> m_store;
};

void TestReportController::init()
{
    set_zone("UTC");
    m_store = std::make_unique<TestStore>();
    // init_db lays out the schema in the fresh store; store_without_the_summary_gains_it calls it
    // again to restore dropped tables and triggers.
    init_db();
    // Thousands of one-sale transactions: no need to wait for the disk on each.
    Database::connection().exec("PRAGMA synchronous = OFF");
    // The admin is the first user, id 1, which add_sale and the checkouts and returns here name.
    // The walk-in customer and Asha Rao take ids 1 and 2; recent_sales_newest_first uses the
    // latter.
    get_db_session([](Session& s) {
        s.exec("INSERT INTO users (username, password_hash, role, full_name, is_active) "
               "VALUES ('admin', 'x', 'admin', 'System Administrator', 1)");
        s.exec("INSERT INTO customers (name, phone, loyalty_points) VALUES ('Walk-in Customer', "
               "NULL, 0)");
        s.exec(
            "INSERT INTO customers (name, phone, loyalty_points) VALUES ('Asha Rao', '98450', 0)");
    });
}

void TestReportController::cleanup()
{
    // The hook is cleared first, because hook lambdas capture a case's locals by reference and
    // must not outlive it, even when a case stops early on a failed check.
    sales_figures::set_period_built_hook({});
    m_store.reset();
    // Unfixing the clock and resetting the zone keep one case's "now" and local days from leaking
    // into the next.
    Clock::set_fixed(std::nullopt);
    set_zone("UTC");
}

void TestReportController::no_sales_still_gives_seven_days()
{
    // With the clock on Tuesday the 15th, the graph is the seven local days ending today, oldest
    // first, each at zero.
    Clock::set_fixed(local(2026, 12, 15, 12, 0)); // a Tuesday
    const DashboardSummary d = ReportController::get_dashboard_summary();
    QCOMPARE(d.graph_data.size(), size_t(7));
    QStringList days;
    for (const ChartEntry& e : d.graph_data) {
        days << e.day;
        QCOMPARE(e.amount, 0.0);
    }
    QCOMPARE(days,
             QStringList({u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s, u"Mon"_s, u"Tue"_s}));
    QVERIFY(d.recent_sales.empty());
    QCOMPARE(d.today_sales_count, 0);
    QCOMPARE(d.today_revenue, 0.0);
    // Both customers come from init; the walk-in row counts too.
    QCOMPARE(d.total_customers, 2);
}

void TestReportController::day_bounds_are_local_days_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("UTC-5") << QByteArray("America/New_York");
    QTest::newRow("UTC+5:30") << QByteArray("Asia/Kolkata");
}

void TestReportController::day_bounds_are_local_days()
{
    QFETCH(QByteArray, zone);
    set_zone(zone.constData());
    const qint64 p = add_product(QStringLiteral("Tea"), 1, 2, 50);
    // The last microsecond of the 10th and the first of the 11th, local time.
    const QDateTime last = local(2026, 6, 10, 23, 59, 59, 999);
    // The argument is microseconds since the epoch: the last millisecond of the 10th times 1000,
    // plus 999, is 23:59:59.999999 local, the latest stored moment of that day.
    add_sale(timestamps::to_stored(last.toMSecsSinceEpoch() * 1000 + 999), {{p, 1, 10}});
    add_sale(stored(local(2026, 6, 11, 0, 0)), {{p, 1, 20}});

    const auto tenth = ReportController::get_sales_report(QDate(2026, 6, 10), QDate(2026, 6, 10));
    QVERIFY(tenth);
    QCOMPARE(tenth->total_invoices, 1);
    QCOMPARE(tenth->net_revenue, 10.0);
    const auto eleventh =
        ReportController::get_sales_report(QDate(2026, 6, 11), QDate(2026, 6, 11));
    QCOMPARE(eleventh->total_invoices, 1);
    QCOMPARE(eleventh->net_revenue, 20.0);

    // At 09:00 on the 11th, graph slot 6 is today and slot 5 is yesterday.
    Clock::set_fixed(local(2026, 6, 11, 9, 0));
    const DashboardSummary d = ReportController::get_dashboard_summary();
    QCOMPARE(d.graph_data[5].amount, 10.0);
    QCOMPARE(d.graph_data[6].amount, 20.0);
    QCOMPARE(d.today_sales_count, 1);
    QCOMPARE(d.today_revenue, 20.0);
}

void TestReportController::dashboard_counts_today_in_the_local_zone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("shown");
    // Stored on the previous UTC date, yet made today in the shop.
    QTest::newRow("01:00 at UTC+5:30") << QByteArray("Asia/Kolkata") << 1 << 0 << "01:00";
    // Stored on the next UTC date, yet made today in the shop.
    QTest::newRow("20:00 at UTC-5") << QByteArray("America/New_York") << 20 << 0 << "20:00";
}

void TestReportController::dashboard_counts_today_in_the_local_zone()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QString, shown);
    set_zone(zone.constData());
    const qint64 p = add_product(QStringLiteral("Rice"), 1, 2, 50);
    const QDateTime made = local(2026, 2, 10, hour, minute);
    // The stored UTC date must differ from the local date, or the row would not reach across a UTC
    // date. At UTC+5:30, 01:00 is 19:30 UTC on the 9th; at UTC−5, 20:00 is 01:00 UTC on the 11th.
    QVERIFY(stored(made).left(10) != QStringLiteral("2026-02-10"));
    add_sale(stored(made), {{p, 2, 21.5}});

    Clock::set_fixed(local(2026, 2, 10, 22, 30));
    const DashboardSummary d = ReportController::get_dashboard_summary();
    QCOMPARE(d.today_sales_count, 1);
    // Two units at 21.50 make 43, counted as today's and shown at the local time of the sale.
    QCOMPARE(d.today_revenue, 43.0);
    QCOMPARE(d.graph_data[6].amount, 43.0);
    QCOMPARE(d.graph_data[5].amount, 0.0);
    // Slot 6 is labelled with today's local weekday; 10 February 2026 is a Tuesday.
    QCOMPARE(d.graph_data[6].day, QStringLiteral("Tue"));
    QCOMPARE(d.recent_sales.size(), size_t(1));
    QCOMPARE(d.recent_sales[0].time, shown);
}

void TestReportController::daylight_saving_days_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("hours");
    QTest::newRow("spring forward, 23 hours") << QDate(2026, 3, 29) << 23;
    QTest::newRow("fall back, 25 hours") << QDate(2026, 10, 25) << 25;
}

void TestReportController::daylight_saving_days()
{
    QFETCH(QDate, day);
    QFETCH(int, hours);
    set_zone("Europe/London");
    const qint64 p = add_product(QStringLiteral("Milk"), 1, 2, 50);
    // Local midnight to local midnight spans 23 or 25 hours on these London change days; this
    // check confirms the zone data before the bounds are trusted.
    const QDateTime start = day.startOfDay(Qt::LocalTime);
    const QDateTime next = day.addDays(1).startOfDay(Qt::LocalTime);
    QCOMPARE(start.secsTo(next), hours * 3600);
    // First and last minute of the local day, and the first minute after it.
    add_sale(stored(start), {{p, 1, 1}});
    // Sales of 1 and 2 fall inside the day, 4 just after it and 8 just before it, so the day's
    // report must show 2 invoices and 1 + 2 = 3.
    add_sale(stored(next.addSecs(-60)), {{p, 1, 2}});
    add_sale(stored(next), {{p, 1, 4}});
    add_sale(stored(start.addSecs(-60)), {{p, 1, 8}});

    const auto report = ReportController::get_sales_report(day, day);
    QCOMPARE(report->total_invoices, 2);
    QCOMPARE(report->net_revenue, 3.0);

    // An hour into the next day: slot 6 is that day with 4, slot 5 the change day with 3, and slot
    // 4 the day before with 8.
    Clock::set_fixed(next.addSecs(3600));
    const DashboardSummary d = ReportController::get_dashboard_summary();
    QCOMPARE(d.graph_data[5].amount, 3.0);
    QCOMPARE(d.graph_data[6].amount, 4.0);
    QCOMPARE(d.graph_data[4].amount, 8.0);
}

void TestReportController::recent_sales_newest_first()
{
    const qint64 p = add_product(QStringLiteral("Soap"), 1, 2, 50);
    // Seven sales at 09:05 on 1 to 7 January, worth 1 to 7; only the seventh names a customer (id
    // 2).
    for (int i = 1; i <= 7; ++i)
        add_sale(stored(local(2026, 1, i, 9, 5)), {{p, 1, double(i)}}, 0, 0,
                 QStringLiteral("Completed"), i == 7 ? std::optional<qint64>(2) : std::nullopt);
    Clock::set_fixed(local(2026, 3, 1, 9, 0));
    const DashboardSummary d = ReportController::get_dashboard_summary();
    // Only the five newest are listed, newest first, INV-0007 down to INV-0003; a sale without a
    // customer shows the walk-in customer's name.
    QCOMPARE(d.recent_sales.size(), size_t(5));
    QCOMPARE(d.recent_sales[0].invoice, QStringLiteral("INV-0007"));
    QCOMPARE(d.recent_sales[0].customer, QStringLiteral("Asha Rao"));
    QCOMPARE(d.recent_sales[0].amount, 7.0);
    QCOMPARE(d.recent_sales[0].time, QStringLiteral("09:05"));
    QCOMPARE(d.recent_sales[1].customer, QStringLiteral("Walk-in Customer"));
    QCOMPARE(d.recent_sales[4].invoice, QStringLiteral("INV-0003"));
    // None of them is from this week.
    for (const ChartEntry& e : d.graph_data)
        QCOMPARE(e.amount, 0.0);
}

void TestReportController::low_stock_is_at_or_under_the_alert()
{
    // Eight products at or under their level (one exactly at it), two above.
    const double stocks[] = {7, 3, -1, 0, 5, 2, 6, 4};
    // Low0 sits exactly at its alert of 7. Low1 to Low7 have an alert of 8 and stocks of 3, −1, 0,
    // 5, 2, 6 and 4. Fine1 has 9 against 8 and Fine2 has 100 against 5.
    for (int i = 0; i < 8; ++i)
        add_product(QStringLiteral("Low%1").arg(i), 1, 2, stocks[i], i == 0 ? 7 : 8);
    add_product(QStringLiteral("Fine1"), 1, 2, 9, 8);
    add_product(QStringLiteral("Fine2"), 1, 2, 100, 5);

    const DashboardSummary d = ReportController::get_dashboard_summary();
    QCOMPARE(d.total_products, 10);
    QCOMPARE(d.low_stock_count, 8);
    // The dashboard shows at most five, lowest stock first: −1, 0, 2, 3 and 4 are Low2, Low3,
    // Low5, Low1 and Low7, so Low0 at 7 falls outside the five.
    QCOMPARE(d.low_stock_details.size(), size_t(5));
    QStringList names;
    for (const LowStockEntry& e : d.low_stock_details)
        names << e.name;
    QCOMPARE(names, QStringList({u"Low2"_s, u"Low3"_s, u"Low5"_s, u"Low1"_s, u"Low7"_s}));
    QCOMPARE(d.low_stock_details[0].stock, -1.0);
    QCOMPARE(d.low_stock_details[0].min, 8.0);

    const auto inventory = ReportController::get_inventory_report();
    QVERIFY(inventory);
    // The inventory report lists all eight, with the sku and an empty barcode for a NULL one.
    QCOMPARE(inventory->low_stock_items.size(), size_t(8));
    QCOMPARE(inventory->low_stock_items[0].name, QStringLiteral("Low0")); // equal to its level
    QCOMPARE(inventory->low_stock_items[0].stock, 7.0);
    QCOMPARE(inventory->low_stock_items[0].min_alert, 7.0);
    QCOMPARE(inventory->low_stock_items[0].sku, QStringLiteral("SKU-Low0"));
    QCOMPARE(inventory->low_stock_items[0].barcode, QString());
    QCOMPARE(inventory->low_stock_items[7].name, QStringLiteral("Low7"));
}

void TestReportController::start_after_end_gives_an_empty_report()
{
    const qint64 p = add_product(QStringLiteral("Tea"), 1, 2, 50);
    add_sale(stored(local(2026, 5, 2, 12, 0)), {{p, 1, 10}}, 1, 0.5);
    // With `from` after `to`, a report is still returned, holding only zeros and no lines.
    const auto report = ReportController::get_sales_report(QDate(2026, 5, 3), QDate(2026, 5, 1));
    QVERIFY(report);
    QCOMPARE(report->total_invoices, 0);
    QCOMPARE(report->gross_sales, 0.0);
    QCOMPARE(report->discounts, 0.0);
    QCOMPARE(report->taxes, 0.0);
    QCOMPARE(report->net_revenue, 0.0);
    QCOMPARE(report->net_profit, 0.0);
    QVERIFY(report->products.empty());
}

void TestReportController::one_product_on_three_sales_is_one_line()
{
    const qint64 tea = add_product(QStringLiteral("Tea"), 2, 5, 50);
    const qint64 jam = add_product(QStringLiteral("Jam"), 1, 3, 50);
    // Tea sells 1 + 2 + 3 = 6 units for 5 + 10 + 13.50 = 28.50, and Jam sells 1 for 3; the
    // cancelled jam sale counts nowhere. Gross is the sum of the stored totals after the bill
    // discount: 8 + 9 + 13.50 = 30.50.
    add_sale(stored(local(2026, 5, 1, 10, 0)), {{tea, 1, 5}, {jam, 1, 3}});
    add_sale(stored(local(2026, 5, 2, 10, 0)), {{tea, 2, 5}}, 1.0, 0.9);
    add_sale(stored(local(2026, 5, 3, 10, 0)), {{tea, 3, 4.5}});
    add_sale(stored(local(2026, 5, 3, 11, 0)), {{jam, 9, 3}}, 0, 0, QStringLiteral("Cancelled"));

    const auto r = ReportController::get_sales_report(QDate(2026, 5, 1), QDate(2026, 5, 3));
    QCOMPARE(r->total_invoices, 3);
    QCOMPARE(r->products.size(), size_t(2));
    QCOMPARE(r->products[0].name, QStringLiteral("Tea"));
    QCOMPARE(r->products[0].sku, QStringLiteral("SKU-Tea"));
    QCOMPARE(r->products[0].quantity, 6.0);
    QCOMPARE(r->products[0].revenue, 28.5);
    QCOMPARE(r->products[1].name, QStringLiteral("Jam"));
    QCOMPARE(r->products[1].quantity, 1.0);
    QCOMPARE(r->discounts, 1.0);
    QCOMPARE(r->taxes, 0.9);
    QCOMPARE(r->gross_sales, 30.5);
    // (5-2)*1 + (3-1)*1 + (5-2)*2 + (4.5-2)*3 - 1 discount
    QCOMPARE(r->net_profit, 3.0 + 2.0 + 6.0 + 7.5 - 1.0);
    QCOMPARE(r->products[0].product_id, tea);
    QCOMPARE(r->products[1].product_id, jam);

    // Without names: the same lines and figures, only the texts left out.
    const auto bare =
        ReportController::get_sales_report(QDate(2026, 5, 1), QDate(2026, 5, 3), false);
    QCOMPARE(bare->products.size(), size_t(2));
    for (size_t i = 0; i < 2; ++i) {
        QCOMPARE(bare->products[i].product_id, r->products[i].product_id);
        QCOMPARE(bare->products[i].quantity, r->products[i].quantity);
        QCOMPARE(bare->products[i].revenue, r->products[i].revenue);
        QVERIFY(bare->products[i].name.isEmpty() && bare->products[i].sku.isEmpty());
    }
    QCOMPARE(bare->net_profit, r->net_profit);
    QCOMPARE(bare->total_invoices, r->total_invoices);
}

void TestReportController::margin_uses_todays_cost()
{
    const qint64 p = add_product(QStringLiteral("Oil"), 10, 15, 50);
    const qint64 gone = add_product(QStringLiteral("Gone"), 3, 6, 50);
    // These lines record no cost, so the margin uses the product costs of the day: (15 − 10) × 2 +
    // (6 − 3) × 1 = 13.
    add_sale(stored(local(2026, 4, 1, 10, 0)), {{p, 2, 15}, {gone, 1, 6}});
    const QDate day(2026, 4, 1);
    QCOMPARE(ReportController::get_sales_report(day, day)->net_profit, 10.0 + 3.0);

    // After raising Oil's cost to 12 and deleting Gone, the same sale yields (15 − 12) × 2 + (6 −
    // 0) × 1 = 12.
    get_db_session([&](Session& s) {
        s.exec("UPDATE products SET purchase_price = 12 WHERE id = ?", p);
        s.exec("DELETE FROM products WHERE id = ?", gone);
    });
    const auto r = ReportController::get_sales_report(day, day);
    // The raised cost lowers the old sale's profit; the deleted product
    // counts at no cost and has no line of its own.
    QCOMPARE(r->net_profit, 6.0 + 6.0);
    QCOMPARE(r->products.size(), size_t(1));
    QCOMPARE(r->products[0].name, QStringLiteral("Oil"));
}

void TestReportController::past_profit_keeps_the_cost_it_was_sold_at_data()
{
    QTest::addColumn<bool>("old_line");
    // A sale rung up now keeps the cost it was sold at.
    QTest::newRow("cost recorded at checkout") << false;
    // A line from a store kept before lines recorded their cost.
    QTest::newRow("line without a recorded cost") << true;
}

void TestReportController::past_profit_keeps_the_cost_it_was_sold_at()
{
    QFETCH(bool, old_line);
    const double cost_then = 40.0;
    const double cost_now = 46.5;
    const double price = 75.0;
    const double quantity = 3.0;
    const double discount = 1.5;
    const qint64 p = add_product(QStringLiteral("Ghee"), cost_then, price, 20);
    // The purchase order below needs a supplier to name.
    get_db_session(
        [](Session& s) { s.exec("INSERT INTO suppliers (name) VALUES ('Dairy Co-op')"); });

    CheckoutRequest sale;
    sale.user_id = 1;
    sale.payment_method = QStringLiteral("Cash");
    // The fields in order are product, quantity, price, tax amount, discount amount and line
    // total: 3 × 75 − 1.50 = 223.50.
    sale.items = {{p, quantity, price, 0.0, discount, quantity * price - discount}};
    sale.total_amount = quantity * price - discount;
    sale.discount_amount = discount;
    sale.net_amount = sale.total_amount;
    QVERIFY(SalesController::process_checkout(sale).ok);
    // The checkout writes the product's purchase price at that moment, 40, into the line's
    // unit_cost.
    QCOMPARE(probe::real("SELECT unit_cost FROM sale_items WHERE product_id = ?", p), cost_then);
    if (old_line) {
        // Blanking unit_cost turns the line into one from before lines kept their cost.
        get_db_session([](Session& s) { s.exec("UPDATE sale_items SET unit_cost = NULL"); });
    }
    const QDate today = Clock::now_local().date();
    const auto before = ReportController::get_sales_report(today, today);
    QVERIFY(before);
    // (75 − 40) × 3 − 1.50 = 103.50 in both rows while the product still costs 40.
    QCOMPARE(before->net_profit, (price - cost_then) * quantity - discount);

    // Goods bought again at a higher cost.
    PurchaseOrderRequest order;
    order.supplier_id = probe::integer("SELECT MAX(id) FROM suppliers");
    order.items = {{p, 10.0, cost_now}};
    // Restocking at 46.50 moves the product's purchase price, as the next check confirms.
    QVERIFY(StockController::process_purchase_order(operator_bed::kAdministrator, order).ok);
    QCOMPARE(probe::real("SELECT purchase_price FROM products WHERE id = ?", p), cost_now);

    const auto after = ReportController::get_sales_report(today, today);
    QVERIFY(after);
    // The recorded cost keeps the profit at 103.50; the blanked line falls back to today's cost:
    // (75 − 46.50) × 3 − 1.50 = 84.
    QCOMPARE(after->net_profit, (price - (old_line ? cost_now : cost_then)) * quantity - discount);
    QCOMPARE(differs_from_plain_query(today, today), QString());
}

void TestReportController::negative_stock_enters_valuations()
{
    add_product(QStringLiteral("A"), 4, 5, 10, 0);
    const auto before = ReportController::get_inventory_report();
    // B holds −2 units, and the valuations take stock as it is: B subtracts 2 × 10 at cost, 2 × 15
    // at price and 2 × 5 of profit, and total stock becomes 10 − 2 = 8. With alerts of 0, only B
    // at −2 counts as low.
    add_product(QStringLiteral("B"), 10, 15, -2, 0);
    const auto after = ReportController::get_inventory_report();
    QCOMPARE(after->total_sku_count, 2);
    QCOMPARE(after->total_stock_quantity, 8.0);
    QCOMPARE(after->valuation_at_cost, before->valuation_at_cost - 20);
    QCOMPARE(after->valuation_at_selling, before->valuation_at_selling - 30);
    QCOMPARE(after->potential_profit, before->potential_profit - 10);
    QCOMPARE(after->low_stock_items.size(), size_t(1));
}

void TestReportController::report_equals_the_plain_query_on_a_generated_store()
{
    set_zone("Asia/Kolkata");
    // A fixed seed makes the generated store the same on every run, so a failing range can be
    // reproduced.
    std::mt19937_64 rng(7);
    std::vector<qint64> products;
    for (int i = 0; i < 300; ++i)
        products.push_back(add_product(QStringLiteral("P%1").arg(i), 1 + i % 17, 3 + i % 23, 100));
    const QDateTime first = local(2026, 1, 1, 8, 0);
    // 90 days of sales; some rung up with a clock set back (out of id order),
    // some not completed.
    for (int n = 0; n < 1500; ++n) {
        // Sales are about 86 minutes apart plus up to 59 minutes of jitter, so 1500 sales span
        // roughly 1500 × 86 minutes, about 90 days from 1 January.
        const qint64 minutes = n * 86 + static_cast<qint64>(rng() % 60);
        QDateTime at = first.addSecs(minutes * 60);
        // Every 97th sale, from n = 0, moves back 40 days: n = 0 lands on 22 November 2025. This
        // gives the last range its few sales and puts ids out of time order.
        if (n % 97 == 0)
            at = at.addDays(-40);
        std::vector<Line> lines;
        const int count = 1 + static_cast<int>(rng() % 4);
        for (int l = 0; l < count; ++l) {
            const qint64 product = products[rng() % products.size()];
            const double quantity = double(1 + rng() % 3);
            const double price = 0.25 * double(rng() % 400);
            // The later sales recorded their lines' cost; the first ones
            // were rung up before that.
            std::optional<double> cost;
            // Lines of the first 600 sales record no cost and take today's product cost, which the
            // updates further down then change.
            if (n >= 600)
                cost = 0.5 * double(rng() % 40);
            lines.push_back({product, quantity, price, cost});
        }
        const qint64 sale =
            add_sale(stored(at), lines, 0.5 * double(rng() % 4), 0.1 * double(rng() % 50),
                     n % 31 == 0 ? QStringLiteral("Refunded") : QStringLiteral("Completed"));
        // Some sales come back, hours to three weeks later: wholly, or one
        // line in part, to stock or damaged.
        if (n % 17 == 5) {
            // Every 17th sale from n = 5 comes back. When n is a multiple of 3 it comes back
            // whole, as a Void; otherwise only its first line comes back, one unit fewer but never
            // below 1.
            std::vector<return_rows::Line> back = return_rows::whole_sale(sale);
            if (n % 3 != 0) {
                back.resize(1);
                back[0].quantity = std::max(1.0, back[0].quantity - 1);
            }
            for (return_rows::Line& l : back)
                l.restocked = rng() % 3 != 0;
            return_rows::Options how;
            if (n % 3 == 0)
                how.kind = QStringLiteral("Void");
            // Each return is dated 1 to 500 hours after its sale, so many fall on a later day or
            // in a later month than the sale.
            return_rows::add_return(stored(at.addSecs(3600 * (1 + qint64(rng() % 500)))), sale,
                                    back, how);
        }
    }
    get_db_session([&](Session& s) {
        // Deleted products, raised costs and NULL skus exercise the LEFT JOIN cost of 0, the
        // fallback to today's cost for lines without one, and the empty sku.
        s.exec("DELETE FROM products WHERE id % 11 = 0");
        s.exec("UPDATE products SET purchase_price = purchase_price * 1.5 + 0.3 WHERE id % 7 = 0");
        s.exec("UPDATE products SET sku = NULL WHERE id % 13 = 0");
    });

    const std::vector<std::pair<QDate, QDate>> ranges = {
        {QDate(2026, 1, 1), QDate(2026, 3, 31)},
        {QDate(2026, 2, 3), QDate(2026, 2, 3)},
        {QDate(2026, 1, 20), QDate(2026, 2, 14)},
        {QDate(2025, 11, 1), QDate(2026, 1, 5)},
        // Only sales rung up with the clock set back: few products.
        {QDate(2025, 11, 1), QDate(2025, 11, 30)}};
    for (const auto& [from, to] : ranges) {
        // The plain statements the figures are defined by.
        const QString difference = differs_from_plain_query(from, to);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Each range must hold at least one completed sale, or an all-empty report would agree
        // without testing anything.
        QVERIFY(ReportController::get_sales_report(from, to)->total_invoices > 0);
    }
}

void TestReportController::returns_count_on_their_own_local_day_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    // Just after local midnight is the previous UTC date here...
    QTest::newRow("UTC+5:30") << QByteArray("Asia/Kolkata");
    // ... and just before it the next UTC date here.
    QTest::newRow("UTC-5") << QByteArray("America/New_York");
}

void TestReportController::returns_count_on_their_own_local_day()
{
    QFETCH(QByteArray, zone);
    set_zone(zone.constData());
    // Today is 10 March, so January and February are closed months the summary may store, and
    // March is read from the sales.
    Clock::set_fixed(local(2026, 3, 10, 15, 0));
    const qint64 tea = add_product(QStringLiteral("Tea"), 2, 5, 50);
    const qint64 jam = add_product(QStringLiteral("Jam"), 1, 3, 50);
    const qint64 oil = add_product(QStringLiteral("Oil"), 7, 10, 50);
    // A late sale on 20 January; oil's line from before lines kept their cost.
    const qint64 first = add_sale(stored(local(2026, 1, 20, 23, 30)),
                                  {{tea, 4, 5, 2.0}, {jam, 2, 3, 1.0}, {oil, 1, 10}});
    // Indexes 0, 1 and 2 are the tea, jam and oil lines, and each is returned by its sale line id.
    const auto lines = return_rows::whole_sale(first);
    // On 3 February, its first and last minutes: a tea back on the shelf,
    // then both jams, damaged.
    return_rows::add_return(stored(local(2026, 2, 3, 0, 15)), first, {{lines[0].sale_item_id, 1}});
    return_rows::add_return(stored(local(2026, 2, 3, 23, 50)), first,
                            {{lines[1].sale_item_id, 2, false}});
    // Today (still open): the oil early in the morning, and a sale of two
    // teas made and voided.
    return_rows::add_return(stored(local(2026, 3, 10, 0, 10)), first, {{lines[2].sale_item_id, 1}});
    const qint64 today = add_sale(stored(local(2026, 3, 10, 9, 0)), {{tea, 2, 5, 2.0}});
    return_rows::Options void_sale;
    void_sale.kind = QStringLiteral("Void");
    return_rows::add_return(stored(local(2026, 3, 10, 9, 30)), today,
                            return_rows::whole_sale(today), void_sale);

    // The sale's own day keeps the sale whole.
    const auto sold = ReportController::get_sales_report(QDate(2026, 1, 20), QDate(2026, 1, 20));
    QCOMPARE(sold->total_invoices, 1);
    // 20 + 6 + 10 = 36 on the sale's own day, which no return reduces.
    QCOMPARE(sold->net_revenue, 4 * 5.0 + 2 * 3.0 + 10.0);
    QCOMPARE(sold->products.size(), size_t(3));

    // The day of the returns: money and goods out, no invoice.
    const auto back = ReportController::get_sales_report(QDate(2026, 2, 3), QDate(2026, 2, 3));
    QCOMPARE(back->total_invoices, 0);
    // One tea and two jams come back: −(5 + 6) = −11 in both gross and net.
    QCOMPARE(back->net_revenue, -(5.0 + 2 * 3.0));
    QCOMPARE(back->gross_sales, -(5.0 + 2 * 3.0));
    // Both leave their margin: the damaged jam's cost is no cost of a sale.
    QCOMPARE(back->net_profit, -((5.0 - 2.0) + 2 * (3.0 - 1.0)));
    QCOMPARE(back->products.size(), size_t(2));
    QCOMPARE(back->products[0].name, QStringLiteral("Tea"));
    QCOMPARE(back->products[0].quantity, -1.0);
    QCOMPARE(back->products[0].revenue, -5.0);
    QCOMPARE(back->products[1].name, QStringLiteral("Jam"));
    QCOMPARE(back->products[1].quantity, -2.0);
    // The neighbouring days show nothing, which proves the returns at 00:15 and 23:50 fell inside
    // the local 3 February.
    for (const QDate& day : {QDate(2026, 2, 2), QDate(2026, 2, 4)}) {
        const auto next_to = ReportController::get_sales_report(day, day);
        QCOMPARE(next_to->net_revenue, 0.0);
        QVERIFY(next_to->products.empty());
    }

    // Today: the sale, its void and the oil come back.
    const DashboardSummary d = ReportController::get_dashboard_summary();
    QCOMPARE(d.today_sales_count, 1);
    // Today's sale of 10 and its void cancel out, and the oil return takes off 10: −10, the same
    // in the graph's today slot and in the day's report.
    QCOMPARE(d.today_revenue, 2 * 5.0 - 2 * 5.0 - 10.0);
    QCOMPARE(d.graph_data[6].amount, d.today_revenue);
    const auto now = ReportController::get_sales_report(QDate(2026, 3, 10), QDate(2026, 3, 10));
    QCOMPARE(now->net_revenue, d.today_revenue);
    // The oil's line recorded no cost: today's cost comes back with it.
    QCOMPARE(now->net_profit, -(10.0 - 7.0));

    // Over the whole stretch, closed months from the summary and today from
    // the sales, as the plain statements say; a second time from the summary,
    // and again after a late entry into the summarized February.
    const std::pair<QDate, QDate> ranges[] = {{QDate(2026, 1, 1), QDate(2026, 3, 10)},
                                              {QDate(2026, 2, 1), QDate(2026, 2, 28)},
                                              {QDate(2026, 1, 20), QDate(2026, 2, 3)},
                                              {QDate(2026, 3, 9), QDate(2026, 3, 10)}};
    // Pass 0 builds and stores the summary, and pass 1 reads it back. Pass 2 first returns two
    // more teas on 14 February, inside a summarized month, and that return must be picked up
    // rather than read stale.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2)
            return_rows::add_return(stored(local(2026, 2, 14, 12, 0)), first,
                                    {{lines[0].sale_item_id, 2}});
        for (const auto& [from, to] : ranges)
            QCOMPARE(differs_from_plain_query(from, to), QString());
        QVERIFY(summarized_months().contains(QStringLiteral("2026-02")));
    }
    const auto all = ReportController::get_sales_report(QDate(2026, 1, 1), QDate(2026, 3, 10));
    // Two invoices: the January sale and today's sale, whose void is a return and removes no
    // invoice.
    QCOMPARE(all->total_invoices, 2);
    // Of the four teas sold first, three came back; the two sold today were voided.
    QCOMPARE(all->products[0].name, QStringLiteral("Tea"));
    // Tea has 4 − 1 − 2 + 2 − 2 = 1 left, and net revenue is 36 − 11 − 10 − 10 + 10 − 10 = 5.
    QCOMPARE(all->products[0].quantity, 1.0);
    QCOMPARE(all->net_revenue, 5.0);
}

// Through the till and the returns themselves: a taxed sale with line and
// bill discounts, brought back in two parts on later days, the first damaged.
void TestReportController::a_sale_returned_in_two_parts_nets_to_nothing()
{
    set_zone("Asia/Kolkata");
    const qint64 oil = add_product(QStringLiteral("Oil"), 80, 99.5, 50);
    const qint64 rice = add_product(QStringLiteral("Rice"), 41.25, 55.75, 50);
    // The sale is at 23:40 local, which is 18:10 UTC. The first return at 00:05 the next local day
    // is 18:35 UTC on the same UTC date.
    Clock::set_fixed(local(2026, 7, 1, 23, 40));
    CheckoutRequest sale;
    sale.user_id = 1;
    sale.payment_method = QStringLiteral("Cash");
    // 3 oils less 1.50 each, 5 % tax; 7 rice; 10.00 off the bill.
    sale.items = {{oil, 3, 99.5, 14.2, 4.5, 3 * 99.5 - 4.5 + 14.2},
                  {rice, 7, 55.75, 0.0, 0.0, 7 * 55.75}};
    const double bill_discount = 10.0;
    // The header figures come from the lines, and the total excludes tax: 294 + 390.25 = 684.25,
    // tax 14.20, discount 4.50, net 308.20 + 390.25 = 698.45. The bill discount then takes 10 off
    // total and net and adds 10 to discounts.
    for (const CheckoutLine& l : sale.items) {
        sale.total_amount += l.total_amount - l.tax_amount;
        sale.tax_amount += l.tax_amount;
        sale.discount_amount += l.discount_amount;
        sale.net_amount += l.total_amount;
    }
    sale.total_amount -= bill_discount;
    sale.discount_amount += bill_discount;
    sale.net_amount -= bill_discount;
    const CheckoutResult sold = SalesController::process_checkout(sale);
    QVERIFY2(sold.ok, qPrintable(sold.message));

    // take_back fixes the clock at the return's moment, finds the sale by its invoice number, and
    // returns the given quantity of each indexed line, either all restocked or all damaged.
    auto take_back = [&](const QDateTime& when, const std::vector<std::pair<int, double>>& lines,
                         bool restock) {
        Clock::set_fixed(when);
        const auto returnable = returns::find_sale(sold.invoice->invoice_number);
        QVERIFY(returnable);
        ReturnRequest request;
        request.sale_id = returnable->sale_id;
        request.user_id = 1;
        request.reason = QStringLiteral("Customer changed mind");
        for (const auto& [index, quantity] : lines)
            request.lines.push_back(
                {returnable->lines.at(static_cast<size_t>(index)).sale_item_id, quantity, restock});
        const ReturnResult done = returns::record_return(request);
        QVERIFY2(done.ok, qPrintable(done.message));
    };
    // Oil 1 and rice 3 come back damaged, then oil 2 and rice 4 restocked, so all 3 oils and all 7
    // rice come back across the two returns.
    take_back(local(2026, 7, 2, 0, 5), {{0, 1}, {1, 3}}, false);
    take_back(local(2026, 7, 9, 18, 0), {{0, 2}, {1, 4}}, true);
    // In August, July is a closed month and may come from the summary.
    Clock::set_fixed(local(2026, 8, 3, 12, 0));

    const QDate days[] = {QDate(2026, 7, 1), QDate(2026, 7, 2), QDate(2026, 7, 9)};
    for (const QDate& day : days)
        QCOMPARE(differs_from_plain_query(day, day), QString());
    QCOMPARE(differs_from_plain_query(QDate(2026, 7, 1), QDate(2026, 7, 31)), QString());
    // Everything came back: nothing is left of the sale but its invoice.
    const auto month = ReportController::get_sales_report(QDate(2026, 7, 1), QDate(2026, 7, 31));
    QCOMPARE(month->total_invoices, 1);
    // Each figure must lie within half a cent of zero once both parts are back.
    for (const double figure : {month->gross_sales, month->discounts, month->taxes,
                                month->net_revenue, month->net_profit})
        QVERIFY2(std::fabs(figure) < 0.005, qPrintable(QString::number(figure)));
    QCOMPARE(month->products.size(), size_t(2));
    for (const ProductSalesLine& line : month->products) {
        QVERIFY(std::fabs(line.quantity) < 1e-9);
        QVERIFY2(std::fabs(line.revenue) < 0.005, qPrintable(line.name));
    }
    // The first return, on the next local day, took its share of the bill's
    // discount off that day's discounts.
    const auto second = ReportController::get_sales_report(QDate(2026, 7, 2), QDate(2026, 7, 2));
    QCOMPARE(second->total_invoices, 0);
    QVERIFY(second->net_revenue < 0 && second->discounts < 0);
    // CN-0001 is the first credit note, made on 2 July; that day's net revenue is exactly minus
    // its net amount.
    QCOMPARE(second->net_revenue,
             -probe::real("SELECT net_amount FROM sale_returns WHERE credit_note_number = ?",
                          QStringLiteral("CN-0001")));
}

void TestReportController::failures_give_the_failure_values()
{
    add_product(QStringLiteral("Tea"), 1, 2, 0, 5);
    // Dropping sales makes every sales query fail inside the report's own session.
    get_db_session([](Session& s) { s.exec("DROP TABLE sales"); });
    m_store->mark_log();
    // The dashboard falls back to its failure values, zero counts and empty lists, even for the
    // low-stock figures that need only products.
    const DashboardSummary d = ReportController::get_dashboard_summary();
    QCOMPARE(d.total_products, 0);
    QCOMPARE(d.low_stock_count, 0);
    QVERIFY(d.graph_data.empty());
    QVERIFY(d.low_stock_details.empty());
    QVERIFY(!ReportController::get_sales_report(QDate(2026, 1, 1), QDate(2026, 1, 2)));
    const QStringList log = m_store->log_messages();
    QVERIFY(log.filter(QStringLiteral("Error compiling dashboard summary: no such table: sales"))
                .size() == 1);
    QVERIFY(
        log.filter(QStringLiteral("Error compiling sales report: no such table: sales")).size() ==
        1);
    // One "transaction failed" line for each of the two failed reports.
    QVERIFY(log.filter(QStringLiteral("Database session transaction failed: ")).size() == 2);

    QVERIFY(ReportController::get_inventory_report());
    get_db_session([](Session& s) { s.exec("DROP TABLE products"); });
    // The inventory report works until products is dropped; then it returns nothing and logs its
    // error.
    QVERIFY(!ReportController::get_inventory_report());
    QVERIFY(!m_store->log_messages()
                 .filter(QStringLiteral("Error compiling inventory report: "))
                 .isEmpty());
}

void TestReportController::summary_holds_whole_closed_months_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("days");
    // "now" is in mid-June, so every month up to May is closed.
    const QDateTime june(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
    QTest::newRow("exactly whole months")
        << QByteArray("UTC") << QDate(2026, 2, 1) << QDate(2026, 3, 31) << june
        << QStringList{u"2026-02"_s, u"2026-03"_s} << 0;
    // 15 January to 10 April: February and March are whole, plus the 17 days from 15 to 31 January
    // and 10 days of April.
    QTest::newRow("ends inside months")
        << QByteArray("UTC") << QDate(2026, 1, 15) << QDate(2026, 4, 10) << june
        << QStringList{u"2026-02"_s, u"2026-03"_s} << 17 + 10;
    // 3 to 27 February stores 25 days and no month.
    QTest::newRow("shorter than a month") << QByteArray("UTC") << QDate(2026, 2, 3)
                                          << QDate(2026, 2, 27) << june << QStringList{} << 25;
    // Local days west of Greenwich: the first local day starts at 05:00 UTC,
    // so the UTC month of its start is not whole.
    QTest::newRow("local months at UTC-5")
        << QByteArray("America/New_York") << QDate(2026, 2, 1) << QDate(2026, 4, 30) << june
        << QStringList{u"2026-03"_s, u"2026-04"_s} << 27;
    // The current month is read from the sales, never stored.
    QTest::newRow("up to today") << QByteArray("UTC") << QDate(2026, 1, 1) << QDate(2026, 4, 20)
                                 << QDateTime(QDate(2026, 4, 20), QTime(18, 0), Qt::UTC)
                                 << QStringList{u"2026-01"_s, u"2026-02"_s, u"2026-03"_s} << 19;
    // With "now" at the first instant of March, March is current, so neither it nor the rest of
    // the year is stored; only January and February are.
    QTest::newRow("into the future")
        << QByteArray("UTC") << QDate(2026, 1, 1) << QDate(2026, 12, 31)
        << QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC)
        << QStringList{u"2026-01"_s, u"2026-02"_s} << 0;
}

void TestReportController::summary_holds_whole_closed_months()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, stored);
    QFETCH(int, days);
    set_zone(zone.constData());
    Clock::set_fixed(now);
    std::vector<qint64> products;
    for (int i = 0; i < 12; ++i)
        products.push_back(add_product(QStringLiteral("M%1").arg(i), 1 + i % 5, 4 + i, 100));
    // Sales from 20 December 2025 to 10 June 2026 cover every period the rows ask about.
    add_sales_over(QDate(2025, 12, 20), QDate(2026, 6, 10), products);

    int built = 0;
    // The hook fires once per month or day built, and each built period must be stored, hence the
    // sum.
    sales_figures::set_period_built_hook([&](const QString&) { ++built; });
    QCOMPARE(differs_from_plain_query(from, to), QString());
    QCOMPARE(summarized_months(), stored);
    QCOMPARE(summarized(false).size(), days);
    QCOMPARE(built, int(stored.size()) + days);
    // The second report takes them from the summary.
    QCOMPARE(differs_from_plain_query(from, to), QString());
    // The second report builds nothing new.
    QCOMPARE(built, int(stored.size()) + days);
    sales_figures::set_period_built_hook({});
}

void TestReportController::summary_follows_every_change_data()
{
    QTest::addColumn<QString>("change");
    // invalidates says whether February's stored month should stop holding after the change.
    QTest::addColumn<bool>("invalidates");
    // Each change touches February, a summarized month.
    QTest::newRow("back-dated sale")
        << "INSERT INTO sales (invoice_number, user_id, total_amount, discount_amount, "
           "tax_amount, net_amount, payment_method, payment_status, status, created_at) "
           "VALUES ('INV-X', 1, 40, 1, 2, 41, 'Cash', 'Paid', 'Completed', "
           "'2026-02-14 10:00:00.000000')"
        << true;
    // :feb is replaced by the id of the first completed sale on or after 10 February; product 3
    // exists because six products are added.
    QTest::newRow("line added to a sale")
        << "INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, "
           "tax_rate, tax_amount, discount_amount, total_amount) "
           "VALUES (:feb, 3, 4, 5.5, 0, 0, 0, 22)"
        << true;
    QTest::newRow("status changed")
        << "UPDATE sales SET status = 'Refunded' WHERE id = :feb" << true;
    QTest::newRow("sale deleted") << "DELETE FROM sales WHERE id = :feb" << true;
    QTest::newRow("sale moved to March")
        << "UPDATE sales SET created_at = '2026-03-02 08:00:00.000000' WHERE id = :feb" << true;
    QTest::newRow("line changed")
        << "UPDATE sale_items SET quantity = quantity + 5, total_amount = total_amount + 50 "
           "WHERE sale_id = :feb"
        << true;
    QTest::newRow("line deleted") << "DELETE FROM sale_items WHERE sale_id = :feb" << true;
    // The return is dated 20 February, inside the stored month.
    QTest::newRow("goods returned")
        << "INSERT INTO sale_returns (credit_note_number, sale_id, kind, reason, total_amount, "
           "discount_amount, tax_amount, net_amount, points_reversed, points_shortfall, "
           "created_at) VALUES ('CN-0001', :feb, 'Return', 'Damaged', 5, 0.5, 0, 5, 0, 0, "
           "'2026-02-20 10:00:00.000000')"
        << true;
    QTest::newRow("line's cost changed")
        << "UPDATE sale_items SET unit_cost = COALESCE(unit_cost, 0) + 2 WHERE sale_id = :feb"
        << true;
    // The summary holds no product's cost and no name: these change the
    // report (today's cost for the lines that recorded none), not it.
    QTest::newRow("product deleted") << "DELETE FROM products WHERE id = 2" << false;
    QTest::newRow("cost changed") << "UPDATE products SET purchase_price = purchase_price * 3 + 1"
                                  << false;
    QTest::newRow("product renamed")
        << "UPDATE products SET name = 'Renamed', sku = NULL WHERE id = 3" << false;
}

void TestReportController::summary_follows_every_change()
{
    QFETCH(QString, change);
    QFETCH(bool, invalidates);
    // It is 20 May, so January to April are closed.
    Clock::set_fixed(QDateTime(QDate(2026, 5, 20), QTime(9, 0), Qt::UTC));
    std::vector<qint64> products;
    for (int i = 0; i < 6; ++i)
        products.push_back(add_product(QStringLiteral("C%1").arg(i), 2 + i, 7 + i, 100));
    const auto sales = add_sales_over(QDate(2026, 1, 1), QDate(2026, 5, 19), products);
    // The first completed sale stored on or after 10 February; the text comparison works because
    // stored times sort as text.
    const qint64 february = probe::integer(
        "SELECT MIN(id) FROM sales WHERE created_at >= '2026-02-10' AND status = 'Completed'");
    QVERIFY(std::find(sales.begin(), sales.end(), february) != sales.end());

    const QDate from(2026, 1, 1);
    const QDate to(2026, 5, 20);
    QCOMPARE(differs_from_plain_query(from, to), QString());
    const QStringList all = {u"2026-01"_s, u"2026-02"_s, u"2026-03"_s, u"2026-04"_s};
    QCOMPARE(summarized_months(), all);
    // February's days too, for a range that ends inside it.
    QCOMPARE(differs_from_plain_query(QDate(2026, 2, 1), QDate(2026, 2, 20)), QString());
    // The day range also stores February's days; 14 February is later checked against the
    // back-dated sale made on that day.
    QVERIFY(summarized(false).contains(QStringLiteral("2026-02-14")));

    change.replace(QStringLiteral(":feb"), QString::number(february));
    // The change runs as plain SQL, outside any controller.
    get_db_session([&](Session& s) { s.exec(change.toUtf8().constData()); });
    QStringList left = all;
    if (invalidates) {
        left.removeAll(QStringLiteral("2026-02"));
        // Moving the sale to 2 March touches March as well.
        if (change.contains(QStringLiteral("2026-03-02")))
            left.removeAll(QStringLiteral("2026-03"));
    }
    QCOMPARE(summarized_months(), left);
    // 14 February stays stored unless the change is the back-dated sale made on it.
    QCOMPARE(summarized(false).contains(QStringLiteral("2026-02-14")),
             !change.contains(QStringLiteral("INV-X")));
    // Reports stay right after the change and rebuild what it touched, so every month holds again
    // at the end.
    QCOMPARE(differs_from_plain_query(QDate(2026, 2, 1), QDate(2026, 2, 20)), QString());
    QCOMPARE(differs_from_plain_query(from, to), QString());
    QCOMPARE(differs_from_plain_query(QDate(2026, 2, 1), QDate(2026, 2, 28)), QString());
    QCOMPARE(summarized_months(), all);
}

void TestReportController::month_changed_while_built_is_not_stored()
{
    Clock::set_fixed(QDateTime(QDate(2026, 4, 2), QTime(9, 0), Qt::UTC));
    std::vector<qint64> products;
    for (int i = 0; i < 4; ++i)
        products.push_back(add_product(QStringLiteral("R%1").arg(i), 1, 5, 100));
    add_sales_over(QDate(2026, 1, 1), QDate(2026, 3, 31), products);

    // Another till writes a sale into February while the report is building
    // February from what it read a moment before.
    SQLite::Database other(m_store->db_path().toStdString(), SQLite::OPEN_READWRITE);
    other.setBusyTimeout(5000);
    // Once February is built from the report's read, the other connection adds a sale of 500
    // inside it, which moves February's counter.
    sales_figures::set_period_built_hook([&](const QString& period) {
        if (period == QStringLiteral("2026-02"))
            other.exec("INSERT INTO sales (invoice_number, user_id, total_amount, discount_amount, "
                       "tax_amount, "
                       "net_amount, payment_method, payment_status, status, created_at) VALUES "
                       "('INV-LATE', 1, 500, "
                       "0, 0, 500, 'Cash', 'Paid', 'Completed', '2026-02-20 12:00:00.000000')");
    });
    const auto first = ReportController::get_sales_report(QDate(2026, 1, 1), QDate(2026, 3, 31));
    sales_figures::set_period_built_hook({});
    QVERIFY(first);
    // The report is that of the moment it read; February's figures are not kept.
    QCOMPARE(summarized_months(), QStringList({u"2026-01"_s, u"2026-03"_s}));
    QCOMPARE(differs_from_plain_query(QDate(2026, 1, 1), QDate(2026, 3, 31)), QString());
    const auto second = ReportController::get_sales_report(QDate(2026, 1, 1), QDate(2026, 3, 31));
    // The next report reads February again, with the late 500, and now stores it.
    QCOMPARE(second->net_revenue, first->net_revenue + 500);
    QCOMPARE(summarized_months(), QStringList({u"2026-01"_s, u"2026-02"_s, u"2026-03"_s}));
}

void TestReportController::store_without_the_summary_gains_it()
{
    Clock::set_fixed(QDateTime(QDate(2026, 4, 2), QTime(9, 0), Qt::UTC));
    std::vector<qint64> products;
    for (int i = 0; i < 5; ++i)
        products.push_back(add_product(QStringLiteral("O%1").arg(i), 1 + i, 5 + i, 100));
    add_sales_over(QDate(2026, 1, 1), QDate(2026, 4, 1), products);
    const auto before = ReportController::get_sales_report(QDate(2026, 1, 1), QDate(2026, 4, 2));
    QVERIFY(before);

    // A file from before the summary, or restored from one.
    get_db_session([](Session& s) {
        // Drops the summary tables and the seven triggers named with "period" that feed them,
        // leaving a store like one made before them.
        s.exec("DROP TABLE sales_period_summary");
        s.exec("DROP TABLE sales_period_changes");
        auto triggers = s.query(
            "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%period%'");
        QStringList names;
        while (triggers.executeStep())
            names << column::text(triggers.getColumn(0));
        QCOMPARE(names.size(), 7);
        for (const QString& name : names)
            s.exec(("DROP TRIGGER " + name.toStdString()).c_str());
    });
    // init_db brings back the tables and all seven triggers, with an empty summary.
    init_db();
    QCOMPARE(
        probe::integer(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%period%'"),
        7);
    QCOMPARE(probe::rows("sales_period_summary"), 0);
    const auto after = ReportController::get_sales_report(QDate(2026, 1, 1), QDate(2026, 4, 2));
    QVERIFY(after);
    QCOMPARE(after->total_invoices, before->total_invoices);
    QVERIFY(near(after->net_profit, before->net_profit));
    QCOMPARE(after->products.size(), before->products.size());
    // The report rebuilds and stores the closed months without changing its figures.
    QCOMPARE(summarized_months(), QStringList({u"2026-01"_s, u"2026-02"_s, u"2026-03"_s}));
    QCOMPARE(differs_from_plain_query(QDate(2026, 1, 1), QDate(2026, 4, 2)), QString());
}

void TestReportController::summary_that_cannot_be_stored_still_reports()
{
    Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
    std::vector<qint64> products;
    for (int i = 0; i < 3; ++i)
        products.push_back(add_product(QStringLiteral("B%1").arg(i), 1, 5, 100));
    add_sales_over(QDate(2026, 1, 25), QDate(2026, 3, 1), products);
    // Another connection holds the write lock for the whole report.
    SQLite::Database other(m_store->db_path().toStdString(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE on the other connection holds the write lock until ROLLBACK, so the report
    // can read but cannot store.
    other.exec("BEGIN IMMEDIATE");
    m_store->mark_log();
    QCOMPARE(differs_from_plain_query(QDate(2026, 2, 1), QDate(2026, 2, 28)), QString());
    other.exec("ROLLBACK");
    // The failure to store is logged rather than raised, and the figures still match.
    QVERIFY(!m_store->log_messages()
                 .filter(QStringLiteral("Could not store the sales summary of 2026-02: "))
                 .isEmpty());
    QCOMPARE(summarized_months(), QStringList());
    QCOMPARE(differs_from_plain_query(QDate(2026, 2, 1), QDate(2026, 2, 28)), QString());
    // With the lock gone, the same report stores February.
    QCOMPARE(summarized_months(), QStringList({u"2026-02"_s}));
}

void TestReportController::quarter_summary_follows_its_months_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("quarters");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("rebuilt"); // months and days built again after the change
    const QStringList year_end = {u"2025-Q4"_s, u"2026-Q1"_s, u"2026-Q2"_s};
    // Back-dating into February rebuilds February alone; the range covers whole quarters.
    QTest::newRow("across the year's end, a sale back-dated into February")
        << QDate(2025, 10, 1) << QDate(2026, 6, 30) << year_end
        << "INSERT INTO sales (invoice_number, user_id, total_amount, discount_amount, "
           "tax_amount, net_amount, payment_method, payment_status, status, created_at) "
           "VALUES ('INV-X', 1, 40, 1, 2, 41, 'Cash', 'Paid', 'Completed', "
           "'2026-02-14 10:00:00.000000')"
        << QStringList{u"2026-02"_s};
    // From 17 November to 19 July only Q1 and Q2 fall wholly inside; the May line change rebuilds
    // May only.
    QTest::newRow("ragged ends, a line changed in May")
        << QDate(2025, 11, 17) << QDate(2026, 7, 19) << QStringList{u"2026-Q1"_s, u"2026-Q2"_s}
        << "UPDATE sale_items SET quantity = quantity + 5, total_amount = total_amount + 50 "
           "WHERE sale_id = :may"
        << QStringList{u"2026-05"_s};
    // The return counts on the day it was made, in the second quarter: the
    // first, where its sale is, still holds.
    QTest::newRow("a February sale returned in May")
        << QDate(2025, 10, 1) << QDate(2026, 6, 30) << year_end << "RETURN :feb 2026-05-03"
        << QStringList{u"2026-05"_s};
    // Product changes touch no counter, so nothing is rebuilt.
    QTest::newRow("a product deleted since")
        << QDate(2025, 10, 1) << QDate(2026, 6, 30) << year_end
        << "DELETE FROM products WHERE id = 2" << QStringList{};
    // The moved sale leaves February and enters April, so both are rebuilt.
    QTest::newRow("a sale moved to the next quarter")
        << QDate(2025, 10, 1) << QDate(2026, 6, 30) << year_end
        << "UPDATE sales SET created_at = '2026-04-02 08:00:00.000000' WHERE id = :feb"
        << QStringList{u"2026-02"_s, u"2026-04"_s};
}

void TestReportController::quarter_summary_follows_its_months()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, quarters);
    QFETCH(QString, change);
    QFETCH(QStringList, rebuilt);
    // It is 20 July, so everything up to June is closed.
    Clock::set_fixed(QDateTime(QDate(2026, 7, 20), QTime(12, 0), Qt::UTC));
    std::vector<qint64> products;
    for (int i = 0; i < 6; ++i)
        products.push_back(add_product(QStringLiteral("Q%1").arg(i), 2 + i, 7 + i, 100));
    add_sales_over(QDate(2025, 9, 20), QDate(2026, 7, 19), products);
    QStringList built;
    sales_figures::set_period_built_hook([&](const QString& key) { built << key; });

    QCOMPARE(differs_from_plain_query(from, to), QString());
    QCOMPARE(summarized_quarters(), quarters);
    // The next report takes every period from the summary.
    built.clear();
    QCOMPARE(differs_from_plain_query(from, to), QString());
    QCOMPARE(built, QStringList());

    // Gives the id of the first completed sale on or after a date, as text for the replacements
    // below.
    const auto first_completed = [](const char* since) {
        return QString::number(probe::integer(
            "SELECT MIN(id) FROM sales WHERE created_at >= ? AND status = 'Completed'",
            QString::fromLatin1(since)));
    };
    change.replace(QStringLiteral(":feb"), first_completed("2026-02-10"));
    change.replace(QStringLiteral(":may"), first_completed("2026-05-10"));
    // "RETURN <sale id> <date>" is not SQL: it returns that sale whole at 10:00 UTC on the date,
    // through return_rows.
    if (change.startsWith(QStringLiteral("RETURN "))) {
        const QStringList words = change.split(QLatin1Char(' '));
        return_rows::add_return(words[2] + QStringLiteral(" 10:00:00.000000"),
                                words[1].toLongLong(),
                                return_rows::whole_sale(words[1].toLongLong()));
    } else {
        get_db_session([&](Session& s) { s.exec(change.toUtf8().constData()); });
    }
    built.clear();
    QCOMPARE(differs_from_plain_query(from, to), QString());
    // Sorted, because the order in which builds run is not compared.
    built.sort();
    QCOMPARE(built, rebuilt);
    // Once its changed months are rebuilt, each quarter holds again.
    QCOMPARE(summarized_quarters(), quarters);
    sales_figures::set_period_built_hook({});
}

void TestReportController::two_reports_build_each_period_once()
{
    Clock::set_fixed(QDateTime(QDate(2026, 5, 20), QTime(9, 0), Qt::UTC));
    std::vector<qint64> products;
    for (int i = 0; i < 4; ++i)
        products.push_back(add_product(QStringLiteral("T%1").arg(i), 1 + i, 6 + i, 100));
    add_sales_over(QDate(2026, 1, 10), QDate(2026, 5, 19), products);
    const QDate from(2026, 1, 10);
    const QDate to(2026, 5, 20);

    // Each build lingers, so the second report asks while one is being built.
    QMutex guard;
    // The hook runs on both threads, so the map is guarded. The 5 ms sleep outside the lock keeps
    // each build open long enough for the other report to ask for the same period.
    std::map<QString, int> builds;
    sales_figures::set_period_built_hook([&](const QString& key) {
        {
            QMutexLocker locked(&guard);
            ++builds[key];
        }
        QThread::msleep(5);
    });
    std::optional<SalesReport> theirs;
    std::unique_ptr<QThread> other(
        QThread::create([&] { theirs = ReportController::get_sales_report(from, to); }));
    other->start();
    const auto ours = ReportController::get_sales_report(from, to);
    // Waits for the other report before clearing the hook and reading its result, which the lambda
    // writes without a lock.
    other->wait();
    sales_figures::set_period_built_hook({});

    QVERIFY(ours && theirs);
    QVERIFY(!builds.empty());
    // Each period must be built exactly once across both reports.
    for (const auto& [key, count] : builds)
        QVERIFY2(count == 1, qPrintable(key));
    QCOMPARE(theirs->total_invoices, ours->total_invoices);
    QVERIFY(near(theirs->net_revenue, ours->net_revenue));
    QVERIFY(near(theirs->net_profit, ours->net_profit));
    QCOMPARE(theirs->products.size(), ours->products.size());
    QCOMPARE(differs_from_plain_query(from, to), QString());
}

void TestReportController::lean_lines_equal_the_full_report()
{
    Clock::set_fixed(QDateTime(QDate(2026, 5, 20), QTime(9, 0), Qt::UTC));
    std::vector<qint64> products;
    for (int i = 0; i < 9; ++i)
        products.push_back(add_product(QStringLiteral("L%1").arg(i), 1 + i % 4, 5 + i, 100));
    add_sales_over(QDate(2026, 2, 20), QDate(2026, 5, 20), products);
    // Deleting one product leaves its sales in the totals but removes its line, leaving 8 lines of
    // 9.
    get_db_session([&](Session& s) { s.exec("DELETE FROM products WHERE id = ?", products[7]); });
    const QDate from(2026, 2, 20);
    const QDate to(2026, 5, 20);
    int built = 0;
    sales_figures::set_period_built_hook([&](const QString&) { ++built; });
    std::vector<std::pair<int, int>> steps;
    // The progress callback receives (done, total) pairs as periods are built.
    const auto lean = ReportController::get_sales_report_figures(
        from, to, [&](int done, int total) { steps.emplace_back(done, total); });
    sales_figures::set_period_built_hook({});
    const auto full = ReportController::get_sales_report(from, to);
    QVERIFY(lean && full);

    // What the screen shows is the report, less the texts.
    QCOMPARE(lean->totals.total_invoices, full->total_invoices);
    QCOMPARE(lean->totals.gross_sales, full->gross_sales);
    QCOMPARE(lean->totals.discounts, full->discounts);
    QCOMPARE(lean->totals.taxes, full->taxes);
    QCOMPARE(lean->totals.net_revenue, full->net_revenue);
    QCOMPARE(lean->totals.net_profit, full->net_profit);
    QVERIFY(lean->totals.products.empty());
    QCOMPARE(lean->products.size(), full->products.size());
    QCOMPARE(full->products.size(), size_t(8));
    for (size_t i = 0; i < full->products.size(); ++i) {
        QCOMPARE(lean->products[i].product_id, full->products[i].product_id);
        QCOMPARE(lean->products[i].quantity, full->products[i].quantity);
        QCOMPARE(lean->products[i].revenue, full->products[i].revenue);
    }
    QCOMPARE(differs_from_plain_query(from, to), QString());

    // It was told of every month and day it built, from none to all.
    QVERIFY(built > 0);
    QVERIFY(steps.size() >= 2);
    // Progress runs from (0, built) to (built, built), with a total equal to the count the hook
    // kept.
    QCOMPARE(steps.front(), std::make_pair(0, built));
    QCOMPARE(steps.back(), std::make_pair(built, built));
    steps.clear();
    QVERIFY(ReportController::get_sales_report_figures(
        from, to, [&](int done, int total) { steps.emplace_back(done, total); }));
    // With everything stored, a second run builds nothing and reports no progress at all.
    QVERIFY(steps.empty());
}

void TestReportController::dashboard_takes_closed_days_from_the_summary()
{
    // It is 15:00 UTC on 20 May, so the dashboard's week runs from 14 to 20 May, with slot 2 being
    // 16 May.
    Clock::set_fixed(QDateTime(QDate(2026, 5, 20), QTime(15, 0), Qt::UTC));
    std::vector<qint64> products;
    for (int i = 0; i < 5; ++i)
        products.push_back(add_product(QStringLiteral("D%1").arg(i), 1 + i, 6 + i, 100));
    const auto sales = add_sales_over(QDate(2026, 5, 10), QDate(2026, 5, 20), products);
    // A refund on a day of the week, for a sale of an earlier day.
    return_rows::add_return(u"2026-05-17 11:00:00.000000"_s, sales[3],
                            return_rows::whole_sale(sales[3]));
    // The dashboard read before anything is summarized gives the reference figures.
    const DashboardSummary read = ReportController::get_dashboard_summary();

    // The week's closed days summarized by a report, then taken from there.
    QVERIFY(ReportController::get_sales_report(QDate(2026, 5, 12), QDate(2026, 5, 20)));
    // 12 to 19 May are the eight closed days; 20 May is today and stays unstored.
    QCOMPARE(summarized(false).size(), 8);
    const DashboardSummary kept = ReportController::get_dashboard_summary();
    QCOMPARE(kept.graph_data.size(), read.graph_data.size());
    for (size_t k = 0; k < read.graph_data.size(); ++k)
        QCOMPARE(kept.graph_data[k].amount, read.graph_data[k].amount);
    QCOMPARE(kept.today_sales_count, read.today_sales_count);
    QCOMPARE(kept.today_revenue, read.today_revenue);

    // A sale back-dated into one of them: that day is read from its sales.
    add_sale(u"2026-05-16 10:00:00.000000"_s, {{products[0], 2, 50}});
    const DashboardSummary changed = ReportController::get_dashboard_summary();
    // Slot 2, 16 May, gains 2 × 50 = 100, while every other slot keeps its value.
    for (size_t k = 0; k < read.graph_data.size(); ++k)
        QCOMPARE(changed.graph_data[k].amount, read.graph_data[k].amount + (k == 2 ? 100.0 : 0.0));
}

QTEST_GUILESS_MAIN(TestReportController)
#include "test_report_controller.moc"
