#include "database/models.h"

namespace models {

const std::vector<TableDefinition>& tables()
{
    static const std::vector<TableDefinition> list = {
        {"users", R"(CREATE TABLE IF NOT EXISTS users (
	id INTEGER NOT NULL,
	username VARCHAR(50) NOT NULL,
	password_hash VARCHAR(255) NOT NULL,
	role VARCHAR(20) NOT NULL,
	full_name VARCHAR(100) NOT NULL,
	is_active BOOLEAN,
	created_at DATETIME,
	pin_hash VARCHAR(255),
	must_change_password BOOLEAN,
	PRIMARY KEY (id),
	UNIQUE (username)
))"},
        {"categories", R"(CREATE TABLE IF NOT EXISTS categories (
	id INTEGER NOT NULL,
	name VARCHAR(100) NOT NULL,
	description TEXT,
	created_at DATETIME,
	PRIMARY KEY (id),
	UNIQUE (name)
))"},
        {"brands", R"(CREATE TABLE IF NOT EXISTS brands (
	id INTEGER NOT NULL,
	name VARCHAR(100) NOT NULL,
	description TEXT,
	created_at DATETIME,
	PRIMARY KEY (id),
	UNIQUE (name)
))"},
        {"products", R"(CREATE TABLE IF NOT EXISTS products (
	id INTEGER NOT NULL,
	name VARCHAR(150) NOT NULL,
	sku VARCHAR(100),
	barcode VARCHAR(100),
	category_id INTEGER,
	brand_id INTEGER,
	purchase_price FLOAT NOT NULL,
	selling_price FLOAT NOT NULL,
	tax_rate FLOAT NOT NULL,
	discount FLOAT NOT NULL,
	stock_qty FLOAT NOT NULL,
	min_stock_alert FLOAT NOT NULL,
	image_path VARCHAR(255),
	created_at DATETIME,
	hsn_code VARCHAR(8),
	unit VARCHAR(3),
	price_includes_tax BOOLEAN,
	tax_exempt BOOLEAN,
	sold_by_weight BOOLEAN,
	plu INTEGER,
	PRIMARY KEY (id),
	UNIQUE (sku),
	UNIQUE (barcode),
	FOREIGN KEY(category_id) REFERENCES categories (id) ON DELETE SET NULL,
	FOREIGN KEY(brand_id) REFERENCES brands (id) ON DELETE SET NULL
))"},
        {"customers", R"(CREATE TABLE IF NOT EXISTS customers (
	id INTEGER NOT NULL,
	name VARCHAR(100) NOT NULL,
	phone VARCHAR(20),
	email VARCHAR(100),
	address TEXT,
	loyalty_points INTEGER,
	created_at DATETIME,
	gstin VARCHAR(15),
	state_code VARCHAR(2),
	pin_code VARCHAR(6),
	credit_limit FLOAT,
	balance_due FLOAT,
	PRIMARY KEY (id),
	UNIQUE (phone)
))"},
        {"suppliers", R"(CREATE TABLE IF NOT EXISTS suppliers (
	id INTEGER NOT NULL,
	name VARCHAR(100) NOT NULL,
	contact_person VARCHAR(100),
	phone VARCHAR(20),
	email VARCHAR(100),
	address TEXT,
	created_at DATETIME,
	PRIMARY KEY (id)
))"},
        {"sales", R"(CREATE TABLE IF NOT EXISTS sales (
	id INTEGER NOT NULL,
	invoice_number VARCHAR(50) NOT NULL,
	user_id INTEGER NOT NULL,
	customer_id INTEGER,
	total_amount FLOAT NOT NULL,
	discount_amount FLOAT NOT NULL,
	tax_amount FLOAT NOT NULL,
	net_amount FLOAT NOT NULL,
	payment_method VARCHAR(50) NOT NULL,
	payment_status VARCHAR(20) NOT NULL,
	status VARCHAR(25) NOT NULL,
	created_at DATETIME,
	gst_registration VARCHAR(20),
	supplier_gstin VARCHAR(15),
	place_of_supply VARCHAR(2),
	buyer_name VARCHAR(150),
	buyer_address TEXT,
	buyer_state VARCHAR(2),
	buyer_gstin VARCHAR(15),
	first_printed_at DATETIME,
	session_id INTEGER,
	PRIMARY KEY (id),
	UNIQUE (invoice_number),
	FOREIGN KEY(user_id) REFERENCES users (id),
	FOREIGN KEY(customer_id) REFERENCES customers (id) ON DELETE SET NULL
))"},
        {"sale_items", R"(CREATE TABLE IF NOT EXISTS sale_items (
	id INTEGER NOT NULL,
	sale_id INTEGER NOT NULL,
	product_id INTEGER NOT NULL,
	quantity FLOAT NOT NULL,
	unit_price FLOAT NOT NULL,
	tax_rate FLOAT NOT NULL,
	tax_amount FLOAT NOT NULL,
	discount_amount FLOAT NOT NULL,
	total_amount FLOAT NOT NULL,
	unit_cost FLOAT,
	product_name VARCHAR(150),
	hsn_code VARCHAR(8),
	unit VARCHAR(3),
	taxable_value FLOAT,
	cgst_amount FLOAT,
	sgst_amount FLOAT,
	igst_amount FLOAT,
	gst_rate FLOAT,
	tax_exempt BOOLEAN,
	PRIMARY KEY (id),
	FOREIGN KEY(sale_id) REFERENCES sales (id) ON DELETE CASCADE,
	FOREIGN KEY(product_id) REFERENCES products (id)
))"},
        {"purchases", R"(CREATE TABLE IF NOT EXISTS purchases (
	id INTEGER NOT NULL,
	purchase_order_number VARCHAR(50) NOT NULL,
	supplier_id INTEGER,
	total_amount FLOAT NOT NULL,
	status VARCHAR(20) NOT NULL,
	created_at DATETIME,
	PRIMARY KEY (id),
	UNIQUE (purchase_order_number),
	FOREIGN KEY(supplier_id) REFERENCES suppliers (id) ON DELETE SET NULL
))"},
        {"purchase_items", R"(CREATE TABLE IF NOT EXISTS purchase_items (
	id INTEGER NOT NULL,
	purchase_id INTEGER NOT NULL,
	product_id INTEGER NOT NULL,
	quantity FLOAT NOT NULL,
	cost_price FLOAT NOT NULL,
	total_amount FLOAT NOT NULL,
	PRIMARY KEY (id),
	FOREIGN KEY(purchase_id) REFERENCES purchases (id) ON DELETE CASCADE,
	FOREIGN KEY(product_id) REFERENCES products (id)
))"},
        {"stock_history", R"(CREATE TABLE IF NOT EXISTS stock_history (
	id INTEGER NOT NULL,
	product_id INTEGER NOT NULL,
	quantity_changed FLOAT NOT NULL,
	change_type VARCHAR(50) NOT NULL,
	reference_id VARCHAR(50),
	notes TEXT,
	created_at DATETIME,
	reason VARCHAR(30),
	PRIMARY KEY (id),
	FOREIGN KEY(product_id) REFERENCES products (id) ON DELETE CASCADE
))"},
        {"settings", R"(CREATE TABLE IF NOT EXISTS settings (
	"key" VARCHAR(100) NOT NULL,
	value TEXT,
	PRIMARY KEY ("key")
))"},
        // Carts put aside at the till, kept until resumed: they outlive the program.
        {"held_sales", R"(CREATE TABLE IF NOT EXISTS held_sales (
	id INTEGER NOT NULL,
	hold_id VARCHAR(20) NOT NULL,
	customer_id INTEGER,
	discount_amount FLOAT,
	held_at DATETIME NOT NULL,
	PRIMARY KEY (id),
	UNIQUE (hold_id)
))"},
        {"held_sale_items", R"(CREATE TABLE IF NOT EXISTS held_sale_items (
	id INTEGER NOT NULL,
	held_sale_id INTEGER NOT NULL,
	product_id INTEGER NOT NULL,
	name VARCHAR(200),
	barcode VARCHAR(100),
	sku VARCHAR(100),
	unit_price FLOAT,
	tax_rate FLOAT,
	quantity FLOAT,
	stock_qty FLOAT,
	discount FLOAT,
	price_includes_tax BOOLEAN,
	tax_exempt BOOLEAN,
	sold_by_weight BOOLEAN,
	PRIMARY KEY (id),
	FOREIGN KEY(held_sale_id) REFERENCES held_sales (id) ON DELETE CASCADE
))"},
        // A till's session, from its opening float to its close (the Z
        // report). Sales, dues payments and cash movements name the session
        // they were recorded in, so a close covers exactly its own records.
        // A closed session is kept as it was: its figures are frozen in
        // closing_report, and triggers refuse any change to it.
        {"till_sessions", R"(CREATE TABLE IF NOT EXISTS till_sessions (
	id INTEGER NOT NULL,
	opened_at DATETIME NOT NULL,
	opened_by INTEGER,
	opening_float FLOAT NOT NULL,
	closed_at DATETIME,
	closed_by INTEGER,
	z_number INTEGER,
	counted_cash FLOAT,
	counted_card FLOAT,
	counted_upi FLOAT,
	denominations TEXT,
	difference_reason TEXT,
	closing_report TEXT,
	left_in_drawer FLOAT,
	PRIMARY KEY (id),
	UNIQUE (z_number)
))"},
        // How a sale was paid: one row per tender. Cash keeps what was handed
        // over and the change given back.
        {"sale_payments", R"(CREATE TABLE IF NOT EXISTS sale_payments (
	id INTEGER NOT NULL,
	sale_id INTEGER NOT NULL,
	tender VARCHAR(20) NOT NULL,
	amount FLOAT NOT NULL,
	received FLOAT,
	change_given FLOAT,
	PRIMARY KEY (id),
	FOREIGN KEY(sale_id) REFERENCES sales (id) ON DELETE CASCADE
))"},
        // Cash put into the drawer or taken out of it during a session, other
        // than by sales: a float top-up, a supplier paid from the drawer.
        {"cash_movements", R"(CREATE TABLE IF NOT EXISTS cash_movements (
	id INTEGER NOT NULL,
	session_id INTEGER NOT NULL,
	direction VARCHAR(3) NOT NULL,
	amount FLOAT NOT NULL,
	reason TEXT NOT NULL,
	user_id INTEGER,
	created_at DATETIME NOT NULL,
	PRIMARY KEY (id),
	FOREIGN KEY(session_id) REFERENCES till_sessions (id)
))"},
        // A customer paying off what they owe the shop, under a receipt
        // number of its own series.
        {"customer_payments", R"(CREATE TABLE IF NOT EXISTS customer_payments (
	id INTEGER NOT NULL,
	receipt_number VARCHAR(20) NOT NULL,
	customer_id INTEGER NOT NULL,
	session_id INTEGER,
	tender VARCHAR(20) NOT NULL,
	amount FLOAT NOT NULL,
	received FLOAT,
	change_given FLOAT,
	user_id INTEGER,
	created_at DATETIME NOT NULL,
	note TEXT,
	PRIMARY KEY (id),
	UNIQUE (receipt_number),
	FOREIGN KEY(customer_id) REFERENCES customers (id),
	FOREIGN KEY(session_id) REFERENCES till_sessions (id)
))"},
        // A return of goods from a sale, in part or whole, under a credit
        // note number of its own series. The sale's own rows are never
        // changed: what came back and what was refunded are recorded here.
        // kind is "Return", or "Void" for a whole sale taken back.
        {"sale_returns", R"(CREATE TABLE IF NOT EXISTS sale_returns (
	id INTEGER NOT NULL,
	credit_note_number VARCHAR(16) NOT NULL,
	sale_id INTEGER NOT NULL,
	user_id INTEGER,
	customer_id INTEGER,
	session_id INTEGER,
	kind VARCHAR(10) NOT NULL,
	reason TEXT NOT NULL,
	total_amount FLOAT NOT NULL,
	discount_amount FLOAT NOT NULL,
	tax_amount FLOAT NOT NULL,
	net_amount FLOAT NOT NULL,
	points_reversed INTEGER NOT NULL,
	points_shortfall INTEGER NOT NULL,
	created_at DATETIME NOT NULL,
	first_printed_at DATETIME,
	PRIMARY KEY (id),
	UNIQUE (credit_note_number),
	FOREIGN KEY(sale_id) REFERENCES sales (id),
	FOREIGN KEY(customer_id) REFERENCES customers (id) ON DELETE SET NULL,
	FOREIGN KEY(session_id) REFERENCES till_sessions (id)
))"},
        // One line of a return: how much of a sale line came back, whether it
        // went back to stock, and its share of what the line was paid (after
        // its discount and the bill's, with its tax by head).
        {"sale_return_items", R"(CREATE TABLE IF NOT EXISTS sale_return_items (
	id INTEGER NOT NULL,
	return_id INTEGER NOT NULL,
	sale_item_id INTEGER NOT NULL,
	product_id INTEGER NOT NULL,
	quantity FLOAT NOT NULL,
	restocked BOOLEAN NOT NULL,
	unit_price FLOAT NOT NULL,
	discount_amount FLOAT NOT NULL,
	taxable_value FLOAT NOT NULL,
	cgst_amount FLOAT NOT NULL,
	sgst_amount FLOAT NOT NULL,
	igst_amount FLOAT NOT NULL,
	tax_amount FLOAT NOT NULL,
	total_amount FLOAT NOT NULL,
	unit_cost FLOAT,
	PRIMARY KEY (id),
	FOREIGN KEY(return_id) REFERENCES sale_returns (id),
	FOREIGN KEY(sale_item_id) REFERENCES sale_items (id),
	FOREIGN KEY(product_id) REFERENCES products (id)
))"},
        // How a return was refunded: one row per tender. A card or UPI refund
        // is owed back through that channel; a credit refund lowers the
        // customer's balance due.
        {"sale_return_payments", R"(CREATE TABLE IF NOT EXISTS sale_return_payments (
	id INTEGER NOT NULL,
	return_id INTEGER NOT NULL,
	tender VARCHAR(20) NOT NULL,
	amount FLOAT NOT NULL,
	PRIMARY KEY (id),
	FOREIGN KEY(return_id) REFERENCES sale_returns (id)
))"},
        // Failed log-ins (passwords and till PINs) per user name as typed,
        // kept in the store so that restarting the program does not reset
        // the wait after repeated failures. A success removes the row.
        {"login_failures", R"(CREATE TABLE IF NOT EXISTS login_failures (
	username VARCHAR(100) NOT NULL,
	failures INTEGER NOT NULL,
	last_failed_at DATETIME NOT NULL,
	PRIMARY KEY (username)
))"},
        // What a role may do, where an administrator changed it from the
        // program's default; a right with no row has its default.
        {"role_rights", R"(CREATE TABLE IF NOT EXISTS role_rights (
	role VARCHAR(20) NOT NULL,
	right_key VARCHAR(40) NOT NULL,
	allowed BOOLEAN NOT NULL,
	PRIMARY KEY (role, right_key)
))"},
        // The largest discount a role may give on a line or a bill without
        // the right to go beyond it: a percentage and an amount (no value:
        // no limit of that kind). A role with no row has the default.
        {"role_limits", R"(CREATE TABLE IF NOT EXISTS role_limits (
	role VARCHAR(20) NOT NULL,
	discount_percent FLOAT,
	discount_amount FLOAT,
	PRIMARY KEY (role)
))"},
        // Who did what and when, with the values before and after where
        // they matter and who approved it. Only ever added to: triggers
        // refuse changing or removing an entry. Names are kept as they were
        // at the time, so a renamed or removed operator's entries still read.
        {"audit_log", R"(CREATE TABLE IF NOT EXISTS audit_log (
	id INTEGER NOT NULL,
	created_at DATETIME NOT NULL,
	user_id INTEGER,
	user_name VARCHAR(100),
	action VARCHAR(40) NOT NULL,
	record TEXT,
	before_value TEXT,
	after_value TEXT,
	approved_by INTEGER,
	approved_by_name VARCHAR(100),
	PRIMARY KEY (id)
))"},
    };
    return list;
}

