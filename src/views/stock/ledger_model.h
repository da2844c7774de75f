#pragma once

#include "controllers/stock_records.h"

#include "views/common/paged_model.h"

// The stock ledger as the inventory screen lists it: newest first, a page at
// a time as the table scrolls, so a ledger of millions of rows is never held.
class LedgerModel final : public PagedModel<StockHistoryRecord>
{
    Q_OBJECT

public:
    enum Column { Product, Quantity, ChangeType, Reason, Reference, Notes, DateTime, kColumns };
    static constexpr int kPage = 100;

    explicit LedgerModel(QObject* parent);

    // Lists the rows `query` selects from its first page on (its cursor and
    // limit are the model's own).
    void set_query(const StockHistoryQuery& query);
    const StockHistoryRecord* record(int row) const { return row_at(row); }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<StockHistoryRecord> read_page(const StockHistoryRecord* last,
                                              int limit) const override;

    StockHistoryQuery m_query;
};
