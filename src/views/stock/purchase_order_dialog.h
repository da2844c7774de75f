#pragma once

#include "controllers/stock_records.h"
#include "views/common/single_save.h"

#include <QDialog>

#include <vector>

class ProductPicker;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;

// One line of an order being entered.
struct PurchaseOrderLine
{
    qint64 product_id = 0;
    QString name; // as the picker showed it
    double quantity = 0.0;
    double cost_price = 0.0;
    double subtotal = 0.0; // quantity × cost price
};

// Goods received from a supplier: lines are added one by one and recorded
// together as one purchase order.
class PurchaseOrderDialog final : public QDialog
{
    Q_OBJECT

public:
    PurchaseOrderDialog(qint64 operator_id, const std::vector<SupplierRecord>& suppliers,
                        const QString& currency_symbol, QWidget* parent = nullptr);

    const std::vector<PurchaseOrderLine>& lines() const { return m_lines; }
    ProductPicker* picker() const { return m_picker; }
    void update_items_table();

public slots:
    void add_item();
    // Removes the lines selected in the table (the Delete key does the same).
    void remove_selected_items();
    void handle_save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool save();
    // The chosen product's cost as it stands, for the next line.
    void take_product_cost();
    QString money(double value) const;

    qint64 m_operator_id = 0;
    QString m_symbol;
    std::vector<PurchaseOrderLine> m_lines;
    QComboBox* m_suppliers = nullptr;
    ProductPicker* m_picker = nullptr;
    QDoubleSpinBox* m_quantity = nullptr;
    QDoubleSpinBox* m_cost = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_total = nullptr;
    SingleSave m_single{nullptr};
};
