#include "views/users/operator_dialog.h"

#include "controllers/rights.h"
#include "views/common/form_dialog_frame.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

OperatorDialog::OperatorDialog(qint64 acting_user_id,
                               std::optional<operators::OperatorListing> editing, QWidget* parent)
    : QDialog(parent), m_acting(acting_user_id)
{
    setWindowTitle(editing ? QStringLiteral("Edit Operator") : QStringLiteral("Add Operator"));
    setModal(true);
    setMinimumWidth(440);
    FormDialogFrame frame(this, 10);
    m_username = new QLineEdit(this);
    m_username->setObjectName(QStringLiteral("operatorUsernameInput"));
    m_username->setMaxLength(operators::kLongestName);
    m_full_name = new QLineEdit(this);
    m_full_name->setObjectName(QStringLiteral("operatorFullNameInput"));
    m_role = new QComboBox(this);
    m_role->setObjectName(QStringLiteral("operatorRoleInput"));
    for (const auto& role : rights::roles())
        m_role->addItem(role.label, role.key);
    m_role->setCurrentIndex(m_role->findData(rights::kCashier));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("operatorPasswordInput"));
    m_password->setEchoMode(QLineEdit::Password);
    m_pin = new QLineEdit(this);
    m_pin->setObjectName(QStringLiteral("operatorPinInput"));
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), this));
    if (editing) {
        m_id = editing->id;
        m_username->setText(editing->username);
        m_full_name->setText(editing->full_name);
        const int role = m_role->findData(editing->role);
        if (role >= 0)
            m_role->setCurrentIndex(role);
        m_password->setPlaceholderText(QStringLiteral("Unchanged when left empty"));
        m_pin->setPlaceholderText(editing->has_pin ? QStringLiteral("Unchanged when left empty")
                                                   : QStringLiteral("4 to 6 digits"));
    } else {
        m_password->setPlaceholderText(
            QStringLiteral("At least %1 characters").arg(operators::kShortestPassword));
        m_pin->setPlaceholderText(QStringLiteral("4 to 6 digits"));
    }
    frame.form()->addRow(QStringLiteral("User name"), m_username);
    frame.form()->addRow(QStringLiteral("Full name"), m_full_name);
    frame.form()->addRow(QStringLiteral("Role"), m_role);
    frame.form()->addRow(QStringLiteral("Password"), m_password);
    frame.form()->addRow(QStringLiteral("Till PIN"), m_pin);
    QPushButton* save = frame.finish(QStringLiteral("Save"));
    connect(save, &QPushButton::clicked, this, &OperatorDialog::save);
    m_username->setFocus();
}

void OperatorDialog::save()
{
    const operators::OperatorForm form{m_id,
                                       m_username->text(),
                                       m_full_name->text(),
                                       m_role->currentData().toString(),
                                       m_password->text(),
                                       m_pin->text()};
    const operators::SaveResult result = operators::save(m_acting, form);
    report_save(this, {result.ok, result.message}, windowTitle());
}