const std::vector<AddedColumn>& added_columns()
{
    static const std::vector<AddedColumn> list = {
        // What one unit cost the shop when it was sold, so a later change
        // of the product's cost leaves past profit as it was.
        {"sale_items", "unit_cost", "FLOAT"},
        // Why an adjustment was made (Damaged, Expired, ...), apart from
        // the operator's own note.
        {"stock_history", "reason", "VARCHAR(30)"},
        // What GST needs of a product: its HSN code, the unit its quantity
        // is printed in (NOS when none), whether its price already holds the
        // tax (MRP goods), and whether it is exempt rather than taxed at 0 %.
        {"products", "hsn_code", "VARCHAR(8)"},
        {"products", "unit", "VARCHAR(3)"},
        {"products", "price_includes_tax", "BOOLEAN"},
        {"products", "tax_exempt", "BOOLEAN"},
        // Loose goods: sold by weight in their unit (KGS, GMS, LTR), and the
        // item code the shop's scale prints on its labels.
        {"products", "sold_by_weight", "BOOLEAN"},
        {"products", "plu", "INTEGER"},
        // A buyer's GST registration and state decide the tax heads.
        {"customers", "gstin", "VARCHAR(15)"},
        {"customers", "state_code", "VARCHAR(2)"},
        {"customers", "pin_code", "VARCHAR(6)"},
        // What the line's document prints, as it was at the sale: a later
        // rename, new HSN code or new rate leaves a reprint as it was. Older
        // lines hold no value here; readers then use the product as it is.
        {"sale_items", "product_name", "VARCHAR(150)"},
        {"sale_items", "hsn_code", "VARCHAR(8)"},
        {"sale_items", "unit", "VARCHAR(3)"},
        {"sale_items", "taxable_value", "FLOAT"},
        {"sale_items", "cgst_amount", "FLOAT"},
        {"sale_items", "sgst_amount", "FLOAT"},
        {"sale_items", "igst_amount", "FLOAT"},
        {"sale_items", "gst_rate", "FLOAT"},
        {"sale_items", "tax_exempt", "BOOLEAN"},
        // A held cart keeps how each line is taxed.
        {"held_sale_items", "price_includes_tax", "BOOLEAN"},
        {"held_sale_items", "tax_exempt", "BOOLEAN"},
        // A held cart keeps which lines are weighed (shown to the gram).
        {"held_sale_items", "sold_by_weight", "BOOLEAN"},
        // What the sale's document states, as it was at the sale: the shop's
        // registration and GSTIN, where the goods were supplied to, and the
        // buyer's particulars (a customer on record's, or those asked for at
        // the till). Older sales hold no value; readers then use today's.
        {"sales", "gst_registration", "VARCHAR(20)"},
        {"sales", "supplier_gstin", "VARCHAR(15)"},
        {"sales", "place_of_supply", "VARCHAR(2)"},
        {"sales", "buyer_name", "VARCHAR(150)"},
        {"sales", "buyer_address", "TEXT"},
        {"sales", "buyer_state", "VARCHAR(2)"},
        {"sales", "buyer_gstin", "VARCHAR(15)"},
        // When the original was printed: every later print is a duplicate.
        // A sale kept before this was recorded was printed at checkout.
        {"sales", "first_printed_at", "DATETIME", "UPDATE sales SET first_printed_at = created_at"},
        // Customer credit: how much the shop lets the customer owe (none
        // when no value) and how much they owe now.
        {"customers", "credit_limit", "FLOAT"},
        {"customers", "balance_due", "FLOAT"},
        // The till session the sale was recorded in; older sales belong to none.
        {"sales", "session_id", "INTEGER"},
        // An operator's till PIN (hashed like a password; no value: no PIN),
        // and whether they must choose a new password at their next log-in.
        {"users", "pin_hash", "VARCHAR(255)"},
        {"users", "must_change_password", "BOOLEAN"},
    };
    return list;
}

