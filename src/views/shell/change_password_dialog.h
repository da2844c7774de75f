#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// An operator's own password: the current one, the new one twice. Opened by
// the operator, or before anything else when their password must change (the
// one the program was installed with): then it says why, and cancelling it
// leaves the operator logged out.
class ChangePasswordDialog final : public QDialog
{
    Q_OBJECT

public:
    enum class Reason { Chosen, Required };
    ChangePasswordDialog(qint64 user_id, Reason reason, QWidget* parent = nullptr);

private slots:
    void save();

private:
    qint64 m_user_id;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_again = nullptr;
};

// The operator's own till PIN, confirmed with their password.
class ChangePinDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ChangePinDialog(qint64 user_id, QWidget* parent = nullptr);

private slots:
    void save();

private:
    qint64 m_user_id;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_pin = nullptr;
    QLineEdit* m_again = nullptr;
};
