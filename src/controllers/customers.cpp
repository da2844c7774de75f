#include "sales_controller.h"

#include "database/catalogue_search.h"
#include "database/connection.h"
#include "operation.h"
#include "timestamps.h"

std::vector<CustomerRecord> SalesController::get_customers(const QString& search)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                auto row = s.query("SELECT id, name, phone, email, address, loyalty_points "
                                   "FROM customers WHERE ?1 = '' OR name LIKE ?2 OR phone LIKE ?2 "
                                   "ORDER BY name",
                                   search, QStringLiteral("%") + search + QStringLiteral("%"));
                std::vector<CustomerRecord> list;
                while (row.executeStep()) {
                    list.push_back({column::integer(row.getColumn(0)), column::text(row.getColumn(1)),
                                    column::text(row.getColumn(2)), column::text(row.getColumn(3)),
                                    column::text(row.getColumn(4)), column::integer(row.getColumn(5))});
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching customers: ") + e);
            return std::vector<CustomerRecord>{};
        });
}

OpResult SalesController::save_customer(const CustomerSaveRequest& r)
{
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> OpResult {
                const qint64 own_id = r.id.value_or(0);
                if (r.phone && !r.phone->isEmpty() &&
                    s.scalar_int("SELECT id FROM customers WHERE phone = ? AND id != ?", *r.phone, own_id))
                    return {false, QStringLiteral("Customer with this phone number already exists.")};
                const qint64 points = r.loyalty_points.value_or(0);
                if (own_id != 0) {
                    if (!s.scalar_int("SELECT id FROM customers WHERE id = ?", own_id))
                        return {false, QStringLiteral("Customer not found.")};
                    s.exec("UPDATE customers SET name = ?, phone = ?, email = ?, address = ?, "
                           "loyalty_points = ? WHERE id = ?",
                           r.name, r.phone, r.email, r.address, points, own_id);
                } else {
                    s.insert("INSERT INTO customers (name, phone, email, address, loyalty_points, "
                             "created_at) VALUES (?, ?, ?, ?, ?, ?)",
                             r.name, r.phone, r.email, r.address, points, timestamps::now_stored());
                }
                s.commit();
                return {true, QStringLiteral("Customer details saved successfully.")};
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error saving customer: ") + e);
            return OpResult{false, QStringLiteral("Database error occurred.")};
        });
}

std::vector<StoredCustomer> SalesController::get_customer_page(const QString& search,
                                                               const std::optional<CustomerPageKey>& after,
                                                               int limit)
{
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) {
                // The name index gives the order, so a page reads only its own
                // rows (and those the search skips), never the whole table.
                const char* const first_page =
                    "SELECT id, name, phone, email, address, loyalty_points FROM customers "
                    "WHERE name != ?1 AND (?2 = '' OR name LIKE ?3 OR phone LIKE ?3) "
                    "ORDER BY name, id LIMIT ?4";
                const char* const next_page =
                    "SELECT id, name, phone, email, address, loyalty_points FROM customers "
                    "WHERE name != ?1 AND (?2 = '' OR name LIKE ?3 OR phone LIKE ?3) "
                    "AND (name, id) > (?5, ?6) ORDER BY name, id LIMIT ?4";
                const QString walk_in = QStringLiteral("Walk-in Customer");
                const QString pattern = QStringLiteral("%") + search + QStringLiteral("%");
                // A search that few customers match would walk the whole index
                // for them: the trigram index names them instead, and LIKE
                // still decides. Many matches lie close together in the walk.
                const QString match = catalogue_search::phrase(search);
                const bool few = catalogue_search::can_narrow(search) &&
                                 s.scalar_int("SELECT COUNT(*) FROM (SELECT rowid FROM customers_search "
                                              "WHERE customers_search MATCH ? LIMIT 2001)",
                                              match)
                                         .value_or(0) <= 2000;
                const char* const few_first =
                    "SELECT c.id, c.name, c.phone, c.email, c.address, c.loyalty_points FROM customers_search f "
                    "CROSS JOIN customers c ON c.id = f.rowid WHERE f.customers_search MATCH ?5 AND c.name != ?1 "
                    "AND (?2 = '' OR c.name LIKE ?3 OR c.phone LIKE ?3) ORDER BY c.name, c.id LIMIT ?4";
                const char* const few_next =
                    "SELECT c.id, c.name, c.phone, c.email, c.address, c.loyalty_points FROM customers_search f "
                    "CROSS JOIN customers c ON c.id = f.rowid WHERE f.customers_search MATCH ?5 AND c.name != ?1 "
                    "AND (?2 = '' OR c.name LIKE ?3 OR c.phone LIKE ?3) AND (c.name, c.id) > (?6, ?7) "
                    "ORDER BY c.name, c.id LIMIT ?4";
                auto row = few ? (after ? s.query(few_next, walk_in, search, pattern, limit, match, after->name,
                                                  after->id)
                                        : s.query(few_first, walk_in, search, pattern, limit, match))
                               : (after ? s.query(next_page, walk_in, search, pattern, limit, after->name, after->id)
                                        : s.query(first_page, walk_in, search, pattern, limit));
                std::vector<StoredCustomer> list;
                while (row.executeStep()) {
                    list.push_back({column::integer(row.getColumn(0)), column::text(row.getColumn(1)),
                                    column::opt_text(row.getColumn(2)), column::opt_text(row.getColumn(3)),
                                    column::opt_text(row.getColumn(4)), column::integer(row.getColumn(5))});
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching customers: ") + e);
            return std::vector<StoredCustomer>{};
        });
}
