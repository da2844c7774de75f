#include "views/shell/login_dialog.h"

#include "controllers/login_throttle.h"
#include "platform/dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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

    m_wait = new QLabel(this);
    m_wait->setObjectName(QStringLiteral("waitNote"));
    m_wait->setProperty("role", QStringLiteral("dialog-hint"));
    m_wait->setWordWrap(true);
    m_wait->hide();
    layout->addWidget(m_wait);
    m_countdown = new QTimer(this);
    m_countdown->setInterval(1000);
    connect(m_countdown, &QTimer::timeout, this, [this] {
        m_wait_seconds = std::max(0, m_wait_seconds - 1);
        show_wait();
    });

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
    const LoginOutcome outcome = AuthController::log_in(m_username->text(), m_password->text());
    m_password->clear();
    if (outcome.user) {
        m_user = outcome.user;
        m_must_change = outcome.must_change_password;
        accept();
        return;
    }
    dialogs::warning(this, QStringLiteral("Login Failed"), outcome.message);
    m_wait_seconds = outcome.wait_seconds;
    show_wait();
    m_password->setFocus();
}

void LoginDialog::show_wait()
{
    if (m_wait_seconds <= 0) {
        m_countdown->stop();
        m_wait->hide();
        return;
    }
    m_wait->setText(QStringLiteral("Too many failed attempts: the next try waits %1.")
                        .arg(login_throttle::wait_text(m_wait_seconds)));
    m_wait->show();
    if (!m_countdown->isActive())
        m_countdown->start();
}