const std::vector<const char*>& indexes()
{
    static const std::vector<const char*> list = {
        "CREATE INDEX IF NOT EXISTS ix_sales_created_at ON sales (created_at)",
        "CREATE INDEX IF NOT EXISTS ix_sales_customer_id ON sales (customer_id)",
        "CREATE INDEX IF NOT EXISTS ix_sale_items_sale_id ON sale_items (sale_id)",
        "CREATE INDEX IF NOT EXISTS ix_held_sale_items_held_sale_id ON held_sale_items "
        "(held_sale_id)",
        "CREATE INDEX IF NOT EXISTS ix_sale_items_product_id ON sale_items (product_id)",
        "CREATE INDEX IF NOT EXISTS ix_stock_history_product_id ON stock_history (product_id)",
        "CREATE INDEX IF NOT EXISTS ix_stock_history_created_at ON stock_history (created_at)",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one statement over two lines
        "CREATE INDEX IF NOT EXISTS ix_stock_history_change_type ON stock_history (change_type, "
        "created_at)",
        "CREATE INDEX IF NOT EXISTS ix_purchase_items_purchase_id ON purchase_items (purchase_id)",
        "CREATE INDEX IF NOT EXISTS ix_products_category_id ON products (category_id)",
        "CREATE INDEX IF NOT EXISTS ix_products_brand_id ON products (brand_id)",
        "CREATE INDEX IF NOT EXISTS ix_customers_name ON customers (name)",
        // The customers screen sorted by what is owed, most first (no value
        // is nothing owed), and its "who owe" filter: a page read in order,
        // a search on name and phone answered from the index alone.
        "CREATE INDEX IF NOT EXISTS ix_customers_balance_due ON customers "
        "((-IFNULL(balance_due, 0)), name, phone)",
        // A scale's item code finds one product.
        "CREATE UNIQUE INDEX IF NOT EXISTS ix_products_plu ON products (plu) WHERE plu IS NOT NULL",
        // Only the products at or under their alert level: the dashboard
        // counts and lists them without reading the catalogue.
        "CREATE INDEX IF NOT EXISTS ix_products_low_stock ON products (stock_qty) "
        "WHERE stock_qty <= min_stock_alert",
        "CREATE INDEX IF NOT EXISTS ix_sale_payments_sale_id ON sale_payments (sale_id)",
        "CREATE INDEX IF NOT EXISTS ix_cash_movements_session_id ON cash_movements (session_id)",
        "CREATE INDEX IF NOT EXISTS ix_customer_payments_customer_id ON customer_payments "
        "(customer_id, created_at)",
        "CREATE INDEX IF NOT EXISTS ix_customer_payments_session_id ON customer_payments "
        "(session_id)",
        // Only one session is open at a time.
        "CREATE UNIQUE INDEX IF NOT EXISTS ix_till_sessions_open ON till_sessions "
        "((closed_at IS NULL)) WHERE closed_at IS NULL",
        "CREATE INDEX IF NOT EXISTS ix_sale_returns_sale_id ON sale_returns (sale_id)",
        "CREATE INDEX IF NOT EXISTS ix_sale_returns_created_at ON sale_returns (created_at)",
        "CREATE INDEX IF NOT EXISTS ix_sale_returns_session_id ON sale_returns (session_id)",
        "CREATE INDEX IF NOT EXISTS ix_sale_return_items_return_id ON sale_return_items "
        "(return_id)",
        "CREATE INDEX IF NOT EXISTS ix_sale_return_items_sale_item_id ON sale_return_items "
        "(sale_item_id)",
        "CREATE INDEX IF NOT EXISTS ix_sale_return_payments_return_id ON sale_return_payments "
        "(return_id)",
        // The audit viewer: newest first (ids grow with time), narrowed by
        // operator or by action (each index ends in the id), and a range of
        // days found by time.
        "CREATE INDEX IF NOT EXISTS ix_audit_log_created_at ON audit_log (created_at)",
        "CREATE INDEX IF NOT EXISTS ix_audit_log_user_name ON audit_log (user_name)",
        "CREATE INDEX IF NOT EXISTS ix_audit_log_action ON audit_log (action)",
    };
    return list;
}

