#include "views/users/audit_dialog.h"

#include "local_days.h"
#include "platform/dialogs.h"
#include "timestamps.h"
#include "views/common/workbook_job.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kPageSize = 200;

const QStringList& headers()
{
    static const QStringList list = {QStringLiteral("Time"),       QStringLiteral("User"),
                                     QStringLiteral("Action"),     QStringLiteral("Record"),
                                     QStringLiteral("Before"),     QStringLiteral("After"),
                                     QStringLiteral("Approved by")};
    return list;
}

} // namespace

AuditModel::AuditModel(QObject* parent) : PagedModel<audit::Row>(kPageSize, parent)
{
    restart();
}

void AuditModel::set_query(const audit::Query& query)
{
    m_query = query;
    restart();
}

int AuditModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers().size());
}

QVariant AuditModel::data(const QModelIndex& index, int role) const
{
    const audit::Row* r = row_at(index.row());
    if (!r || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return timestamps::to_local_text(r->created_at, QStringLiteral("dd MMM yyyy hh:mm:ss"));
    case 1:
        return r->user_name;
    case 2:
        return r->action;
    case 3:
        return r->record;
    case 4:
        return r->before;
    case 5:
        return r->after;
    case 6:
        return r->approved_by_name;
    default:
        return {};
    }
}

QVariant AuditModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headers().size())
        return headers()[section];
    return {};
}

std::vector<audit::Row> AuditModel::read_page(const audit::Row* last, int limit) const
{
    return audit::page(m_query, last ? std::optional<qint64>(last->id) : std::nullopt, limit);
}

AuditDialog::AuditDialog(qint64 acting_user_id, QWidget* parent)
    : QDialog(parent), m_acting(acting_user_id)
{
    setWindowTitle(QStringLiteral("Audit Log"));
    setModal(true);
    resize(1100, 640);
    auto* layout = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout();
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("auditUserInput"));
    m_user->setPlaceholderText(QStringLiteral("User name"));
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("auditActionInput"));
    m_action->addItem(QStringLiteral("All actions"), QString());
    for (const QString& action : audit::all_actions())
        m_action->addItem(action, action);
    m_dated = new QCheckBox(QStringLiteral("From"), this);
    m_dated->setObjectName(QStringLiteral("auditDatedInput"));
    m_from = new QDateEdit(local_days::today(), this);
    m_from->setObjectName(QStringLiteral("auditFromInput"));
    m_from->setCalendarPopup(true);
    m_to = new QDateEdit(local_days::today(), this);
    m_to->setObjectName(QStringLiteral("auditToInput"));
    m_to->setCalendarPopup(true);
    m_from->setMinimumWidth(140);
    m_to->setMinimumWidth(140);
    auto* export_button = new QPushButton(QStringLiteral("Export Excel"), this);
    export_button->setObjectName(QStringLiteral("auditExportButton"));
    export_button->setProperty("role", QStringLiteral("info"));
    filters->addWidget(m_user, 2);
    filters->addWidget(m_action, 2);
    filters->addWidget(m_dated);
    filters->addWidget(m_from);
    filters->addWidget(new QLabel(QStringLiteral("to"), this));
    filters->addWidget(m_to);
    filters->addWidget(export_button);
    layout->addLayout(filters);

    m_model = new AuditModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("auditTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 160);
    m_table->setColumnWidth(1, 110);
    m_table->setColumnWidth(2, 170);
    m_table->setColumnWidth(3, 170);
    m_table->setColumnWidth(4, 160);
    m_table->setColumnWidth(5, 160);
    layout->addWidget(m_table);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);

    connect(m_user, &QLineEdit::textChanged, this, &AuditDialog::search);
    connect(m_action, &QComboBox::currentIndexChanged, this, &AuditDialog::search);
    connect(m_dated, &QCheckBox::toggled, this, &AuditDialog::search);
    connect(m_from, &QDateEdit::dateChanged, this, &AuditDialog::search);
    connect(m_to, &QDateEdit::dateChanged, this, &AuditDialog::search);
    connect(export_button, &QPushButton::clicked, this, &AuditDialog::export_xlsx);
}

void AuditDialog::search()
{
    audit::Query q;
    q.user_name = m_user->text().trimmed();
    q.action = m_action->currentData().toString();
    if (m_dated->isChecked()) {
        q.first_day = m_from->date();
        q.last_day = m_to->date();
    }
    m_model->set_query(q);
}

void AuditDialog::export_xlsx()
{
    const auto path = dialogs::get_save_file_name(this, QStringLiteral("Export Audit Log"),
                                                  QStringLiteral("audit_log.xlsx"),
                                                  QStringLiteral("Excel Files (*.xlsx)"));
    if (!path || path->isEmpty())
        return;
    const audit::Query query = m_model->query();
    const qint64 acting = m_acting;
    const QString target = *path;
    // Written on a worker: a log of a million entries takes a while, and the
    // window keeps drawing meanwhile.
    const auto [result, cancelled] = workbook_job::run(
        this, QStringLiteral("Export Audit Log"), QStringLiteral("Writing the audit log..."),
        [acting, query, target](const workbook_job::Progress& progress) {
            const audit::ExportResult written = audit::export_xlsx(acting, query, target, progress);
            return OpResult{written.ok, written.message};
        });
    if (cancelled)
        return;
    if (result.ok)
        dialogs::information(this, QStringLiteral("Export Success"), result.message);
    else
        dialogs::critical(this, QStringLiteral("Export Error"), result.message);
}
