#pragma once

#include "controllers/product_records.h"
#include "database/session.h"
#include "database/stock_ledger.h"
#include "op_result.h"

#include <vector>

// The catalogue's writes inside a scope the caller owns (and commits), so that
// a bulk import can run them in one transaction, a savepoint per row.
namespace catalogue_writes {

// save_product's checks and writes, without its commit; throws on store errors.
OpResult save_product(Session& s, const ProductSaveRequest& request);

// save_product for new products, many of them in one scope (an import): the
// same checks and writes, with the statements prepared once.
class NewProducts final
{
public:
    explicit NewProducts(Session& s);
    OpResult create(const ProductSaveRequest& request, const QString& created_at);

private:
    SQLite::Statement m_sku_taken;
    SQLite::Statement m_barcode_taken;
    SQLite::Statement m_insert;
    LedgerRows m_ledger;
    SQLite::Database& m_db;
};

// The SKU made up for a product that has none: "SKU-", the name's first three
// characters in capitals, "-" and the number.
QString generated_sku(const QString& name, qint64 number);

// Generated SKUs that are free: when another product already uses the SKU
// for `number` (as its SKU or its barcode), the next free number is taken. A
// product of the same name that uses it is this product entered again: that
// SKU is given, and the save then refuses the duplicate.
class SkuGenerator final
{
public:
    explicit SkuGenerator(Session& s);
    // `own_id`: the product being edited, which may keep its own SKU.
    QString sku_for(const QString& name, qint64 number, qint64 own_id = 0);

private:
    SQLite::Statement m_users;
};

enum class Named { Category, Brand };

// All categories (brands), sorted by name.
std::vector<NamedRecord> list(Session& s, Named which);

// Creates a category (brand) after the duplicate test of save_category.
OpResult save(Session& s, Named which, const QString& name, const QString& description);

} // namespace catalogue_writes