const std::vector<const char*>& late_indexes()
{
    static const std::vector<const char*> list = {
        // The completed sales' times and amounts: the dashboard's week is read
        // from the index alone, without a table lookup per sale.
        "CREATE INDEX IF NOT EXISTS ix_sales_completed_net ON sales (created_at, net_amount) "
        "WHERE status = 'Completed'",
        // A session's sales; older sales belong to none and are not in it.
        "CREATE INDEX IF NOT EXISTS ix_sales_session_id ON sales (session_id) "
        "WHERE session_id IS NOT NULL",
    };
    return list;
}

const char* search_index_table()
{
    return "products_search";
}

const std::vector<const char*>& search_index_statements()
{
    static const std::vector<const char*> list = {
        "CREATE VIRTUAL TABLE IF NOT EXISTS products_search USING fts5("
        "name, sku, barcode, content='products', content_rowid='id', tokenize='trigram')",
        "CREATE TRIGGER IF NOT EXISTS products_search_insert AFTER INSERT ON products BEGIN "
        "INSERT INTO products_search (rowid, name, sku, barcode) "
        "VALUES (new.id, new.name, new.sku, new.barcode); END",
        "CREATE TRIGGER IF NOT EXISTS products_search_delete AFTER DELETE ON products BEGIN "
        "INSERT INTO products_search (products_search, rowid, name, sku, barcode) "
        "VALUES ('delete', old.id, old.name, old.sku, old.barcode); END",
        "CREATE TRIGGER IF NOT EXISTS products_search_update AFTER UPDATE OF name, sku, barcode "
        "ON products BEGIN "
        "INSERT INTO products_search (products_search, rowid, name, sku, barcode) "
        "VALUES ('delete', old.id, old.name, old.sku, old.barcode); "
        "INSERT INTO products_search (rowid, name, sku, barcode) "
        "VALUES (new.id, new.name, new.sku, new.barcode); END",
    };
    return list;
}

