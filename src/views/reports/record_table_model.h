#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

// A read-only table over records the view keeps elsewhere: the table view
// asks only for the rows it shows, so a long report is never turned into
// thousands of widget items.
class RecordTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The value of a cell for a role (display, colour, alignment).
    using CellFn = std::function<QVariant(int row, int column, int role)>;

    RecordTableModel(const QStringList& headers, QObject* parent);

    void reset(int rows, CellFn cell);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    int m_rows = 0;
    CellFn m_cell;
};
