#pragma once

#include <QString>

#include <vector>

// Returns written straight into the store as a recorded return leaves them,
// for tests of what reads them (reports, workbooks, histories): the lines'
// shares of what they were paid pro rata to the quantity, to the paisa.
namespace return_rows {

struct Line
{
    qint64 sale_item_id = 0;
    double quantity = 0.0;
    bool restocked = true; // false: damaged, written off
};

struct Refund
{
    QString tender;
    double amount = 0.0;
};

struct Options
{
    QString kind = QStringLiteral("Return"); // or "Void"
    QString reason = QStringLiteral("Changed mind");
    // How the refund went back; empty: all of it in cash.
    std::vector<Refund> refunds;
};

// The return's id. Its credit note number is the next of the series
// ("CN-0001", ...); created_at is the stored UTC text given.
qint64 add_return(const QString& stored_at, qint64 sale_id, const std::vector<Line>& lines,
                  const Options& options = {});

// Every line of a sale, all of it: a void.
std::vector<Line> whole_sale(qint64 sale_id);

} // namespace return_rows
