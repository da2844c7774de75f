#include "views/users/users_dialog.h"

#include "controllers/rights.h"
#include "platform/dialogs.h"
#include "views/users/operator_dialog.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidgetItem* text_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// The box's lowest value, shown as "No limit": no limit of that kind. 0 is
// a limit like any other (no discount at all).
constexpr double kNoLimit = -1.0;

} // namespace

UsersDialog::UsersDialog(qint64 acting_user_id, QWidget* parent)
    : QDialog(parent), m_acting(acting_user_id)
{
    setWindowTitle(QStringLiteral("Users"));
    setModal(true);
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("usersTabs"));
    tabs->addTab(build_operators_page(), QStringLiteral("Operators"));
    tabs->addTab(build_rights_page(), QStringLiteral("Rights by role"));
    layout->addWidget(tabs);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    refresh();
}

QWidget* UsersDialog::build_operators_page()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    m_table = new QTableWidget(0, 5, page);
    m_table->setObjectName(QStringLiteral("operatorTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("User name"), QStringLiteral("Full name"),
                                        QStringLiteral("Role"), QStringLiteral("PIN"),
                                        QStringLiteral("State")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(m_table);
    auto* buttons = new QHBoxLayout();
    const auto button = [&](const QString& text, const QString& name, const char* role) {
        auto* b = new QPushButton(text, page);
        b->setObjectName(name);
        if (role)
            b->setProperty("role", QLatin1String(role));
        buttons->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("Add"), QStringLiteral("addOperatorButton"), "success"),
            &QPushButton::clicked, this, &UsersDialog::add_operator);
    connect(button(QStringLiteral("Edit"), QStringLiteral("editOperatorButton"), "info"),
            &QPushButton::clicked, this, &UsersDialog::edit_operator);
    m_toggle =
        button(QStringLiteral("Deactivate"), QStringLiteral("toggleOperatorButton"), nullptr);
    connect(m_toggle, &QPushButton::clicked, this, &UsersDialog::toggle_active);
    connect(button(QStringLiteral("Remove"), QStringLiteral("removeOperatorButton"), "danger"),
            &QPushButton::clicked, this, &UsersDialog::remove_operator);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto chosen = selected();
        m_toggle->setText(chosen && !chosen->is_active ? QStringLiteral("Activate")
                                                       : QStringLiteral("Deactivate"));
    });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &UsersDialog::edit_operator);
    return page;
}

QWidget* UsersDialog::build_rights_page()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const auto& roles = rights::roles();
    m_rights = new QTableWidget(static_cast<int>(rights::all().size()),
                                static_cast<int>(roles.size()), page);
    m_rights->setObjectName(QStringLiteral("rightsTable"));
    QStringList headers;
    for (const auto& role : roles)
        headers << role.label;
    m_rights->setHorizontalHeaderLabels(headers);
    QStringList rows;
    for (const auto& right : rights::all())
        rows << right.label;
    m_rights->setVerticalHeaderLabels(rows);
    m_rights->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_rights->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rights->verticalHeader()->setDefaultSectionSize(34);
    m_rights->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_rights, 1);
    connect(m_rights, &QTableWidget::cellChanged, this, &UsersDialog::right_changed);

    auto* limits = new QFormLayout();
    auto* note = new QLabel(
        QStringLiteral("The largest discount on a line or a bill without the right to go "
                       "beyond it."),
        page);
    note->setWordWrap(true);
    limits->addRow(note);
    for (const auto& role : roles) {
        auto* row = new QHBoxLayout();
        auto* percent = new QDoubleSpinBox(page);
        percent->setObjectName(QStringLiteral("percentLimit_") + role.key);
        percent->setRange(kNoLimit, 100);
        percent->setSuffix(QStringLiteral(" %"));
        percent->setSpecialValueText(QStringLiteral("No limit"));
        auto* amount = new QDoubleSpinBox(page);
        amount->setObjectName(QStringLiteral("amountLimit_") + role.key);
        amount->setRange(kNoLimit, 1e9);
        amount->setDecimals(2);
        amount->setSpecialValueText(QStringLiteral("No limit"));
        row->addWidget(percent);
        row->addWidget(amount);
        limits->addRow(role.label, row);
        m_percent.push_back(percent);
        m_amount.push_back(amount);
        if (role.key == rights::kAdministrator) {
            percent->setEnabled(false);
            amount->setEnabled(false);
        }
    }
    auto* save = new QPushButton(QStringLiteral("Save Limits"), page);
    save->setObjectName(QStringLiteral("saveLimitsButton"));
    save->setProperty("role", QStringLiteral("primary"));
    connect(save, &QPushButton::clicked, this, &UsersDialog::save_limits);
    limits->addRow(QString(), save);
    layout->addLayout(limits);
    return page;
}

