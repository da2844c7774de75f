#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// A small reader for the values of an xlsx workbook's active sheet: shared,
// inline and formula strings, numbers and booleans, and the last calculated
// value of formula cells. Workbooks come from outside, so everything it
// unpacks is bounded and every malformation is an Error, never a crash.
// Parts are inflated a chunk at a time straight into the XML parser, so what
// a workbook costs in memory does not grow with its sheet.
namespace xlsx {

// Why a workbook could not be read; what() is shown to the operator.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a workbook may hold before it is refused.
struct Limits
{
    qint64 max_entries = 10000;                   // files in the zip
    qint64 max_part_bytes = 256LL * 1024 * 1024;  // one part, uncompressed
    qint64 max_total_bytes = 512LL * 1024 * 1024; // every part read, uncompressed
    // How many times its packed size a part may unpack to, once it is larger
    // than ratio_free_bytes. Spreadsheet XML packs about 5-30 to 1; only
    // padding made to exhaust a reader packs near deflate's limit of 1032.
    qint64 max_ratio = 100;
    qint64 ratio_free_bytes = 4LL * 1024 * 1024;
    // One XML item (a tag with its attributes, a run of text): the parser
    // holds it whole, so it is bounded on its own.
    qint64 max_item_bytes = 1024LL * 1024;
    int max_depth = 64;        // elements inside elements; a sheet needs about 8
    qint64 max_rows = 1048576; // the format's own bounds
    int max_columns = 16384;
    qint64 max_cells = 20000000;
    qint64 max_shared_strings = 4000000;
    // The shared strings are held as UTF-8: their bytes plus 4 a string.
    qint64 max_shared_bytes = 64LL * 1024 * 1024;
    int max_text_length = 32767;             // characters in one cell
    qint64 max_row_text = 4LL * 1024 * 1024; // characters in all the cells of one row
};

// One row of the sheet: its 1-based number and its non-empty cells by
// 0-based column, in the order the file gives them.
struct Row
{
    qint64 number = 0;
    // A value is a QString, a double or a bool.
    std::vector<std::pair<int, QVariant>> cells;
    // The text of each number cell as the file writes it, by column.
    std::vector<std::pair<int, QString>> number_texts;

    // The value in a column; an invalid QVariant when the cell is absent.
    QVariant value(int column) const;

    // The cell as text, for columns that hold codes rather than amounts: a
    // string as it is, a number with the digits the file writes (never through
    // a double, so a 22-digit barcode keeps every digit; an exponent is
    // written out: 1.5E+3 gives 1500), TRUE or FALSE; empty when absent.
    QString text(int column) const;
};

class Package;

class Reader
{
public:
    // Opens the workbook and reads its shared strings; throws Error.
    explicit Reader(const QString& path, const Limits& limits = Limits());
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    QString sheet_name() const { return m_sheet_name; }

    // Calls on_row for every row of the sheet, in order, until it returns
    // false. Throws Error on a malformed sheet (rows before it were given).
    // Each call unpacks the sheet again from the file opened at construction.
    void for_each_row(const std::function<bool(const Row&)>& on_row) const;

    // Walks the whole sheet once: the number of its last row holding a value
    // (0 for an empty sheet), or Error.
    qint64 check_rows() const;

private:
    QString shared_string(qint64 index) const;

    Limits m_limits;
    std::unique_ptr<Package> m_zip;
    QString m_sheet_name;
    QString m_sheet_part;
    // Every shared string's UTF-8 bytes one after another, and where each ends.
    QByteArray m_shared_text;
    std::vector<quint32> m_shared_ends;
};

} // namespace xlsx
