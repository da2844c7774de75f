#include "controllers/gst_profile.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "database/models.h"
#include "database/removal.h"
#include "database/store_version.h"
#include "test_store.h"
#include "timestamps.h"

#include <SQLiteCpp/Database.h>

#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// "name TYPE notnull pk" for each column, in table order.
QStringList columns_of(SQLite::Database& db, const QString& table)
{
    QStringList columns;
    SQLite::Statement info(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)");
    info.bind(1, table.toStdString());
    while (info.executeStep()) {
        columns << QStringLiteral("%1 %2 %3 %4")
                       .arg(QString::fromStdString(info.getColumn(0).getString()),
                            QString::fromStdString(info.getColumn(1).getString()))
                       .arg(info.getColumn(2).getInt())
                       .arg(info.getColumn(3).getInt());
    }
    return columns;
}

QStringList unique_columns_of(SQLite::Database& db, const QString& table)
{
    QStringList unique;
    SQLite::Statement list(db, "SELECT il.name FROM pragma_index_list(?) AS l, "
                               "pragma_index_info(l.name) AS il WHERE l.\"unique\" = 1 "
                               "AND l.origin = 'u' ORDER BY il.name");
    list.bind(1, table.toStdString());
    while (list.executeStep())
        unique << QString::fromStdString(list.getColumn(0).getString());
    return unique;
}

qint64 count(const char* sql, qint64 id)
{
    return get_db_session([&](Session& s) { return s.scalar_int(sql, id).value_or(-1); });
}

qint64 add_product(Session& s, const std::optional<QString>& sku, const QString& barcode)
{
    return s.insert("INSERT INTO products (name, sku, barcode, purchase_price, selling_price, "
                    "tax_rate, discount, stock_qty, min_stock_alert, created_at) "
                    "VALUES ('Tea', ?, ?, 1, 2, 0, 0, 5, 5, ?)",
                    sku, barcode, timestamps::now_stored());
}

