#pragma once

#include "views/common/single_save.h"

#include <QDialog>

class ProductPicker;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

// A manual stock adjustment of one product, with its reason.
class StockAdjustmentDialog final : public QDialog
{
    Q_OBJECT

public:
    // The picker starts on the catalogue's first product.
    explicit StockAdjustmentDialog(qint64 operator_id, QWidget* parent = nullptr);

    ProductPicker* picker() const { return m_picker; }

public slots:
    void handle_save();

private:
    bool save();

    qint64 m_operator_id = 0;
    ProductPicker* m_picker = nullptr;
    QDoubleSpinBox* m_quantity = nullptr;
    QComboBox* m_reason = nullptr;
    QLineEdit* m_notes = nullptr;
    QPushButton* m_apply = nullptr;
    SingleSave m_single{nullptr};
};
