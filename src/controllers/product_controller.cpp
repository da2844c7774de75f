#include "controllers/product_controller.h"

#include "controllers/audit.h"
#include "controllers/catalogue_writes.h"
#include "controllers/gst.h"
#include "controllers/operation.h"
#include "controllers/rights.h"
#include "database/catalogue_index.h"
#include "database/catalogue_search.h"
#include "database/connection.h"
#include "database/removal.h"
#include "database/stock_ledger.h"
#include "number_format.h"
#include "scale_barcode.h"
#include "timestamps.h"

#include <unordered_map>

namespace {

// What an operator without the right is told; nothing is written.
OpResult refused(qint64 acting_user_id, Right right)
{
    logger::warning(QStringLiteral("Operator %1 was refused: %2")
                        .arg(QString::number(acting_user_id), rights::refusal(right)));
    return {false, rights::refusal(right)};
}

// An amount as the audit log keeps it: as money when it is a whole number
// of cents, otherwise every digit, so that a change is never shown as none.
QString amount_text(double value)
{
    return number_format::cents(value) == value ? number_format::fixed(value, 2)
                                                : number_format::shortest(value);
}

// What an edit may change that the audit log keeps.
struct AuditedValues
{
    QString name;
    double selling_price = 0.0;
    double purchase_price = 0.0;
    double stock_qty = 0.0;
};

std::optional<AuditedValues> audited_values(Session& s, qint64 product_id)
{
    auto row = s.query("SELECT name, selling_price, purchase_price, stock_qty FROM products "
                       "WHERE id = ?",
                       product_id);
    if (!row.executeStep())
        return std::nullopt;
    return AuditedValues{column::text(row.getColumn(0)), column::real(row.getColumn(1)),
                         column::real(row.getColumn(2)), column::real(row.getColumn(3))};
}

QString product_record(qint64 product_id, const QString& name)
{
    return QStringLiteral("Product %1 (%2)").arg(QString::number(product_id), name);
}

const char* const kProductColumns =
    "p.id, p.name, p.sku, p.barcode, p.category_id, p.brand_id, p.purchase_price, "
    "p.selling_price, p.tax_rate, p.discount, p.stock_qty, p.min_stock_alert";

template <typename Record> void read_common(SQLite::Statement& row, Record& r)
{
    r.id = column::integer(row.getColumn(0));
    r.name = column::text(row.getColumn(1));
    r.sku = column::text(row.getColumn(2));
    r.barcode = column::text(row.getColumn(3));
    r.category_id = column::opt_integer(row.getColumn(4));
    r.brand_id = column::opt_integer(row.getColumn(5));
    r.purchase_price = column::real(row.getColumn(6));
    r.selling_price = column::real(row.getColumn(7));
    r.tax_rate = column::real(row.getColumn(8));
    r.discount = column::real(row.getColumn(9));
    r.stock_qty = column::real(row.getColumn(10));
    r.min_stock_alert = column::real(row.getColumn(11));
}

// What the till needs beyond kProductColumns (after one more column).
const char* const kTillColumns = "IFNULL(p.price_includes_tax, 0), IFNULL(p.tax_exempt, 0), "
                                 "IFNULL(p.sold_by_weight, 0), p.unit, p.plu";

void read_till_fields(SQLite::Statement& row, BarcodeProduct& p)
{
    p.price_includes_tax = column::integer(row.getColumn(13)) != 0;
    p.tax_exempt = column::integer(row.getColumn(14)) != 0;
    p.sold_by_weight = column::integer(row.getColumn(15)) != 0;
    p.unit = column::text(row.getColumn(16));
    if (p.unit.isEmpty())
        p.unit = gst::default_unit();
    p.plu = column::opt_integer(row.getColumn(17));
}

// Reads the products of `ids` in that order, one primary-key lookup each
// (ids no product has any more are skipped); `take` gets each row:
// kProductColumns, image_path, then kTillColumns.
template <typename Take> void read_products(Session& s, const std::vector<qint64>& ids, Take take)
{
    const std::string sql = std::string("SELECT ") + kProductColumns + ", p.image_path, " +
                            kTillColumns + " FROM products p WHERE p.id = ?";
    SQLite::Statement row(s.db(), sql);
    for (const qint64 id : ids) {
        row.reset();
        row.bind(1, static_cast<int64_t>(id));
        if (row.executeStep())
            take(row);
    }
}

using NameMap = std::unordered_map<qint64, QString>;

NameMap names_by_id(Session& s, const char* sql)
{
    NameMap names;
    auto row = s.query(sql);
    while (row.executeStep())
        names.emplace(column::integer(row.getColumn(0)), column::text(row.getColumn(1)));
    return names;
}

// A product whose category (brand) row is missing shows the fallback name.
QString name_or(const NameMap& names, const std::optional<qint64>& id, const QString& fallback)
{
    if (!id)
        return fallback;
    const auto found = names.find(*id);
    return found == names.end() ? fallback : found->second;
}

// Catalogue records, with their category and brand names, of the rows that
// `rows` hands to the function it is given (kProductColumns, image_path, then kTillColumns).
template <typename Rows>
std::vector<CatalogueProduct> catalogue_records(Session& s, std::size_t expected, Rows rows)
{
    // A few dozen names, looked up in memory: far cheaper than two joins per
    // product on a large catalogue.
    const auto categories = names_by_id(s, "SELECT id, name FROM categories");
    const auto brands = names_by_id(s, "SELECT id, name FROM brands");
    std::vector<CatalogueProduct> list;
    list.reserve(expected);
    rows([&](SQLite::Statement& row) {
        CatalogueProduct p;
        read_common(row, p);
        p.category_name = name_or(categories, p.category_id, QStringLiteral("Uncategorized"));
        p.brand_name = name_or(brands, p.brand_id, QStringLiteral("Generic"));
        p.image_path = column::text(row.getColumn(12));
        p.sold_by_weight = column::integer(row.getColumn(15)) != 0;
        p.plu = column::opt_integer(row.getColumn(17));
        list.push_back(std::move(p));
    });
    return list;
}

void check_numbers(const ProductSaveRequest& r)
{
    require_number(r.purchase_price, "purchase_price");
    require_number(r.selling_price, "selling_price");
    require_number(r.tax_rate, "tax_rate");
    require_number(r.discount, "discount");
    require_number(r.stock_qty, "stock_qty");
    require_number(r.min_stock_alert, "min_stock_alert");
}

template <typename Value>
bool taken_by_other(Session& s, const char* sql, const Value& value, qint64 own_id)
{
    return s.scalar_int(sql, value, own_id).has_value();
}

std::optional<QString> stored_setting(Session& s, const char* key)
{
    auto row = s.query("SELECT value FROM settings WHERE \"key\" = ?", key);
    if (!row.executeStep())
        return std::nullopt;
    return column::text(row.getColumn(0));
}

// Why the product's GST data cannot be stored, or empty text. A regular
// registration needs HSN codes of the length the shop's turnover asks for.
QString gst_problem(Session& s, const ProductGst& g)
{
    if (!gst::is_unit(g.unit))
        return QStringLiteral("Choose the unit from the list of unit quantity codes.");
    SettingsMap settings;
    for (const char* key : {gst::kRegistrationKey, gst::kHsnDigitsKey, "store_gstin"}) {
        if (const auto value = stored_setting(s, key))
            settings[QLatin1String(key)] = *value;
    }
    return gst::hsn_problem(g.hsn_code, gst::hsn_digits(settings), gst::registration(settings));
}

// Why the product's weighing data cannot be stored, or empty text. `unit`
// is the unit the product will have.
QString weighing_problem(Session& s, const ProductWeighing& w, const QString& unit, qint64 own_id)
{
    if (w.sold_by_weight && !scale_barcode::is_weighed_unit(unit))
        return QStringLiteral("A product sold by weight is sold in KGS, GMS, LTR or MLT: "
                              "choose one of those units.");
    if (!w.plu)
        return {};
    if (*w.plu < 1 || *w.plu > 999999)
        return QStringLiteral("The PLU is the item code the scale prints: 1 to 6 digits.");
    if (taken_by_other(s, "SELECT id FROM products WHERE plu = ? AND id != ?", *w.plu, own_id))
        return QStringLiteral("A product with this PLU already exists.");
    return {};
}

void write_ledger(Session& s, qint64 product_id, double quantity, const char* notes)
{
    add_ledger_row(s, product_id, quantity, "Manual Adjustment", std::nullopt,
                   QString::fromLatin1(notes), timestamps::now_stored());
}

// Categories and brands are the same kind of table; only the names differ.
struct NamedTable
{
    const char* list_sql;
    const char* find_other_sql;
    const char* exists_sql;
    const char* update_sql;
    const char* insert_sql;
    const char* duplicate_message;
    const char* missing_message;
    const char* saved_message;
    const char* list_error;
    const char* save_error;
    const char* kind; // as a sentence names it
    const char* name_sql;
    const char* usage_sql;
    const char* delete_sql;
    const char* delete_error;
};

const NamedTable kCategories = {
    "SELECT id, name, description FROM categories ORDER BY name",
    "SELECT id FROM categories WHERE name = ? AND id != ?",
    "SELECT id FROM categories WHERE id = ?",
    "UPDATE categories SET name = ?, description = ? WHERE id = ?",
    "INSERT INTO categories (name, description, created_at) VALUES (?, ?, ?)",
    "Category name already exists.",
    "Category not found.",
    "Category saved successfully.",
    "Error getting categories: ",
    "Error saving category: ",
    "category",
    "SELECT name FROM categories WHERE id = ?",
    "SELECT COUNT(*) FROM products WHERE category_id = ?",
    "DELETE FROM categories WHERE id = ?",
    "Error deleting category: ",
};

const NamedTable kBrands = {
    "SELECT id, name, description FROM brands ORDER BY name",
    "SELECT id FROM brands WHERE name = ? AND id != ?",
    "SELECT id FROM brands WHERE id = ?",
    "UPDATE brands SET name = ?, description = ? WHERE id = ?",
    "INSERT INTO brands (name, description, created_at) VALUES (?, ?, ?)",
    "Brand name already exists.",
    "Brand not found.",
    "Brand saved successfully.",
    "Error getting brands: ",
    "Error saving brand: ",
    "brand",
    "SELECT name FROM brands WHERE id = ?",
    "SELECT COUNT(*) FROM products WHERE brand_id = ?",
    "DELETE FROM brands WHERE id = ?",
    "Error deleting brand: ",
};

std::vector<NamedRecord> list_named_in(Session& s, const NamedTable& table)
{
    std::vector<NamedRecord> list;
    auto row = s.query(table.list_sql);
    while (row.executeStep()) {
        list.push_back({column::integer(row.getColumn(0)), column::text(row.getColumn(1)),
                        column::text(row.getColumn(2))});
    }
    return list;
}

// Checks and writes; the caller's scope commits.
OpResult save_named_in(Session& s, const NamedTable& table, const QString& name,
                       const QString& description, std::optional<qint64> id)
{
    if (s.scalar_int(table.find_other_sql, name, id.value_or(0)))
        return {false, QString::fromLatin1(table.duplicate_message)};
    if (id) {
        if (!s.scalar_int(table.exists_sql, *id))
            return {false, QString::fromLatin1(table.missing_message)};
        s.exec(table.update_sql, name, description, *id);
    } else {
        s.insert(table.insert_sql, name, description, timestamps::now_stored());
    }
    return {true, QString::fromLatin1(table.saved_message)};
}

std::vector<NamedRecord> list_named(const NamedTable& table)
{
    return run_operation(
        [&] { return get_db_read_session([&](Session& s) { return list_named_in(s, table); }); },
        [&](const QString& e) {
            logger::error(QString::fromLatin1(table.list_error) + e);
            return std::vector<NamedRecord>{};
        });
}

OpResult save_named(qint64 acting_user_id, const NamedTable& table, const QString& name,
                    const QString& description, std::optional<qint64> id)
{
    if (!rights::allowed(acting_user_id, Right::EditCatalogue))
        return refused(acting_user_id, Right::EditCatalogue);
    return run_operation(
        [&] {
            return get_db_session(
                [&](Session& s) { return save_named_in(s, table, name, description, id); });
        },
        [&](const QString& e) {
            logger::error(QString::fromLatin1(table.save_error) + e);
            return OpResult{false, QStringLiteral("Database error occurred.")};
        });
}

// A category or brand goes only when no product uses it: a product never
// loses its category behind the owner's back.
OpResult remove_named(qint64 acting_user_id, const NamedTable& table, qint64 id)
{
    if (!rights::allowed(acting_user_id, Right::EditCatalogue))
        return refused(acting_user_id, Right::EditCatalogue);
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> OpResult {
                QString name;
                {
                    auto row = s.query(table.name_sql, id);
                    if (!row.executeStep())
                        return {false, QString::fromLatin1(table.missing_message)};
                    name = column::text(row.getColumn(0));
                }
                const qint64 users = s.scalar_int(table.usage_sql, id).value_or(0);
                if (users > 0) {
                    return {false, QStringLiteral("The %1 \"%2\" cannot be deleted: %3 %4 it. "
                                                  "Give them another %1 first.")
                                       .arg(QLatin1String(table.kind), name)
                                       .arg(users)
                                       .arg(users == 1 ? QStringLiteral("product uses")
                                                       : QStringLiteral("products use"))};
                }
                s.exec(table.delete_sql, id);
                return {true, QStringLiteral("The %1 \"%2\" was deleted.")
                                  .arg(QLatin1String(table.kind), name)};
            });
        },
        [&](const QString& e) {
            logger::error(QString::fromLatin1(table.delete_error) + e);
            return OpResult{false, QStringLiteral("Database error occurred.")};
        });
}

