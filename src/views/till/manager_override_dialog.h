#pragma once

#include "controllers/rights.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

// Asks a manager to approve, with their user name and till PIN, one action
// the operator at the till may not do. The approval is good for that action
// once; the audit log names both.
class ManagerOverrideDialog final : public QDialog
{
    Q_OBJECT

public:
    ManagerOverrideDialog(qint64 acting_user_id, Right right, QWidget* parent = nullptr);

    // The approval to pass to the core, once the dialog was accepted.
    std::optional<quint64> approval() const { return m_approval; }

    // Shows the dialog; the approval, or nothing when it was refused or cancelled.
    static std::optional<quint64> ask(qint64 acting_user_id, Right right, QWidget* parent);

private slots:
    void attempt();

private:
    qint64 m_acting;
    Right m_right;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_pin = nullptr;
    QLabel* m_message = nullptr;
    std::optional<quint64> m_approval;
};
