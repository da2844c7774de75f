#pragma once

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

// Takes the payment of a sale: the payment mode and, for cash, the amount
// received, with the change to give back.
class POSCheckoutDialog final : public QDialog
{
    Q_OBJECT

public:
    POSCheckoutDialog(double net_payable, const QString& currency_symbol = QStringLiteral("$"),
                      QWidget* parent = nullptr);

    QString payment_method() const { return m_method; }
    double amount_received() const { return m_received; }
    double change() const { return m_change; }

private slots:
    void handle_method_changed(const QString& method);
    void calculate_change();
    void handle_completion();

private:
    double m_net = 0.0;
    // The payable as shown (cents, halves to even): what the field starts
    // with, what cash must cover and what the change is counted from.
    double m_payable = 0.0;
    QString m_symbol;
    QString m_method = QStringLiteral("Cash");
    double m_received = 0.0;
    double m_change = 0.0;
    QComboBox* m_methods = nullptr;
    QDoubleSpinBox* m_received_field = nullptr;
    QLabel* m_change_label = nullptr;
};
