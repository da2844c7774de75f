#pragma once

#include "controllers/product_fields.h"
#include "controllers/product_records.h"

#include <QDialog>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

// Adds a product, or edits one. A field the operator leaves alone is saved
// with the value it had, not with what the field could show of it: a stock
// of 10.125 is not rounded and a price above the field's usual range is not
// cut down.
class ProductFormDialog final : public QDialog
{
    Q_OBJECT

public:
    ProductFormDialog(qint64 operator_id, const std::vector<CategoryRecord>& categories,
                      const std::vector<BrandRecord>& brands,
                      std::optional<CatalogueProduct> product, const QString& currency_symbol,
                      QWidget* parent = nullptr);

public slots:
    void save_product();

private:
    // A number field and, in edit mode, the stored value it started from.
    struct NumberField
    {
        QDoubleSpinBox* box = nullptr;
        std::optional<double> stored;
        bool touched = false;
        double value() const;
    };
    // A drop-down and, in edit mode, the stored id it started from.
    struct ChoiceField
    {
        QComboBox* box = nullptr;
        std::optional<qint64> stored;
        bool editing = false;
        bool touched = false;
        std::optional<qint64> value() const;
    };

    NumberField& add_number(const char* object_name, product_fields::Range range, double initial,
                            std::optional<double> stored);
    // Stock and alert level to 3 places for goods sold by weight, else 2.
    void show_quantities_to_the_gram(bool by_weight);
    void add_choice(ChoiceField& field, const char* object_name,
                    const std::vector<NamedRecord>& entries, std::optional<qint64> stored);

    qint64 m_operator_id = 0;
    std::optional<CatalogueProduct> m_product;
    QString m_currency;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_sku = nullptr;
    QLineEdit* m_barcode = nullptr;
    ChoiceField m_category;
    ChoiceField m_brand;
    std::vector<NumberField> m_numbers; // purchase, selling, tax, discount, stock, min alert
    QLineEdit* m_hsn = nullptr;
    QComboBox* m_unit = nullptr;
    QCheckBox* m_price_includes_tax = nullptr;
    QCheckBox* m_tax_exempt = nullptr;
    QCheckBox* m_sold_by_weight = nullptr;
    QLineEdit* m_plu = nullptr;
};
