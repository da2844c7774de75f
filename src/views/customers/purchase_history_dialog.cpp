#include "views/customers/purchase_history_dialog.h"

#include "controllers/purchase_history.h"
#include "controllers/sales_controller.h"
#include "database/settings_store.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "timestamps.h"
#include "views/common/close_button_row.h"
#include "views/common/sale_document.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

PurchaseHistoryModel::PurchaseHistoryModel(qint64 customer_id, const QString& currency_symbol,
                                           QObject* parent)
    : QAbstractTableModel(parent), m_customer_id(customer_id), m_symbol(currency_symbol)
{
    fetchMore(QModelIndex());
}

int PurchaseHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PurchaseHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant PurchaseHistoryModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const Row& row = m_rows[static_cast<size_t>(index.row())];
    if (role == kInvoiceRole)
        return row.is_return ? QString() : row.number;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        // A credit note sits under its invoice, marked as belonging to it.
        return row.is_return ? QStringLiteral("\u21B3 ") + row.number : row.number;
    case 1:
        return row.date;
    case 2:
        return row.kind;
    case 3:
        return row.amount;
    default:
        return {};
    }
}

QVariant PurchaseHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const headers[] = {"Invoice No", "Date", "Payment Mode", "Net Total"};
    return section >= 0 && section < 4 ? QString::fromLatin1(headers[section]) : QVariant();
}

Qt::ItemFlags PurchaseHistoryModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool PurchaseHistoryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_complete && !m_fetching;
}

void PurchaseHistoryModel::fetchMore(const QModelIndex& parent)
{
    // A view that is still laying out the rows just added (it is told before
    // anyone else) may ask for more at once; those rows wait for its next ask,
    // so no one hears of a second page before the first has been announced.
    if (parent.isValid() || m_complete || m_fetching)
        return;
    const QScopedValueRollback fetching(m_fetching, true);
    std::optional<PurchaseHistoryCursor> cursor;
    if (m_last_sale_id != 0)
        cursor = PurchaseHistoryCursor{m_last_sale_at, m_last_sale_id};
    // A failed read leaves the rows read so far on show; no message box for a listing.
    const auto read = purchase_history::page(m_customer_id, kPage, cursor);
    m_complete = !read || read->sales < kPage;
    std::vector<Row> page;
    if (read) {
        for (const PurchaseHistoryEntry& e : read->entries) {
            Row r;
            r.is_return = e.is_return;
            r.number = e.number;
            r.date = timestamps::to_local_text(e.stored_at, QStringLiteral("yyyy-MM-dd HH:mm"));
            r.kind = e.kind;
            // A refund is money going back: shown with its sign.
            r.amount = (e.is_return ? QStringLiteral("-") : QString()) + m_symbol +
                       number_format::fixed(e.amount, 2);
            if (!e.is_return) {
                m_last_sale_id = e.id;
                m_last_sale_at = e.stored_at;
            }
            page.push_back(std::move(r));
        }
    }
    if (page.empty())
        return;
    const int first_row = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), first_row, first_row + static_cast<int>(page.size()) - 1);
    for (Row& r : page)
        m_rows.push_back(std::move(r));
    endInsertRows();
}

PurchaseHistoryDialog::PurchaseHistoryDialog(qint64 customer_id, const QString& customer_name,
                                             const QString& currency_symbol, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("purchaseHistoryDialog"));
    setWindowTitle(QStringLiteral("Purchase Ledger: %1").arg(customer_name));
    setMinimumSize(520, 380);
    // Wide enough that no heading is cut.
    resize(660, 420);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("historyTable"));
    m_table->setModel(new PurchaseHistoryModel(customer_id, currency_symbol, m_table));
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(36);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    layout->addWidget(m_table);

    // The print buttons share the foot with Close, at its left.
    add_close_button_row(this, layout);
    auto* foot = qobject_cast<QHBoxLayout*>(layout->itemAt(layout->count() - 1)->layout());
    m_print_roll = new QPushButton(QStringLiteral("Print &Roll Receipt"), this);
    m_print_roll->setObjectName(QStringLiteral("printRoll"));
    m_print_a4 = new QPushButton(QStringLiteral("Print &A4 Invoice"), this);
    m_print_a4->setObjectName(QStringLiteral("printA4"));
    m_print_system = new QPushButton(QStringLiteral("&Print A4..."), this);
    m_print_system->setObjectName(QStringLiteral("printA4System"));
    m_print_system->setToolTip(
        QStringLiteral("Print the A4 invoice through the system print dialog"));
    foot->insertWidget(0, m_print_roll);
    foot->insertWidget(1, m_print_a4);
    foot->insertWidget(2, m_print_system);
    connect(m_print_roll, &QPushButton::clicked, this, [this] { print_selected(false); });
    connect(m_print_a4, &QPushButton::clicked, this, [this] { print_selected(true); });
    connect(m_print_system, &QPushButton::clicked, this, [this] { print_on_system_printer(); });
    auto enable = [this] {
        const bool chosen = !selected_invoice().isEmpty();
        m_print_roll->setEnabled(chosen);
        m_print_a4->setEnabled(chosen);
        m_print_system->setEnabled(chosen);
    };
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, enable);
    enable();
}

void PurchaseHistoryDialog::offer_pick(const QString& button_text)
{
    if (m_pick)
        return;
    auto* foot = qobject_cast<QHBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout());
    m_pick = new QPushButton(button_text, this);
    m_pick->setObjectName(QStringLiteral("pickBill"));
    m_pick->setProperty("role", QStringLiteral("success"));
    m_pick->setDefault(true);
    foot->addWidget(m_pick);
    auto pick = [this] {
        m_picked = selected_invoice();
        if (!m_picked.isEmpty())
            accept();
    };
    connect(m_pick, &QPushButton::clicked, this, pick);
    connect(m_table, &QTableView::activated, this, pick);
    auto enable = [this] { m_pick->setEnabled(!selected_invoice().isEmpty()); };
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, enable);
    enable();
    // The newest bill is the one most often brought back.
    if (m_table->model()->rowCount() > 0)
        m_table->selectRow(0);
    m_table->setFocus();
}

QString PurchaseHistoryDialog::selected_invoice() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QString()
                          : rows.first().data(PurchaseHistoryModel::kInvoiceRole).toString();
}

std::optional<InvoiceRecord> PurchaseHistoryDialog::selected_record()
{
    const QString number = selected_invoice();
    if (number.isEmpty())
        return std::nullopt;
    auto invoice = SalesController::reprint_invoice(number);
    if (!invoice) {
        dialogs::critical(
            this, QStringLiteral("Error"),
            QStringLiteral("Could not fetch receipt data for invoice: %1").arg(number));
    }
    return invoice;
}

void PurchaseHistoryDialog::print_on_system_printer()
{
    if (const auto invoice = selected_record()) {
        sale_document::print_a4_on_system_printer(this, *invoice,
                                                  read_settings().value_or(SettingsMap{}));
    }
}

void PurchaseHistoryDialog::print_selected(bool a4)
{
    if (const auto invoice = selected_record()) {
        sale_document::print(this, *invoice, read_settings().value_or(SettingsMap{}),
                             a4 ? sale_document::Kind::A4 : sale_document::Kind::Roll);
    }
}
