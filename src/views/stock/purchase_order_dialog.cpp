/*
 * Builds an order from lines the operator adds one at a time, then records them together through
 * StockController. The picker row (product, quantity, unit cost) feeds add_item, which appends to
 * m_lines. m_lines is the only store of the order, and update_items_table redraws the whole table
 * and the total from it after every change. Table rows stay in m_lines order, so a table row
 * number is an index into m_lines; remove_selected_items relies on this. Choosing a product resets
 * the cost box to that product's purchase price, and the record button runs save through m_single.
 */
#include "views/stock/purchase_order_dialog.h"

#include "controllers/stock_controller.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/common/form_dialog_frame.h"
#include "views/common/plain_tooltip.h"
#include "views/stock/product_picker.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

PurchaseOrderDialog::PurchaseOrderDialog(qint64 operator_id,
                                         const std::vector<SupplierRecord>& suppliers,
                                         const QString& currency_symbol, QWidget* parent)
    : QDialog(parent), m_operator_id(operator_id), m_symbol(currency_symbol)
{
    setObjectName(QStringLiteral("purchaseOrderDialog"));
    setWindowTitle(QStringLiteral("Record Purchase Order Inward"));
    setMinimumSize(560, 460);
    // Room for long product names; the operator may still shrink it to the minimum.
    resize(760, 520);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* supplier_row = new QHBoxLayout();
    supplier_row->addWidget(new QLabel(QStringLiteral("Select Supplier:"), this));
    m_suppliers = new QComboBox(this);
    m_suppliers->setObjectName(QStringLiteral("supplierSelect"));
    // The box sizes to about twelve characters rather than to its longest name, so a long supplier
    // name cannot widen the dialog.
    m_suppliers->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_suppliers->setMinimumContentsLength(12);
    // Each item keeps the supplier id as its data, which save reads back with currentData.
    for (const SupplierRecord& supplier : suppliers)
        m_suppliers->addItem(supplier.name, supplier.id);
    supplier_row->addWidget(m_suppliers, 1);
    layout->addLayout(supplier_row);

    auto* picker_row = new QHBoxLayout();
    m_picker = new ProductPicker(ProductLabel::Name, this);
    m_picker->setObjectName(QStringLiteral("productPicker"));
    m_quantity = new QDoubleSpinBox(this);
    m_quantity->setObjectName(QStringLiteral("lineQuantity"));
    m_quantity->setDecimals(2);
    // Quantities below 0.1 cannot be entered, so a line never has a zero or negative quantity.
    m_quantity->setRange(0.1, 99999);
    m_quantity->setValue(1.0);
    m_cost = new QDoubleSpinBox(this);
    m_cost->setObjectName(QStringLiteral("lineCost"));
    m_cost->setDecimals(2);
    // The cost box starts at 0.01, its minimum, and stays there when there is no product. setValue
    // also clamps a stored price into 0.01–100000, so a price of 0 shows as 0.01.
    m_cost->setRange(0.01, 100000);
    m_cost->setPrefix(m_symbol);
    // A new line starts at the product's cost as it stands: the cost saved
    // with the order becomes the product's, so a guess would corrupt it.
    connect(m_picker, &ProductPicker::product_chosen, this,
            &PurchaseOrderDialog::take_product_cost);
    // The slot is connected first, so a product_chosen emitted while the first product is chosen
    // already sets the cost. The explicit call below sets it whether or not choose_first emits,
    // and leaves it alone when there is no product.
    m_picker->choose_first();
    take_product_cost();
    auto* add = new QPushButton(QStringLiteral("+ Add"), this);
    add->setObjectName(QStringLiteral("addLineButton"));
    // With auto-default off, focusing a button does not make it the default, so Enter still goes
    // to the record button set as default below.
    add->setAutoDefault(false);
    picker_row->addWidget(m_picker, 2);
    picker_row->addWidget(m_quantity, 1);
    picker_row->addWidget(m_cost, 1);
    picker_row->addWidget(add);
    layout->addLayout(picker_row);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("orderLinesTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Product"), QStringLiteral("Qty Received"),
                                        QStringLiteral("Unit Cost"), QStringLiteral("Subtotal")});
    // The product takes the spare width; amounts are never cut, however large.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(36);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    // Delete and Backspace on the table are caught by eventFilter below and remove the selected
    // lines.
    m_table->installEventFilter(this);
    layout->addWidget(m_table, 1);

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("orderTotal"));
    // Plain text, so the currency symbol is never read as markup.
    m_total->setTextFormat(Qt::PlainText);
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setProperty("role", QStringLiteral("order-total"));
    auto* total_row = new QHBoxLayout();
    auto* remove = new QPushButton(QStringLiteral("Remove Line"), this);
    remove->setObjectName(QStringLiteral("removeLineButton"));
    remove->setProperty("role", QStringLiteral("danger"));
    remove->setToolTip(QStringLiteral("Remove the selected lines (Delete)"));
    remove->setAutoDefault(false);
    total_row->addWidget(remove);
    total_row->addWidget(m_total, 1);
    layout->addLayout(total_row);

    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    auto* record = new QPushButton(QStringLiteral("Record Stock Inward"), this);
    record->setObjectName(QStringLiteral("primaryButton"));
    record->setProperty("role", QStringLiteral("primary"));
    record->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(record);
    layout->addLayout(buttons);
    // The record button is handed to m_single, through which handle_save runs save.
    m_single = SingleSave(record);

    connect(add, &QPushButton::clicked, this, &PurchaseOrderDialog::add_item);
    connect(remove, &QPushButton::clicked, this, &PurchaseOrderDialog::remove_selected_items);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(record, &QPushButton::clicked, this, &PurchaseOrderDialog::handle_save);
    // The table is drawn once now, so the total label already reads a zero total before any line
    // is added.
    update_items_table();
}

