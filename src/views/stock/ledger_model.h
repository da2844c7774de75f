#pragma once

#include "controllers/stock_records.h"

#include <QAbstractTableModel>

#include <vector>

// The stock ledger as the inventory screen lists it: newest first, a page at
// a time as the table scrolls, so a ledger of millions of rows is never held.
class LedgerModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Product, Quantity, ChangeType, Reason, Reference, Notes, DateTime, kColumns };
    static constexpr int kPage = 100;

    explicit LedgerModel(QObject* parent);

    // Lists the rows `query` selects from its first page on (its cursor and
    // limit are the model's own).
    void set_query(const StockHistoryQuery& query);
    const StockHistoryRecord* record(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    std::vector<StockHistoryRecord> next_page() const;

    StockHistoryQuery m_query;
    std::vector<StockHistoryRecord> m_rows;
    bool m_complete = true;
    bool m_fetching = false; // inside fetchMore: a nested ask is refused
};