const char* search_index_rebuild()
{
    return "INSERT INTO products_search (products_search) VALUES ('rebuild')";
}

const char* retired_customer_search_table()
{
    return "customers_search";
}

const std::vector<const char*>& retired_object_drops()
{
    // The triggers write into the table, so they go before it; dropping the
    // FTS5 table removes its shadow tables with it.
    static const std::vector<const char*> list = {
        "DROP TRIGGER IF EXISTS customers_search_insert",
        "DROP TRIGGER IF EXISTS customers_search_delete",
        "DROP TRIGGER IF EXISTS customers_search_update",
        "DROP TABLE IF EXISTS customers_search",
    };
    return list;
}

const char* sales_summary_table()
{
    return "sales_period_summary";
}

const std::vector<const char*>& sales_summary_statements()
{
    // A sale's periods: substr(created_at, 1, 7), its month, and
    // substr(created_at, 1, 10), its day. Only counters that exist are
    // bumped: a period gets its row when a report first builds it, so sales
    // of today (never summarized) update nothing.
    static const std::vector<const char*> list = {
        "CREATE TABLE IF NOT EXISTS sales_period_changes ("
        "period TEXT NOT NULL PRIMARY KEY, changes INTEGER NOT NULL) WITHOUT ROWID",
        "CREATE TABLE IF NOT EXISTS sales_period_summary ("
        "period TEXT NOT NULL PRIMARY KEY, changes INTEGER NOT NULL, layout INTEGER NOT NULL, "
        "sale_count INTEGER NOT NULL, total_amount FLOAT NOT NULL, discount_amount FLOAT NOT NULL, "
        "tax_amount FLOAT NOT NULL, net_amount FLOAT NOT NULL, products BLOB NOT NULL)",
        "CREATE TRIGGER IF NOT EXISTS sales_period_insert AFTER INSERT ON sales BEGIN "
        "UPDATE sales_period_changes SET changes = changes + 1 "
        "WHERE period IN (substr(new.created_at, 1, 7), substr(new.created_at, 1, 10)); END",
        "CREATE TRIGGER IF NOT EXISTS sales_period_update AFTER UPDATE ON sales BEGIN "
        "UPDATE sales_period_changes SET changes = changes + 1 "
        "WHERE period IN (substr(old.created_at, 1, 7), substr(old.created_at, 1, 10), "
        "substr(new.created_at, 1, 7), substr(new.created_at, 1, 10)); END",
        "CREATE TRIGGER IF NOT EXISTS sales_period_delete AFTER DELETE ON sales BEGIN "
        "UPDATE sales_period_changes SET changes = changes + 1 "
        "WHERE period IN (substr(old.created_at, 1, 7), substr(old.created_at, 1, 10)); END",
        "CREATE TRIGGER IF NOT EXISTS sale_items_period_insert AFTER INSERT ON sale_items BEGIN "
        "UPDATE sales_period_changes SET changes = changes + 1 WHERE period IN "
        "(SELECT substr(created_at, 1, 7) FROM sales WHERE id = new.sale_id "
        "UNION ALL SELECT substr(created_at, 1, 10) FROM sales WHERE id = new.sale_id); END",
        "CREATE TRIGGER IF NOT EXISTS sale_items_period_update AFTER UPDATE ON sale_items BEGIN "
        "UPDATE sales_period_changes SET changes = changes + 1 WHERE period IN "
        "(SELECT substr(created_at, 1, 7) FROM sales WHERE id IN (old.sale_id, new.sale_id) "
        "UNION ALL SELECT substr(created_at, 1, 10) FROM sales WHERE id IN (old.sale_id, "
        "new.sale_id)); END",
        "CREATE TRIGGER IF NOT EXISTS sale_items_period_delete AFTER DELETE ON sale_items BEGIN "
        "UPDATE sales_period_changes SET changes = changes + 1 WHERE period IN "
        "(SELECT substr(created_at, 1, 7) FROM sales WHERE id = old.sale_id "
        "UNION ALL SELECT substr(created_at, 1, 10) FROM sales WHERE id = old.sale_id); END",
        // A return counts on the day it was made, not on its sale's day.
        "CREATE TRIGGER IF NOT EXISTS sale_returns_period_insert AFTER INSERT ON sale_returns "
        "BEGIN UPDATE sales_period_changes SET changes = changes + 1 "
        "WHERE period IN (substr(new.created_at, 1, 7), substr(new.created_at, 1, 10)); END",
    };
    return list;
}

