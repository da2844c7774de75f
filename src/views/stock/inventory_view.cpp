#include "views/stock/inventory_view.h"

#include "controllers/product_controller.h"
#include "controllers/stock_controller.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/common/currency_setting.h"
#include "views/common/plain_tooltip.h"
#include "views/common/search_bar.h"
#include "views/stock/purchase_order_dialog.h"
#include "views/stock/stock_adjustment_dialog.h"
#include "views/stock/supplier_form_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidget* make_table(const QStringList& headers, int row_height, QWidget* parent)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(row_height);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    return table;
}

QTableWidgetItem* text_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(plain_tooltip(text));
    return item;
}

QVBoxLayout* tab_layout(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(10, 15, 10, 10);
    layout->setSpacing(12);
    return layout;
}

} // namespace

InventoryView::InventoryView(QWidget* parent) : ScreenView(parent)
{
    setObjectName(QStringLiteral("inventoryView"));
    load_currency_preference();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("inventoryTabs"));
    m_tabs->addTab(build_ledger_tab(), QStringLiteral("Inventory Adjustments && Logs"));
    m_tabs->addTab(build_supplier_tab(), QStringLiteral("Supplier Profiles && Procurements"));
    layout->addWidget(m_tabs);

    refresh_view();
}

QWidget* InventoryView::build_ledger_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = tab_layout(tab);
    const SearchBar top = make_search_bar(tab, QStringLiteral("ledgerSearch"),
                                          QStringLiteral("Search history logs..."),
                                          QStringLiteral("Execute Stock Adjustment"));
    m_search = top.search;
    connect(m_search, &QLineEdit::textChanged, this, &InventoryView::load_stock_history);
    connect(top.action, &QPushButton::clicked, this, &InventoryView::open_adjustment_dialog);
    layout->addLayout(top.row);

    m_ledger = make_table({QStringLiteral("Product"), QStringLiteral("Qty Transchanged"),
                           QStringLiteral("Change Type"), QStringLiteral("Reference ID"),
                           QStringLiteral("Notes"), QStringLiteral("Date Time")},
                          36, tab);
    m_ledger->setObjectName(QStringLiteral("ledgerTable"));
    layout->addWidget(m_ledger);
    return tab;
}

QWidget* InventoryView::build_supplier_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = tab_layout(tab);
    auto* top = new QHBoxLayout();
    top->addStretch(1);
    auto* order = new QPushButton(QStringLiteral("Record PO Inward (Stock In)"), tab);
    order->setObjectName(QStringLiteral("primaryButton"));
    order->setProperty("role", QStringLiteral("primary"));
    connect(order, &QPushButton::clicked, this, &InventoryView::open_po_dialog);
    top->addWidget(order);
    auto* add = new QPushButton(QStringLiteral("+ Create Supplier Profile"), tab);
    add->setObjectName(QStringLiteral("addSupplierButton"));
    connect(add, &QPushButton::clicked, this, &InventoryView::open_add_supplier);
    top->addWidget(add);
    layout->addLayout(top);

    m_suppliers =
        make_table({QStringLiteral("Name"), QStringLiteral("Contact Person"),
                    QStringLiteral("Phone"), QStringLiteral("Email"), QStringLiteral("Actions")},
                   40, tab);
    m_suppliers->setObjectName(QStringLiteral("supplierTable"));
    m_suppliers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_suppliers->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Fixed);
    m_suppliers->setColumnWidth(4, 120);
    layout->addWidget(m_suppliers);
    return tab;
}

void InventoryView::refresh_view()
{
    load_currency_preference();
    load_stock_history();
    load_suppliers();
}

void InventoryView::load_currency_preference()
{
    m_currency = currency_symbol_setting();
}

void InventoryView::load_stock_history()
{
    const auto rows = StockController::get_stock_history(m_search->text().trimmed());
    m_ledger->setUpdatesEnabled(false);
    m_ledger->setRowCount(0);
    m_ledger->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const StockHistoryRecord& r = rows[static_cast<size_t>(row)];
        m_ledger->setItem(row, 0, text_item(r.product_name));
        auto* quantity = new QTableWidgetItem(number_format::fixed(r.quantity_changed, 1));
        quantity->setForeground(QColor(r.quantity_changed > 0 ? Qt::green : Qt::red));
        m_ledger->setItem(row, 1, quantity);
        m_ledger->setItem(row, 2, text_item(r.change_type));
        m_ledger->setItem(row, 3, text_item(r.reference));
        m_ledger->setItem(row, 4, text_item(r.notes));
        m_ledger->setItem(row, 5, text_item(r.date));
    }
    m_ledger->setUpdatesEnabled(true);
}

void InventoryView::load_suppliers()
{
    const auto suppliers = StockController::get_suppliers();
    m_suppliers->setRowCount(0);
    m_suppliers->setRowCount(static_cast<int>(suppliers.size()));
    for (int row = 0; row < static_cast<int>(suppliers.size()); ++row) {
        const SupplierRecord& s = suppliers[static_cast<size_t>(row)];
        m_suppliers->setItem(row, 0, text_item(s.name));
        m_suppliers->setItem(row, 1, text_item(s.contact_person));
        m_suppliers->setItem(row, 2, text_item(s.phone));
        m_suppliers->setItem(row, 3, text_item(s.email));
        auto* cell = new QWidget(m_suppliers);
        auto* cell_layout = new QHBoxLayout(cell);
        cell_layout->setContentsMargins(0, 0, 0, 0);
        cell_layout->setAlignment(Qt::AlignCenter);
        auto* edit = new QPushButton(QStringLiteral("Edit"), cell);
        edit->setObjectName(QStringLiteral("actionBtn"));
        edit->setProperty("role", QStringLiteral("action"));
        connect(edit, &QPushButton::clicked, this, [this, s] { open_edit_supplier(s); });
        cell_layout->addWidget(edit);
        m_suppliers->setCellWidget(row, 4, cell);
    }
}

void InventoryView::open_adjustment_dialog()
{
    if (ProductController::find_products(QString(), 1).empty()) {
        dialogs::warning(this, QStringLiteral("No Products"),
                         QStringLiteral("Please create at least one product first."));
        return;
    }
    StockAdjustmentDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void InventoryView::open_po_dialog()
{
    const auto suppliers = StockController::get_suppliers();
    if (suppliers.empty() || ProductController::find_products(QString(), 1).empty()) {
        dialogs::warning(this, QStringLiteral("Data Incomplete"),
                         QStringLiteral("Please register at least one Supplier and one Product."));
        return;
    }
    PurchaseOrderDialog dialog(suppliers, m_currency, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void InventoryView::open_add_supplier()
{
    SupplierFormDialog dialog(std::nullopt, this);
    if (dialog.exec() == QDialog::Accepted)
        load_suppliers();
}

void InventoryView::open_edit_supplier(const SupplierRecord& supplier)
{
    SupplierFormDialog dialog(supplier, this);
    if (dialog.exec() == QDialog::Accepted)
        load_suppliers();
}
