#include "views/shell/lock_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

LockScreen::LockScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lockScreen"));
    setProperty("role", QStringLiteral("backdrop"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);

    auto* panel = new QWidget(this);
    panel->setProperty("role", QStringLiteral("card"));
    panel->setFixedWidth(360);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Till locked"), panel);
    heading->setProperty("role", QStringLiteral("dialog-heading"));
    layout->addWidget(heading);
    auto* hint = new QLabel(QStringLiteral("Enter your user name and till PIN to go on."), panel);
    hint->setProperty("role", QStringLiteral("dialog-hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    m_username = new QLineEdit(panel);
    m_username->setObjectName(QStringLiteral("lockUsernameInput"));
    m_username->setPlaceholderText(QStringLiteral("User name"));
    layout->addWidget(m_username);
    m_pin = new QLineEdit(panel);
    m_pin->setObjectName(QStringLiteral("lockPinInput"));
    m_pin->setPlaceholderText(QStringLiteral("PIN"));
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), this));
    layout->addWidget(m_pin);

    auto* pad = new QGridLayout();
    pad->setSpacing(8);
    const QStringList keys = {
        QStringLiteral("1"),     QStringLiteral("2"), QStringLiteral("3"),
        QStringLiteral("4"),     QStringLiteral("5"), QStringLiteral("6"),
        QStringLiteral("7"),     QStringLiteral("8"), QStringLiteral("9"),
        QStringLiteral("Clear"), QStringLiteral("0"), QStringLiteral("Unlock")};
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        auto* button = new QPushButton(key, panel);
        button->setMinimumHeight(48);
        button->setFocusPolicy(Qt::NoFocus);
        if (key == QLatin1String("Unlock")) {
            button->setObjectName(QStringLiteral("unlockButton"));
            button->setProperty("role", QStringLiteral("primary"));
            connect(button, &QPushButton::clicked, this, &LockScreen::attempt_unlock);
        } else if (key == QLatin1String("Clear")) {
            button->setObjectName(QStringLiteral("clearPinButton"));
            connect(button, &QPushButton::clicked, m_pin, &QLineEdit::clear);
        } else {
            button->setObjectName(QStringLiteral("pinKey") + key);
            connect(button, &QPushButton::clicked, this, [this, key] { press_digit(key); });
        }
        pad->addWidget(button, i / 3, i % 3);
    }
    layout->addLayout(pad);

    m_message = new QLabel(panel);
    m_message->setObjectName(QStringLiteral("lockMessage"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setProperty("role", QStringLiteral("dialog-hint"));
    layout->addWidget(m_message);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(panel);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    connect(m_username, &QLineEdit::returnPressed, m_pin, qOverload<>(&QWidget::setFocus));
    connect(m_pin, &QLineEdit::returnPressed, this, &LockScreen::attempt_unlock);
}

void LockScreen::reset()
{
    m_username->clear();
    m_pin->clear();
    m_message->clear();
    m_username->setFocus();
}

void LockScreen::press_digit(const QString& digit)
{
    if (m_pin->text().size() < 6)
        m_pin->setText(m_pin->text() + digit);
}

void LockScreen::attempt_unlock()
{
    const LoginOutcome outcome = AuthController::unlock_with_pin(m_username->text(), m_pin->text());
    m_pin->clear();
    if (!outcome.user) {
        m_message->setText(outcome.message);
        m_pin->setFocus();
        return;
    }
    const OperatorRecord user = *outcome.user;
    reset();
    emit unlocked(user);
}
