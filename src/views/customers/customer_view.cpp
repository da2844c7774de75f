#include "views/customers/customer_view.h"

#include "database/settings_store.h"
#include "platform/dialogs.h"
#include "services/account_documents.h"
#include "views/common/currency_setting.h"
#include "views/common/search_bar.h"
#include "views/customers/customer_form_dialog.h"
#include "views/customers/customer_list_model.h"
#include "views/customers/dues_payment_dialog.h"
#include "views/customers/purchase_history_dialog.h"
#include "views/customers/statement_dialog.h"
#include "views/till/till_printer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows kept with buttons above and below the visible ones, so that a small
// scroll shows them without waiting.
constexpr int kButtonMargin = 5;

} // namespace

CustomerView::CustomerView(QWidget* parent, qint64 operator_id)
    : ScreenView(parent), m_operator_id(operator_id), m_printer(new TillPrinter(this))
{
    setObjectName(QStringLiteral("customerView"));
    load_currency_preference();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    const SearchBar top = make_search_bar(this, QStringLiteral("customerSearch"),
                                          QStringLiteral("Search Customer Name / Phone..."),
                                          QStringLiteral("+ Create Customer Profile"));
    m_search = top.search;
    connect(m_search, &QLineEdit::textChanged, this, &CustomerView::refresh_view);
    connect(top.action, &QPushButton::clicked, this, &CustomerView::open_add_dialog);
    layout->addLayout(top.row);

    // How the list is ordered and filtered, and what is done for the
    // selected customer's account.
    auto* account_row = new QHBoxLayout;
    account_row->setSpacing(10);
    m_order = new QComboBox(this);
    m_order->setObjectName(QStringLiteral("customerOrder"));
    m_order->addItem(QStringLiteral("Sort by name"));
    m_order->addItem(QStringLiteral("Sort by balance due (highest first)"));
    m_order->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_owing = new QCheckBox(QStringLiteral("Only customers who owe"), this);
    m_owing->setObjectName(QStringLiteral("onlyOwing"));
    m_pay = new QPushButton(QStringLiteral("Take Payment"), this);
    m_pay->setObjectName(QStringLiteral("takePayment"));
    m_pay->setProperty("role", QStringLiteral("success"));
    m_statement = new QPushButton(QStringLiteral("Statement..."), this);
    m_statement->setObjectName(QStringLiteral("customerStatement"));
    m_statement->setProperty("role", QStringLiteral("info"));
    account_row->addWidget(m_order);
    account_row->addWidget(m_owing);
    account_row->addStretch();
    account_row->addWidget(m_pay);
    account_row->addWidget(m_statement);
    layout->addLayout(account_row);
    connect(m_order, &QComboBox::currentIndexChanged, this, &CustomerView::apply_listing);
    connect(m_owing, &QCheckBox::toggled, this, &CustomerView::apply_listing);
    connect(m_pay, &QPushButton::clicked, this, &CustomerView::take_payment);
    connect(m_statement, &QPushButton::clicked, this, &CustomerView::make_statement);

    m_model = new CustomerListModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("customerTable"));
    m_table->setModel(m_model);
    auto* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(CustomerListModel::Actions, QHeaderView::Fixed);
    m_table->setColumnWidth(CustomerListModel::Actions, 200);
    // Figures are shown whole: the column fits the widest one in view.
    header->setSectionResizeMode(CustomerListModel::BalanceDue, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(CustomerListModel::LoyaltyPoints, QHeaderView::ResizeToContents);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // The row buttons fit the 40 px row: the sheet's rule for the table's
    // buttons, so a new row's buttons parse no stylesheet of their own.
    m_table->setProperty("role", QStringLiteral("customer-list"));
    layout->addWidget(m_table);

    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CustomerView::place_row_buttons);
    // The view drops every row's buttons when the list starts again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_button_rows.clear();
        place_row_buttons();
        update_selection_actions();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CustomerView::update_selection_actions);
    // After the view has laid the new rows out.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CustomerView::place_row_buttons,
            Qt::QueuedConnection);

    refresh_view();
}

void CustomerView::refresh_view()
{
    load_currency_preference();
    apply_listing();
}

void CustomerView::apply_listing()
{
    CustomerListing listing;
    listing.search = m_search->text().trimmed();
    listing.by_balance = m_order->currentIndex() == 1;
    listing.only_owing = m_owing->isChecked();
    m_model->set_currency(m_currency);
    m_model->set_listing(listing);
}

