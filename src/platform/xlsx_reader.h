#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

// A small reader for the values of an xlsx workbook's active sheet: shared,
// inline and formula strings, numbers and booleans, and the last calculated
// value of formula cells. Workbooks come from outside, so everything it
// unpacks is bounded and every malformation is an Error, never a crash.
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
    qint64 max_rows = 1048576;                    // the format's own bounds
    int max_columns = 16384;
    qint64 max_cells = 20000000;
    qint64 max_shared_strings = 4000000;
    int max_text_length = 32767; // characters in one cell
};

// One row of the sheet: its 1-based number and its non-empty cells by
// 0-based column, in the order the file gives them.
struct Row
{
    qint64 number = 0;
    // A value is a QString, a double or a bool.
    std::vector<std::pair<int, QVariant>> cells;

    // The value in a column; an invalid QVariant when the cell is absent.
    QVariant value(int column) const;
};

class Reader
{
public:
    // Opens the workbook and unpacks its active sheet; throws Error.
    explicit Reader(const QString& path, const Limits& limits = Limits());

    QString sheet_name() const { return m_sheet_name; }

    // Calls on_row for every row of the sheet, in order, until it returns
    // false. Throws Error on a malformed sheet (rows before it were given).
    void for_each_row(const std::function<bool(const Row&)>& on_row) const;

    // Walks the whole sheet once: the number of its last row holding a value
    // (0 for an empty sheet), or Error.
    qint64 check_rows() const;

private:
    Limits m_limits;
    QString m_sheet_name;
    QStringList m_shared;
    QByteArray m_sheet;
};

} // namespace xlsx
