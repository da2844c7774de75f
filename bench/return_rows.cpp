#include "return_rows.h"

#include "core_rows.h"

#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "database/settings_store.h"
#include "views/till/return_dialog.h"

#include <QApplication>

#include <random>

namespace {

// A cash sale of `lines` products of the store; its invoice number.
QString sale_of(int lines, const StoreSize& size)
{
    std::mt19937_64 rng(size.seed + 26);
    CheckoutRequest r = checkout_of(lines, rng, size.products);
    r.customer_id.reset(); // a walk-in's sale
    const CheckoutResult result = SalesController::process_checkout(r);
    return result.ok && result.invoice ? result.invoice->invoice_number : QString();
}

void drain(const char* sql, const QString& value)
{
    get_db_read_session([&](Session& s) {
        auto row = s.query(sql, value);
        while (row.executeStep()) {
            for (int c = 0; c < row.getColumnCount(); ++c)
                (void)row.getColumn(c).getText();
        }
    });
}

} // namespace

std::vector<BenchRow> return_rows(const StoreSize& size)
{
    const QString invoice = sale_of(20, size);
    const SettingsMap settings = read_settings().value_or(SettingsMap{});
    std::vector<BenchRow> rows;
    if (invoice.isEmpty()) {
        // A sale not found would stop the run on a message box.
        qWarning("The 20-line sale for the return rows could not be recorded; they are left out.");
        return rows;
    }
    // The dialog built and shown, the sale found by its number, its lines
    // and refund drawn: what the cashier waits on after the scan.
    rows.push_back(
        {QStringLiteral("open the return dialog, 20-line sale"),
         [invoice, settings] {
             ReturnDialog dialog(1, std::nullopt, QString(), settings, nullptr);
             dialog.show();
             dialog.find(invoice);
             QCoreApplication::processEvents();
             dialog.close();
         },
         [invoice] {
             drain("SELECT s.*, c.name FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
                   "WHERE s.invoice_number = ?",
                   invoice);
             drain("SELECT si.*, p.name, (SELECT IFNULL(SUM(ri.quantity), 0) FROM "
                   "sale_return_items ri WHERE ri.sale_item_id = si.id) FROM sale_items si "
                   "JOIN products p ON p.id = si.product_id WHERE si.sale_id = (SELECT id FROM "
                   "sales WHERE invoice_number = ?) ORDER BY si.id",
                   invoice);
         },
         30,
         16.0,
         {}});
    return rows;
}