const std::vector<const char*>& catalogue_change_statements()
{
    static const std::vector<const char*> list = {
        "CREATE TABLE IF NOT EXISTS catalogue_changes ("
        "id INTEGER PRIMARY KEY CHECK (id = 1), changes INTEGER NOT NULL)",
        "INSERT OR IGNORE INTO catalogue_changes (id, changes) VALUES (1, 0)",
        "CREATE TRIGGER IF NOT EXISTS catalogue_changes_insert AFTER INSERT ON products BEGIN "
        "UPDATE catalogue_changes SET changes = changes + 1 WHERE id = 1; END",
        "CREATE TRIGGER IF NOT EXISTS catalogue_changes_delete AFTER DELETE ON products BEGIN "
        "UPDATE catalogue_changes SET changes = changes + 1 WHERE id = 1; END",
        // Stock and prices change with every sale: those leave the count alone.
        "CREATE TRIGGER IF NOT EXISTS catalogue_changes_update AFTER UPDATE OF id, name, sku, "
        "barcode, category_id, brand_id ON products "
        "WHEN new.id IS NOT old.id OR new.name IS NOT old.name OR new.sku IS NOT old.sku "
        "OR new.barcode IS NOT old.barcode OR new.category_id IS NOT old.category_id "
        "OR new.brand_id IS NOT old.brand_id BEGIN "
        "UPDATE catalogue_changes SET changes = changes + 1 WHERE id = 1; END",
    };
    return list;
}

