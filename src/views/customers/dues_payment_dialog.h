#pragma once

#include "controllers/customer_credit.h"
#include "controllers/sales_records.h"
#include "views/common/single_save.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

// Takes a payment against what a customer owes: the tender (cash, card or
// UPI), the amount (what is owed, unless changed) and for cash what was
// handed over, with the change shown as it is typed. On success the
// receipt is what the dialog leaves behind.
class DuesPaymentDialog final : public QDialog
{
    Q_OBJECT

public:
    DuesPaymentDialog(const StoredCustomer& customer, qint64 operator_id, const QString& currency,
                      QWidget* parent = nullptr);

    const std::optional<customer_credit::DuesReceipt>& receipt() const { return m_receipt; }

public slots:
    void handle_save();

private:
    void update_change();
    bool save();

    StoredCustomer m_customer;
    qint64 m_operator_id = 0;
    QString m_currency;
    QComboBox* m_tender = nullptr;
    QDoubleSpinBox* m_amount = nullptr;
    QDoubleSpinBox* m_received = nullptr;
    QLabel* m_change = nullptr;
    std::optional<customer_credit::DuesReceipt> m_receipt;
    SingleSave m_single{nullptr};
};
