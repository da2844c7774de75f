#include "views/customers/customer_list_model.h"

#include "controllers/sales_controller.h"
#include "number_format.h"
#include "views/common/plain_tooltip.h"

CustomerListModel::CustomerListModel(QObject* parent) : PagedModel(kPage, parent) {}

void CustomerListModel::set_search(const QString& search)
{
    CustomerListing listing = m_listing;
    listing.search = search;
    set_listing(listing);
}

void CustomerListModel::set_listing(const CustomerListing& listing)
{
    m_listing = listing;
    restart();
}

std::vector<StoredCustomer> CustomerListModel::read_page(const StoredCustomer* last,
                                                         int limit) const
{
    return SalesController::get_customer_page(
        m_listing,
        last ? std::optional(CustomerPageKey{last->name, last->id, last->balance_due})
             : std::nullopt,
        limit);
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
    if (c && role == Qt::TextAlignmentRole && index.column() == BalanceDue)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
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
    case BalanceDue:
        return m_currency + number_format::fixed(c->balance_due, 2);
    default:
        return {};
    }
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const headers[] = {"Name",           "Phone",       "Email",  "Address",
                                          "Loyalty Points", "Balance Due", "Actions"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(headers[section]);
}

Qt::ItemFlags CustomerListModel::flags(const QModelIndex& index) const
{
    // Read-only cells.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
