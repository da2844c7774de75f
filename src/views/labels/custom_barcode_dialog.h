#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// A label typed in by hand, for goods that are not in the catalogue.
struct CustomLabel
{
    QString name;
    QString barcode;
    QString sku;
    double price = 0.0;
    int quantity = 1;
};

// "Add Custom Barcode": name, barcode (or a new internal one), SKU, price and
// number of labels. Accepted only with a name and a barcode.
class CustomBarcodeDialog final : public QDialog
{
    Q_OBJECT

public:
    CustomBarcodeDialog(const QString& currency_symbol, QWidget* parent);

    // What was entered, trimmed; valid after the dialog was accepted.
    const CustomLabel& label() const { return m_label; }

private slots:
    void add_to_list();

private:
    CustomLabel m_label;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_barcode = nullptr;
    QLineEdit* m_sku = nullptr;
    QDoubleSpinBox* m_price = nullptr;
    QSpinBox* m_quantity = nullptr;
};
