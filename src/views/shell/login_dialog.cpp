#include "views/shell/login_dialog.h"

#include "platform/dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tillora - Log In"));
    setModal(true);
    setMinimumWidth(380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);

    auto* heading = new QLabel(QStringLiteral("Sign in to the terminal"), this);
    heading->setProperty("role", QStringLiteral("dialog-heading"));
    layout->addWidget(heading);
    auto* hint = new QLabel(QStringLiteral("Enter your operator name and password."), this);
    hint->setProperty("role", QStringLiteral("dialog-hint"));
    layout->addWidget(hint);

    auto* form = new QFormLayout();
    form->setVerticalSpacing(10);
    m_username = new QLineEdit(this);
    m_username->setObjectName(QStringLiteral("usernameInput"));
    m_username->setPlaceholderText(QStringLiteral("User name"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordInput"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("Password"));
    form->addRow(QStringLiteral("User name"), m_username);
    form->addRow(QStringLiteral("Password"), m_password);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    auto* login = buttons->addButton(QStringLiteral("Log In"), QDialogButtonBox::AcceptRole);
    login->setObjectName(QStringLiteral("primaryButton"));
    login->setProperty("role", QStringLiteral("primary"));
    login->setDefault(true);
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setIcon(QIcon());
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::attempt_login);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_username->setFocus();
}

void LoginDialog::attempt_login()
{
    m_user = AuthController::login(m_username->text(), m_password->text());
    if (m_user) {
        accept();
        return;
    }
    dialogs::warning(this, QStringLiteral("Login Failed"),
                     QStringLiteral("Invalid username or password. Please try again."));
    m_password->clear();
    m_password->setFocus();
}
