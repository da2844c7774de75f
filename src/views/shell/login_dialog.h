#pragma once

#include "controllers/auth_controller.h"

#include <QDialog>

#include <optional>

class QLineEdit;

// Asks for user name and password (masked) until a log-in succeeds. A failed
// attempt warns and keeps the dialog open with the name still filled in;
// cancelling rejects the dialog.
class LoginDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);

    // The operator who logged in, once the dialog has been accepted.
    const std::optional<OperatorRecord>& operator_record() const { return m_user; }

private slots:
    void attempt_login();

private:
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    std::optional<OperatorRecord> m_user;
};
