#pragma once

#include "controllers/sales_records.h"

#include <QAbstractTableModel>

#include <vector>

// The customer list of the customers screen: the customers matching a search
// (the walk-in row never among them), by name, fetched a page at a time as
// the table scrolls, so that a register of any size shows at once.
class CustomerListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, Phone, Email, Address, LoyaltyPoints, Actions, ColumnCount };
    static constexpr int kPage = 100;

    explicit CustomerListModel(QObject* parent);

    // Starts the list again for `search` (already trimmed) with its first page.
    void set_search(const QString& search);
    const StoredCustomer* customer_at(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QString m_search;
    std::vector<StoredCustomer> m_rows;
    bool m_complete = true;
    bool m_fetching = false; // inside fetchMore: a nested ask is refused
};
