#include "controllers/report_workbooks.h"

#include "controllers/operation.h"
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
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

constexpr lxw_color_t kBorderColour = 0xD1D5DB;

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(lxw_strerror(error));
}

// Characters as a person counts them (a letter outside the BMP is one).
int char_count(const QString& text)
{
    int count = 0;
    for (const QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

#ifdef Q_OS_WIN
std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}
#else
std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}
#endif

// One sheet being written, with the width each column will need.
class Sheet
{
public:
    Sheet(lxw_workbook* workbook, const char* name, int columns)
        : m_book(workbook), m_widths(columns, 0)
    {
        m_sheet = workbook_add_worksheet(workbook, name);
        if (!m_sheet)
            throw std::runtime_error("cannot add the worksheet");
    }

    lxw_format* format() { return workbook_add_format(m_book); }

    // Every data cell has a thin grey border.
    lxw_format* bordered()
    {
        lxw_format* f = format();
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, kBorderColour);
        return f;
    }

    void title(const QString& text, int last_column, lxw_color_t fill)
    {
        lxw_format* f = format();
        format_set_font_name(f, "Calibri");
        format_set_font_size(f, 16);
        format_set_bold(f);
        format_set_font_color(f, 0xFFFFFF);
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, fill);
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        check(worksheet_set_row(m_sheet, 0, 40, nullptr));
        check(worksheet_merge_range(m_sheet, 0, 0, 0, static_cast<lxw_col_t>(last_column),
                                    text.toUtf8().constData(), f));
        note(0, char_count(text));
    }

    void headers(const QStringList& names)
    {
        lxw_format* f = bordered();
        format_set_font_name(f, "Calibri");
        format_set_font_size(f, 11);
        format_set_bold(f);
        format_set_font_color(f, 0x1F2937);
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, 0xE5E7EB);
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        check(worksheet_set_row(m_sheet, 2, 25, nullptr));
        for (int c = 0; c < names.size(); ++c)
            text(2, c, names[c], f);
    }

    // The bold, right-aligned label and money of a totals row.
    std::pair<lxw_format*, lxw_format*> totals_looks(const std::string& money_format)
    {
        lxw_format* label = format();
        format_set_font_name(label, "Calibri");
        format_set_bold(label);
        format_set_align(label, LXW_ALIGN_RIGHT);
        lxw_format* money = format();
        format_set_font_name(money, "Calibri");
        format_set_bold(money);
        format_set_num_format(money, money_format.c_str());
        format_set_align(money, LXW_ALIGN_RIGHT);
        return {label, money};
    }

    void data_row(int row)
    {
        check(worksheet_set_row(m_sheet, static_cast<lxw_row_t>(row), 20, nullptr));
    }

    // Store texts are always text cells: "=x" stays text, "007" keeps its zeros.
    void text(int row, int column, const QString& value, lxw_format* f)
    {
        if (value.isEmpty())
            check(worksheet_write_blank(m_sheet, cell_row(row), cell_col(column), f));
        else
            check(worksheet_write_string(m_sheet, cell_row(row), cell_col(column),
                                         value.toUtf8().constData(), f));
        note(column, char_count(value));
    }

    void real(int row, int column, double value, lxw_format* f)
    {
        check(worksheet_write_number(m_sheet, cell_row(row), cell_col(column), value, f));
        note(column, value == 0.0 ? 0 : char_count(number_format::shortest(value)));
    }

    void integer(int row, int column, qint64 value, lxw_format* f)
    {
        check(worksheet_write_number(m_sheet, cell_row(row), cell_col(column),
                                     static_cast<double>(value), f));
        note(column, value == 0 ? 0 : char_count(QString::number(value)));
    }

    // A formula with the value we computed, so readers that do not
    // recalculate show the right figure.
    void formula(int row, int column, const QString& text_of_formula, double value, lxw_format* f)
    {
        check(worksheet_write_formula_num(m_sheet, cell_row(row), cell_col(column),
                                          text_of_formula.toUtf8().constData(), f, value));
        note(column, char_count(text_of_formula));
    }

    // Longest text plus 3, and never under the sheet's minimum.
    void set_widths(int minimum)
    {
        for (size_t c = 0; c < m_widths.size(); ++c) {
            const double width = std::max(m_widths[c] + 3, minimum);
            check(worksheet_set_column(m_sheet, static_cast<lxw_col_t>(c),
                                       static_cast<lxw_col_t>(c), width, nullptr));
        }
    }

private:
    static lxw_row_t cell_row(int row) { return static_cast<lxw_row_t>(row); }
    static lxw_col_t cell_col(int column) { return static_cast<lxw_col_t>(column); }
    void note(int column, int length)
    {
        int& width = m_widths[static_cast<size_t>(column)];
        width = std::max(width, length);
    }

    lxw_workbook* m_book;
    lxw_worksheet* m_sheet = nullptr;
    std::vector<int> m_widths;
};

