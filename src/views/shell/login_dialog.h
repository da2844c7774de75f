#pragma once

#include "controllers/auth_controller.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QTimer;

// Asks for user name and password (masked) until a log-in succeeds. A failed
// attempt warns and keeps the dialog open with the name still filled in;
// after repeated failures a countdown shows how long the name must wait.
// Cancelling rejects the dialog.
class LoginDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);

    // The operator who logged in, once the dialog has been accepted.
    const std::optional<OperatorRecord>& operator_record() const { return m_user; }
    // The operator must choose a new password before anything else opens.
    bool must_change_password() const { return m_must_change; }

private slots:
    void attempt_login();

private:
    void show_wait();

    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_wait = nullptr;
    QTimer* m_countdown = nullptr;
    int m_wait_seconds = 0;
    std::optional<OperatorRecord> m_user;
    bool m_must_change = false;
};