// The customers' full-text index and its triggers, as the previous release
// created them on every start.
const char* const kPreviousCustomerSearch[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS customers_search USING fts5("
    "name, phone, content='customers', content_rowid='id', tokenize='trigram')",
    "CREATE TRIGGER IF NOT EXISTS customers_search_insert AFTER INSERT ON customers BEGIN "
    "INSERT INTO customers_search (rowid, name, phone) VALUES (new.id, new.name, new.phone); "
    "END",
    "CREATE TRIGGER IF NOT EXISTS customers_search_delete AFTER DELETE ON customers BEGIN "
    "INSERT INTO customers_search (customers_search, rowid, name, phone) "
    "VALUES ('delete', old.id, old.name, old.phone); END",
    "CREATE TRIGGER IF NOT EXISTS customers_search_update AFTER UPDATE OF name, phone ON "
    "customers BEGIN "
    "INSERT INTO customers_search (customers_search, rowid, name, phone) "
    "VALUES ('delete', old.id, old.name, old.phone); "
    "INSERT INTO customers_search (rowid, name, phone) VALUES (new.id, new.name, new.phone); "
    "END",
    "INSERT INTO customers_search (customers_search) VALUES ('rebuild')",
};

// Rows in every other table of the store.
const char* const kRowsEverywhere[] = {
    "INSERT INTO users (id, username, password_hash, role, full_name, is_active, created_at) "
    "VALUES (1, 'admin', 'x', 'admin', 'Owner', 1, '2024-01-01 08:00:00.000000')",
    "INSERT INTO settings (\"key\", value) VALUES ('shop_name', 'Cedar Stores')",
    "INSERT INTO categories (id, name, created_at) VALUES (1, 'Soap', '2024-01-02 "
    "10:00:00.000000')",
    "INSERT INTO brands (id, name, description) VALUES (1, 'Cedar', 'local')",
    "INSERT INTO products (id, name, sku, barcode, category_id, brand_id, purchase_price, "
    "selling_price, tax_rate, discount, stock_qty, min_stock_alert, created_at) VALUES "
    "(1, 'Neem Soap', 'S-1', '8901', 1, 1, 10, 12.5, 5, 0, 40, 5, '2024-01-02 10:00:00.000000')",
    "INSERT INTO suppliers (id, name, phone) VALUES (1, 'Wholesale Co', '0441234')",
    "INSERT INTO sales (id, invoice_number, user_id, customer_id, total_amount, discount_amount, "
    "tax_amount, net_amount, payment_method, payment_status, status, created_at) VALUES "
    "(1, 'INV-1', 1, 1, 25, 0, 1.25, 26.25, 'Cash', 'Paid', 'Completed', "
    "'2024-01-03 11:00:00.000000')",
    "INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, tax_amount, "
    "discount_amount, total_amount) VALUES (1, 1, 2, 12.5, 5, 1.25, 0, 26.25)",
    "INSERT INTO purchases (id, purchase_order_number, supplier_id, total_amount, status) "
    "VALUES (1, 'PO-1', 1, 100, 'Received')",
    "INSERT INTO purchase_items (purchase_id, product_id, quantity, cost_price, total_amount) "
    "VALUES (1, 1, 10, 10, 100)",
    "INSERT INTO stock_history (product_id, quantity_changed, change_type, reference_id) "
    "VALUES (1, 10, 'Purchase', 'PO-1')",
    "INSERT INTO sales_period_changes (period, changes) VALUES ('2024-01', 3)",
    "INSERT INTO sales_period_summary (period, changes, layout, sale_count, total_amount, "
    "discount_amount, tax_amount, net_amount, products) "
    "VALUES ('2024-01', 3, 1, 1, 25, 0, 1.25, 26.25, x'0102')",
    "INSERT INTO held_sales (id, hold_id, customer_id, discount_amount, held_at) "
    "VALUES (1, 'HLD-1', NULL, 0, '2024-01-02 10:00:00.000000')",
    "INSERT INTO held_sale_items (held_sale_id, product_id, name, unit_price, quantity) "
    "VALUES (1, 1, 'Cedar Soap', 25, 1)",
    "INSERT INTO till_sessions (id, opened_at, opened_by, opening_float) "
    "VALUES (1, '2024-01-03 08:00:00.000000', 1, 500)",
    "INSERT INTO sale_payments (sale_id, tender, amount, received, change_given) "
    "VALUES (1, 'Cash', 26.25, 30, 3.75)",
    "INSERT INTO cash_movements (session_id, direction, amount, reason, user_id, created_at) "
    "VALUES (1, 'Out', 40, 'Milk supplier', 1, '2024-01-03 09:00:00.000000')",
    "INSERT INTO customer_payments (receipt_number, customer_id, session_id, tender, amount, "
    "created_at) VALUES ('RCT-0001', 1, 1, 'UPI', 100, '2024-01-03 10:00:00.000000')",
    "INSERT INTO sale_returns (credit_note_number, sale_id, user_id, customer_id, session_id, "
    "kind, reason, total_amount, discount_amount, tax_amount, net_amount, points_reversed, "
    "points_shortfall, created_at) VALUES ('CN-0001', 1, 1, 1, 1, 'Return', 'Wrong item', 10, "
    "0, 0, 10, 1, 0, '2024-01-04 10:00:00.000000')",
    "INSERT INTO sale_return_items (return_id, sale_item_id, product_id, quantity, restocked, "
    "unit_price, discount_amount, taxable_value, cgst_amount, sgst_amount, igst_amount, "
    "tax_amount, total_amount) VALUES (1, 1, 1, 1, 1, 10, 0, 10, 0, 0, 0, 0, 10)",
    "INSERT INTO sale_return_payments (return_id, tender, amount) VALUES (1, 'Cash', 10)",
    "INSERT INTO login_failures (username, failures, last_failed_at) "
    "VALUES ('asha', 2, '2024-01-03 09:30:00.000000')",
    "INSERT INTO role_rights (role, right_key, allowed) VALUES ('cashier', 'drawer', 1)",
    "INSERT INTO role_limits (role, discount_percent, discount_amount) VALUES ('cashier', 10, 50)",
    "INSERT INTO audit_log (created_at, user_id, user_name, action, record) "
    "VALUES ('2024-01-03 08:00:00.000000', 1, 'admin', 'Log-in', '')",
};

// The names of the objects the customers' old full-text index consists of.
QStringList customer_search_objects()
{
    QStringList names;
    SQLite::Statement list(Database::connection(),
                           "SELECT name FROM sqlite_master WHERE name LIKE 'customers\\_search%' "
                           "ESCAPE '\\' ORDER BY name");
    while (list.executeStep())
        names << QString::fromStdString(list.getColumn(0).getString());
    return names;
}

// The store's tables apart from the old index and SQLite's own.
QStringList tables_without_customer_search()
{
    QStringList tables;
    SQLite::Statement list(Database::connection(),
                           "SELECT name FROM sqlite_master WHERE type = 'table' "
                           "AND name NOT LIKE 'customers\\_search%' ESCAPE '\\' "
                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    while (list.executeStep())
        tables << QString::fromStdString(list.getColumn(0).getString());
    return tables;
}

QString quoted_name(QString name)
{
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QStringList tables_without_rows()
{
    QStringList empty;
    for (const QString& table : tables_without_customer_search()) {
        SQLite::Statement any(
            Database::connection(),
            QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted_name(table)).toStdString());
        if (!any.executeStep())
            empty << table;
    }
    return empty;
}

// Everything the store holds apart from that index: each object's definition
// and every table's rows, each value with its storage class.
QStringList dump_without_customer_search()
{
    SQLite::Database& db = Database::connection();
    QStringList dump;
    SQLite::Statement objects(db, "SELECT type, name, tbl_name, sql FROM sqlite_master "
                                  "WHERE name NOT LIKE 'customers\\_search%' ESCAPE '\\' "
                                  "ORDER BY type, name");
    while (objects.executeStep()) {
        dump << QStringLiteral("%1 %2 on %3: %4")
                    .arg(QString::fromStdString(objects.getColumn(0).getString()),
                         QString::fromStdString(objects.getColumn(1).getString()),
                         QString::fromStdString(objects.getColumn(2).getString()),
                         QString::fromStdString(objects.getColumn(3).getString()));
    }
    for (const QString& table : tables_without_customer_search()) {
        SQLite::Statement rows(
            db, QStringLiteral("SELECT * FROM %1").arg(quoted_name(table)).toStdString());
        QStringList lines;
        while (rows.executeStep()) {
            QStringList values;
            for (int i = 0; i < rows.getColumnCount(); ++i) {
                const SQLite::Column value = rows.getColumn(i);
                // The storage class first: reading the bytes may convert the value.
                const int type = value.getType();
                const auto* data = static_cast<const char*>(value.getBlob());
                const QByteArray bytes(data, value.getBytes());
                values << QString::number(type) + QLatin1Char(':') +
                              QString::fromLatin1(bytes.toHex());
            }
            lines << table + QLatin1Char(' ') + values.join(QLatin1Char(','));
        }
        lines.sort();
        dump << lines;
    }
    return dump;
}

} // namespace

class TestStoreSchema : public QObject
{
    Q_OBJECT

private slots:
    void tables_have_their_columns_in_order_data();
    void tables_have_their_columns_in_order();
    void indexes_exist_for_reports_and_the_till();
    void missing_search_index_is_rebuilt();
    void old_customer_search_index_is_dropped_on_start();
    void sku_allows_many_missing_but_no_duplicate_empty();
    void products_table_without_discount_is_migrated_once();
    void tables_without_later_columns_gain_them_data();
    void tables_without_later_columns_gain_them();
    void store_records_its_schema_version_data();
    void store_records_its_schema_version();
    void store_of_a_newer_version_is_refused_unchanged();
    void old_store_records_its_gst_registration_data();
    void old_store_records_its_gst_registration();
    void referenced_product_cannot_be_removed_data();
    void referenced_product_cannot_be_removed();
    void unreferenced_product_is_removed();
    void removing_a_category_clears_its_products_reference();
    void removing_a_sale_removes_its_lines();
    void references_are_not_enforced_on_insert();
};

void TestStoreSchema::tables_have_their_columns_in_order_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("unique");
    QTest::newRow("users") << "users"
                           << QStringList{u"id INTEGER 1 1"_s,
                                          u"username VARCHAR(50) 1 0"_s,
                                          u"password_hash VARCHAR(255) 1 0"_s,
                                          u"role VARCHAR(20) 1 0"_s,
                                          u"full_name VARCHAR(100) 1 0"_s,
                                          u"is_active BOOLEAN 0 0"_s,
                                          u"created_at DATETIME 0 0"_s,
                                          u"pin_hash VARCHAR(255) 0 0"_s,
                                          u"must_change_password BOOLEAN 0 0"_s}
                           << QStringList{u"username"_s};
    for (const char* named : {"categories", "brands"}) {
        QTest::newRow(named) << named
                             << QStringList{u"id INTEGER 1 1"_s, u"name VARCHAR(100) 1 0"_s,
                                            u"description TEXT 0 0"_s, u"created_at DATETIME 0 0"_s}
                             << QStringList{u"name"_s};
    }
    QTest::newRow("products") << "products"
                              << QStringList{u"id INTEGER 1 1"_s,
                                             u"name VARCHAR(150) 1 0"_s,
                                             u"sku VARCHAR(100) 0 0"_s,
                                             u"barcode VARCHAR(100) 0 0"_s,
                                             u"category_id INTEGER 0 0"_s,
                                             u"brand_id INTEGER 0 0"_s,
                                             u"purchase_price FLOAT 1 0"_s,
                                             u"selling_price FLOAT 1 0"_s,
                                             u"tax_rate FLOAT 1 0"_s,
                                             u"discount FLOAT 1 0"_s,
                                             u"stock_qty FLOAT 1 0"_s,
                                             u"min_stock_alert FLOAT 1 0"_s,
                                             u"image_path VARCHAR(255) 0 0"_s,
                                             u"created_at DATETIME 0 0"_s,
                                             u"hsn_code VARCHAR(8) 0 0"_s,
                                             u"unit VARCHAR(3) 0 0"_s,
                                             u"price_includes_tax BOOLEAN 0 0"_s,
                                             u"tax_exempt BOOLEAN 0 0"_s,
                                             u"sold_by_weight BOOLEAN 0 0"_s,
                                             u"plu INTEGER 0 0"_s}
                              << QStringList{u"barcode"_s, u"sku"_s};
    QTest::newRow("customers") << "customers" << QStringList{u"id INTEGER 1 1"_s,
                                                             u"name VARCHAR(100) 1 0"_s,
                                                             u"phone VARCHAR(20) 0 0"_s,
                                                             u"email VARCHAR(100) 0 0"_s,
                                                             u"address TEXT 0 0"_s,
                                                             u"loyalty_points INTEGER 0 0"_s,
                                                             u"created_at DATETIME 0 0"_s,
                                                             u"gstin VARCHAR(15) 0 0"_s,
                                                             u"state_code VARCHAR(2) 0 0"_s,
                                                             u"pin_code VARCHAR(6) 0 0"_s,
                                                             u"credit_limit FLOAT 0 0"_s,
                                                             u"balance_due FLOAT 0 0"_s}
                               << QStringList{u"phone"_s};
    QTest::newRow("suppliers") << "suppliers" << QStringList{u"id INTEGER 1 1"_s,
                                                             u"name VARCHAR(100) 1 0"_s,
                                                             u"contact_person VARCHAR(100) 0 0"_s,
                                                             u"phone VARCHAR(20) 0 0"_s,
                                                             u"email VARCHAR(100) 0 0"_s,
                                                             u"address TEXT 0 0"_s,
                                                             u"created_at DATETIME 0 0"_s}
                               << QStringList{};
    QTest::newRow("sales") << "sales"
                           << QStringList{u"id INTEGER 1 1"_s,
                                          u"invoice_number VARCHAR(50) 1 0"_s,
                                          u"user_id INTEGER 1 0"_s,
                                          u"customer_id INTEGER 0 0"_s,
                                          u"total_amount FLOAT 1 0"_s,
                                          u"discount_amount FLOAT 1 0"_s,
                                          u"tax_amount FLOAT 1 0"_s,
                                          u"net_amount FLOAT 1 0"_s,
                                          u"payment_method VARCHAR(50) 1 0"_s,
                                          u"payment_status VARCHAR(20) 1 0"_s,
                                          u"status VARCHAR(25) 1 0"_s,
                                          u"created_at DATETIME 0 0"_s,
                                          u"gst_registration VARCHAR(20) 0 0"_s,
                                          u"supplier_gstin VARCHAR(15) 0 0"_s,
                                          u"place_of_supply VARCHAR(2) 0 0"_s,
                                          u"buyer_name VARCHAR(150) 0 0"_s,
                                          u"buyer_address TEXT 0 0"_s,
                                          u"buyer_state VARCHAR(2) 0 0"_s,
                                          u"buyer_gstin VARCHAR(15) 0 0"_s,
                                          u"first_printed_at DATETIME 0 0"_s,
                                          u"session_id INTEGER 0 0"_s}
                           << QStringList{u"invoice_number"_s};
    QTest::newRow("sale_items") << "sale_items" << QStringList{u"id INTEGER 1 1"_s,
                                                               u"sale_id INTEGER 1 0"_s,
                                                               u"product_id INTEGER 1 0"_s,
                                                               u"quantity FLOAT 1 0"_s,
                                                               u"unit_price FLOAT 1 0"_s,
                                                               u"tax_rate FLOAT 1 0"_s,
                                                               u"tax_amount FLOAT 1 0"_s,
                                                               u"discount_amount FLOAT 1 0"_s,
                                                               u"total_amount FLOAT 1 0"_s,
                                                               u"unit_cost FLOAT 0 0"_s,
                                                               u"product_name VARCHAR(150) 0 0"_s,
                                                               u"hsn_code VARCHAR(8) 0 0"_s,
                                                               u"unit VARCHAR(3) 0 0"_s,
                                                               u"taxable_value FLOAT 0 0"_s,
                                                               u"cgst_amount FLOAT 0 0"_s,
                                                               u"sgst_amount FLOAT 0 0"_s,
                                                               u"igst_amount FLOAT 0 0"_s,
                                                               u"gst_rate FLOAT 0 0"_s,
                                                               u"tax_exempt BOOLEAN 0 0"_s}
                                << QStringList{};
    QTest::newRow("purchases") << "purchases"
                               << QStringList{u"id INTEGER 1 1"_s,
                                              u"purchase_order_number VARCHAR(50) 1 0"_s,
                                              u"supplier_id INTEGER 0 0"_s,
                                              u"total_amount FLOAT 1 0"_s,
                                              u"status VARCHAR(20) 1 0"_s,
                                              u"created_at DATETIME 0 0"_s}
                               << QStringList{u"purchase_order_number"_s};
    QTest::newRow("purchase_items")
        << "purchase_items"
        << QStringList{u"id INTEGER 1 1"_s,         u"purchase_id INTEGER 1 0"_s,
                       u"product_id INTEGER 1 0"_s, u"quantity FLOAT 1 0"_s,
                       u"cost_price FLOAT 1 0"_s,   u"total_amount FLOAT 1 0"_s}
        << QStringList{};
    QTest::newRow("stock_history") << "stock_history"
                                   << QStringList{u"id INTEGER 1 1"_s,
                                                  u"product_id INTEGER 1 0"_s,
                                                  u"quantity_changed FLOAT 1 0"_s,
                                                  u"change_type VARCHAR(50) 1 0"_s,
                                                  u"reference_id VARCHAR(50) 0 0"_s,
                                                  u"notes TEXT 0 0"_s,
                                                  u"created_at DATETIME 0 0"_s,
                                                  u"reason VARCHAR(30) 0 0"_s}
                                   << QStringList{};
    QTest::newRow("settings") << "settings"
                              << QStringList{u"key VARCHAR(100) 1 1"_s, u"value TEXT 0 0"_s}
                              << QStringList{};
    QTest::newRow("till_sessions")
        << "till_sessions"
        << QStringList{u"id INTEGER 1 1"_s,          u"opened_at DATETIME 1 0"_s,
                       u"opened_by INTEGER 0 0"_s,   u"opening_float FLOAT 1 0"_s,
                       u"closed_at DATETIME 0 0"_s,  u"closed_by INTEGER 0 0"_s,
                       u"z_number INTEGER 0 0"_s,    u"counted_cash FLOAT 0 0"_s,
                       u"counted_card FLOAT 0 0"_s,  u"counted_upi FLOAT 0 0"_s,
                       u"denominations TEXT 0 0"_s,  u"difference_reason TEXT 0 0"_s,
                       u"closing_report TEXT 0 0"_s, u"left_in_drawer FLOAT 0 0"_s}
        << QStringList{u"z_number"_s};
    QTest::newRow("sale_payments")
        << "sale_payments"
        << QStringList{u"id INTEGER 1 1"_s,   u"sale_id INTEGER 1 0"_s, u"tender VARCHAR(20) 1 0"_s,
                       u"amount FLOAT 1 0"_s, u"received FLOAT 0 0"_s,  u"change_given FLOAT 0 0"_s}
        << QStringList{};
    QTest::newRow("cash_movements")
        << "cash_movements"
        << QStringList{u"id INTEGER 1 1"_s,           u"session_id INTEGER 1 0"_s,
                       u"direction VARCHAR(3) 1 0"_s, u"amount FLOAT 1 0"_s,
                       u"reason TEXT 1 0"_s,          u"user_id INTEGER 0 0"_s,
                       u"created_at DATETIME 1 0"_s}
        << QStringList{};
    QTest::newRow("customer_payments") << "customer_payments"
                                       << QStringList{u"id INTEGER 1 1"_s,
                                                      u"receipt_number VARCHAR(20) 1 0"_s,
                                                      u"customer_id INTEGER 1 0"_s,
                                                      u"session_id INTEGER 0 0"_s,
                                                      u"tender VARCHAR(20) 1 0"_s,
                                                      u"amount FLOAT 1 0"_s,
                                                      u"received FLOAT 0 0"_s,
                                                      u"change_given FLOAT 0 0"_s,
                                                      u"user_id INTEGER 0 0"_s,
                                                      u"created_at DATETIME 1 0"_s,
                                                      u"note TEXT 0 0"_s}
                                       << QStringList{u"receipt_number"_s};
    QTest::newRow("login_failures")
        << "login_failures"
        << QStringList{u"username VARCHAR(100) 1 1"_s, u"failures INTEGER 1 0"_s,
                       u"last_failed_at DATETIME 1 0"_s}
        << QStringList{};
    QTest::newRow("role_rights") << "role_rights"
                                 << QStringList{u"role VARCHAR(20) 1 1"_s,
                                                u"right_key VARCHAR(40) 1 2"_s,
                                                u"allowed BOOLEAN 1 0"_s}
                                 << QStringList{};
    QTest::newRow("role_limits") << "role_limits"
                                 << QStringList{u"role VARCHAR(20) 1 1"_s,
                                                u"discount_percent FLOAT 0 0"_s,
                                                u"discount_amount FLOAT 0 0"_s}
                                 << QStringList{};
    QTest::newRow("audit_log")
        << "audit_log"
        << QStringList{u"id INTEGER 1 1"_s,          u"created_at DATETIME 1 0"_s,
                       u"user_id INTEGER 0 0"_s,     u"user_name VARCHAR(100) 0 0"_s,
                       u"action VARCHAR(40) 1 0"_s,  u"record TEXT 0 0"_s,
                       u"before_value TEXT 0 0"_s,   u"after_value TEXT 0 0"_s,
                       u"approved_by INTEGER 0 0"_s, u"approved_by_name VARCHAR(100) 0 0"_s}
        << QStringList{};
}

