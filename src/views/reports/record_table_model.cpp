/*
 * Serves every cell by calling a function the view hands to reset, so the model itself holds only
 * the headers, a row count and that function.
 */
#include "views/reports/record_table_model.h"

RecordTableModel::RecordTableModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), m_headers(headers)
{
}

void RecordTableModel::reset(int rows, CellFn cell)
{
    // Changing the count and the function inside a model reset makes attached views drop all rows
    // they had. reset(0, {}) empties the table and lets go of whatever the old function captured.
    beginResetModel();
    m_rows = rows;
    m_cell = std::move(cell);
    endResetModel();
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    // An empty function, left by reset(0, {}), or a row past the count gives an empty value
    // instead of a call.
    if (!index.isValid() || !m_cell || index.row() >= m_rows)
        return {};
    return m_cell(index.row(), index.column(), role);
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display text comes from the headers; anything else goes to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
