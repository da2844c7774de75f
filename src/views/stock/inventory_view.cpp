/*
 * Builds the stock screen as two tabs. One is a ledger browsed through a paged LedgerModel,
 * filtered by search text and an optional inclusive date range; the other is a supplier table
 * rebuilt whole from the controller on each load. The operator's stock right is read once, in the
 * constructor, and only hides the buttons that change stock or suppliers. Each dialog that changes
 * data refreshes what it touched once accepted. Ledger column widths are fitted to content on each
 * new query and on each viewport resize until a person drags one; after that they are left alone.
 */
#include "views/stock/inventory_view.h"

#include "controllers/product_controller.h"
#include "controllers/rights.h"
#include "controllers/stock_controller.h"
#include "local_days.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/common/currency_setting.h"
#include "views/common/plain_tooltip.h"
#include "views/common/rights_key.h"
#include "views/common/search_bar.h"
#include "views/stock/ledger_model.h"
#include "views/stock/purchase_order_dialog.h"
#include "views/stock/purchase_orders_dialog.h"
#include "views/stock/stock_adjustment_dialog.h"
#include "views/stock/supplier_form_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Rows start empty and are filled by the caller; columns share the width evenly and cells cannot
// be edited.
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
    // The tooltip carries the full text, so a cell cut off by its column can still be read.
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