void TestStoreSchema::tables_have_their_columns_in_order()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, unique);
    TestStore store;
    init_db();
    QCOMPARE(columns_of(Database::connection(), table), columns);
    QCOMPARE(unique_columns_of(Database::connection(), table), unique);
}

void TestStoreSchema::indexes_exist_for_reports_and_the_till()
{
    TestStore store;
    init_db();
    SQLite::Statement list(
        Database::connection(),
        "SELECT tbl_name || '(' || group_concat(ii.name) || ')' FROM sqlite_master m, "
        "pragma_index_info(m.name) ii WHERE m.type = 'index' AND m.sql IS NOT NULL "
        "GROUP BY m.name");
    QStringList found;
    while (list.executeStep())
        found << QString::fromStdString(list.getColumn(0).getString());
    for (const char* wanted : {"sales(created_at)", "sales(customer_id)", "sale_items(sale_id)",
                               "sale_items(product_id)", "stock_history(product_id)",
                               "stock_history(created_at)", "purchase_items(purchase_id)"}) {
        QVERIFY2(found.contains(QLatin1String(wanted)), wanted);
    }
    // One open till session at most, and a closed one is kept as it was.
    Database::connection().exec("INSERT INTO till_sessions (opened_at, opening_float) "
                                "VALUES ('2026-01-01 08:00:00.000000', 0)");
    QVERIFY_THROWS_EXCEPTION(
        SQLite::Exception,
        Database::connection().exec("INSERT INTO till_sessions (opened_at, opening_float) "
                                    "VALUES ('2026-01-01 09:00:00.000000', 0)"));
    Database::connection().exec(
        "UPDATE till_sessions SET closed_at = '2026-01-01 20:00:00.000000', z_number = 1");
    for (const char* change :
         {"UPDATE till_sessions SET opening_float = 5", "DELETE FROM till_sessions"}) {
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, Database::connection().exec(change));
    }
    QCOMPARE(count("SELECT COUNT(*) FROM till_sessions WHERE opening_float = 0 AND ? = 1", 1), 1);
    // The audit log is only ever added to.
    Database::connection().exec("INSERT INTO audit_log (created_at, user_name, action) "
                                "VALUES ('2026-01-01 08:00:00.000000', 'admin', 'Log-in')");
    for (const char* change : {"UPDATE audit_log SET user_name = 'someone else'",
                               "UPDATE audit_log SET created_at = '2020-01-01 00:00:00.000000'",
                               "DELETE FROM audit_log"}) {
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, Database::connection().exec(change));
    }
    QCOMPARE(count("SELECT COUNT(*) FROM audit_log WHERE user_name = 'admin' AND ? = 1", 1), 1);
    for (const char* wanted :
         {"audit_log(created_at)", "audit_log(user_name)", "audit_log(action)"}) {
        QVERIFY2(found.contains(QLatin1String(wanted)), wanted);
    }
    // Foreign keys stay unenforced, as in every store the shop ever had.
    SQLite::Statement fk(Database::connection(), "PRAGMA foreign_keys");
    QVERIFY(fk.executeStep());
    QCOMPARE(fk.getColumn(0).getInt(), 0);
}

