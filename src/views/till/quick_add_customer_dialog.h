#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

// Registers a customer at the till with name, phone and address, and for a
// business its GSTIN and state. Closes when
// the customer is saved; stays open (with the reason shown) otherwise.
class QuickAddCustomerDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit QuickAddCustomerDialog(QWidget* parent = nullptr);

    // The name and phone saved (trimmed), once the dialog was accepted.
    QString saved_name() const { return m_saved_name; }
    QString saved_phone() const { return m_saved_phone; }

signals:
    void customer_saved();

private slots:
    void save_customer();

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_gstin = nullptr;
    QComboBox* m_state = nullptr;
    QString m_saved_name;
    QString m_saved_phone;
};