// m_changes_stock is set only here, so which buttons are offered follows the right as it stood
// when the screen was built.
InventoryView::InventoryView(QWidget* parent, qint64 operator_id)
    : ScreenView(parent), m_operator_id(operator_id),
      m_changes_stock(rights::allowed(operator_id, Right::StockAndPurchases))
{
    setObjectName(QStringLiteral("inventoryView"));
    load_currency_preference();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    // Without the right, a key line above the tabs joins the refusal text with what is still
    // shown.
    if (!m_changes_stock) {
        layout->addWidget(make_rights_key(
            rights::refusal(Right::StockAndPurchases) +
                QStringLiteral(" Adjustments, goods received and supplier profiles are not "
                               "offered; the ledger and past orders are shown."),
            this));
    }
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("inventoryTabs"));
    // A doubled ampersand shows one & in a tab label; a single one would mark the next letter as a
    // shortcut.
    m_tabs->addTab(build_ledger_tab(), QStringLiteral("Inventory Adjustments && Logs"));
    m_tabs->addTab(build_supplier_tab(), QStringLiteral("Supplier Profiles && Procurements"));
    layout->addWidget(m_tabs);

    // Fills both tabs once at construction: the ledger's first page and the whole supplier list.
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
    // Every keystroke sets a new query, which restarts the ledger from its first page and stops
    // any text search still reading.
    connect(m_search, &QLineEdit::textChanged, this, &InventoryView::load_stock_history);
    connect(top.action, &QPushButton::clicked, this, &InventoryView::open_adjustment_dialog);
    // Hidden for an operator without the stock right, so no adjustment can be started from here.
    top.action->setVisible(m_changes_stock);

    // A date range, off until ticked: both days included, local days.
    const QDate today = local_days::today();
    m_date_filter = new QCheckBox(QStringLiteral("Dates from"), tab);
    m_date_filter->setObjectName(QStringLiteral("ledgerDateFilter"));
    auto date_edit = [&](const QDate& day, const QString& name) {
        auto* edit = new QDateEdit(day, tab);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Both edits start disabled to match the unticked box; toggling the box enables or
        // disables them together.
        edit->setEnabled(false);
        // A changed date reloads only while the filter is on; while it is off the range is not
        // part of the query and a reload would change nothing.
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            if (m_date_filter->isChecked())
                load_stock_history();
        });
        return edit;
    };
    // The default range runs thirty days back up to today, and both ends count, so it covers 31
    // days.
    m_from = date_edit(today.addDays(-30), QStringLiteral("ledgerFrom"));
    m_to = date_edit(today, QStringLiteral("ledgerTo"));
    connect(m_date_filter, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
        // Toggling reloads at once, so unticking drops the range from the query straight away.
        load_stock_history();
    });
    // Indexes 1 to 5 place the gap, box, from-date, "to" label and to-date right after the row's
    // first item, ahead of whatever follows it.
    top.row->insertSpacing(1, 15);
    top.row->insertWidget(2, m_date_filter);
    top.row->insertWidget(3, m_from);
    top.row->insertWidget(4, new QLabel(QStringLiteral("to"), tab));
    top.row->insertWidget(5, m_to);
    layout->addLayout(top.row);

    m_ledger_searching =
        new QLabel(QStringLiteral("Searching references, notes and reasons..."), tab);
    m_ledger_searching->setObjectName(QStringLiteral("ledgerSearching"));
    m_ledger_searching->setProperty("role", QStringLiteral("dialog-hint"));
    m_ledger_searching->setVisible(false);
    layout->addWidget(m_ledger_searching);

    m_ledger = new QTableView(tab);
    m_ledger->setObjectName(QStringLiteral("ledgerTable"));
    m_ledger_model = new LedgerModel(m_ledger);
    m_ledger->setModel(m_ledger_model);
    // The hint line follows the model's searching state, shown while the worker reads references,
    // notes and reasons.
    connect(m_ledger_model, &LedgerModel::searching_changed, m_ledger_searching,
            &QLabel::setVisible);
    // Columns fit the rows first listed and can be widened by hand; the notes
    // take the rest of the width.
    auto* header = m_ledger->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(LedgerModel::Notes, QHeaderView::Stretch);
    // Fitting to contents measures at most one page of rows (100), never the whole ledger.
    header->setResizeContentsPrecision(LedgerModel::kPage);
    // The name's share follows the width of the view.
    m_ledger->viewport()->installEventFilter(this);
    // Any column resized outside fit_ledger_columns counts as a person's drag; Notes is left out
    // because its stretch changes its width whenever the others change.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_fitting_ledger && column != LedgerModel::Notes)
            m_ledger_sized_by_hand = true;
    });
    m_ledger->verticalHeader()->setVisible(false);
    m_ledger->verticalHeader()->setDefaultSectionSize(36);
    m_ledger->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ledger->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ledger->setWordWrap(false);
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
    order->setVisible(m_changes_stock);
    top->addWidget(order);
    auto* add = new QPushButton(QStringLiteral("+ Create Supplier Profile"), tab);
    add->setObjectName(QStringLiteral("addSupplierButton"));
    connect(add, &QPushButton::clicked, this, &InventoryView::open_add_supplier);
    add->setVisible(m_changes_stock);
    top->addWidget(add);
    layout->addLayout(top);

    // Supplier rows are 40 pixels high, leaving room for the 28-pixel buttons in the actions cell.
    m_suppliers =
        make_table({QStringLiteral("Name"), QStringLiteral("Contact Person"),
                    QStringLiteral("Phone"), QStringLiteral("Email"), QStringLiteral("Actions")},
                   40, tab);
    m_suppliers->setObjectName(QStringLiteral("supplierTable"));
    m_suppliers->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The actions column keeps a fixed width while the other four stretch.
    m_suppliers->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Fixed);
    // Room for "Edit" and "Orders" side by side.
    m_suppliers->setColumnWidth(4, 170);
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
    StockHistoryQuery query;
    // Trimmed, so text of spaces alone counts as no search.
    query.search = m_search->text().trimmed();
    // While unticked, from and to stay unset and the ledger is not limited by date.
    if (m_date_filter->isChecked()) {
        query.from = m_from->date();
        query.to = m_to->date();
    }
    m_ledger_model->set_query(query);
    // Fitted again because a new first page may hold longer or shorter values.
    fit_ledger_columns();
}

void InventoryView::fit_ledger_columns()
{
    // Widths a person has dragged stay as they are.
    if (m_ledger_sized_by_hand)
        return;
    // m_fitting_ledger stays true until this function returns and then goes back to its old value,
    // so the sectionResized signals these resizes raise are not taken for a person's drag.
    const QScopedValueRollback fitting(m_fitting_ledger, true);
    auto* header = m_ledger->horizontalHeader();
    // A long product name is elided past this (whole in its tooltip), so the
    // other columns stay in view.
    const int name_cap = std::max(240, m_ledger->viewport()->width() * 2 / 5);
    for (int column = 0; column < LedgerModel::kColumns; ++column) {
        if (column == LedgerModel::Notes)
            continue;
        // Every column but Notes is fitted to its contents; only Product is capped afterwards.
        m_ledger->resizeColumnToContents(column);
        if (column == LedgerModel::Product && header->sectionSize(column) > name_cap)
            header->resizeSection(column, name_cap);
    }
}

InventoryView::~InventoryView()
{
    // The table goes with the widget's children, after this object is no
    // longer an InventoryView: it must not call back into it then.
    if (m_ledger) {
        m_ledger->viewport()->removeEventFilter(this);
        // Removing every header connection to this object takes away the sectionResized handler,
        // which writes into this object's members.
        m_ledger->horizontalHeader()->disconnect(this);
    }
}

