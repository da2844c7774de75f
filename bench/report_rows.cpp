#include "report_rows.h"

#include "config.h"
#include "controllers/report_controller.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "local_days.h"
#include "views/reports/dashboard_view.h"
#include "views/reports/report_view.h"

#include <QCoreApplication>
#include <QDir>

#include <functional>
#include <memory>
#include <optional>

namespace {

template <typename... Args> void drain(const char* sql, const Args&... args)
{
    get_db_session([&](Session& s) {
        auto row = s.query(sql, args...);
        const int columns = row.getColumnCount();
        while (row.executeStep()) {
            for (int c = 0; c < columns; ++c)
                (void)row.getColumn(c).getText();
        }
    });
}

// The dashboard's figures as plain statements, one per figure and day.
void bare_dashboard()
{
    const QDate today = local_days::today();
    for (int offset = 6; offset >= 0; --offset) {
        const auto day = local_days::stored_range(today.addDays(-offset), today.addDays(-offset));
        drain(
            "SELECT COUNT(id), SUM(net_amount) FROM sales WHERE created_at >= ? AND created_at < ? "
            "AND status = 'Completed'",
            day.first, day.past);
    }
    drain("SELECT COUNT(*) FROM products");
    drain("SELECT COUNT(*) FROM customers");
    drain("SELECT COUNT(*) FROM products WHERE stock_qty + 0 <= min_stock_alert + 0");
    drain("SELECT s.invoice_number, c.name, s.net_amount, s.created_at FROM sales s LEFT JOIN "
          "customers c "
          "ON c.id = s.customer_id ORDER BY s.created_at DESC LIMIT 5");
    drain("SELECT name, stock_qty, min_stock_alert FROM products WHERE stock_qty + 0 <= "
          "min_stock_alert + 0 "
          "ORDER BY stock_qty + 0 LIMIT 5");
}

// The sales report as the plain statements that define it: totals, the
// margin over every line joined to its product, and the per-product grouping.
void bare_sales_report(const QDate& start, const QDate& end)
{
    const auto range = local_days::stored_range(start, end);
    drain("SELECT COUNT(id), SUM(total_amount), SUM(discount_amount), SUM(tax_amount), "
          "SUM(net_amount) "
          "FROM sales WHERE created_at >= ? AND created_at < ? AND status = 'Completed'",
          range.first, range.past);
    drain("SELECT SUM((si.unit_price - COALESCE(si.unit_cost, p.purchase_price, 0)) * "
          "si.quantity) FROM sale_items si "
          "JOIN sales s ON s.id = si.sale_id LEFT JOIN products p ON p.id = si.product_id "
          "WHERE s.created_at >= ? AND s.created_at < ? AND s.status = 'Completed'",
          range.first, range.past);
    drain("SELECT p.name, p.sku, SUM(si.quantity), SUM(si.total_amount) AS revenue FROM products p "
          "JOIN sale_items si ON si.product_id = p.id JOIN sales s ON s.id = si.sale_id "
          "WHERE s.created_at >= ? AND s.created_at < ? AND s.status = 'Completed' "
          "GROUP BY p.id ORDER BY revenue DESC",
          range.first, range.past);
}

// The GSTR-1 workbook's figures as one plain grouping of the month's lines
// by invoice, rate and HSN code, the product read for each line.
void bare_gstr1(const QDate& month)
{
    const auto range = local_days::stored_range(month, month.addMonths(1).addDays(-1));
    drain("SELECT si.sale_id, si.tax_rate, p.hsn_code, p.unit, SUM(si.quantity), "
          "SUM(si.total_amount - si.tax_amount), SUM(si.tax_amount), s.invoice_number, "
          "s.created_at, s.net_amount FROM sales s JOIN sale_items si ON si.sale_id = s.id "
          "LEFT JOIN products p ON p.id = si.product_id "
          "WHERE s.created_at >= ? AND s.created_at < ? AND s.status = 'Completed' "
          "GROUP BY si.sale_id, si.tax_rate, p.hsn_code, p.unit ORDER BY si.sale_id",
          range.first, range.past);
}

// The return is only a regular taxpayer's: the export runs as one, and the
// store is left as the other rows expect it.
void as_regular_shop(const std::function<void()>& work)
{
    auto put = [](const char* key, const QString& value) {
        get_db_session([&](Session& s) {
            s.exec("INSERT OR REPLACE INTO settings (\"key\", value) VALUES (?, ?)",
                   QLatin1String(key), value);
        });
    };
    auto read = [](const char* key) {
        return get_db_session([&](Session& s) {
            auto row = s.query("SELECT value FROM settings WHERE \"key\" = ?", QLatin1String(key));
            return row.executeStep() ? std::optional<QString>(column::text(row.getColumn(0)))
                                     : std::nullopt;
        });
    };
    const auto gstin = read("store_gstin");
    const auto registration = read("gst_registration");
    put("store_gstin", QStringLiteral("29AAGCB7383J1Z4"));
    put("gst_registration", QStringLiteral("Regular"));
    work();
    put("store_gstin", gstin.value_or(QString()));
    put("gst_registration", registration.value_or(QStringLiteral("Unregistered")));
}

} // namespace