std::optional<qint64> find_case_insensitive(const std::vector<NamedRecord>& list,
                                            const QString& name)
{
    const QString wanted = name.toLower();
    for (const auto& entry : list) {
        if (entry.name.toLower() == wanted)
            return entry.id;
    }
    return std::nullopt;
}

std::optional<qint64> get_or_create(qint64 acting_user_id, const NamedTable& table,
                                    const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    const QString name = value.toString().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    if (const auto id = find_case_insensitive(list_named(table), name))
        return id;
    if (!save_named(acting_user_id, table, name, QStringLiteral("Auto-created during import"),
                    std::nullopt)
             .ok)
        return std::nullopt;
    return find_case_insensitive(list_named(table), name);
}

} // namespace

namespace catalogue_writes {

OpResult save_product(Session& s, const ProductSaveRequest& r)
{
    const qint64 own_id = r.id.value_or(0);
    const bool updating = own_id != 0;
    check_numbers(r);
    if (r.sku && !r.sku->isEmpty() &&
        taken_by_other(s, "SELECT id FROM products WHERE sku = ? AND id != ?", *r.sku, own_id))
        return {false, QStringLiteral("A product with this SKU already exists.")};
    if (r.barcode && !r.barcode->isEmpty() &&
        taken_by_other(s, "SELECT id FROM products WHERE barcode = ? AND id != ?", *r.barcode,
                       own_id))
        return {false, QStringLiteral("A product with this Barcode already exists.")};

    if (r.gst) {
        const QString problem = gst_problem(s, *r.gst);
        if (!problem.isEmpty())
            return {false, problem};
    }
    if (r.weighing) {
        QString unit = r.gst ? r.gst->unit : gst::default_unit();
        if (!r.gst && updating) {
            auto stored = s.query("SELECT unit FROM products WHERE id = ?", own_id);
            if (stored.executeStep() && !stored.getColumn(0).isNull())
                unit = column::text(stored.getColumn(0));
        }
        const QString problem = weighing_problem(s, *r.weighing, unit, own_id);
        if (!problem.isEmpty())
            return {false, problem};
    }

    const double stock = stored_stock(r.stock_qty);
    if (updating) {
        auto current = s.query("SELECT stock_qty FROM products WHERE id = ?", own_id);
        if (!current.executeStep())
            return {false, QStringLiteral("Product to update was not found.")};
        const double old_stock = column::real(current.getColumn(0));
        s.exec("UPDATE products SET name = ?, sku = ?, barcode = ?, category_id = ?, "
               "brand_id = ?, purchase_price = ?, selling_price = ?, tax_rate = ?, "
               "discount = ?, stock_qty = ?, min_stock_alert = ?, image_path = ? "
               "WHERE id = ?",
               r.name, r.sku, r.barcode, r.category_id, r.brand_id, r.purchase_price,
               r.selling_price, r.tax_rate, r.discount, stock, r.min_stock_alert, r.image_path,
               own_id);
        if (r.gst) {
            s.exec("UPDATE products SET hsn_code = ?, unit = ?, price_includes_tax = ?, "
                   "tax_exempt = ? WHERE id = ?",
                   r.gst->hsn_code.isEmpty() ? std::nullopt : std::optional(r.gst->hsn_code),
                   r.gst->unit, r.gst->price_includes_tax, r.gst->tax_exempt, own_id);
        }
        if (r.weighing) {
            s.exec("UPDATE products SET sold_by_weight = ?, plu = ? WHERE id = ?",
                   r.weighing->sold_by_weight, r.weighing->plu, own_id);
        }
        if (stock != old_stock)
            write_ledger(s, own_id, stock - old_stock, "Stock adjusted during product update.");
        return {true, QStringLiteral("Product updated successfully.")};
    }
    return NewProducts(s).create(r, timestamps::now_stored());
}

NewProducts::NewProducts(Session& s)
    : m_sku_taken(s.query("SELECT 1 FROM products WHERE sku = ?")),
      m_barcode_taken(s.query("SELECT 1 FROM products WHERE barcode = ?")),
      m_insert(s.query("INSERT INTO products (name, sku, barcode, category_id, brand_id, "
                       "purchase_price, selling_price, tax_rate, discount, stock_qty, "
                       "min_stock_alert, image_path, created_at, hsn_code, unit, "
                       "price_includes_tax, tax_exempt, sold_by_weight, plu) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
      m_ledger(s), m_db(s.db())
{
}

OpResult NewProducts::create(const ProductSaveRequest& r, const QString& created_at)
{
    check_numbers(r);
    auto taken = [](SQLite::Statement& statement, const std::optional<QString>& code) {
        if (!code || code->isEmpty())
            return false;
        Session::rebind(statement, *code);
        const bool found = statement.executeStep();
        statement.reset();
        return found;
    };
    if (taken(m_sku_taken, r.sku))
        return {false, QStringLiteral("A product with this SKU already exists.")};
    if (taken(m_barcode_taken, r.barcode))
        return {false, QStringLiteral("A product with this Barcode already exists.")};
    const double stock = stored_stock(r.stock_qty);
    // Products entered without GST data (an import) take the defaults: no
    // HSN code, NOS, prices before tax, taxable.
    const ProductGst g = r.gst.value_or(ProductGst{});
    const ProductWeighing w = r.weighing.value_or(ProductWeighing{});
    Session::rebind(m_insert, r.name, r.sku, r.barcode, r.category_id, r.brand_id, r.purchase_price,
                    r.selling_price, r.tax_rate, r.discount, stock, r.min_stock_alert, r.image_path,
                    created_at, g.hsn_code.isEmpty() ? std::nullopt : std::optional(g.hsn_code),
                    g.unit, g.price_includes_tax, g.tax_exempt, w.sold_by_weight, w.plu);
    m_insert.exec();
    m_insert.reset();
    const qint64 id = m_db.getLastInsertRowid();
    // Opening stock enters through the ledger, so the two always agree.
    if (stock > 0)
        m_ledger.add(id, stock, "Manual Adjustment", std::nullopt,
                     QStringLiteral("Initial stock seeding."), created_at);
    return {true, QStringLiteral("Product created successfully.")};
}

QString generated_sku(const QString& name, qint64 number)
{
    return QStringLiteral("SKU-") + name.left(3).toUpper() + QLatin1Char('-') +
           QString::number(number);
}

SkuGenerator::SkuGenerator(Session& s)
    : m_users(s.query("SELECT name FROM products WHERE (sku = ?1 OR barcode = ?1) AND id != ?2"))
{
}

QString SkuGenerator::sku_for(const QString& name, qint64 number, qint64 own_id)
{
    for (qint64 n = number;; ++n) {
        QString sku = generated_sku(name, n);
        Session::rebind(m_users, sku, own_id);
        bool used = false;
        bool by_another = false;
        while (m_users.executeStep()) {
            used = true;
            by_another = by_another || column::text(m_users.getColumn(0)) != name;
        }
        m_users.reset();
        if (!used || !by_another)
            return sku;
    }
}

std::vector<NamedRecord> list(Session& s, Named which)
{
    return list_named_in(s, which == Named::Category ? kCategories : kBrands);
}

OpResult save(Session& s, Named which, const QString& name, const QString& description)
{
    return save_named_in(s, which == Named::Category ? kCategories : kBrands, name, description,
                         std::nullopt);
}

} // namespace catalogue_writes

std::vector<CatalogueProduct> ProductController::get_all_products(const QString& search_query,
                                                                  std::optional<qint64> category_id,
                                                                  std::optional<qint64> brand_id)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                if (search_query.isEmpty() && !category_id && !brand_id) {
                    // The whole catalogue: one walk along the table.
                    const auto count = s.scalar_int("SELECT COUNT(*) FROM products").value_or(0);
                    return catalogue_records(s, static_cast<std::size_t>(count), [&](auto take) {
                        const std::string sql = std::string("SELECT ") + kProductColumns +
                                                ", p.image_path, " + kTillColumns +
                                                " FROM products p ORDER BY p.id";
                        auto row = s.query(sql.c_str());
                        while (row.executeStep())
                            take(row);
                    });
                }
                const auto ids =
                    catalogue_index::find(s, search_query, catalogue_index::kFromStart,
                                          catalogue_index::kNoLimit,
                                          {category_id.value_or(0), brand_id.value_or(0)})
                        .ids;
                return catalogue_records(s, ids.size(),
                                         [&](auto take) { read_products(s, ids, take); });
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching products: ") + e);
            return std::vector<CatalogueProduct>{};
        });
}

