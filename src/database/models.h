#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The store's tables, as SQL. Column order is part of the file format: shops
// keep their files for years, so never reorder or retype a column here.
namespace models {

struct TableDefinition
{
    const char* name;
    const char* create_sql; // CREATE TABLE IF NOT EXISTS ...
};

// The store's tables, in creation order.
const std::vector<TableDefinition>& tables();

// Columns added after stores were first kept: each stands last in its
// table's definition, and start-up adds it (no value in the old rows) to a
// store whose table lacks it.
struct AddedColumn
{
    const char* table;
    const char* column;
    const char* type;
    // Run once, right after the column is added to an older store: what its
    // rows held before the column existed. None when NULL is right.
    const char* backfill = nullptr;
};
const std::vector<AddedColumn>& added_columns();

// Indexes the reports and the till depend on; every statement is IF NOT EXISTS,
// so old files and restored backups gain them on their next start.
const std::vector<const char*>& indexes();

// Indexes added to stores that may already hold years of sales: building one
// on an older file of ten million sales takes tens of seconds, so start-up
// builds them behind the splash rather than before it.
const std::vector<const char*>& late_indexes();

// The catalogue search index: an FTS5 trigram table over the products' name,
// SKU and barcode, kept in step by triggers. A new object beside the tables,
// never a change to one; rebuilt from products when it is missing.
const char* search_index_table();
const std::vector<const char*>& search_index_statements();
const char* search_index_rebuild();

// Objects older stores hold that nothing reads any more: the full-text index
// over customer names and phones (customer search keeps its own index in
// memory) and the triggers that kept it in step, which cost every customer
// write. Every statement is IF EXISTS, triggers first, so a store of any age
// loses them on its next start and a new one never has them.
const char* retired_customer_search_table();
const std::vector<const char*>& retired_object_drops();

// The sales report's summary of closed UTC periods: calendar months ("YYYY-MM")
// and days ("YYYY-MM-DD"), the first 7 or 10 characters of a stored
// created_at. One row per period with its completed sales' count and totals
// and a blob of per-product sums. A second table holds a change counter per
// period, bumped by triggers on sales and sale_items whenever a row of that
// period is written; a summary counts only while its recorded counter equals
// the period's current one. The triggers touch only the small counter rows,
// never the blobs, so a sale costs next to nothing. New objects beside the
// tables; a store without them gains them (empty) and the summaries are built
// again when first needed.
const char* sales_summary_table();
const std::vector<const char*>& sales_summary_statements();

// The count of changes to what the in-memory catalogue index holds: one row,
// bumped by triggers whenever a product is added or removed or its name, SKU,
// barcode, category or brand changes, by whichever connection. An index built
// at one count is still right at the same count, whatever else was written
// (stock, prices, sales). New objects beside the tables.
const std::vector<const char*>& catalogue_change_statements();

// Triggers that keep a closed till session (a Z report), a credit note and
// the audit log as they were: no update, no removal.
const std::vector<const char*>& closed_session_guards();

// A column that refers to another table's row, with what removing that row
// does to it: set to no value (nullable or not), or remove the referring row.
struct Reference
{
    const char* table;
    const char* column;
    bool removed_with_parent; // the referring row is part of its parent
};

// The rows that refer to a row of `table` by its id.
std::vector<Reference> references_to(const QString& table);

} // namespace models
