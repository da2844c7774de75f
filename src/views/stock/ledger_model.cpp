#include "views/stock/ledger_model.h"

#include "controllers/stock_controller.h"
#include "number_format.h"
#include "views/common/plain_tooltip.h"

#include <QColor>

LedgerModel::LedgerModel(QObject* parent) : PagedModel(kPage, parent) {}

void LedgerModel::set_query(const StockHistoryQuery& query)
{
    m_query = query;
    restart();
}

std::vector<StockHistoryRecord> LedgerModel::read_page(const StockHistoryRecord* last,
                                                       int limit) const
{
    StockHistoryQuery page = m_query;
    page.limit = limit;
    page.after.reset();
    if (last)
        page.after = StockHistoryCursor{last->stored_at, last->id};
    return StockController::get_stock_history_page(page);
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
        text = number_format::fixed(r->quantity_changed, r->sold_by_weight ? 3 : 1);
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