std::vector<CatalogueProduct>
ProductController::get_products_page(const QString& search_query, std::optional<qint64> category_id,
                                     std::optional<qint64> brand_id, qint64 after_id, int limit)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                const auto ids = catalogue_search::ids_after(s, search_query, category_id, brand_id,
                                                             after_id, limit);
                if (ids.empty())
                    return std::vector<CatalogueProduct>{};
                return catalogue_records(s, ids.size(),
                                         [&](auto take) { read_products(s, ids, take); });
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching products: ") + e);
            return std::vector<CatalogueProduct>{};
        });
}

std::vector<BarcodeProduct> ProductController::find_products(const QString& search_query, int limit,
                                                             qint64 after_id)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                const auto ids =
                    catalogue_search::ids_after(s, search_query, {}, {}, after_id, limit);
                std::vector<BarcodeProduct> list;
                list.reserve(ids.size());
                read_products(s, ids, [&](SQLite::Statement& row) {
                    BarcodeProduct p;
                    read_common(row, p);
                    read_till_fields(row, p);
                    list.push_back(std::move(p));
                });
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching products: ") + e);
            return std::vector<BarcodeProduct>{};
        });
}

namespace {

// The one product whose `key_column` holds `key`, as the till reads it; no
// value when none does or the store cannot be read (logged as `what`).
template <typename Key>
std::optional<BarcodeProduct> till_product(const char* key_column, const Key& key,
                                           const QString& what)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) -> std::optional<BarcodeProduct> {
                // The column is one of ours, never outside input.
                const std::string sql = std::string("SELECT ") + kProductColumns + ", NULL, " +
                                        kTillColumns + " FROM products p WHERE p." + key_column +
                                        " = ?";
                auto row = s.query(sql.c_str(), key);
                if (!row.executeStep())
                    return std::nullopt;
                BarcodeProduct p;
                read_common(row, p);
                read_till_fields(row, p);
                return p;
            });
        },
        [&](const QString& e) -> std::optional<BarcodeProduct> {
            logger::error(QStringLiteral("Error fetching %1: %2").arg(what, e));
            return std::nullopt;
        });
}

} // namespace

