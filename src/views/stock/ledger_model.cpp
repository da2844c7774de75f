#include "views/stock/ledger_model.h"

#include "controllers/stock_controller.h"
#include "number_format.h"
#include "views/common/plain_tooltip.h"

#include <QColor>
#include <QScopedValueRollback>

LedgerModel::LedgerModel(QObject* parent) : QAbstractTableModel(parent) {}

void LedgerModel::set_query(const StockHistoryQuery& query)
{
    m_query = query;
    m_query.after.reset();
    m_query.limit = kPage;
    // From the newest row: the cursor of the rows on show is not this list's.
    std::vector<StockHistoryRecord> first = StockController::get_stock_history_page(m_query);
    beginResetModel();
    m_complete = static_cast<int>(first.size()) < kPage;
    m_rows = std::move(first);
    endResetModel();
}

const StockHistoryRecord* LedgerModel::record(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<size_t>(row)]
                                                             : nullptr;
}

std::vector<StockHistoryRecord> LedgerModel::next_page() const
{
    StockHistoryQuery page = m_query;
    if (!m_rows.empty())
        page.after = StockHistoryCursor{m_rows.back().stored_at, m_rows.back().id};
    return StockController::get_stock_history_page(page);
}

int LedgerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LedgerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant LedgerModel::data(const QModelIndex& index, int role) const
{
    const StockHistoryRecord* r = index.isValid() ? record(index.row()) : nullptr;
    if (!r)
        return {};
    if (role == Qt::ForegroundRole && index.column() == Quantity)
        return QColor(r->quantity_changed > 0 ? Qt::green : Qt::red);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    QString text;
    switch (index.column()) {
    case Product:
        text = r->product_name;
        break;
    case Quantity:
        text = number_format::fixed(r->quantity_changed, 1);
        break;
    case ChangeType:
        text = r->change_type;
        break;
    case Reason:
        text = r->reason;
        break;
    case Reference:
        text = r->reference;
        break;
    case Notes:
        text = r->notes;
        break;
    case DateTime:
        text = r->date;
        break;
    default:
        return {};
    }
    if (role == Qt::ToolTipRole)
        return index.column() == Quantity ? QVariant() : QVariant(plain_tooltip(text));
    return text;
}

QVariant LedgerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Product:
        return QStringLiteral("Product");
    case Quantity:
        return QStringLiteral("Qty Transchanged");
    case ChangeType:
        return QStringLiteral("Change Type");
    case Reason:
        return QStringLiteral("Reason");
    case Reference:
        return QStringLiteral("Reference ID");
    case Notes:
        return QStringLiteral("Notes");
    case DateTime:
        return QStringLiteral("Date Time");
    default:
        return {};
    }
}

Qt::ItemFlags LedgerModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool LedgerModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_complete && !m_fetching;
}

void LedgerModel::fetchMore(const QModelIndex& parent)
{
    // A view still laying out the rows just added may ask again at once;
    // that ask waits for its next one, so pages are announced in order.
    if (parent.isValid() || m_complete || m_fetching)
        return;
    const QScopedValueRollback fetching(m_fetching, true);
    std::vector<StockHistoryRecord> page = next_page();
    m_complete = static_cast<int>(page.size()) < kPage;
    if (page.empty())
        return;
    const int first_row = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), first_row, first_row + static_cast<int>(page.size()) - 1);
    for (StockHistoryRecord& r : page)
        m_rows.push_back(std::move(r));
    endInsertRows();
}
