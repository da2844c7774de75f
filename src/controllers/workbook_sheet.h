#pragma once

#include "number_format.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <xlsxwriter.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QTemporaryFile;

// What the report workbooks share: a sheet that remembers how wide each
// column must be, and the file written beside its target and moved over it
// only when complete.
namespace workbook {

constexpr lxw_color_t kBorderColour = 0xD1D5DB;

// Throws the library's message for an error.
void check(lxw_error error);

// Thrown when an export's progress asks it to stop. Not a std::exception, so
// it passes the operations' error handling (a cancel is no failure to log)
// up to the export, which reports it; on its way the workbook's partial file
// is removed and the read scope ends.
struct Cancelled
{
};

// Characters as a person counts them (a letter outside the BMP is one).
int char_count(const QString& text);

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
    lxw_worksheet* handle() const { return m_sheet; }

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

    // Plain headers in row 1, as a return's template has them.
    void plain_headers(const QStringList& names, lxw_format* f)
    {
        for (int c = 0; c < names.size(); ++c)
            text(0, c, names[c], f);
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

    // A calendar day as a spreadsheet date, shown by the format's pattern.
    void date(int row, int column, const QDate& day, lxw_format* f)
    {
        lxw_datetime when{day.year(), day.month(), day.day(), 0, 0, 0.0};
        check(worksheet_write_datetime(m_sheet, cell_row(row), cell_col(column), &when, f));
        note(column, 11);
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

    // A cell of `length` characters in the column: its width is kept.
    void note(int column, int length)
    {
        int& width = m_widths[static_cast<size_t>(column)];
        width = std::max(width, length);
    }

private:
    static lxw_row_t cell_row(int row) { return static_cast<lxw_row_t>(row); }
    static lxw_col_t cell_col(int column) { return static_cast<lxw_col_t>(column); }

    lxw_workbook* m_book;
    lxw_worksheet* m_sheet = nullptr;
    std::vector<int> m_widths;
};

// The data rows of a sheet with up to millions of them, written as the
// sheet's own XML text straight into a temporary file and put into the sheet
// when the workbook is written (write_workbook). libxlsxwriter's work for
// each cell (and the copies it makes of every row) cost more than all the
// rest of an export; here a cell is a few appends to a buffer. The cells are
// the ones libxlsxwriter writes for the same calls: inline strings, numbers,
// formulas with their values, blanks with a format; control characters and
// markup escaped as it escapes them.
//
// The rows must come, in order, after every row the sheet's own calls have
// written so far (title, headers), and before any written later (totals).
class RowStream
{
public:
    RowStream(lxw_worksheet* sheet, Sheet* widths);
    ~RowStream();
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // Starts row `row` (counted from 0), of `height` points (0: the default).
    void row(int row, double height = 0.0);
    // Texts as UTF-8 (up to a NUL, as a C string ends); an empty one is a
    // blank cell with the format, or no cell without one.
    void text(int column, std::string_view utf8, lxw_format* format);
    void text(int column, const QString& value, lxw_format* format);
    void real(int column, double value, lxw_format* format);
    void integer(int column, qint64 value, lxw_format* format);
    // `formula` without its "=", and the value it comes to.
    void formula(int column, std::string_view formula, double value, lxw_format* format);

    // Used by write_workbook.
    int first_row() const { return m_first_row; }
    int last_row() const { return m_last_row; }
    int first_column() const { return m_first_column; }
    int last_column() const { return m_last_column; }
    bool empty() const { return m_last_row < 0; }
    lxw_worksheet* sheet() const { return m_sheet; }
    // Ends the last row and writes out what is buffered; the rows' file from its start.
    QTemporaryFile& finish();

private:
    void cell(int column, lxw_format* format, std::string_view type);
    void note(int column, int length);
    int style(lxw_format* format);
    void flush();

    lxw_worksheet* m_sheet;
    Sheet* m_widths;
    std::unique_ptr<QTemporaryFile> m_file;
    std::string m_buffer;
    std::string m_row_number; // the current row's number, as cells name it
    std::vector<std::pair<lxw_format*, int>> m_styles;
    // Widths of numbers seen: a small cache by the value's bits (0: empty).
    std::vector<std::pair<quint64, int>> m_lengths;
    std::vector<std::string> m_letters; // column letters, by column
    int m_first_row = -1;
    int m_last_row = -1;
    int m_first_column = -1;
    int m_last_column = -1;
    bool m_row_open = false;
};

// A workbook being filled: its libxlsxwriter handle, and the row streams
// that go into its sheets when it is written.
class Book
{
public:
    explicit Book(lxw_workbook* handle) : m_handle(handle) {}

    lxw_workbook* handle() const { return m_handle; }
    // A stream for the data rows of `sheet`, whose widths (when given) note its cells.
    RowStream& rows(lxw_worksheet* sheet, Sheet* widths = nullptr);
    // Asked now and then while the file is packed; false stops it (Cancelled).
    void set_go_on(std::function<bool()> go_on) { m_go_on = std::move(go_on); }

    const std::vector<std::unique_ptr<RowStream>>& streams() const { return m_streams; }
    const std::function<bool()>& go_on() const { return m_go_on; }

private:
    lxw_workbook* m_handle;
    std::vector<std::unique_ptr<RowStream>> m_streams;
    std::function<bool()> m_go_on;
};

// Builds the workbook next to the target (in constant-memory mode: rows go
// to disk as they are written) and moves it over the target only once it is
// complete: a failed export never leaves a broken file in place of the one
// that was there. Sheets with row streams are packed afresh with the rows
// in them, compressed at a fast level: most of such a file is its rows.
void write_workbook(const QString& filepath, const std::function<void(Book&)>& fill);
void write_workbook(const QString& filepath, const std::function<void(lxw_workbook*)>& fill);

} // namespace workbook