std::optional<BarcodeProduct> ProductController::get_product_by_barcode(const QString& barcode)
{
    return till_product("barcode", barcode, QStringLiteral("product by barcode '%1'").arg(barcode));
}

std::optional<BarcodeProduct> ProductController::get_product(qint64 product_id)
{
    return till_product("id", product_id,
                        QStringLiteral("product %1").arg(QString::number(product_id)));
}

std::optional<BarcodeProduct> ProductController::get_product_by_plu(qint64 plu)
{
    return till_product("plu", plu, QStringLiteral("product by PLU %1").arg(QString::number(plu)));
}

std::optional<ProductGst> ProductController::get_product_gst(qint64 product_id)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) -> std::optional<ProductGst> {
                auto row = s.query("SELECT hsn_code, unit, IFNULL(price_includes_tax, 0), "
                                   "IFNULL(tax_exempt, 0) FROM products WHERE id = ?",
                                   product_id);
                if (!row.executeStep())
                    return std::nullopt;
                ProductGst g;
                g.hsn_code = column::text(row.getColumn(0));
                const QString unit = column::text(row.getColumn(1));
                if (!unit.isEmpty())
                    g.unit = unit;
                g.price_includes_tax = column::integer(row.getColumn(2)) != 0;
                g.tax_exempt = column::integer(row.getColumn(3)) != 0;
                return g;
            });
        },
        [&](const QString& e) -> std::optional<ProductGst> {
            logger::error(QStringLiteral("Error fetching the GST data of product %1: %2")
                              .arg(QString::number(product_id), e));
            return std::nullopt;
        });
}

