#include "controllers/report_workbooks.h"

#include "controllers/operation.h"
#include "controllers/workbook_sheet.h"
#include "database/connection.h"
#include "database/row_reader.h"
#include "local_days.h"
#include "number_format.h"
#include "services/document_text.h"
#include "timestamps.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

using workbook::Sheet;
using workbook::write_workbook;

// Money cells carry the shop's own sign ("Rs.", "₹"), quoted as a spreadsheet
// number format wants literal text; without a sign, plain figures.
std::string money_format(Session& s)
{
    auto row = s.query("SELECT value FROM settings WHERE \"key\" = 'currency_symbol'");
    QString sign = (row.executeStep() ? column::text(row.getColumn(0))
                                      : document_text::default_setting("currency_symbol"))
                       .trimmed();
    sign.remove(QLatin1Char('"'));
    const QString format = sign.isEmpty() ? QStringLiteral("#,##0.00")
                                          : QLatin1Char('"') + sign + QStringLiteral("\"#,##0.00");
    return format.toStdString();
}

void report(const ExportProgress& progress, qint64 done, qint64 total)
{
    if (progress && (done % 1000 == 0 || done == total) && !progress(done, total))
        throw workbook::Cancelled();
}

// Data rows are as high as Sheet::data_row makes them.
constexpr double kDataRowHeight = 20.0;

// The returns sheet's first money column (Taxable, Discount, Tax, Refund),
// which line up with the sales sheet's Subtotal, Discount, Tax, Net Total.
constexpr int kReturnsMoney = 7;

// The credit notes made in the range, newest first, and their totals.
void write_returns(Session& s, lxw_workbook* book, const local_days::StoredRange& range,
                   const QDate& start, const QDate& end, const std::string& money_cells,
                   const std::function<void()>& row_written)
{
    RowReader ret(s, "SELECT r.id, r.credit_note_number, r.created_at, s.invoice_number, "
                     "c.name, r.kind, r.reason, r.total_amount, r.discount_amount, "
                     "r.tax_amount, r.net_amount FROM sale_returns r "
                     "LEFT JOIN sales s ON s.id = r.sale_id "
                     "LEFT JOIN customers c ON c.id = r.customer_id "
                     "WHERE r.created_at >= ? AND r.created_at < ? "
                     "ORDER BY r.created_at DESC, r.id DESC");
    ret.bind(1, range.first).bind(2, range.past);
    RowReader tenders(s, "SELECT tender, amount FROM sale_return_payments WHERE return_id = ? "
                         "ORDER BY id");

    Sheet sheet(book, "Returns", 11);
    const QString day = QStringLiteral("yyyy-MM-dd");
    sheet.title(QStringLiteral("RETURNS (%1 to %2)").arg(start.toString(day), end.toString(day)),
                10, 0xB91C1C);
    sheet.headers({QStringLiteral("Credit Note"), QStringLiteral("Date & Time"),
                   QStringLiteral("Invoice Number"), QStringLiteral("Customer"),
                   QStringLiteral("Type"), QStringLiteral("Reason"), QStringLiteral("Refunded To"),
                   QStringLiteral("Taxable"), QStringLiteral("Discount"), QStringLiteral("Tax"),
                   QStringLiteral("Refund")});
    lxw_format* centred = sheet.bordered();
    format_set_align(centred, LXW_ALIGN_CENTER);
    lxw_format* plain = sheet.bordered();
    lxw_format* money = sheet.bordered();
    format_set_num_format(money, money_cells.c_str());
    format_set_align(money, LXW_ALIGN_RIGHT);

    constexpr int kMoneyColumns = 4;
    double sums[kMoneyColumns] = {0.0, 0.0, 0.0, 0.0};
    int row = 3;
    while (ret.next()) {
        sheet.data_row(row);
        sheet.text(row, 0, ret.text(1), centred);
        sheet.text(row, 1,
                   timestamps::to_local_text(ret.text(2), QStringLiteral("yyyy-MM-dd HH:mm")),
                   centred);
        sheet.text(row, 2, ret.text(3), centred);
        sheet.text(row, 3, ret.is_null(4) ? QStringLiteral("Walk-in Customer") : ret.text(4),
                   plain);
        sheet.text(row, 4, ret.text(5), centred);
        sheet.text(row, 5, ret.text(6), plain);
        // Each tender the refund went back through, with its amount.
        QStringList paid;
        tenders.reset();
        tenders.bind(1, ret.integer(0));
        while (tenders.next())
            paid << tenders.text(0) + QLatin1Char(' ') + number_format::fixed(tenders.real(1), 2);
        sheet.text(row, 6, paid.join(QStringLiteral(", ")), plain);
        for (int k = 0; k < kMoneyColumns; ++k) {
            const double value = ret.real(7 + k);
            sums[k] += value;
            sheet.real(row, kReturnsMoney + k, value, money);
        }
        ++row;
        row_written();
    }

    const auto [label, total_money] = sheet.totals_looks(money_cells);
    sheet.text(row, kReturnsMoney - 1, QStringLiteral("Totals:"), label);
    for (int k = 0; k < kMoneyColumns; ++k) {
        if (row == 3) {
            sheet.real(row, kReturnsMoney + k, 0.0, total_money);
        } else {
            const QChar letter(QLatin1Char('A').unicode() + kReturnsMoney + k);
            sheet.formula(row, kReturnsMoney + k,
                          QStringLiteral("=SUM(%1%2:%1%3)").arg(letter).arg(4).arg(row), sums[k],
                          total_money);
        }
    }
    sheet.set_widths(12);
}

} // namespace

