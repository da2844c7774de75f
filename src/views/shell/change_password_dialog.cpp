#include "views/shell/change_password_dialog.h"

#include "controllers/operators.h"
#include "platform/dialogs.h"
#include "views/common/form_dialog_frame.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

QLineEdit* secret_field(QWidget* parent, const QString& name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(qint64 user_id, Reason reason, QWidget* parent)
    : QDialog(parent), m_user_id(user_id)
{
    setWindowTitle(QStringLiteral("Change Password"));
    setModal(true);
    setMinimumWidth(420);
    FormDialogFrame frame(this, 10);
    if (reason == Reason::Required) {
        auto* why =
            new QLabel(QStringLiteral("This password was set when Tillora was installed or by an "
                                      "administrator. Choose your own before you go on."),
                       this);
        why->setObjectName(QStringLiteral("requiredNote"));
        why->setWordWrap(true);
        why->setProperty("role", QStringLiteral("dialog-hint"));
        frame.form()->addRow(why);
    }
    m_current = secret_field(this, QStringLiteral("currentPasswordInput"));
    m_new = secret_field(this, QStringLiteral("newPasswordInput"));
    m_again = secret_field(this, QStringLiteral("repeatPasswordInput"));
    m_new->setPlaceholderText(
        QStringLiteral("At least %1 characters").arg(operators::kShortestPassword));
    frame.form()->addRow(QStringLiteral("Current password"), m_current);
    frame.form()->addRow(QStringLiteral("New password"), m_new);
    frame.form()->addRow(QStringLiteral("New password again"), m_again);
    QPushButton* save = frame.finish(QStringLiteral("Change Password"));
    connect(save, &QPushButton::clicked, this, &ChangePasswordDialog::save);
    m_current->setFocus();
}

void ChangePasswordDialog::save()
{
    if (m_new->text() != m_again->text()) {
        dialogs::warning(this, QStringLiteral("Change Password"),
                         QStringLiteral("The new password and its repetition differ."));
        m_again->clear();
        m_again->setFocus();
        return;
    }
    const OpResult result =
        operators::change_own_password(m_user_id, m_current->text(), m_new->text());
    if (!result.ok) {
        dialogs::warning(this, QStringLiteral("Change Password"), result.message);
        return;
    }
    dialogs::information(this, QStringLiteral("Change Password"), result.message);
    accept();
}

ChangePinDialog::ChangePinDialog(qint64 user_id, QWidget* parent)
    : QDialog(parent), m_user_id(user_id)
{
    setWindowTitle(QStringLiteral("Change PIN"));
    setModal(true);
    setMinimumWidth(380);
    FormDialogFrame frame(this, 10);
    m_password = secret_field(this, QStringLiteral("currentPasswordInput"));
    m_pin = secret_field(this, QStringLiteral("newPinInput"));
    m_again = secret_field(this, QStringLiteral("repeatPinInput"));
    const auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), this);
    m_pin->setValidator(digits);
    m_again->setValidator(digits);
    m_pin->setPlaceholderText(QStringLiteral("4 to 6 digits"));
    frame.form()->addRow(QStringLiteral("Your password"), m_password);
    frame.form()->addRow(QStringLiteral("New PIN"), m_pin);
    frame.form()->addRow(QStringLiteral("New PIN again"), m_again);
    QPushButton* save = frame.finish(QStringLiteral("Change PIN"));
    connect(save, &QPushButton::clicked, this, &ChangePinDialog::save);
    m_password->setFocus();
}

void ChangePinDialog::save()
{
    if (m_pin->text() != m_again->text()) {
        dialogs::warning(this, QStringLiteral("Change PIN"),
                         QStringLiteral("The new PIN and its repetition differ."));
        m_again->clear();
        m_again->setFocus();
        return;
    }
    const OpResult result = operators::change_own_pin(m_user_id, m_password->text(), m_pin->text());
    if (!result.ok) {
        dialogs::warning(this, QStringLiteral("Change PIN"), result.message);
        return;
    }
    dialogs::information(this, QStringLiteral("Change PIN"), result.message);
    accept();
}
