#include "views/labels/product_search_model.h"

#include "controllers/product_controller.h"
#include "views/common/colours.h"
#include "views/common/plain_tooltip.h"

ProductSearchModel::ProductSearchModel(QObject* parent)
    : PagedModel(kPageSize, parent), m_color(colours::color(colours::kText))
{
}

QString ProductSearchModel::line_of(const CatalogueProduct& p)
{
    return p.name + QStringLiteral(" | SKU: ") + p.sku + QStringLiteral(" | Barcode: ") + p.barcode;
}

void ProductSearchModel::set_query(const QString& text)
{
    m_query = text;
    restart(text.isEmpty());
}

std::vector<CatalogueProduct> ProductSearchModel::read_page(const CatalogueProduct* last,
                                                            int limit) const
{
    return ProductController::get_products_page(m_query, {}, {}, last ? last->id : 0, limit);
}

void ProductSearchModel::clear()
{
    set_query(QString());
}

void ProductSearchModel::set_text_color(const QColor& color)
{
    m_color = color;
    if (!rows().empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::ForegroundRole});
}

QVariant ProductSearchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return line_of(product(index.row()));
    case Qt::ToolTipRole:
        return plain_tooltip(line_of(product(index.row())));
    case Qt::ForegroundRole:
        return m_color;
    default:
        return {};
    }
}