bool ReportWorkbooks::export_sales_to_excel(const QDate& start, const QDate& end,
                                            const QString& filepath, const ExportProgress& progress)
try {
    return run_operation(
        [&] {
            get_db_read_session([&](Session& s) {
                const auto range = local_days::stored_range(start, end);
                const qint64 sales_count =
                    s.scalar_int(
                         "SELECT COUNT(*) FROM sales WHERE created_at >= ? AND created_at < ?",
                         range.first, range.past)
                        .value_or(0);
                // The credit notes made in the range (whatever the day of
                // their sale): listed on their own sheet, and taken off the
                // sales' totals.
                RowReader returned(s,
                                   "SELECT COUNT(*), TOTAL(total_amount), TOTAL(discount_amount), "
                                   "TOTAL(tax_amount), TOTAL(net_amount) FROM sale_returns "
                                   "WHERE created_at >= ? AND created_at < ?");
                returned.bind(1, range.first).bind(2, range.past);
                returned.next();
                const qint64 returns_count = returned.integer(0);
                const double returned_sums[] = {returned.real(1), returned.real(2),
                                                returned.real(3), returned.real(4)};
                const qint64 total = sales_count + returns_count;
                const std::string money_cells = money_format(s);
                RowReader sale(s, "SELECT s.invoice_number, s.created_at, u.full_name, c.name, "
                                  "s.payment_method, s.total_amount, s.discount_amount, "
                                  "s.tax_amount, s.net_amount FROM sales s "
                                  "LEFT JOIN users u ON u.id = s.user_id "
                                  "LEFT JOIN customers c ON c.id = s.customer_id "
                                  "WHERE s.created_at >= ? AND s.created_at < ? "
                                  "ORDER BY s.created_at DESC, s.id DESC");
                sale.bind(1, range.first).bind(2, range.past);
                write_workbook(filepath, [&](workbook::Book& book) {
                    Sheet sheet(book.handle(), "Sales Report", 9);
                    const QString day = QStringLiteral("yyyy-MM-dd");
                    sheet.title(QStringLiteral("SALES REPORT (%1 to %2)")
                                    .arg(start.toString(day), end.toString(day)),
                                8, 0x4F46E5);
                    sheet.headers({QStringLiteral("Invoice Number"), QStringLiteral("Date & Time"),
                                   QStringLiteral("Cashier"), QStringLiteral("Customer"),
                                   QStringLiteral("Payment Mode"), QStringLiteral("Subtotal"),
                                   QStringLiteral("Discount"), QStringLiteral("Tax"),
                                   QStringLiteral("Net Total")});
                    lxw_format* centred = sheet.bordered();
                    format_set_align(centred, LXW_ALIGN_CENTER);
                    lxw_format* plain = sheet.bordered();
                    lxw_format* money = sheet.bordered();
                    format_set_num_format(money, money_cells.c_str());
                    format_set_align(money, LXW_ALIGN_RIGHT);

                    workbook::RowStream& rows = book.rows(sheet.handle(), &sheet);
                    timestamps::LocalMinutes local_minute;
                    int row = 3;
                    constexpr int kFirstMoney = 5;
                    constexpr int kMoneyColumns = 4;
                    double sums[kMoneyColumns] = {0.0, 0.0, 0.0, 0.0};
                    qint64 done = 0;
                    while (sale.next()) {
                        rows.row(row, kDataRowHeight);
                        rows.text(0, sale.utf8(0), centred);
                        // Shown in the shop's local time, like every time a person reads.
                        rows.text(1, local_minute(sale.utf8(1)), centred);
                        rows.text(2, sale.utf8(2), plain);
                        rows.text(3,
                                  sale.is_null(3) ? std::string_view("Walk-in Customer")
                                                  : sale.utf8(3),
                                  plain);
                        rows.text(4, sale.utf8(4), centred);
                        for (int k = 0; k < kMoneyColumns; ++k) {
                            const double value = sale.real(kFirstMoney + k);
                            sums[k] += value;
                            rows.real(kFirstMoney + k, value, money);
                        }
                        ++row;
                        report(progress, ++done, total);
                    }

                    const auto [label, total_money] = sheet.totals_looks(money_cells);
                    sheet.text(row, kFirstMoney - 1, QStringLiteral("Totals:"), label);
                    const int end_row = row; // the last sale row, counted from 1
                    for (int k = 0; k < kMoneyColumns; ++k) {
                        if (done == 0) {
                            // No sales: plain zeros rather than a sum over no rows.
                            sheet.real(row, kFirstMoney + k, 0.0, total_money);
                        } else {
                            const QChar letter(QLatin1Char('A').unicode() + kFirstMoney + k);
                            sheet.formula(
                                row, kFirstMoney + k,
                                QStringLiteral("=SUM(%1%2:%1%3)").arg(letter).arg(4).arg(end_row),
                                sums[k], total_money);
                        }
                    }
                    // Less the returns sheet's totals, and what stays sold. Rows
                    // are written in order: the workbook streams them to disk.
                    const int totals_row = row + 1; // counted from 1
                    const int returns_totals_row = 4 + static_cast<int>(returns_count);
                    sheet.text(row + 1, kFirstMoney - 1, QStringLiteral("Less returns:"), label);
                    for (int k = 0; k < kMoneyColumns; ++k) {
                        if (returns_count == 0) {
                            // No returns: plain zeros, as for a range without sales.
                            sheet.real(row + 1, kFirstMoney + k, 0.0, total_money);
                            continue;
                        }
                        const QChar returns_letter(QLatin1Char('A').unicode() + kReturnsMoney + k);
                        sheet.formula(row + 1, kFirstMoney + k,
                                      QStringLiteral("=Returns!%1%2")
                                          .arg(returns_letter)
                                          .arg(returns_totals_row),
                                      returned_sums[k], total_money);
                    }
                    sheet.text(row + 2, kFirstMoney - 1, QStringLiteral("Net of returns:"), label);
                    for (int k = 0; k < kMoneyColumns; ++k) {
                        const QChar letter(QLatin1Char('A').unicode() + kFirstMoney + k);
                        sheet.formula(row + 2, kFirstMoney + k,
                                      QStringLiteral("=%1%2-%1%3")
                                          .arg(letter)
                                          .arg(totals_row)
                                          .arg(totals_row + 1),
                                      sums[k] - returned_sums[k], total_money);
                    }
                    sheet.set_widths(12);

                    write_returns(s, book.handle(), range, start, end, money_cells,
                                  [&] { report(progress, ++done, total); });
                    // Packing the file still asks, with the rows as they ended.
                    book.set_go_on([&progress, done, total] { return progress(done, total); });
                });
            });
            logger::info(QStringLiteral("Sales report spreadsheet saved: ") + filepath);
            return true;
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error exporting sales report to Excel: ") + e);
            return false;
        });
} catch (const workbook::Cancelled&) {
    logger::info(QStringLiteral("Sales report export cancelled: ") + filepath);
    return false;
}

