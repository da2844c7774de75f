#pragma once

#include "controllers/product_records.h"

#include "views/common/paged_model.h"

#include <QAbstractListModel>
#include <QColor>

// The products matching a search text, one line each ("name | SKU: … |
// Barcode: …"), in catalogue order. Rows are fetched a page at a time as the
// list scrolls, so a short text on a large catalogue costs only what is shown.
class ProductSearchModel final : public PagedModel<CatalogueProduct, QAbstractListModel>
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 50;

    explicit ProductSearchModel(QObject* parent = nullptr);

    // Starts a new search (the first page is fetched at once); an empty text clears.
    void set_query(const QString& text);
    void clear();
    void set_text_color(const QColor& color);

    const CatalogueProduct& product(int row) const { return rows().at(static_cast<size_t>(row)); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QString line_of(const CatalogueProduct& product);

private:
    std::vector<CatalogueProduct> read_page(const CatalogueProduct* last, int limit) const override;

    QString m_query;
    QColor m_color;
};
