#pragma once

#include "controllers/product_records.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <vector>

class QPushButton;

// The products screen's table: the catalogue listing, fetched from the store
// a page at a time (keyset pages in id order) as the view scrolls. Only a few
// pages are kept; a page scrolled far away is dropped and read again by its
// first id when it comes back into view.
class ProductTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Sku, Barcode, Name, Category, Brand, Cost, Price, Stock, Actions, ColumnCount };
    static constexpr int kPageSize = 100;
    static constexpr size_t kPagesKept = 8;

    using QAbstractTableModel::QAbstractTableModel;

    // Starts the listing again with this search and category, first page only.
    void set_filter(const QString& search_query, std::optional<qint64> category_id);
    void set_currency(const QString& symbol);

    // The row's product; nullopt for a row that is not there.
    std::optional<CatalogueProduct> product(int row) const;
    int pages_in_memory() const { return static_cast<int>(m_pages.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    const CatalogueProduct* at(int row) const;
    std::vector<CatalogueProduct> read_page(qint64 after_id) const;
    void keep(int page, std::vector<CatalogueProduct> rows) const;

    QString m_search;
    std::optional<qint64> m_category;
    QString m_currency = QStringLiteral("$");
    std::vector<qint64> m_page_after; // page i holds the products after this id
    int m_rows = 0;
    qint64 m_last_id = 0;
    bool m_more = false;
    bool m_fetching = false; // inside fetchMore: a nested ask is refused
    mutable std::map<int, std::vector<CatalogueProduct>> m_pages;
    mutable std::deque<int> m_recent; // most recently used page first
};

// Paints a row's three action buttons (Edit, Delete, Barcode) in the theme's
// colours and reports a click on one of them; no widget per row.
class ProductActionsDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Action { Edit, Delete, Barcode };

    explicit ProductActionsDelegate(QWidget* view);

    // Where the buttons lie in a cell of the actions column; an empty
    // rectangle for an action not shown.
    std::array<QRect, 3> button_rects(const QRect& cell) const;

    // An action the operator may not take is not drawn and takes no click.
    void set_shown(Action action, bool shown);
    bool is_shown(Action action) const { return m_shown[static_cast<size_t>(action)]; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void action_clicked(int action, int row);

private:
    // Unshown buttons that carry the stylesheet's look for each kind.
    std::array<QPushButton*, 3> m_looks{};
    std::array<bool, 3> m_shown{true, true, true};
};