const std::vector<const char*>& closed_session_guards()
{
    static const std::vector<const char*> list = {
        "CREATE TRIGGER IF NOT EXISTS till_sessions_kept_update BEFORE UPDATE ON till_sessions "
        "WHEN old.closed_at IS NOT NULL BEGIN "
        "SELECT RAISE(ABORT, 'a closed till session is kept as it was'); END",
        "CREATE TRIGGER IF NOT EXISTS till_sessions_kept_delete BEFORE DELETE ON till_sessions "
        "WHEN old.closed_at IS NOT NULL BEGIN "
        "SELECT RAISE(ABORT, 'a closed till session is kept as it was'); END",
        // A credit note is kept for ever: only its first print is noted.
        "CREATE TRIGGER IF NOT EXISTS sale_returns_kept_update BEFORE UPDATE ON sale_returns "
        "WHEN new.id IS NOT old.id OR new.credit_note_number IS NOT old.credit_note_number "
        "OR new.sale_id IS NOT old.sale_id OR new.net_amount IS NOT old.net_amount "
        "OR new.created_at IS NOT old.created_at BEGIN "
        "SELECT RAISE(ABORT, 'a credit note is kept as it was'); END",
        "CREATE TRIGGER IF NOT EXISTS sale_returns_kept_delete BEFORE DELETE ON sale_returns BEGIN "
        "SELECT RAISE(ABORT, 'a credit note is kept as it was'); END",
        "CREATE TRIGGER IF NOT EXISTS sale_return_items_kept_update BEFORE UPDATE ON "
        "sale_return_items BEGIN SELECT RAISE(ABORT, 'a credit note is kept as it was'); END",
        "CREATE TRIGGER IF NOT EXISTS sale_return_items_kept_delete BEFORE DELETE ON "
        "sale_return_items BEGIN SELECT RAISE(ABORT, 'a credit note is kept as it was'); END",
        // The audit log is only ever added to.
        "CREATE TRIGGER IF NOT EXISTS audit_log_kept_update BEFORE UPDATE ON audit_log BEGIN "
        "SELECT RAISE(ABORT, 'the audit log is kept as it was'); END",
        "CREATE TRIGGER IF NOT EXISTS audit_log_kept_delete BEFORE DELETE ON audit_log BEGIN "
        "SELECT RAISE(ABORT, 'the audit log is kept as it was'); END",
    };
    return list;
}

