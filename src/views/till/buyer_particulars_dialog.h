#pragma once

#include "controllers/sales_records.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

// Asks for the buyer a large invoice must name: name, address and state.
// Filled in with what the customer's record holds; Cancel goes back to the
// payment, and nothing is sold.
class BuyerParticularsDialog final : public QDialog
{
    Q_OBJECT

public:
    // `reason` says why the particulars are asked for.
    BuyerParticularsDialog(const BuyerDetails& known, const QString& reason,
                           QWidget* parent = nullptr);

    // What was entered, trimmed; the state as its two-digit code.
    BuyerDetails details() const;

private slots:
    void handle_accept();

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_address = nullptr;
    QComboBox* m_state = nullptr;
};
