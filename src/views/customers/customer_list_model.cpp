#include "views/customers/customer_list_model.h"

#include "controllers/sales_controller.h"
#include "views/common/plain_tooltip.h"

#include <QScopedValueRollback>

CustomerListModel::CustomerListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CustomerListModel::set_search(const QString& search)
{
    beginResetModel();
    m_search = search;
    m_rows = SalesController::get_customer_page(m_search, std::nullopt, kPage);
    m_complete = static_cast<int>(m_rows.size()) < kPage;
    endResetModel();
}

const StoredCustomer* CustomerListModel::customer_at(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<size_t>(row)];
}

int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CustomerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::ToolTipRole) {
        const QVariant shown = data(index, Qt::DisplayRole);
        return shown.isValid() ? QVariant(plain_tooltip(shown.toString())) : QVariant();
    }
    const StoredCustomer* c = customer_at(index.row());
    if (!c || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name:
        return c->name;
    case Phone:
        return c->phone.value_or(QString());
    case Email:
        return c->email.value_or(QString());
    case Address:
        return c->address.value_or(QString());
    case LoyaltyPoints:
        return QString::number(c->loyalty_points);
    default:
        return {};
    }
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const headers[] = {"Name",    "Phone",          "Email",
                                          "Address", "Loyalty Points", "Actions"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(headers[section]);
}

Qt::ItemFlags CustomerListModel::flags(const QModelIndex& index) const
{
    // Read-only cells.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool CustomerListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_complete && !m_fetching;
}

void CustomerListModel::fetchMore(const QModelIndex& parent)
{
    // A view that is still laying out the rows just added (it is told before
    // anyone else) may ask for more at once; those rows wait for its next ask,
    // so no one hears of a second page before the first has been announced.
    if (parent.isValid() || m_complete || m_fetching || m_rows.empty())
        return;
    const QScopedValueRollback fetching(m_fetching, true);
    const StoredCustomer& last = m_rows.back();
    auto more =
        SalesController::get_customer_page(m_search, CustomerPageKey{last.name, last.id}, kPage);
    m_complete = static_cast<int>(more.size()) < kPage;
    if (more.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    for (auto& c : more)
        m_rows.push_back(std::move(c));
    endInsertRows();
}