std::vector<Reference> references_to(const QString& table)
{
    // Foreign-key enforcement is off in the store, so these rules are ours.
    static const std::vector<std::pair<const char*, Reference>> all = {
        {"categories", {"products", "category_id", false}},
        {"brands", {"products", "brand_id", false}},
        {"products", {"sale_items", "product_id", false}},
        {"products", {"purchase_items", "product_id", false}},
        {"products", {"stock_history", "product_id", false}},
        {"customers", {"sales", "customer_id", false}},
        {"customers", {"held_sales", "customer_id", false}},
        // Paid dues stay in the books: their customer cannot go.
        {"customers", {"customer_payments", "customer_id", false}},
        {"suppliers", {"purchases", "supplier_id", false}},
        {"users", {"sales", "user_id", false}},
        {"sales", {"sale_items", "sale_id", true}},
        {"sales", {"sale_payments", "sale_id", true}},
        // A sale with a credit note is in the books for ever.
        {"sales", {"sale_returns", "sale_id", false}},
        {"products", {"sale_return_items", "product_id", false}},
        {"customers", {"sale_returns", "customer_id", false}},
        {"purchases", {"purchase_items", "purchase_id", true}},
    };
    std::vector<Reference> found;
    for (const auto& [parent, reference] : all) {
        if (table == QLatin1String(parent))
            found.push_back(reference);
    }
    return found;
}

} // namespace models
