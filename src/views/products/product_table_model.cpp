/*
 * Serves the product catalogue to a view in pages of kPageSize rows. Each page is read after the
 * id of the last product on the page before, and m_page_after records that starting id per page,
 * so any page can be read again. Only kPagesKept pages stay in memory, ordered by last use in
 * m_recent, and at() rereads an evicted page on demand. set_filter starts over from the first
 * page, and fetchMore appends pages as the view scrolls. The delegate paints Edit, Delete and
 * Barcode buttons in the Actions column and reports a click as an action index and a row.
 */
#include "views/products/product_table_model.h"

#include "controllers/product_controller.h"
#include "number_format.h"
#include "views/common/colours.h"
#include "views/common/plain_tooltip.h"

#include <QAbstractItemView>
#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyleOptionButton>

#include <algorithm>

void ProductTableModel::set_filter(const QString& search_query, std::optional<qint64> category_id)
{
    // The reset brackets all the clearing, so the view never sees the old row count with no pages
    // behind it.
    beginResetModel();
    m_search = search_query;
    m_category = category_id;
    m_pages.clear();
    m_recent.clear();
    m_page_after.clear();
    m_rows = 0;
    m_last_id = 0;
    m_more = false;
    // The first page starts after id 0; an empty result leaves zero rows and no further fetching.
    std::vector<CatalogueProduct> first = read_page(0);
    if (!first.empty()) {
        m_page_after.push_back(0);
        m_rows = static_cast<int>(first.size());
        m_last_id = first.back().id;
        // A full page means more may follow; if the last page is exactly full, the next fetchMore
        // reads nothing and then clears m_more.
        m_more = first.size() == static_cast<size_t>(kPageSize);
        keep(0, std::move(first));
    }
    endResetModel();
}

void ProductTableModel::set_currency(const QString& symbol)
{
    if (symbol == m_currency)
        return;
    m_currency = symbol;
    // Only the Cost and Price headers show the symbol, and they are the inclusive range announced
    // here.
    emit headerDataChanged(Qt::Horizontal, Cost, Price);
}

std::vector<CatalogueProduct> ProductTableModel::read_page(qint64 after_id) const
{
    return ProductController::get_products_page(m_search, m_category, std::nullopt, after_id,
                                                kPageSize);
}

void ProductTableModel::keep(int page, std::vector<CatalogueProduct> rows) const
{
    m_pages[page] = std::move(rows);
    m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), page), m_recent.end());
    m_recent.push_front(page);
    while (m_recent.size() > kPagesKept) {
        m_pages.erase(m_recent.back());
        m_recent.pop_back();
    }
}

const CatalogueProduct* ProductTableModel::at(int row) const
{
    if (row < 0 || row >= m_rows)
        return nullptr;
    // With pages of 100 rows, row 250 is on page 2 at offset 50.
    const int page = row / kPageSize;
    auto found = m_pages.find(page);
    if (found == m_pages.end()) {
        // An evicted page is read again from the id its page started after, as recorded when it
        // was first fetched.
        keep(page, read_page(m_page_after.at(static_cast<size_t>(page))));
        found = m_pages.find(page);
    } else if (m_recent.front() != page) {
        m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), page), m_recent.end());
        m_recent.push_front(page);
    }
    const auto offset = static_cast<size_t>(row % kPageSize);
    // A page read again after the catalogue changed may have fewer rows.
    return offset < found->second.size() ? &found->second[offset] : nullptr;
}

std::optional<CatalogueProduct> ProductTableModel::product(int row) const
{
    // Returns a copy because a later at() may evict this page and free the row that the pointer
    // refers to.
    const CatalogueProduct* p = at(row);
    return p ? std::optional<CatalogueProduct>(*p) : std::nullopt;
}

int ProductTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ProductTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProductTableModel::data(const QModelIndex& index, int role) const
{
    // The Actions column holds no data; the delegate paints it entirely.
    if (!index.isValid() || index.column() == Actions)
        return {};
    const CatalogueProduct* p = at(index.row());
    if (!p)
        return {};
    const bool low = is_low_stock(p->stock_qty, p->min_stock_alert);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Sku:
            return p->sku;
        case Barcode:
            return p->barcode;
        case Name:
            return p->name;
        case Category:
            return p->category_name;
        case Brand:
            return p->brand_name;
        case Cost:
            return number_format::fixed(p->purchase_price, 2);
        case Price:
            return number_format::fixed(p->selling_price, 2);
        case Stock:
            // Weighed goods show stock to 3 places, others to 1.
            return number_format::fixed(p->stock_qty, p->sold_by_weight ? 3 : 1);
        default:
            return {};
        }
    case Qt::ForegroundRole:
        if (index.column() == Stock && low)
            return colours::color(colours::kDanger);
        return {};
    // The generic branch relies on the text columns Sku to Brand coming first in the column order,
    // so Cost, Price and Stock get no tooltip.
    case Qt::ToolTipRole:
        if (index.column() == Stock && low)
            return QStringLiteral("Low Stock Warning!");
        // Long names are elided in the cell; the whole name is the tooltip.
        if (index.column() == Name)
            return plain_tooltip(p->name);
        // Codes and names that do not fit their column are elided; the whole text is here.
        if (index.column() <= Brand)
            return plain_tooltip(data(index, Qt::DisplayRole).toString());
        return {};
    default:
        return {};
    }
}

QVariant ProductTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Sku:
        return QStringLiteral("SKU");
    case Barcode:
        return QStringLiteral("Barcode");
    case Name:
        return QStringLiteral("Product Name");
    case Category:
        return QStringLiteral("Category");
    case Brand:
        return QStringLiteral("Brand");
    case Cost:
        return QStringLiteral("Cost (%1)").arg(m_currency);
    case Price:
        return QStringLiteral("Price (%1)").arg(m_currency);
    case Stock:
        return QStringLiteral("Stock Qty");
    case Actions:
        return QStringLiteral("Actions");
    default:
        return {};
    }
}