QString PurchaseOrderDialog::money(double value) const
{
    // The currency symbol goes before the figure, which is formatted with two decimals; the table
    // cells and the total both use this.
    return m_symbol + number_format::fixed(value, 2);
}

void PurchaseOrderDialog::add_item()
{
    const auto& product = m_picker->product();
    // Nothing is added when the picker holds no product.
    if (!product)
        return;
    PurchaseOrderLine line;
    line.product_id = product->id;
    // The name is copied as the entry shows it, so the line keeps its label after the picker moves
    // on. Adding the same product twice gives two separate lines, and both are sent on save.
    line.name = m_picker->product_text();
    line.quantity = m_quantity->value();
    line.cost_price = m_cost->value();
    // For example, 2.5 units at 4.00 give a subtotal of 10.00. The subtotal is fixed here and
    // never recomputed.
    line.subtotal = line.quantity * line.cost_price;
    m_lines.push_back(line);
    update_items_table();
}

void PurchaseOrderDialog::take_product_cost()
{
    // Does nothing when no product is chosen, so the cost box keeps its last value.
    if (const auto& product = m_picker->product())
        m_cost->setValue(product->purchase_price);
}

void PurchaseOrderDialog::remove_selected_items()
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // With no fully selected rows, the current row still counts, so Delete removes the row under
    // the cursor.
    if (rows.empty() && m_table->currentRow() >= 0)
        rows.push_back(m_table->currentRow());
    // From the last, so the rows still to go keep their places.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // unique only drops adjacent repeats, which the sort has made adjacent.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        // Rows beyond m_lines are skipped, since the table is always redrawn to m_lines' size.
        if (row >= 0 && row < static_cast<int>(m_lines.size()))
            m_lines.erase(m_lines.begin() + row);
    }
    // The redraw also renumbers the remaining table rows to match m_lines.
    if (!rows.empty())
        update_items_table();
}

bool PurchaseOrderDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes the key, so the table does not also act on it. Other keys and
        // events go on to the base filter.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            remove_selected_items();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PurchaseOrderDialog::update_items_table()
{
    // Setting the row count drops rows left over after a removal. Every cell is then rebuilt, and
    // setItem replaces any item already there.
    m_table->setRowCount(static_cast<int>(m_lines.size()));
    double total = 0.0;
    for (int row = 0; row < static_cast<int>(m_lines.size()); ++row) {
        const PurchaseOrderLine& line = m_lines[static_cast<size_t>(row)];
        auto cell = [&](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(plain_tooltip(text));
            m_table->setItem(row, column, item);
        };
        cell(0, line.name);
        // The quantity is shown with one decimal, although the line keeps the two decimals
        // entered.
        cell(1, number_format::fixed(line.quantity, 1));
        cell(2, money(line.cost_price));
        cell(3, money(line.subtotal));
        total += line.subtotal;
    }
    // The total is the sum of the line subtotals; for example, lines of 10.00 and 5.50 show 15.50.
    m_total->setText(QStringLiteral("Total Invoice Cost: ") + money(total));
}

void PurchaseOrderDialog::handle_save()
{
    // save is run through m_single rather than called directly. Its bool result is what the lambda
    // returns.
    m_single.run([this] { return save(); });
}

bool PurchaseOrderDialog::save()
{
    // An empty order is refused with a warning before anything reaches the controller.
    if (m_lines.empty()) {
        dialogs::warning(this, QStringLiteral("No Items"),
                         QStringLiteral("Please add at least one product to the purchase order."));
        return false;
    }
    PurchaseOrderRequest request;
    // With no supplier in the box, the request keeps its default supplier id.
    if (m_suppliers->currentIndex() >= 0)
        request.supplier_id = m_suppliers->currentData().toLongLong();
    for (const PurchaseOrderLine& line : m_lines)
        request.items.push_back({line.product_id, line.quantity, line.cost_price});
    const OpResult result = StockController::process_purchase_order(m_operator_id, request);
    // The controller's result goes to report_save, whose return value becomes save's.
    return report_save(this, result, QStringLiteral("Inward Completed"));
}
