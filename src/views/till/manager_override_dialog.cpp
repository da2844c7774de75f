#include "views/till/manager_override_dialog.h"

#include "controllers/auth_controller.h"
#include "views/common/form_dialog_frame.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

ManagerOverrideDialog::ManagerOverrideDialog(qint64 acting_user_id, Right right, QWidget* parent)
    : QDialog(parent), m_acting(acting_user_id), m_right(right)
{
    setWindowTitle(QStringLiteral("Manager Approval"));
    setModal(true);
    setMinimumWidth(420);
    FormDialogFrame frame(this, 10);
    auto* why = new QLabel(QStringLiteral("%1\nA manager can approve it once with their user "
                                          "name and till PIN.")
                               .arg(rights::refusal(right)),
                           this);
    why->setObjectName(QStringLiteral("overrideReason"));
    why->setWordWrap(true);
    why->setTextFormat(Qt::PlainText);
    why->setProperty("role", QStringLiteral("dialog-hint"));
    frame.form()->addRow(why);
    m_username = new QLineEdit(this);
    m_username->setObjectName(QStringLiteral("managerUsernameInput"));
    m_pin = new QLineEdit(this);
    m_pin->setObjectName(QStringLiteral("managerPinInput"));
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), this));
    frame.form()->addRow(QStringLiteral("Manager"), m_username);
    frame.form()->addRow(QStringLiteral("PIN"), m_pin);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("overrideMessage"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    frame.form()->addRow(m_message);
    QPushButton* approve = frame.finish(QStringLiteral("Approve"));
    connect(approve, &QPushButton::clicked, this, &ManagerOverrideDialog::attempt);
    m_username->setFocus();
}

void ManagerOverrideDialog::attempt()
{
    const LoginOutcome outcome =
        AuthController::approve(m_acting, m_username->text(), m_pin->text(), m_right);
    m_pin->clear();
    if (!outcome.user) {
        m_message->setText(outcome.message);
        m_pin->setFocus();
        return;
    }
    m_approval = outcome.approval;
    accept();
}

std::optional<quint64> ManagerOverrideDialog::ask(qint64 acting_user_id, Right right,
                                                  QWidget* parent)
{
    ManagerOverrideDialog dialog(acting_user_id, right, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.approval();
}
