#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

// "Bulk Generate Random Barcodes": a sheet of fresh internal codes, printed
// at once and kept nowhere.
class BulkBarcodeDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit BulkBarcodeDialog(QWidget* parent);

private slots:
    void generate_and_print();

private:
    QSpinBox* m_count = nullptr;
    QComboBox* m_columns = nullptr;
    QLineEdit* m_header = nullptr;
};
