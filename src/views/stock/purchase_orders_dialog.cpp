/*
 * Shows one supplier's purchase orders in an upper table and the lines of the current order in a
 * lower one. The order list is fetched once, when the dialog is built, and kept in m_list in table
 * row order. Each change of current row in the orders table calls show_lines_of, which fetches
 * that order's lines from StockController anew. The caption between the two tables names the order
 * shown, or says why none is shown.
 */
#include "views/stock/purchase_orders_dialog.h"

#include "controllers/stock_controller.h"
#include "number_format.h"
#include "views/common/close_button_row.h"
#include "views/common/plain_tooltip.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidget* make_table(const QStringList& headers, const QString& name, QWidget* parent)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    // The first column takes the spare width; figures are never cut.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(36);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, since the lower table shows the lines of a single order.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    return table;
}

void put(QTableWidget* table, int row, int column, const QString& text, bool figure = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(plain_tooltip(text));
    // Figures are right-aligned so their digits line up down the column.
    if (figure)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(row, column, item);
}

} // namespace

PurchaseOrdersDialog::PurchaseOrdersDialog(const SupplierRecord& supplier,
                                           const QString& currency_symbol, QWidget* parent)
    : QDialog(parent), m_symbol(currency_symbol)
{
    setObjectName(QStringLiteral("purchaseOrdersDialog"));
    setWindowTitle(QStringLiteral("Purchase Orders: %1").arg(supplier.name));
    setMinimumSize(560, 460);
    resize(760, 560);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);

    m_orders =
        make_table({QStringLiteral("PO Number"), QStringLiteral("Date"), QStringLiteral("Lines"),
                    QStringLiteral("Total"), QStringLiteral("Status")},
                   QStringLiteral("ordersTable"), this);
    layout->addWidget(m_orders, 1);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("orderLinesCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    layout->addWidget(m_caption);

    m_lines = make_table({QStringLiteral("Product"), QStringLiteral("Qty Received"),
                          QStringLiteral("Unit Cost"), QStringLiteral("Subtotal")},
                         QStringLiteral("orderItemsTable"), this);
    layout->addWidget(m_lines, 1);

    add_close_button_row(this, layout);

    // The list is fetched once; neither table is refreshed while the dialog is open.
    m_list = StockController::get_purchase_orders(supplier.id);
    m_orders->setRowCount(static_cast<int>(m_list.size()));
    for (int row = 0; row < static_cast<int>(m_list.size()); ++row) {
        const PurchaseOrderSummary& order = m_list[static_cast<size_t>(row)];
        put(m_orders, row, 0, order.purchase_order_number);
        put(m_orders, row, 1, order.date);
        put(m_orders, row, 2, QString::number(order.line_count), true);
        put(m_orders, row, 3, money(order.total_amount), true);
        put(m_orders, row, 4, order.status);
    }
    // Connected before the first row is made current, so setCurrentCell below already loads the
    // first order's lines.
    connect(m_orders, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { show_lines_of(row); });
    // With no orders there is no current cell to change, so the caption is set directly to the
    // empty message.
    if (m_list.empty())
        show_lines_of(-1);
    else
        m_orders->setCurrentCell(0, 0);
}

QString PurchaseOrdersDialog::money(double value) const
{
    return m_symbol + number_format::fixed(value, 2);
}

void PurchaseOrdersDialog::show_lines_of(int row)
{
    // The table is cleared first, so a row outside m_list, such as -1 when the current cell is
    // cleared, leaves the lines table empty.
    m_lines->setRowCount(0);
    if (row < 0 || row >= static_cast<int>(m_list.size())) {
        m_caption->setText(m_list.empty()
                               ? QStringLiteral("No purchase orders from this supplier yet.")
                               : QStringLiteral("Choose an order to see its lines."));
        return;
    }
    const PurchaseOrderSummary& order = m_list[static_cast<size_t>(row)];
    m_caption->setText(QStringLiteral("Lines of %1:").arg(order.purchase_order_number));
    // The lines are fetched on every change of order; nothing is cached.
    const auto items = StockController::get_purchase_order_items(order.id);
    m_lines->setRowCount(static_cast<int>(items.size()));
    for (int line = 0; line < static_cast<int>(items.size()); ++line) {
        const PurchaseOrderItem& item = items[static_cast<size_t>(line)];
        put(m_lines, line, 0, item.product_name);
        // The quantity is shown with one decimal.
        put(m_lines, line, 1, number_format::fixed(item.quantity, 1), true);
        put(m_lines, line, 2, money(item.cost_price), true);
        put(m_lines, line, 3, money(item.total_amount), true);
    }
}