void TestStoreSchema::missing_search_index_is_rebuilt()
{
    TestStore store;
    init_db();
    get_db_session(
        [](Session& s) { add_product(s, QStringLiteral("Z-1"), QStringLiteral("55501")); });
    // A file from before the search index (or restored from one) gains it on start.
    Database::connection().exec("DROP TABLE products_search");
    Database::connection().exec("DROP TRIGGER products_search_insert");
    init_db();
    QCOMPARE(count("SELECT COUNT(*) FROM products_search WHERE products_search MATCH '\"5550\"' "
                   "AND rowid > ?",
                   0),
             1);
    QCOMPARE(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                   "'products_search%' "
                   "AND ? = 1",
                   1),
             3);
}

void TestStoreSchema::old_customer_search_index_is_dropped_on_start()
{
    TestStore store;
    init_db();
    // A new store never has it.
    QCOMPARE(customer_search_objects(), QStringList{});

    // The store as the previous release left it: the index, its shadow tables
    // and triggers, with customers written through the triggers.
    for (const char* statement : kPreviousCustomerSearch)
        Database::connection().exec(statement);
    Database::connection().exec(
        "INSERT INTO customers (id, name, phone, loyalty_points, created_at) VALUES "
        "(1, 'Asha Rao', '9840011111', 5, '2024-01-02 09:00:00.000000'), "
        "(2, 'Vikram Das', '9840022222', 0, '2024-01-02 09:30:00.000000'), "
        "(3, 'Meena Iyer', NULL, 0, '2024-01-02 09:45:00.000000')");
    for (const char* statement : kRowsEverywhere)
        Database::connection().exec(statement);
    QCOMPARE(customer_search_objects(),
             (QStringList{u"customers_search"_s, u"customers_search_config"_s,
                          u"customers_search_data"_s, u"customers_search_delete"_s,
                          u"customers_search_docsize"_s, u"customers_search_idx"_s,
                          u"customers_search_insert"_s, u"customers_search_update"_s}));
    QCOMPARE(count("SELECT COUNT(*) FROM customers_search WHERE customers_search MATCH "
                   "'\"Vikram\"' AND rowid > ?",
                   0),
             1);
    QCOMPARE(tables_without_rows(), QStringList{});
    const QStringList before = dump_without_customer_search();

    Database::close();
    store.mark_log();
    init_db();
    QCOMPARE(customer_search_objects(), QStringList{});
    QVERIFY(store.log_messages().contains(
        QStringLiteral("Removing the unused customer search index...")));
    QCOMPARE(dump_without_customer_search(), before);

    // Customers are still written as before, with nothing left that refers to the index.
    CustomerSaveRequest added;
    added.name = QStringLiteral("Ravi Kumar");
    added.phone = QStringLiteral("9840033333");
    QVERIFY(SalesController::save_customer(added).ok);
    CustomerSaveRequest renamed;
    renamed.id = 2;
    renamed.name = QStringLiteral("Vikram Dass");
    renamed.phone = QStringLiteral("9840022223");
    QVERIFY(SalesController::save_customer(renamed).ok);
    get_db_session([](Session& s) { remove_row(s, QStringLiteral("customers"), 3); });
    QCOMPARE(count("SELECT COUNT(*) FROM customers WHERE id > ?", 0), 3);
    QCOMPARE(count("SELECT COUNT(*) FROM customers WHERE name = 'Ravi Kumar' AND id > ?", 3), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM customers WHERE name = 'Vikram Dass' "
                   "AND phone = '9840022223' AND id = ?",
                   2),
             1);
    QCOMPARE(count("SELECT COUNT(*) FROM customers WHERE id = ?", 3), 0);

    // Once gone, later starts have nothing to remove and say nothing about it.
    Database::close();
    store.mark_log();
    init_db();
    QCOMPARE(store.log_messages(), QStringList{u"Database tables initialized successfully."_s});
}