OpResult ProductController::save_product(qint64 acting_user_id, const ProductSaveRequest& r)
{
    if (!rights::allowed(acting_user_id, Right::EditCatalogue))
        return refused(acting_user_id, Right::EditCatalogue);
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> OpResult {
                const std::optional<AuditedValues> before =
                    r.id ? audited_values(s, *r.id) : std::nullopt;
                // A stock typed into the product's form moves stock like an
                // adjustment does, and needs the same right.
                if (before && before->stock_qty != stored_stock(r.stock_qty) &&
                    !rights::allowed(acting_user_id, Right::StockAndPurchases))
                    return refused(acting_user_id, Right::StockAndPurchases);
                OpResult result = catalogue_writes::save_product(s, r);
                if (!result.ok || !before)
                    return result;
                const std::optional<AuditedValues> after = audited_values(s, *r.id);
                if (!after)
                    return result;
                const QString record = product_record(*r.id, after->name);
                const auto entry = [&](const QString& action, double was, double is) {
                    if (was != is)
                        audit::record(
                            s, acting_user_id,
                            {action, record, amount_text(was), amount_text(is), std::nullopt});
                };
                entry(audit::action::kProductPrice, before->selling_price, after->selling_price);
                entry(audit::action::kProductCost, before->purchase_price, after->purchase_price);
                if (before->stock_qty != after->stock_qty) {
                    audit::record(s, acting_user_id,
                                  {audit::action::kStockAdjustment, record,
                                   number_format::shortest(before->stock_qty),
                                   QStringLiteral("%1 (product edited)")
                                       .arg(number_format::shortest(after->stock_qty)),
                                   std::nullopt});
                }
                return result;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error saving product: ") + e);
            return OpResult{false, QStringLiteral("Database error: ") + e};
        });
}

