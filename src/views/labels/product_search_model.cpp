#include "views/labels/product_search_model.h"

#include "controllers/product_controller.h"
#include "views/common/colours.h"
#include "views/common/plain_tooltip.h"

#include <QScopedValueRollback>

ProductSearchModel::ProductSearchModel(QObject* parent)
    : QAbstractListModel(parent), m_color(colours::color(colours::kText))
{
}

QString ProductSearchModel::line_of(const CatalogueProduct& p)
{
    return p.name + QStringLiteral(" | SKU: ") + p.sku + QStringLiteral(" | Barcode: ") + p.barcode;
}

void ProductSearchModel::set_query(const QString& text)
{
    beginResetModel();
    m_query = text;
    m_products.clear();
    m_complete = text.isEmpty();
    if (!m_complete) {
        m_products = ProductController::get_products_page(m_query, {}, {}, 0, kPageSize);
        m_complete = m_products.size() < static_cast<size_t>(kPageSize);
    }
    endResetModel();
}

void ProductSearchModel::clear()
{
    set_query(QString());
}

void ProductSearchModel::set_text_color(const QColor& color)
{
    m_color = color;
    if (!m_products.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::ForegroundRole});
}

int ProductSearchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_products.size());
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

bool ProductSearchModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_complete && !m_fetching;
}

void ProductSearchModel::fetchMore(const QModelIndex& parent)
{
    // A view that is still laying out the rows just added (it is told before
    // anyone else) may ask for more at once; those rows wait for its next ask,
    // so no one hears of a second page before the first has been announced.
    if (parent.isValid() || m_complete || m_fetching)
        return;
    const QScopedValueRollback fetching(m_fetching, true);
    auto page =
        ProductController::get_products_page(m_query, {}, {}, m_products.back().id, kPageSize);
    m_complete = page.size() < static_cast<size_t>(kPageSize);
    if (page.empty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
    for (CatalogueProduct& p : page)
        m_products.push_back(std::move(p));
    endInsertRows();
}