void TestStoreSchema::sku_allows_many_missing_but_no_duplicate_empty()
{
    TestStore store;
    init_db();
    get_db_session([](Session& s) {
        add_product(s, std::nullopt, QStringLiteral("b1"));
        add_product(s, std::nullopt, QStringLiteral("b2"));
        add_product(s, QString(), QStringLiteral("b3"));
    });
    QVERIFY_THROWS_EXCEPTION(std::exception, get_db_session([](Session& s) {
                                 add_product(s, QString(), QStringLiteral("b4"));
                             }));
    QCOMPARE(count("SELECT COUNT(*) FROM products WHERE id > ?", 0), 3);
}

void TestStoreSchema::products_table_without_discount_is_migrated_once()
{
    TestStore store;
    {
        SQLite::Database old(config::paths().DB_PATH.toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(
            "CREATE TABLE products (id INTEGER NOT NULL, name VARCHAR(150) NOT NULL, "
            "sku VARCHAR(100), barcode VARCHAR(100), category_id INTEGER, brand_id INTEGER, "
            "purchase_price FLOAT NOT NULL, selling_price FLOAT NOT NULL, tax_rate FLOAT NOT NULL, "
            "stock_qty FLOAT NOT NULL, min_stock_alert FLOAT NOT NULL, image_path VARCHAR(255), "
            "created_at DATETIME, PRIMARY KEY (id), UNIQUE (sku), UNIQUE (barcode))");
        old.exec("INSERT INTO products VALUES (1, 'Old Soap', 'S-1', '111', NULL, NULL, 1, 2, 5, "
                 "7, 1, NULL, '2020-01-01 10:00:00.000000')");
        old.exec("INSERT INTO products VALUES (2, 'Old Rice', 'R-1', '222', NULL, NULL, 3, 4, 0, "
                 "9, 2, NULL, '2020-01-01 10:00:00.000000')");
    }
    store.mark_log();
    init_db();
    // Then the columns added later still, each in its turn.
    QCOMPARE(store.log_messages(),
             (QStringList{u"Database tables initialized successfully."_s,
                          u"Migrating products table: adding discount column..."_s,
                          u"products table migrated successfully."_s,
                          u"Migrating products table: adding hsn_code column..."_s,
                          u"Migrating products table: adding unit column..."_s,
                          u"Migrating products table: adding price_includes_tax column..."_s,
                          u"Migrating products table: adding tax_exempt column..."_s,
                          u"Migrating products table: adding sold_by_weight column..."_s,
                          u"Migrating products table: adding plu column..."_s}));
    const QStringList columns = columns_of(Database::connection(), QStringLiteral("products"));
    // Right after the old columns.
    QCOMPARE(columns.at(13), QStringLiteral("discount FLOAT 0 0"));
    QCOMPARE(count("SELECT COUNT(*) FROM products WHERE discount = 0.0 AND id > ?", 0), 2);
    QCOMPARE(count("SELECT stock_qty FROM products WHERE id = ?", 2), 9);

    store.mark_log();
    Database::close();
    init_db();
    QCOMPARE(store.log_messages(), QStringList{u"Database tables initialized successfully."_s});
    // The missing tables were added around the old one.
    QCOMPARE(columns_of(Database::connection(), QStringLiteral("settings")).size(), 2);
}

void TestStoreSchema::tables_without_later_columns_gain_them_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // Counts the old rows the migration filled in as they already were; empty: none.
    QTest::addColumn<QString>("filled");
    QTest::newRow("sale lines gain their cost")
        << "CREATE TABLE sale_items (id INTEGER NOT NULL, sale_id INTEGER NOT NULL, "
           "product_id INTEGER NOT NULL, quantity FLOAT NOT NULL, unit_price FLOAT NOT NULL, "
           "tax_rate FLOAT NOT NULL, tax_amount FLOAT NOT NULL, discount_amount FLOAT NOT NULL, "
           "total_amount FLOAT NOT NULL, PRIMARY KEY (id))"
        << "INSERT INTO sale_items VALUES (1, 1, 1, 2, 12.5, 5, 1.25, 0, 26.25)"
        << "sale_items"
        << "unit_cost FLOAT 0 0" << QString();
    QTest::newRow("ledger rows gain a reason")
        << "CREATE TABLE stock_history (id INTEGER NOT NULL, product_id INTEGER NOT NULL, "
           "quantity_changed FLOAT NOT NULL, change_type VARCHAR(50) NOT NULL, "
           "reference_id VARCHAR(50), notes TEXT, created_at DATETIME, PRIMARY KEY (id))"
        << "INSERT INTO stock_history VALUES (1, 1, -2, 'Manual Adjustment', NULL, 'broken', "
           "'2020-01-01 10:00:00.000000')"
        << "stock_history"
        << "reason VARCHAR(30) 0 0" << QString();
    QTest::newRow("sales gain their GST particulars, and were printed when made")
        << "CREATE TABLE sales (id INTEGER NOT NULL, invoice_number VARCHAR(50) NOT NULL, "
           "user_id INTEGER NOT NULL, customer_id INTEGER, total_amount FLOAT NOT NULL, "
           "discount_amount FLOAT NOT NULL, tax_amount FLOAT NOT NULL, net_amount FLOAT NOT "
           "NULL, payment_method VARCHAR(50) NOT NULL, payment_status VARCHAR(20) NOT NULL, "
           "status VARCHAR(25) NOT NULL, created_at DATETIME, PRIMARY KEY (id), UNIQUE "
           "(invoice_number))"
        << "INSERT INTO sales VALUES (1, 'INV-0001', 1, NULL, 10, 0, 0, 10, 'Cash', 'Paid', "
           "'Completed', '2020-01-01 10:00:00.000000')"
        << "sales"
        << "gst_registration VARCHAR(20) 0 0"
        << "SELECT COUNT(*) FROM sales WHERE first_printed_at = created_at";
    // An older operator keeps their password and has no PIN yet.
    QTest::newRow("operators gain a PIN and the demand for a new password")
        << "CREATE TABLE users (id INTEGER NOT NULL, username VARCHAR(50) NOT NULL, "
           "password_hash VARCHAR(255) NOT NULL, role VARCHAR(20) NOT NULL, "
           "full_name VARCHAR(100) NOT NULL, is_active BOOLEAN, created_at DATETIME, "
           "PRIMARY KEY (id), UNIQUE (username))"
        << "INSERT INTO users VALUES (1, 'admin', 'x', 'admin', 'Owner', 1, "
           "'2020-01-01 10:00:00.000000')"
        << "users"
        << "pin_hash VARCHAR(255) 0 0"
        << "SELECT COUNT(*) FROM users WHERE password_hash = 'x' AND must_change_password IS NULL";
}