Qt::ItemFlags ProductTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool ProductTableModel::canFetchMore(const QModelIndex& parent) const
{
    // Refusing while m_fetching holds stops a re-entrant request from reading a second page before
    // the first has been announced.
    return !parent.isValid() && m_more && !m_fetching;
}

void ProductTableModel::fetchMore(const QModelIndex& parent)
{
    // A view that is still laying out the rows just added (it is told before
    // anyone else) may ask for more at once; those rows wait for its next ask,
    // so no one hears of a second page before the first has been announced.
    if (parent.isValid() || !m_more || m_fetching)
        return;
    // Restores m_fetching to false on every return, including the early one for an empty page.
    const QScopedValueRollback fetching(m_fetching, true);
    std::vector<CatalogueProduct> next = read_page(m_last_id);
    // Set before the empty check, so an empty read also stops further fetching.
    m_more = next.size() == static_cast<size_t>(kPageSize);
    if (next.empty())
        return;
    // The new page's number is the count of pages so far; beginInsertRows uses m_rows before it
    // grows.
    const int page = static_cast<int>(m_page_after.size());
    beginInsertRows(QModelIndex(), m_rows, m_rows + static_cast<int>(next.size()) - 1);
    m_page_after.push_back(m_last_id);
    m_rows += static_cast<int>(next.size());
    m_last_id = next.back().id;
    keep(page, std::move(next));
    endInsertRows();
}

// ---------------------------------------------------------------------------

namespace {

// These three arrays are parallel: index i is action i in action_clicked and in m_shown.
constexpr std::array<const char*, 3> kActionTexts = {"Edit", "Delete", "Barcode"};
// The painted buttons' names, and the looks (dark.qss roles) they borrow.
constexpr std::array<const char*, 3> kActionNames = {"actionBtn", "dangerButton", "warningButton"};
constexpr std::array<const char*, 3> kActionLooks = {"action", "danger", "warning"};
constexpr int kSpacing = 6;
constexpr int kButtonHeight = 28;

} // namespace

// The buttons are never shown; they exist so that painting and sizing can take the style sheet's
// look for their object name and role.
ProductActionsDelegate::ProductActionsDelegate(QWidget* view) : QStyledItemDelegate(view)
{
    static_assert(kActionTexts.size() == std::tuple_size_v<decltype(m_looks)> &&
                  kActionLooks.size() == kActionTexts.size());
    for (size_t i = 0; i < kActionTexts.size(); ++i) {
        auto* look = new QPushButton(QLatin1String(kActionTexts[i]), view);
        look->setObjectName(QLatin1String(kActionNames[i]));
        look->setProperty("role", QLatin1String(kActionLooks[i]));
        look->hide();
        m_looks[i] = look;
    }
}

std::array<QRect, 3> ProductActionsDelegate::button_rects(const QRect& cell) const
{
    // Only shown actions get a width and a rect; a hidden one keeps an empty QRect, which paint
    // and editorEvent skip.
    std::array<int, 3> widths{};
    int total = 0;
    int shown = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (!m_shown[i])
            continue;
        m_looks[i]->ensurePolished();
        widths[i] = m_looks[i]->sizeHint().width();
        total += widths[i];
        ++shown;
    }
    // For example, widths of 50, 60 and 70 with all three shown total 180 plus two gaps of 6, or
    // 192; in a 300-wide cell the first button starts 54 from the left.
    total += kSpacing * std::max(0, shown - 1);
    // A 36-high row gives min(28, 30), so 28, and y sits 4 below the top.
    const int height = std::min(kButtonHeight, cell.height() - 6);
    int x = cell.left() + std::max(0, (cell.width() - total) / 2);
    const int y = cell.top() + (cell.height() - height) / 2;
    std::array<QRect, 3> rects;
    for (size_t i = 0; i < rects.size(); ++i) {
        if (!m_shown[i])
            continue;
        rects[i] = QRect(x, y, widths[i], height);
        x += widths[i] + kSpacing;
    }
    return rects;
}

void ProductActionsDelegate::set_shown(Action action, bool shown)
{
    m_shown[static_cast<size_t>(action)] = shown;
}

void ProductActionsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // Other columns paint as usual from the model's data.
    if (index.column() != ProductTableModel::Actions) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row's selection background, then the buttons over it.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The text is cleared so only the background, including any selection colour, is drawn under
    // the buttons.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const auto rects = button_rects(option.rect);
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].isEmpty())
            continue;
        QPushButton* look = m_looks[i];
        QStyleOptionButton button;
        button.initFrom(look);
        button.rect = rects[i];
        button.text = look->text();
        // The state is fixed, so the painted buttons never show hover or pressed looks.
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        look->style()->drawControl(QStyle::CE_PushButton, &button, painter, look);
    }
}

bool ProductActionsDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                         const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    // Only a left-button release inside a button rect is taken and consumed; everything else goes
    // to the default handling.
    if (index.column() == ProductTableModel::Actions &&
        event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const auto rects = button_rects(option.rect);
            for (size_t i = 0; i < rects.size(); ++i) {
                if (!rects[i].isEmpty() && rects[i].contains(mouse->position().toPoint())) {
                    // After the view has finished with this click: the action may
                    // open a dialog and rebuild the table under it.
                    const int action = static_cast<int>(i);
                    const int row = index.row();
                    // Queued, so the signal is delivered after the view has finished handling this
                    // click.
                    QMetaObject::invokeMethod(
                        this, [this, action, row] { emit action_clicked(action, row); },
                        Qt::QueuedConnection);
                    return true;
                }
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