QString ProductController::generate_sku(const QString& name, qint64 number,
                                        std::optional<qint64> own_id)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                return catalogue_writes::SkuGenerator(s).sku_for(name, number, own_id.value_or(0));
            });
        },
        [&](const QString& e) {
            // The save then refuses it if it is taken after all.
            logger::error(QStringLiteral("Error finding a free SKU: ") + e);
            return catalogue_writes::generated_sku(name, number);
        });
}

OpResult ProductController::delete_product(qint64 acting_user_id, qint64 product_id)
{
    if (!rights::allowed(acting_user_id, Right::EditCatalogue))
        return refused(acting_user_id, Right::EditCatalogue);
    return run_operation(
        [&] {
            OpResult result = get_db_session([&](Session& s) -> OpResult {
                if (!s.scalar_int("SELECT id FROM products WHERE id = ?", product_id))
                    return {false, QStringLiteral("Product not found.")};
                // Refused by the store while any sale, purchase or ledger row refers to it.
                remove_row(s, QStringLiteral("products"), product_id);
                return {true, QStringLiteral("Product deleted successfully.")};
            });
            if (result.ok)
                logger::info(QStringLiteral("Product ID %1 deleted successfully.").arg(product_id));
            return result;
        },
        [&](const QString& e) {
            logger::error(QStringLiteral("Error deleting product %1: %2")
                              .arg(QString::number(product_id), e));
            return OpResult{false, QStringLiteral("Database error: ") + e};
        });
}