void TestStoreSchema::tables_without_later_columns_gain_them()
{
    QFETCH(QString, create);
    QFETCH(QString, insert);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, filled);
    TestStore store;
    QStringList old_columns;
    {
        SQLite::Database old(config::paths().DB_PATH.toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(create.toStdString());
        old.exec(insert.toStdString());
        old_columns = columns_of(old, table);
    }
    store.mark_log();
    init_db();
    const QString name = column.section(QLatin1Char(' '), 0, 0);
    QVERIFY(store.log_messages().contains(
        QStringLiteral("Migrating %1 table: adding %2 column...").arg(table, name)));
    // The old columns stay as they were; the new one comes after them (with
    // those added later still), with no value in the old row.
    QStringList added;
    for (const auto& later : models::added_columns()) {
        if (table == QLatin1String(later.table))
            added << QStringLiteral("%1 %2 0 0")
                         .arg(QLatin1String(later.column), QLatin1String(later.type));
    }
    QVERIFY(!added.isEmpty());
    QCOMPARE(added.first(), column);
    QCOMPARE(columns_of(Database::connection(), table), old_columns + added);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL AND id = ?")
                       .arg(table, name)
                       .toUtf8()
                       .constData(),
                   1),
             1);
    if (!filled.isEmpty())
        QCOMPARE(count((filled + QStringLiteral(" AND id = ?")).toUtf8().constData(), 1), 1);

    store.mark_log();
    Database::close();
    init_db();
    QCOMPARE(store.log_messages(), QStringList{u"Database tables initialized successfully."_s});
    QCOMPARE(columns_of(Database::connection(), table), old_columns + added);
}

