#pragma once

#include "controllers/product_records.h"
#include "database/session.h"
#include "op_result.h"

#include <vector>

// The catalogue's writes inside a scope the caller owns (and commits), so that
// a bulk import can run them in one transaction, a savepoint per row.
namespace catalogue_writes {

// save_product's checks and writes, without its commit; throws on store errors.
OpResult save_product(Session& s, const ProductSaveRequest& request);

enum class Named { Category, Brand };

// All categories (brands), sorted by name.
std::vector<NamedRecord> list(Session& s, Named which);

// Creates a category (brand) after the duplicate test of save_category.
OpResult save(Session& s, Named which, const QString& name, const QString& description);

} // namespace catalogue_writes