bool InventoryView::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the ledger's viewport trigger a refit; every event still goes on to the base
    // filter.
    if (m_ledger && watched == m_ledger->viewport() && event->type() == QEvent::Resize)
        fit_ledger_columns();
    return ScreenView::eventFilter(watched, event);
}

void InventoryView::load_suppliers()
{
    const auto suppliers = StockController::get_suppliers();
    // Setting the count to 0 first drops all old items and cell widgets, so nothing from an
    // earlier load stays in a reused row.
    m_suppliers->setRowCount(0);
    m_suppliers->setRowCount(static_cast<int>(suppliers.size()));
    for (int row = 0; row < static_cast<int>(suppliers.size()); ++row) {
        const SupplierRecord& s = suppliers[static_cast<size_t>(row)];
        m_suppliers->setItem(row, 0, text_item(s.name));
        m_suppliers->setItem(row, 1, text_item(s.contact_person));
        m_suppliers->setItem(row, 2, text_item(s.phone));
        m_suppliers->setItem(row, 3, text_item(s.email));
        // Each row gets a fresh cell widget with its own buttons; the click handlers capture the
        // record s by value, so they keep working after the suppliers vector is gone.
        auto* cell = new QWidget(m_suppliers);
        auto* cell_layout = new QHBoxLayout(cell);
        cell_layout->setContentsMargins(0, 0, 0, 0);
        cell_layout->setAlignment(Qt::AlignCenter);
        cell_layout->setSpacing(6);
        auto* edit = new QPushButton(QStringLiteral("Edit"), cell);
        edit->setObjectName(QStringLiteral("actionBtn"));
        edit->setProperty("role", QStringLiteral("action"));
        connect(edit, &QPushButton::clicked, this, [this, s] { open_edit_supplier(s); });
        // Edit is hidden without the stock right; Orders is always offered, since it only shows
        // past orders.
        edit->setVisible(m_changes_stock);
        cell_layout->addWidget(edit);
        auto* orders = new QPushButton(QStringLiteral("Orders"), cell);
        orders->setObjectName(QStringLiteral("infoButton"));
        orders->setProperty("role", QStringLiteral("info"));
        orders->setToolTip(QStringLiteral("Purchase orders received from this supplier"));
        connect(orders, &QPushButton::clicked, this, [this, s] { open_supplier_orders(s); });
        cell_layout->addWidget(orders);
        // One height for both, inside the row, as on the customers screen.
        for (QPushButton* button : {edit, orders})
            button->setFixedHeight(28);
        m_suppliers->setCellWidget(row, 4, cell);
    }
}

void InventoryView::open_adjustment_dialog()
{
    // A one-row lookup with no text only tests whether any product exists at all.
    if (ProductController::find_products(QString(), 1).empty()) {
        dialogs::warning(this, QStringLiteral("No Products"),
                         QStringLiteral("Please create at least one product first."));
        return;
    }
    StockAdjustmentDialog dialog(m_operator_id, this);
    // An accepted adjustment changes stock, so the whole view reloads: currency, ledger and
    // suppliers.
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void InventoryView::open_po_dialog()
{
    const auto suppliers = StockController::get_suppliers();
    // A purchase order needs both a supplier and a product; the supplier list read here is also
    // handed to the dialog, so it is read only once.
    if (suppliers.empty() || ProductController::find_products(QString(), 1).empty()) {
        dialogs::warning(this, QStringLiteral("Data Incomplete"),
                         QStringLiteral("Please register at least one Supplier and one Product."));
        return;
    }
    PurchaseOrderDialog dialog(m_operator_id, suppliers, m_currency, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void InventoryView::open_add_supplier()
{
    SupplierFormDialog dialog(m_operator_id, std::nullopt, this);
    if (dialog.exec() == QDialog::Accepted)
        load_suppliers();
}

void InventoryView::open_edit_supplier(const SupplierRecord& supplier)
{
    SupplierFormDialog dialog(m_operator_id, supplier, this);
    if (dialog.exec() == QDialog::Accepted)
        load_suppliers();
}

void InventoryView::open_supplier_orders(const SupplierRecord& supplier)
{
    PurchaseOrdersDialog dialog(supplier, m_currency, this);
    // Only shows orders, so nothing is reloaded after it closes.
    dialog.exec();
}
