#pragma once

#include "controllers/product_records.h"
#include "controllers/product_workbooks.h"
#include "op_result.h"

#include <QVariant>

#include <optional>
#include <vector>

// The catalogue: products, categories and brands, and (from ProductWorkbooks)
// the product workbook.
class ProductController final : public ProductWorkbooks
{
public:
    ProductController() = delete;

    // Products matching the search (name, SKU or barcode, LIKE, any case) and
    // the filters (0 or none filters nothing), in ascending id order.
    static std::vector<CatalogueProduct> get_all_products(const QString& search_query = QString(),
                                                          std::optional<qint64> category_id = {},
                                                          std::optional<qint64> brand_id = {});
    // One page of the same listing: at most `limit` products after `after_id`,
    // in ascending id order (screens fetch the rows in view page by page).
    static std::vector<CatalogueProduct> get_products_page(const QString& search_query,
                                                           std::optional<qint64> category_id,
                                                           std::optional<qint64> brand_id,
                                                           qint64 after_id, int limit);
    // Exact, case-sensitive barcode match.
    static std::optional<BarcodeProduct> get_product_by_barcode(const QString& barcode);
    // One product as it is now in the store (the till checks the stock of
    // what it adds here), or no value when there is none.
    static std::optional<BarcodeProduct> get_product(qint64 product_id);
    // The product a scale's item code names, or no value when none has it.
    static std::optional<BarcodeProduct> get_product_by_plu(qint64 plu);
    // The product's HSN code, unit and tax flags; no value when it does not exist.
    static std::optional<ProductGst> get_product_gst(qint64 product_id);
    // The writes below need the catalogue right of `acting_user_id`; a refusal
    // writes nothing. A changed selling price or cost is audited, and a stock
    // changed here is a stock adjustment (its right and its entry).
    static OpResult save_product(qint64 acting_user_id, const ProductSaveRequest& request);
    // The SKU for a product entered without one: made from its name and
    // `number`, or the next free number when another product has that one.
    // `own_id`: the product being edited.
    static QString generate_sku(const QString& name, qint64 number,
                                std::optional<qint64> own_id = {});
    static OpResult delete_product(qint64 acting_user_id, qint64 product_id);

    static std::vector<CategoryRecord> get_categories();
    static OpResult save_category(qint64 acting_user_id, const QString& name,
                                  const QString& description = QString(),
                                  std::optional<qint64> category_id = {});
    // Refused, naming how many products use it, while any does.
    static OpResult delete_category(qint64 acting_user_id, qint64 category_id);
    static std::vector<BrandRecord> get_brands();
    static OpResult save_brand(qint64 acting_user_id, const QString& name,
                               const QString& description = QString(),
                               std::optional<qint64> brand_id = {});
    static OpResult delete_brand(qint64 acting_user_id, qint64 brand_id);

    // For the import: the id of the category (brand) of that name, any case,
    // created when missing. No value for an empty name or a failed creation.
    static std::optional<qint64> _get_or_create_category(qint64 acting_user_id,
                                                         const QVariant& name);
    static std::optional<qint64> _get_or_create_brand(qint64 acting_user_id, const QVariant& name);

    // For the product pickers: at most `limit` products matching the search
    // like get_all_products, in id order, after `after_id`. Empty on error.
    static std::vector<BarcodeProduct> find_products(const QString& search_query, int limit,
                                                     qint64 after_id = 0);
};
