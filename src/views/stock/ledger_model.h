#pragma once

#include "controllers/stock_records.h"

#include "views/common/paged_model.h"

#include <atomic>
#include <memory>

// The stock ledger as the inventory screen lists it: newest first, a page at
// a time as the table scrolls, so a ledger of millions of rows is never held.
// A search lists what the indexes find at once; the rows only a reference,
// note or reason would bring, on a long ledger, are read on a worker and
// join the list when they arrive.
class LedgerModel final : public PagedModel<StockHistoryRecord>
{
    Q_OBJECT

public:
    enum Column { Product, Quantity, ChangeType, Reason, Reference, Notes, DateTime, kColumns };
    static constexpr int kPage = 100;
    // Text matches a worker keeps: the first pages of a search need no
    // second read of the ledger.
    static constexpr int kKeptTextMatches = 10 * kPage;

    explicit LedgerModel(QObject* parent);
    ~LedgerModel() override;

    // Lists the rows `query` selects from its first page on (its cursor and
    // limit are the model's own). A read still running for an earlier
    // search is stopped.
    void set_query(const StockHistoryQuery& query);
    // A search's references, notes and reasons are being read.
    bool searching() const { return static_cast<bool>(m_stop); }
    const StockHistoryRecord* record(int row) const { return row_at(row); }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The worker's read started (true) or its rows are listed (false).
    void searching_changed(bool searching);

private:
    std::vector<StockHistoryRecord> read_page(const StockHistoryRecord* last,
                                              int limit) const override;
    void read_text_matches();
    void stop_reading();

    StockHistoryQuery m_query;
    mutable bool m_text_pending = false;      // set by the first page's read
    std::shared_ptr<std::atomic_bool> m_stop; // the worker's, while it reads
    quint64 m_generation = 0;                 // which search a result belongs to
};
