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
    QString image_path; // empty when none
};

// What GST needs of a product.
struct ProductGst
{
    QString hsn_code;                     // digits; empty when none
    QString unit = QStringLiteral("NOS"); // a unit quantity code
    bool price_includes_tax = false;      // MRP goods: the tax is inside the price
    bool tax_exempt = false;              // exempt, not taxed at 0 %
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
};

// The low-stock rule every reader applies: equality counts as low.
inline bool is_low_stock(double stock_qty, double min_stock_alert)
{
    return stock_qty <= min_stock_alert;
}
