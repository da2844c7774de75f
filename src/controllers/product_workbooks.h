#pragma once

#include "op_result.h"

#include <QString>

#include <functional>

// How a product workbook is imported.
struct ProductImportOptions
{
    // Products the workbook matches by SKU or barcode take its selling
    // price, cost, tax, stock, category and brand (a blank cell keeps the
    // product's own); off, they are left as they are.
    bool update_existing = false;
    // When given, set to how long the store's write lock was held (ms).
    qint64* locked_ms = nullptr;
};

// The product workbook (xlsx): the catalogue written to a sheet, and products
// added in bulk from one. Reached as ProductController's.
class ProductWorkbooks
{
public:
    ProductWorkbooks() = delete;

    // `progress`, when given, is told the rows done and the rows in all, and
    // stops the work when it returns false: an import keeps the rows saved
    // until then.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // Asks the owner a yes/no question before the import goes on; without
    // one, the answer is no.
    using Confirm = std::function<bool(const QString& question)>;
    using ImportOptions = ProductImportOptions;
    static OpResult export_products_to_excel(const QString& file_path,
                                             const Progress& progress = {});
    // Needs the import right of `acting_user_id`; one audit entry tells
    // what the import did.
    static OpResult import_products_from_excel(qint64 acting_user_id, const QString& file_path,
                                               const Progress& progress = {},
                                               const Confirm& confirm = {},
                                               const ImportOptions& options = {});
};