// Builds the workbook next to the target and moves it over the target only
// once it is complete: a failed export never leaves a broken file in place of
// the one that was there.
template <typename Fill> void write_workbook(const QString& filepath, Fill fill)
{
    const QFileInfo target(filepath);
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                            QStringLiteral(".partial-%1").arg(QCoreApplication::applicationPid());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(partial).constData(), &options);
    if (!book)
        throw std::runtime_error("cannot start the workbook");
    try {
        fill(book);
    } catch (...) {
        workbook_close(book);
        QFile::remove(partial);
        throw;
    }
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(partial);
        throw std::runtime_error(lxw_strerror(closed));
    }
    std::error_code error;
    std::filesystem::rename(fs_path(partial), fs_path(filepath), error);
    if (error) {
        QFile::remove(partial);
        throw std::runtime_error(error.message());
    }
}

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
    if (progress && (done % 1000 == 0 || done == total))
        progress(done, total);
}

} // namespace

bool ReportWorkbooks::export_sales_to_excel(const QDate& start, const QDate& end,
                                            const QString& filepath, const ExportProgress& progress)
{
    return run_operation(
        [&] {
            get_db_read_session([&](Session& s) {
                const auto range = local_days::stored_range(start, end);
                const qint64 total =
                    s.scalar_int(
                         "SELECT COUNT(*) FROM sales WHERE created_at >= ? AND created_at < ?",
                         range.first, range.past)
                        .value_or(0);
                const std::string money_cells = money_format(s);
                RowReader sale(s, "SELECT s.invoice_number, s.created_at, u.full_name, c.name, "
                                  "s.payment_method, s.total_amount, s.discount_amount, "
                                  "s.tax_amount, s.net_amount FROM sales s "
                                  "LEFT JOIN users u ON u.id = s.user_id "
                                  "LEFT JOIN customers c ON c.id = s.customer_id "
                                  "WHERE s.created_at >= ? AND s.created_at < ? "
                                  "ORDER BY s.created_at DESC, s.id DESC");
                sale.bind(1, range.first).bind(2, range.past);
                write_workbook(filepath, [&](lxw_workbook* book) {
                    Sheet sheet(book, "Sales Report", 9);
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

                    int row = 3;
                    constexpr int kFirstMoney = 5;
                    constexpr int kMoneyColumns = 4;
                    double sums[kMoneyColumns] = {0.0, 0.0, 0.0, 0.0};
                    qint64 done = 0;
                    while (sale.next()) {
                        sheet.data_row(row);
                        sheet.text(row, 0, sale.text(0), centred);
                        // Shown in the shop's local time, like every time a person reads.
                        sheet.text(row, 1,
                                   timestamps::to_local_text(sale.text(1),
                                                             QStringLiteral("yyyy-MM-dd HH:mm")),
                                   centred);
                        sheet.text(row, 2, sale.text(2), plain);
                        sheet.text(row, 3,
                                   sale.is_null(3) ? QStringLiteral("Walk-in Customer")
                                                   : sale.text(3),
                                   plain);
                        sheet.text(row, 4, sale.text(4), centred);
                        for (int k = 0; k < kMoneyColumns; ++k) {
                            const double value = sale.real(kFirstMoney + k);
                            sums[k] += value;
                            sheet.real(row, kFirstMoney + k, value, money);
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
                    sheet.set_widths(12);
                });
            });
            logger::info(QStringLiteral("Sales report spreadsheet saved: ") + filepath);
            return true;
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error exporting sales report to Excel: ") + e);
            return false;
        });
}

bool ReportWorkbooks::export_inventory_to_excel(const QString& filepath,
                                                const ExportProgress& progress)
{
    return run_operation(
        [&] {
            get_db_read_session([&](Session& s) {
                const qint64 total = s.scalar_int("SELECT COUNT(*) FROM products").value_or(0);
                RowReader product(
                    s, "SELECT p.id, p.name, p.sku, p.barcode, c.name, p.purchase_price, "
                       "p.selling_price, p.stock_qty FROM products p "
                       "LEFT JOIN categories c ON c.id = p.category_id");
                const std::string money_cells = money_format(s);
                write_workbook(filepath, [&](lxw_workbook* book) {
                    Sheet sheet(book, "Inventory Valuation", 9);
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

                    auto or_dash = [](const QString& text) {
                        return text.isEmpty() ? QStringLiteral("-") : text;
                    };
                    int row = 3;
                    qint64 done = 0;
                    double valuation = 0.0;
                    while (product.next()) {
                        const double cost = product.real(5);
                        const double stock = product.real(7);
                        sheet.data_row(row);
                        sheet.integer(row, 0, product.integer(0), centred);
                        sheet.text(row, 1, product.text(1), plain);
                        sheet.text(row, 2, or_dash(product.text(2)), centred);
                        sheet.text(row, 3, or_dash(product.text(3)), centred);
                        sheet.text(row, 4,
                                   product.is_null(4) ? QStringLiteral("Uncategorized")
                                                      : product.text(4),
                                   plain);
                        sheet.real(row, 5, cost, money);
                        sheet.real(row, 6, product.real(6), money);
                        sheet.real(row, 7, stock, quantity);
                        const int excel_row = row + 1;
                        sheet.formula(row, 8, QStringLiteral("=F%1*H%1").arg(excel_row),
                                      cost * stock, money);
                        valuation += cost * stock;
                        ++row;
                        report(progress, ++done, total);
                    }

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
}
