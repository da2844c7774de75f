#pragma once

#include "controllers/product_records.h"

#include <QAbstractListModel>
#include <QColor>

#include <vector>

// The products matching a search text, one line each ("name | SKU: … |
// Barcode: …"), in catalogue order. Rows are fetched a page at a time as the
// list scrolls, so a short text on a large catalogue costs only what is shown.
class ProductSearchModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 50;

    explicit ProductSearchModel(QObject* parent = nullptr);

    // Starts a new search (the first page is fetched at once); an empty text clears.
    void set_query(const QString& text);
    void clear();
    void set_text_color(const QColor& color);

    const CatalogueProduct& product(int row) const
    {
        return m_products.at(static_cast<size_t>(row));
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static QString line_of(const CatalogueProduct& product);

private:
    QString m_query;
    std::vector<CatalogueProduct> m_products;
    bool m_complete = true;
    bool m_fetching = false; // inside fetchMore: a nested ask is refused
    QColor m_color;
};