int CustomerView::row_of(qint64 customer_id) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->customer_at(row)->id == customer_id)
            return row;
    }
    return -1;
}

std::optional<StoredCustomer> CustomerView::selected_customer() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const StoredCustomer* c = m_model->customer_at(rows.front().row());
    return c ? std::optional<StoredCustomer>(*c) : std::nullopt;
}

void CustomerView::update_selection_actions()
{
    const auto customer = selected_customer();
    m_pay->setEnabled(customer && customer->balance_due > 0.0);
    m_statement->setEnabled(customer.has_value());
}

void CustomerView::take_payment()
{
    const auto customer = selected_customer();
    if (!customer)
        return;
    DuesPaymentDialog dialog(*customer, m_operator_id, m_currency, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.receipt())
        return;
    const customer_credit::DuesReceipt receipt = *dialog.receipt();
    refresh_view();
    // The same customer stays chosen, for a statement or another payment.
    const int row = row_of(receipt.customer_id);
    if (row >= 0)
        m_table->selectRow(row);
    const SettingsMap settings = read_settings().value_or(SettingsMap{});
    try {
        m_printer->print_roll(
            [&](int width_mm, pdf::Drawing* drawing) {
                return account_documents::dues_receipt_pdf(receipt, settings, width_mm, drawing);
            },
            receipt.receipt_number, settings, receipt.tender == QStringLiteral("Cash"));
    } catch (const std::exception& e) {
        // The payment is recorded whatever the printer does.
        dialogs::warning(this, QStringLiteral("Receipt Not Printed"),
                         QStringLiteral("Receipt %1 is recorded, but it could not be printed: %2")
                             .arg(receipt.receipt_number, QString::fromUtf8(e.what())));
    }
}

void CustomerView::make_statement()
{
    const auto customer = selected_customer();
    if (!customer)
        return;
    StatementDialog dialog(*customer, this);
    dialog.exec();
}

void CustomerView::load_currency_preference()
{
    m_currency = currency_symbol_setting();
}

void CustomerView::resizeEvent(QResizeEvent* event)
{
    ScreenView::resizeEvent(event);
    place_row_buttons();
}

QWidget* CustomerView::make_row_buttons(int row)
{
    auto* cell = new QWidget(m_table);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignCenter);
    auto* edit = new QPushButton(QStringLiteral("Edit"), cell);
    edit->setObjectName(QStringLiteral("actionBtn"));
    edit->setProperty("role", QStringLiteral("action"));
    auto* invoices = new QPushButton(QStringLiteral("Invoices"), cell);
    invoices->setObjectName(QStringLiteral("infoButton"));
    invoices->setProperty("role", QStringLiteral("info"));
    for (QPushButton* button : {edit, invoices}) {
        button->setFixedHeight(28);
        layout->addWidget(button);
    }
    // The row's customer is copied now: the list may be searched again while a dialog is open.
    const StoredCustomer customer = *m_model->customer_at(row);
    connect(edit, &QPushButton::clicked, this, [this, customer] { open_edit_dialog(customer); });
    connect(invoices, &QPushButton::clicked, this,
            [this, customer] { view_purchase_history(customer.id, customer.name); });
    return cell;
}

void CustomerView::place_row_buttons()
{
    const int rows = m_model->rowCount();
    if (rows == 0) {
        m_button_rows.clear();
        return;
    }
    const int height = std::max(1, m_table->verticalHeader()->defaultSectionSize());
    const int first = std::max(0, m_table->rowAt(0));
    const int visible = m_table->viewport()->height() / height + 1;
    const int from = std::max(0, first - kButtonMargin);
    const int to = std::min(rows - 1, first + visible + kButtonMargin);
    for (auto it = m_button_rows.begin(); it != m_button_rows.end();) {
        if (*it < from || *it > to) {
            m_table->setIndexWidget(m_model->index(*it, CustomerListModel::Actions), nullptr);
            it = m_button_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = from; row <= to; ++row) {
        if (m_button_rows.insert(row).second)
            m_table->setIndexWidget(m_model->index(row, CustomerListModel::Actions),
                                    make_row_buttons(row));
    }
}

void CustomerView::open_add_dialog()
{
    CustomerFormDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void CustomerView::open_edit_dialog(const StoredCustomer& customer)
{
    CustomerFormDialog dialog(customer, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void CustomerView::view_purchase_history(qint64 customer_id, const QString& customer_name)
{
    PurchaseHistoryDialog dialog(customer_id, customer_name, m_currency, this);
    dialog.exec();
}
