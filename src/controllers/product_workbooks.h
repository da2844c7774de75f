#pragma once

#include "op_result.h"

#include <QString>

#include <functional>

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
    static OpResult export_products_to_excel(const QString& file_path,
                                             const Progress& progress = {});
    static OpResult import_products_from_excel(const QString& file_path,
                                               const Progress& progress = {},
                                               const Confirm& confirm = {});
};