std::vector<CategoryRecord> ProductController::get_categories()
{
    return list_named(kCategories);
}

OpResult ProductController::save_category(qint64 acting_user_id, const QString& name,
                                          const QString& description,
                                          std::optional<qint64> category_id)
{
    return save_named(acting_user_id, kCategories, name, description, category_id);
}

OpResult ProductController::delete_category(qint64 acting_user_id, qint64 category_id)
{
    return remove_named(acting_user_id, kCategories, category_id);
}

OpResult ProductController::delete_brand(qint64 acting_user_id, qint64 brand_id)
{
    return remove_named(acting_user_id, kBrands, brand_id);
}

std::vector<BrandRecord> ProductController::get_brands()
{
    return list_named(kBrands);
}

OpResult ProductController::save_brand(qint64 acting_user_id, const QString& name,
                                       const QString& description, std::optional<qint64> brand_id)
{
    return save_named(acting_user_id, kBrands, name, description, brand_id);
}

std::optional<qint64> ProductController::_get_or_create_category(qint64 acting_user_id,
                                                                 const QVariant& name)
{
    return get_or_create(acting_user_id, kCategories, name);
}

std::optional<qint64> ProductController::_get_or_create_brand(qint64 acting_user_id,
                                                              const QVariant& name)
{
    return get_or_create(acting_user_id, kBrands, name);
}
