#pragma once

#include "controllers/sales_records.h"

#include "views/common/paged_model.h"

// The customer list of the customers screen: the customers matching a search
// (the walk-in row never among them), by name or by what they owe, fetched a
// page at a time as the table scrolls, so that a register of any size shows
// at once.
class CustomerListModel final : public PagedModel<StoredCustomer>
{
    Q_OBJECT

public:
    enum Column { Name, Phone, Email, Address, LoyaltyPoints, BalanceDue, Actions, ColumnCount };
    static constexpr int kPage = 100;

    explicit CustomerListModel(QObject* parent);

    // Starts the list again for `search` (already trimmed) with its first page.
    void set_search(const QString& search);
    // ... or for a whole listing: search, order and filter.
    void set_listing(const CustomerListing& listing);
    const CustomerListing& listing() const { return m_listing; }
    void set_currency(const QString& symbol) { m_currency = symbol; }
    const StoredCustomer* customer_at(int row) const { return row_at(row); }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<StoredCustomer> read_page(const StoredCustomer* last, int limit) const override;

    CustomerListing m_listing;
    QString m_currency = QStringLiteral("$");
};
