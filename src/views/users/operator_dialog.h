#pragma once

#include "controllers/operators.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

// Adds an operator or edits one: user name, full name, role, password and
// till PIN. On an edit, an empty password or PIN keeps the one they have.
class OperatorDialog final : public QDialog
{
    Q_OBJECT

public:
    OperatorDialog(qint64 acting_user_id, std::optional<operators::OperatorListing> editing,
                   QWidget* parent = nullptr);

private slots:
    void save();

private:
    qint64 m_acting;
    std::optional<qint64> m_id;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_full_name = nullptr;
    QComboBox* m_role = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_pin = nullptr;
};