void UsersDialog::refresh()
{
    m_operators = operators::list(m_acting);
    m_table->setRowCount(static_cast<int>(m_operators.size()));
    for (int row = 0; row < static_cast<int>(m_operators.size()); ++row) {
        const auto& o = m_operators[static_cast<size_t>(row)];
        m_table->setItem(row, 0, text_item(o.username));
        m_table->setItem(row, 1, text_item(o.full_name));
        m_table->setItem(row, 2, text_item(rights::role_label(o.role)));
        m_table->setItem(row, 3,
                         text_item(o.has_pin ? QStringLiteral("set") : QStringLiteral("none")));
        m_table->setItem(
            row, 4, text_item(o.is_active ? QStringLiteral("Active") : QStringLiteral("Inactive")));
    }
    fill_rights();
}

void UsersDialog::fill_rights()
{
    m_filling = true;
    const auto table = rights::table();
    const auto& all = rights::all();
    for (int column = 0; column < static_cast<int>(table.size()); ++column) {
        const auto& role = table[static_cast<size_t>(column)];
        const bool fixed = role.role == rights::kAdministrator;
        for (int row = 0; row < static_cast<int>(all.size()); ++row) {
            auto* item = new QTableWidgetItem();
            item->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(role.allowed[static_cast<size_t>(row)] ? Qt::Checked
                                                                       : Qt::Unchecked);
            m_rights->setItem(row, column, item);
        }
        m_percent[static_cast<size_t>(column)]->setValue(role.limit.percent.value_or(kNoLimit));
        m_amount[static_cast<size_t>(column)]->setValue(role.limit.amount.value_or(kNoLimit));
    }
    m_filling = false;
}

std::optional<operators::OperatorListing> UsersDialog::selected() const
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= static_cast<int>(m_operators.size()))
        return std::nullopt;
    return m_operators[static_cast<size_t>(row)];
}

void UsersDialog::add_operator()
{
    OperatorDialog dialog(m_acting, std::nullopt, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

void UsersDialog::edit_operator()
{
    const auto chosen = selected();
    if (!chosen) {
        dialogs::information(this, QStringLiteral("Users"), QStringLiteral("Select an operator."));
        return;
    }
    OperatorDialog dialog(m_acting, chosen, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

void UsersDialog::toggle_active()
{
    const auto chosen = selected();
    if (!chosen) {
        dialogs::information(this, QStringLiteral("Users"), QStringLiteral("Select an operator."));
        return;
    }
    const OpResult result = operators::set_active(m_acting, chosen->id, !chosen->is_active);
    if (!result.ok)
        dialogs::warning(this, QStringLiteral("Users"), result.message);
    refresh();
}

void UsersDialog::remove_operator()
{
    const auto chosen = selected();
    if (!chosen) {
        dialogs::information(this, QStringLiteral("Users"), QStringLiteral("Select an operator."));
        return;
    }
    if (!dialogs::question(this, QStringLiteral("Remove Operator"),
                           QStringLiteral("Remove the operator \"%1\"?").arg(chosen->username)))
        return;
    const OpResult result = operators::remove(m_acting, chosen->id);
    if (!result.ok)
        dialogs::warning(this, QStringLiteral("Users"), result.message);
    refresh();
}

void UsersDialog::right_changed(int row, int column)
{
    if (m_filling)
        return;
    const auto& roles = rights::roles();
    const auto& all = rights::all();
    if (row < 0 || column < 0 || row >= static_cast<int>(all.size()) ||
        column >= static_cast<int>(roles.size()))
        return;
    const bool allow = m_rights->item(row, column)->checkState() == Qt::Checked;
    const OpResult result = rights::set_allowed(m_acting, roles[static_cast<size_t>(column)].key,
                                                all[static_cast<size_t>(row)].right, allow);
    if (!result.ok)
        dialogs::warning(this, QStringLiteral("Rights"), result.message);
    fill_rights();
}

void UsersDialog::save_limits()
{
    const auto& roles = rights::roles();
    for (size_t i = 0; i < roles.size(); ++i) {
        if (roles[i].key == rights::kAdministrator)
            continue;
        const double percent = m_percent[i]->value();
        const double amount = m_amount[i]->value();
        const rights::DiscountLimit limit{
            percent >= 0.0 ? std::optional<double>(percent) : std::nullopt,
            amount >= 0.0 ? std::optional<double>(amount) : std::nullopt};
        const OpResult result = rights::set_discount_limit(m_acting, roles[i].key, limit);
        if (!result.ok) {
            dialogs::warning(this, QStringLiteral("Rights"), result.message);
            return;
        }
    }
    dialogs::information(this, QStringLiteral("Rights"), QStringLiteral("Discount limits saved."));
    fill_rights();
}