void TestStoreSchema::old_store_records_its_gst_registration_data()
{
    QTest::addColumn<std::optional<QString>>("gstin"); // the old store's store_gstin row
    QTest::addColumn<QString>("registration");
    QTest::addColumn<bool>("notice");
    QTest::newRow("valid GSTIN") << std::optional(u"27AAPFU0939F1ZV"_s) << u"Regular"_s << false;
    QTest::newRow("valid GSTIN typed in lower case")
        << std::optional(u" 27aapfu0939f1zv "_s) << u"Regular"_s << false;
    QTest::newRow("blank GSTIN") << std::optional(QString()) << u"Unregistered"_s << false;
    QTest::newRow("spaces only") << std::optional(u"   "_s) << u"Unregistered"_s << false;
    QTest::newRow("no GSTIN row") << std::optional<QString>() << u"Unregistered"_s << false;
    QTest::newRow("NA") << std::optional(u"NA"_s) << u"Unregistered"_s << true;
    QTest::newRow("bad check digit")
        << std::optional(u"27AAPFU0939F1ZW"_s) << u"Unregistered"_s << true;
}

void TestStoreSchema::old_store_records_its_gst_registration()
{
    QFETCH(std::optional<QString>, gstin);
    QFETCH(QString, registration);
    QFETCH(bool, notice);
    TestStore store;
    {
        // A store of the version before GST: products without HSN codes.
        SQLite::Database old(config::paths().DB_PATH.toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(
            "CREATE TABLE products (id INTEGER NOT NULL, name VARCHAR(150) NOT NULL, "
            "sku VARCHAR(100), barcode VARCHAR(100), category_id INTEGER, brand_id INTEGER, "
            "purchase_price FLOAT NOT NULL, selling_price FLOAT NOT NULL, tax_rate FLOAT NOT NULL, "
            "discount FLOAT NOT NULL, stock_qty FLOAT NOT NULL, min_stock_alert FLOAT NOT NULL, "
            "image_path VARCHAR(255), created_at DATETIME, PRIMARY KEY (id), UNIQUE (sku), "
            "UNIQUE (barcode))");
        old.exec("CREATE TABLE settings (\"key\" VARCHAR(100) NOT NULL, value TEXT, "
                 "PRIMARY KEY (\"key\"))");
        if (gstin) {
            SQLite::Statement insert(old, "INSERT INTO settings VALUES ('store_gstin', ?)");
            insert.bind(1, gstin->toStdString());
            insert.exec();
        }
    }
    store.mark_log();
    init_db();
    auto setting = [](const char* key) {
        SQLite::Statement row(Database::connection(),
                              "SELECT value FROM settings WHERE \"key\" = ?");
        row.bind(1, key);
        return row.executeStep()
                   ? std::optional(QString::fromStdString(row.getColumn(0).getString()))
                   : std::nullopt;
    };
    QCOMPARE(setting("gst_registration"), std::optional(registration));
    QCOMPARE(setting("gst_invalid_gstin_notice"),
             notice ? std::optional(u"pending"_s) : std::nullopt);
    // The GSTIN itself is kept as it was, for the owner to correct.
    QCOMPARE(setting("store_gstin"), gstin);
    QCOMPARE(store.log_messages().contains(u"The stored GSTIN is not a valid GSTIN: the shop is "
                                           "recorded as unregistered for GST."_s),
             notice);

    // Once: a later start, with the owner's own choice recorded, changes nothing.
    get_db_session([](Session& s) {
        s.exec("UPDATE settings SET value = 'Composition' WHERE \"key\" = 'gst_registration'");
    });
    Database::close();
    init_db();
    QCOMPARE(setting("gst_registration"), std::optional(u"Composition"_s));

    // The notice goes to the owner alone, once.
    const OperatorRecord cashier{2, u"cash"_s, u"cashier"_s, u"Till Person"_s};
    const OperatorRecord owner{1, u"admin"_s, u"admin"_s, u"System Administrator"_s};
    QVERIFY(!gst_profile::take_owner_notice(cashier));
    const auto shown = gst_profile::take_owner_notice(owner);
    QCOMPARE(shown.has_value(), notice);
    if (notice) {
        QVERIFY2(shown->contains(QLatin1Char('"') + gstin->trimmed() + QLatin1Char('"')),
                 qPrintable(*shown));
        QCOMPARE(setting("gst_invalid_gstin_notice"), std::optional(u"shown"_s));
    }
    QVERIFY(!gst_profile::take_owner_notice(owner));
}

namespace {

// A products table as the first stores had it (no discount column).
void write_first_products_table(SQLite::Database& db)
{
    db.exec("CREATE TABLE products (id INTEGER NOT NULL, name VARCHAR(150) NOT NULL, "
            "sku VARCHAR(100), barcode VARCHAR(100), category_id INTEGER, brand_id INTEGER, "
            "purchase_price FLOAT NOT NULL, selling_price FLOAT NOT NULL, tax_rate FLOAT NOT NULL, "
            "stock_qty FLOAT NOT NULL, min_stock_alert FLOAT NOT NULL, image_path VARCHAR(255), "
            "created_at DATETIME, PRIMARY KEY (id), UNIQUE (sku), UNIQUE (barcode))");
    db.exec("INSERT INTO products VALUES (1, 'Old Soap', 'S-1', '111', NULL, NULL, 1, 2, 5, 7, "
            "1, NULL, '2020-01-01 10:00:00.000000')");
}

int stored_version()
{
    return store_version::stored(Database::connection());
}

} // namespace

void TestStoreSchema::store_records_its_schema_version_data()
{
    QTest::addColumn<bool>("file_exists");
    QTest::addColumn<int>("recorded");
    QTest::newRow("new store") << false << 0;
    QTest::newRow("store from before the version was recorded") << true << 0;
    QTest::newRow("store of this version") << true << int(store_version::kCurrent);
}

void TestStoreSchema::store_records_its_schema_version()
{
    QFETCH(bool, file_exists);
    QFETCH(int, recorded);
    TestStore store;
    if (file_exists) {
        SQLite::Database old(config::paths().DB_PATH.toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        write_first_products_table(old);
        old.exec("PRAGMA user_version = " + std::to_string(recorded));
    }
    init_db();
    QCOMPARE(stored_version(), store_version::kCurrent);
    // The version stands in the file, not only in this connection.
    Database::close();
    QCOMPARE(stored_version(), store_version::kCurrent);
    // Migrated too, when the file had a products table without discounts.
    const QStringList products = columns_of(Database::connection(), QStringLiteral("products"));
    QVERIFY(std::any_of(products.begin(), products.end(),
                        [](const QString& column) { return column.startsWith(u"discount "_s); }));
}

void TestStoreSchema::store_of_a_newer_version_is_refused_unchanged()
{
    TestStore store;
    const int newer = store_version::kCurrent + 1;
    QStringList products_before;
    {
        SQLite::Database old(config::paths().DB_PATH.toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        write_first_products_table(old);
        old.exec("PRAGMA user_version = " + std::to_string(newer));
        products_before = columns_of(old, QStringLiteral("products"));
    }
    store.mark_log();
    QVERIFY_THROWS_EXCEPTION(store_version::NewerStore, init_db());
    const QStringList log = store.log_messages();
    const QString said = log.filter(u"Error initializing database: "_s).value(0);
    QVERIFY2(said.startsWith(u"Error initializing database: "_s) &&
                 said.contains(u"newer version of Tillora (store version %1; this "
                               u"version works with stores up to version %2)"_s.arg(newer)
                                   .arg(store_version::kCurrent)),
             qPrintable(log.join(u'\n')));

    // Nothing was added or migrated, and the version still says "newer".
    Database::close();
    SQLite::Database after(config::paths().DB_PATH.toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(store_version::stored(after), newer);
    QCOMPARE(columns_of(after, QStringLiteral("products")), products_before);
    QVERIFY(!after.tableExists("settings"));
}

void TestStoreSchema::referenced_product_cannot_be_removed_data()
{
    QTest::addColumn<QString>("referrer");
    QTest::newRow("sold") << "INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, "
                             "tax_rate, tax_amount, discount_amount, total_amount) "
                             "VALUES (1, ?, 1, 2, 0, 0, 0, 2)";
    QTest::newRow("bought") << "INSERT INTO purchase_items (purchase_id, product_id, quantity, "
                               "cost_price, total_amount) VALUES (1, ?, 1, 1, 1)";
    QTest::newRow("adjusted") << "INSERT INTO stock_history (product_id, quantity_changed, "
                                 "change_type) VALUES (?, 3, 'Manual Adjustment')";
}

void TestStoreSchema::referenced_product_cannot_be_removed()
{
    QFETCH(QString, referrer);
    TestStore store;
    init_db();
    const qint64 id = get_db_session([&](Session& s) {
        const qint64 product = add_product(s, QStringLiteral("T-1"), QStringLiteral("900"));
        s.exec(referrer.toUtf8().constData(), product);
        return product;
    });
    store.mark_log();
    QVERIFY_THROWS_EXCEPTION(std::exception, get_db_session([&](Session& s) {
                                 remove_row(s, QStringLiteral("products"), id);
                             }));
    QCOMPARE(store.log_messages().size(), 1);
    QVERIFY(store.log_messages().first().startsWith(
        QStringLiteral("Database session transaction failed: NOT NULL constraint failed")));
    QCOMPARE(count("SELECT COUNT(*) FROM products WHERE id = ?", id), 1);
    const qint64 refs = count("SELECT (SELECT COUNT(*) FROM sale_items WHERE product_id = ?1) + "
                              "(SELECT COUNT(*) FROM purchase_items WHERE product_id = ?1) + "
                              "(SELECT COUNT(*) FROM stock_history WHERE product_id = ?1)",
                              id);
    QCOMPARE(refs, 1);
}

void TestStoreSchema::unreferenced_product_is_removed()
{
    TestStore store;
    init_db();
    const qint64 id = get_db_session([](Session& s) {
        add_product(s, QStringLiteral("K-1"), QStringLiteral("1"));
        return add_product(s, QStringLiteral("K-2"), QStringLiteral("2"));
    });
    get_db_session([&](Session& s) { remove_row(s, QStringLiteral("products"), id); });
    QCOMPARE(count("SELECT COUNT(*) FROM products WHERE id >= ?", 1), 1);
}

void TestStoreSchema::removing_a_category_clears_its_products_reference()
{
    TestStore store;
    init_db();
    const qint64 product = get_db_session([](Session& s) {
        const qint64 category = s.insert("INSERT INTO categories (name) VALUES ('Soap')");
        const qint64 p = add_product(s, QStringLiteral("C-1"), QStringLiteral("3"));
        s.exec("UPDATE products SET category_id = ? WHERE id = ?", category, p);
        remove_row(s, QStringLiteral("categories"), category);
        return p;
    });
    QCOMPARE(count("SELECT COUNT(*) FROM products WHERE id = ? AND category_id IS NULL", product),
             1);
    QCOMPARE(count("SELECT COUNT(*) FROM categories WHERE id > ?", 0), 0);
}

void TestStoreSchema::removing_a_sale_removes_its_lines()
{
    TestStore store;
    init_db();
    get_db_session([](Session& s) {
        const qint64 sale =
            s.insert("INSERT INTO sales (invoice_number, user_id, total_amount, discount_amount, "
                     "tax_amount, "
                     "net_amount, payment_method, payment_status, status) "
                     "VALUES ('INV-1', 1, 2, 0, 0, 2, 'Cash', 'Paid', 'Completed')");
        for (int i = 0; i < 2; ++i) {
            s.exec("INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, "
                   "tax_amount, discount_amount, total_amount) VALUES (?, 7, 1, 1, 0, 0, 0, 1)",
                   sale);
        }
        remove_row(s, QStringLiteral("sales"), sale);
    });
    QCOMPARE(count("SELECT COUNT(*) FROM sale_items WHERE id > ?", 0), 0);
}

void TestStoreSchema::references_are_not_enforced_on_insert()
{
    TestStore store;
    init_db();
    // A sale booked to an operator who no longer exists is still a sale.
    get_db_session([](Session& s) {
        s.exec("INSERT INTO sales (invoice_number, user_id, total_amount, discount_amount, "
               "tax_amount, net_amount, payment_method, payment_status, status) "
               "VALUES ('INV-9', 4242, 1, 0, 0, 1, 'Cash', 'Paid', 'Completed')");
    });
    QCOMPARE(count("SELECT COUNT(*) FROM sales WHERE user_id = ?", 4242), 1);
}

QTEST_GUILESS_MAIN(TestStoreSchema)
#include "test_store_schema.moc"
