#pragma once

#include <QString>

#include <optional>

// One product as the catalogue lists it.
struct CatalogueProduct
{
    qint64 id = 0;
    QString name;
    QString sku;           // empty when none
    QString barcode;       // empty when none
    QString category_name; // "Uncategorized" when none
    std::optional<qint64> category_id;
    QString brand_name; // "Generic" when none
    std::optional<qint64> brand_id;
    double purchase_price = 0.0;
    double selling_price = 0.0;
    double tax_rate = 0.0;
    double discount = 0.0;
    double stock_qty = 0.0;
    double min_stock_alert = 0.0;
    QString image_path;          // empty when none
    bool sold_by_weight = false; // its stock is shown to the gram
    std::optional<qint64> plu;   // the scale's item code; none when none
};

// What GST needs of a product.
struct ProductGst
{
    QString hsn_code;                     // digits; empty when none
    QString unit = QStringLiteral("NOS"); // a unit quantity code
    bool price_includes_tax = false;      // MRP goods: the tax is inside the price
    bool tax_exempt = false;              // exempt, not taxed at 0 %
};

// Loose goods: sold by weight (their quantity kept to the gram, in the
// product's unit: KGS, GMS or LTR), and found by the item code a scale prints.
struct ProductWeighing
{
    bool sold_by_weight = false;
    std::optional<qint64> plu; // 1 to 6 digits; none when the scale does not know it
};

// One product as a barcode scan finds it.
struct BarcodeProduct
{
    qint64 id = 0;
    QString name;
    QString sku;
    QString barcode;
    std::optional<qint64> category_id;
    std::optional<qint64> brand_id;
    double purchase_price = 0.0;
    double selling_price = 0.0;
    double tax_rate = 0.0;
    double discount = 0.0;
    double stock_qty = 0.0;
    double min_stock_alert = 0.0;
    bool price_includes_tax = false;
    bool tax_exempt = false;
    bool sold_by_weight = false;
    QString unit = QStringLiteral("NOS"); // a unit quantity code
    std::optional<qint64> plu;
};

// A category or a brand.
struct NamedRecord
{
    qint64 id = 0;
    QString name;
    QString description; // empty when none
};
using CategoryRecord = NamedRecord;
using BrandRecord = NamedRecord;

// What save_product stores. A missing id creates a product; missing texts and
// ids are stored as no value; numbers have the defaults below.
struct ProductSaveRequest
{
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<qint64> category_id;
    std::optional<qint64> brand_id;
    double purchase_price = 0.0;
    double selling_price = 0.0;
    double tax_rate = 0.0;
    double discount = 0.0;
    double stock_qty = 0.0;
    double min_stock_alert = 5.0;
    std::optional<QString> image_path;
    // No value: a new product takes the defaults, an edited one keeps what it has.
    std::optional<ProductGst> gst;
    // No value: a new product is sold by the piece with no item code, an
    // edited one keeps what it has.
    std::optional<ProductWeighing> weighing;
};

// The low-stock rule every reader applies: equality counts as low.
inline bool is_low_stock(double stock_qty, double min_stock_alert)
{
    return stock_qty <= min_stock_alert;
}
