#include "views/customers/statement_dialog.h"

#include "controllers/customer_credit.h"
#include "database/settings_store.h"
#include "local_days.h"
#include "platform/dialogs.h"
#include "services/account_documents.h"
#include "services/printer_service.h"
#include "views/common/system_print.h"

#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StatementDialog::StatementDialog(const StoredCustomer& customer, QWidget* parent)
    : QDialog(parent), m_customer(customer)
{
    setObjectName(QStringLiteral("statementDialog"));
    setWindowTitle(QStringLiteral("Customer Statement"));
    setMinimumWidth(380);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* form = new QFormLayout;
    form->setSpacing(10);
    auto* name = new QLabel(customer.name, this);
    name->setObjectName(QStringLiteral("statementCustomer"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    form->addRow(QStringLiteral("Customer:"), name);
    // The current month so far, unless changed.
    const QDate today = local_days::today();
    auto date_box = [&](const char* object, const QDate& day) {
        auto* box = new QDateEdit(day, this);
        box->setObjectName(QLatin1String(object));
        box->setCalendarPopup(true);
        box->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        return box;
    };
    m_first = date_box("statementFirst", QDate(today.year(), today.month(), 1));
    m_last = date_box("statementLast", today);
    form->addRow(QStringLiteral("From:"), m_first);
    form->addRow(QStringLiteral("To:"), m_last);
    layout->addLayout(form);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    auto* print = new QPushButton(QStringLiteral("Print..."), this);
    print->setObjectName(QStringLiteral("statementPrint"));
    print->setAutoDefault(false);
    auto* open = new QPushButton(QStringLiteral("Open PDF"), this);
    open->setObjectName(QStringLiteral("statementOpen"));
    open->setProperty("role", QStringLiteral("primary"));
    open->setDefault(true);
    for (QPushButton* button : {cancel, print, open}) {
        button->setMinimumHeight(36);
        buttons->addWidget(button);
    }
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(open, &QPushButton::clicked, this, &StatementDialog::open_pdf);
    connect(print, &QPushButton::clicked, this, &StatementDialog::print_pdf);
    layout->addLayout(buttons);
}

QString StatementDialog::make_pdf()
{
    const customer_credit::StatementResult result =
        customer_credit::statement(m_customer.id, m_first->date(), m_last->date());
    if (!result.ok) {
        dialogs::warning(this, QStringLiteral("No Statement"), result.message);
        return QString();
    }
    try {
        m_pdf = account_documents::statement_pdf(*result.statement,
                                                 read_settings().value_or(SettingsMap{}));
        return m_pdf;
    } catch (const std::exception& e) {
        dialogs::critical(
            this, QStringLiteral("Statement Error"),
            QStringLiteral("The statement could not be made: %1").arg(QString::fromUtf8(e.what())));
        return QString();
    }
}

void StatementDialog::open_pdf()
{
    const QString path = make_pdf();
    if (path.isEmpty())
        return;
    try {
        PrinterService::print_pdf_win(path);
    } catch (const std::exception&) {
        // The statement is made; only the viewer did not take it. Say where it is.
        dialogs::warning(this, QStringLiteral("Statement Not Opened"),
                         QStringLiteral("No program opened the statement. Open it from %1.")
                             .arg(QDir::toNativeSeparators(path)));
    }
    accept();
}

void StatementDialog::print_pdf()
{
    const QString path = make_pdf();
    if (path.isEmpty())
        return;
    if (system_print::print_pdf(this, path, QStringLiteral("Print Customer Statement")))
        accept();
}
