#pragma once

#include "controllers/sales_records.h"
#include "views/common/single_save.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// Creates a customer, or edits the one given. A field left as it was shown
// saves the stored value unchanged (untrimmed, no value kept as no value, a
// balance above the field's usual range kept whole).
class CustomerFormDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit CustomerFormDialog(QWidget* parent = nullptr);
    CustomerFormDialog(const StoredCustomer& customer, QWidget* parent = nullptr);
    CustomerFormDialog(const CustomerRecord& customer, QWidget* parent = nullptr);

public slots:
    void handle_save();

private:
    void build(const std::optional<StoredCustomer>& customer);
    bool save();

    std::optional<StoredCustomer> m_customer;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_address = nullptr;
    QSpinBox* m_points = nullptr;
    QLineEdit* m_gstin = nullptr;
    QComboBox* m_state = nullptr;
    QLineEdit* m_pin = nullptr;
    QDoubleSpinBox* m_credit_limit = nullptr;
    // What each field showed when the form opened.
    QString m_shown_name, m_shown_phone, m_shown_email, m_shown_address, m_shown_gstin, m_shown_pin;
    int m_shown_points = 0;
    double m_shown_limit = 0.0;
    SingleSave m_single{nullptr};
};
