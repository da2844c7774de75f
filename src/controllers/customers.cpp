#include "controllers/customers.h"

#include "controllers/operation.h"
#include "database/connection.h"
#include "database/customer_index.h"
#include "timestamps.h"

#include <QStringList>

#include <algorithm>

std::vector<CustomerRecord> Customers::get_customers(const QString& search)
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
                    list.push_back({column::integer(row.getColumn(0)),
                                    column::text(row.getColumn(1)), column::text(row.getColumn(2)),
                                    column::text(row.getColumn(3)), column::text(row.getColumn(4)),
                                    column::integer(row.getColumn(5))});
                }
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching customers: ") + e);
            return std::vector<CustomerRecord>{};
        });
}

OpResult Customers::save_customer(const CustomerSaveRequest& r)
{
    return run_operation(
        [&] {
            return get_db_session([&](Session& s) -> OpResult {
                const qint64 own_id = r.id.value_or(0);
                if (r.phone && !r.phone->isEmpty() &&
                    s.scalar_int("SELECT id FROM customers WHERE phone = ? AND id != ?", *r.phone,
                                 own_id))
                    return {false,
                            QStringLiteral("Customer with this phone number already exists.")};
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
                return {true, QStringLiteral("Customer details saved successfully.")};
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error saving customer: ") + e);
            return OpResult{false, QStringLiteral("Database error occurred.")};
        });
}

std::vector<StoredCustomer>
Customers::get_customer_page(const QString& search, const std::optional<CustomerPageKey>& after,
                             int limit)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                // The in-memory index names the page's customers in list
                // order, whatever the search; only their rows are read.
                std::optional<customer_index::Key> from;
                if (after)
                    from = customer_index::Key{after->name, after->id};
                const auto found = customer_index::find(
                    s, search, from, static_cast<std::size_t>(std::max(limit, 0)),
                    QStringLiteral("Walk-in Customer"));
                std::vector<StoredCustomer> list;
                if (found.ids.empty())
                    return list;
                QStringList ids;
                for (const qint64 id : found.ids)
                    ids << QString::number(id);
                auto row = s.query(
                    "SELECT c.id, c.name, c.phone, c.email, c.address, c.loyalty_points "
                    "FROM json_each(?) j CROSS JOIN customers c ON c.id = j.value ORDER BY j.key",
                    QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'));
                while (row.executeStep()) {
                    list.push_back(
                        {column::integer(row.getColumn(0)), column::text(row.getColumn(1)),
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