bool ReportWorkbooks::export_inventory_to_excel(const QString& filepath,
                                                const ExportProgress& progress)
try {
    return run_operation(
        [&] {
            get_db_read_session([&](Session& s) {
                const qint64 total = s.scalar_int("SELECT COUNT(*) FROM products").value_or(0);
                RowReader product(
                    s, "SELECT p.id, p.name, p.sku, p.barcode, c.name, p.purchase_price, "
                       "p.selling_price, p.stock_qty, IFNULL(p.sold_by_weight, 0) FROM products p "
                       "LEFT JOIN categories c ON c.id = p.category_id");
                const std::string money_cells = money_format(s);
                write_workbook(filepath, [&](workbook::Book& book) {
                    Sheet sheet(book.handle(), "Inventory Valuation", 9);
                    sheet.title(QStringLiteral("INVENTORY VALUATION & STOCK REPORT"), 8, 0x10B981);
                    sheet.headers({QStringLiteral("Product ID"), QStringLiteral("Name"),
                                   QStringLiteral("SKU"), QStringLiteral("Barcode"),
                                   QStringLiteral("Category"), QStringLiteral("Cost Price"),
                                   QStringLiteral("Sale Price"), QStringLiteral("Current Stock"),
                                   QStringLiteral("Stock Valuation")});
                    lxw_format* centred = sheet.bordered();
                    format_set_align(centred, LXW_ALIGN_CENTER);
                    lxw_format* plain = sheet.bordered();
                    lxw_format* money = sheet.bordered();
                    format_set_num_format(money, money_cells.c_str());
                    format_set_align(money, LXW_ALIGN_RIGHT);
                    lxw_format* quantity = sheet.bordered();
                    format_set_num_format(quantity, "#,##0.00");
                    format_set_align(quantity, LXW_ALIGN_RIGHT);
                    // Goods sold by weight to the gram.
                    lxw_format* grams = sheet.bordered();
                    format_set_num_format(grams, "#,##0.000");
                    format_set_align(grams, LXW_ALIGN_RIGHT);

                    auto or_dash = [](std::string_view text) {
                        return text.empty() ? std::string_view("-") : text;
                    };
                    workbook::RowStream& rows = book.rows(sheet.handle(), &sheet);
                    int row = 3;
                    qint64 done = 0;
                    double valuation = 0.0;
                    std::string stock_value;
                    while (product.next()) {
                        const double cost = product.real(5);
                        const double stock = product.real(7);
                        rows.row(row, kDataRowHeight);
                        rows.integer(0, product.integer(0), centred);
                        rows.text(1, product.utf8(1), plain);
                        rows.text(2, or_dash(product.utf8(2)), centred);
                        rows.text(3, or_dash(product.utf8(3)), centred);
                        rows.text(4,
                                  product.is_null(4) ? std::string_view("Uncategorized")
                                                     : product.utf8(4),
                                  plain);
                        rows.real(5, cost, money);
                        rows.real(6, product.real(6), money);
                        rows.real(7, stock, product.integer(8) != 0 ? grams : quantity);
                        const std::string excel_row = std::to_string(row + 1);
                        stock_value.assign("F").append(excel_row).append("*H").append(excel_row);
                        rows.formula(8, stock_value, cost * stock, money);
                        valuation += cost * stock;
                        ++row;
                        report(progress, ++done, total);
                    }

                    // Packing the file still asks, with the rows as they ended.
                    book.set_go_on([&progress, done, total] { return progress(done, total); });
                    // The value of the whole stock, below its rows.
                    const auto [label, total_money] = sheet.totals_looks(money_cells);
                    sheet.text(row, 7, QStringLiteral("Totals:"), label);
                    if (done == 0)
                        sheet.real(row, 8, 0.0, total_money);
                    else
                        sheet.formula(row, 8, QStringLiteral("=SUM(I4:I%1)").arg(row), valuation,
                                      total_money);
                    sheet.set_widths(11);
                });
            });
            logger::info(QStringLiteral("Inventory report spreadsheet saved: ") + filepath);
            return true;
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error exporting inventory to Excel: ") + e);
            return false;
        });
} catch (const workbook::Cancelled&) {
    logger::info(QStringLiteral("Inventory report export cancelled: ") + filepath);
    return false;
}
