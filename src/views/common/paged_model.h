#pragma once

#include <QAbstractTableModel>
#include <QScopedValueRollback>

#include <vector>

// Rows fetched a page at a time as the view scrolls, so a list over a table of
// millions shows at once and never holds it whole. A model says how to read
// the page after a row (keyset paging); this keeps the rows and the paging.
template <typename Row, typename Base = QAbstractTableModel> class PagedModel : public Base
{
public:
    PagedModel(int page_size, QObject* parent) : Base(parent), m_page_size(page_size) {}

    const Row* row_at(int row) const
    {
        return row >= 0 && row < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<size_t>(row)]
                                                                 : nullptr;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !parent.isValid() && !m_complete && !m_fetching;
    }

    void fetchMore(const QModelIndex& parent) override
    {
        // A view still laying out the rows just added (it is told before
        // anyone else) may ask again at once; that ask waits for its next one,
        // so no one hears of a second page before the first was announced.
        if (parent.isValid() || m_complete || m_fetching || m_rows.empty())
            return;
        const QScopedValueRollback fetching(m_fetching, true);
        std::vector<Row> page = read_page(&m_rows.back(), m_page_size);
        m_complete = static_cast<int>(page.size()) < m_page_size;
        if (page.empty())
            return;
        const int first = static_cast<int>(m_rows.size());
        this->beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
        for (Row& r : page)
            m_rows.push_back(std::move(r));
        this->endInsertRows();
    }

protected:
    // At most `limit` rows after `last` in the list's order; from the first
    // row when `last` is null.
    virtual std::vector<Row> read_page(const Row* last, int limit) const = 0;

    // Lists again from the first page (after the model's query changed);
    // `empty` lists nothing without reading.
    void restart(bool empty = false)
    {
        std::vector<Row> first;
        if (!empty)
            first = read_page(nullptr, m_page_size);
        this->beginResetModel();
        m_complete = static_cast<int>(first.size()) < m_page_size;
        m_rows = std::move(first);
        this->endResetModel();
    }

    const std::vector<Row>& rows() const { return m_rows; }

private:
    int m_page_size;
    std::vector<Row> m_rows;
    bool m_complete = true;
    bool m_fetching = false; // inside fetchMore: a nested ask is refused
};