std::vector<BenchRow> report_rows(const StoreSize&)
{
    const QDate today = local_days::today();
    const QDate year_ago = today.addDays(-364);
    const QString folder = QDir(config::paths().DATA_DIR).filePath(QStringLiteral("bench-exports"));
    QDir().mkpath(folder);

    // Built on first use, inside the timed runs' warm-up.
    auto dashboard = std::make_shared<std::unique_ptr<DashboardView>>();
    auto reports = std::make_shared<std::unique_ptr<ReportView>>();

    std::vector<BenchRow> rows;
    rows.push_back({QStringLiteral("dashboard refresh_view"),
                    [dashboard] {
                        if (!*dashboard)
                            *dashboard = std::make_unique<DashboardView>();
                        (*dashboard)->refresh_view();
                    },
                    [] { bare_dashboard(); },
                    30,
                    50.0,
                    {}});
    BenchRow year{QStringLiteral("get_sales_report over 1 year"),
                  [=] { ReportController::get_sales_report(year_ago, today); },
                  [=] { bare_sales_report(year_ago, today); },
                  10,
                  500.0,
                  {}};
    year.bare_runs = 1;
    rows.push_back(year);
    // What the reports screen asks for: the same figures, lines without names.
    rows.push_back({QStringLiteral("get_sales_report over 1 year, lines without names"),
                    [=] { ReportController::get_sales_report(year_ago, today, false); },
                    {},
                    10,
                    500.0,
                    {}});
    // The first report after the summary of closed months and days is lost
    // (a new store, or every one changed): each built from its sales and stored.
    BenchRow building{
        QStringLiteral("get_sales_report over 1 year, summary built"),
        [=] { ReportController::get_sales_report(year_ago, today); },
        {},
        3,
        0.0,
        [] { get_db_session([](Session& s) { s.exec("DELETE FROM sales_period_summary"); }); }};
    rows.push_back(building);
    rows.push_back({QStringLiteral("get_sales_report over 8 days"),
                    [=] { ReportController::get_sales_report(today.addDays(-7), today); },
                    [=] { bare_sales_report(today.addDays(-7), today); },
                    10,
                    0.0,
                    {}});
    // What the reports screen asks for when it opens: the same figures, the
    // lines without their texts.
    rows.push_back({QStringLiteral("get_sales_report over 8 days, lines without names"),
                    [=] { ReportController::get_sales_report_figures(today.addDays(-7), today); },
                    {},
                    10,
                    100.0,
                    {}});
    // The till reports over the open session of 5,000 sales (the generator's
    // newest). The Z's close is written and rolled back, so every run closes
    // the same session.
    const auto bare_session = [] {
        drain("SELECT COUNT(*), SUM(total_amount), SUM(discount_amount), SUM(tax_amount) "
              "FROM sales WHERE session_id = (SELECT id FROM till_sessions "
              "WHERE closed_at IS NULL)");
        drain("SELECT p.tender, SUM(p.amount) FROM sales s JOIN sale_payments p "
              "ON p.sale_id = s.id WHERE s.session_id = (SELECT id FROM till_sessions "
              "WHERE closed_at IS NULL) GROUP BY p.tender");
    };
    rows.push_back({QStringLiteral("X report over a session of 5,000 sales"),
                    [] { till_sessions::x_report(1); },
                    bare_session,
                    30,
                    50.0,
                    {}});
    rows.push_back({QStringLiteral("Z report over a session of 5,000 sales (close rolled back)"),
                    [] {
                        Session s(Database::connection(), Session::Kind::Write);
                        CloseCount count;
                        count.reason = QStringLiteral("bench");
                        if (!till_sessions::close_in(s, 1, count).ok)
                            throw std::runtime_error("no open till session to close");
                        s.finish_rollback();
                    },
                    bare_session,
                    30,
                    50.0,
                    {}});
    rows.push_back(
        {QStringLiteral("get_inventory_report"),
         [] { ReportController::get_inventory_report(); },
         [] {
             drain("SELECT id, name, sku, barcode, stock_qty, min_stock_alert, purchase_price, "
                   "selling_price FROM products");
         },
         10,
         0.0,
         {}});
    rows.push_back({QStringLiteral("reports screen refresh_view"),
                    [reports] {
                        if (!*reports)
                            *reports = std::make_unique<ReportView>();
                        (*reports)->refresh_view();
                    },
                    {},
                    10,
                    0.0,
                    // Untimed: the previous run's reports are finished first.
                    [reports] {
                        while (*reports && (*reports)->reports_pending())
                            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                    }});
    // The screen computes its reports off the GUI thread: the row above is
    // what the window waits for, this one until the figures are on screen.
    rows.push_back({QStringLiteral("reports screen refresh until figures shown"),
                    [reports] {
                        if (!*reports)
                            *reports = std::make_unique<ReportView>();
                        (*reports)->refresh_view();
                        while ((*reports)->reports_pending())
                            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                    },
                    {},
                    10,
                    0.0,
                    {}});
    BenchRow sales_export{QStringLiteral("export_sales_to_excel, 30 days"),
                          [=] {
                              ReportController::export_sales_to_excel(
                                  today.addDays(-29), today,
                                  folder + QStringLiteral("/sales.xlsx"));
                          },
                          {},
                          3,
                          0.0,
                          {}};
    rows.push_back(sales_export);
    BenchRow stock_export{QStringLiteral("export_inventory_to_excel"),
                          [=] {
                              ReportController::export_inventory_to_excel(
                                  folder + QStringLiteral("/stock.xlsx"));
                          },
                          {},
                          3,
                          0.0,
                          {}};
    rows.push_back(stock_export);
    // Last month, whole: about 76,000 invoices at 1M sales, 760,000 at 10M.
    const QDate last_month = QDate(today.year(), today.month(), 1).addMonths(-1);
    BenchRow gstr1{QStringLiteral("GSTR-1 workbook for a month"),
                   [=] {
                       as_regular_shop([&] {
                           const OpResult result = ReportController::export_gstr1_to_excel(
                               last_month, folder + QStringLiteral("/gstr1.xlsx"));
                           if (!result.ok)
                               qWarning("%s", qPrintable(result.message));
                       });
                   },
                   [=] { bare_gstr1(last_month); },
                   3,
                   10000.0,
                   {}};
    gstr1.bare_runs = 1;
    gstr1.warmup = 1;
    rows.push_back(gstr1);
    return rows;
}
