#include "controllers/customers.h"

#include "controllers/customer_credit.h"
#include "controllers/operation.h"
#include "database/connection.h"
#include "database/customer_index.h"
#include "gstin.h"
#include "number_format.h"
#include "timestamps.h"

#include <QStringList>

#include <algorithm>
#include <string>

namespace {

bool is_pin_code(const QString& pin)
{
    if (pin.size() != 6 || pin.at(0) == QLatin1Char('0'))
        return false;
    return std::all_of(pin.begin(), pin.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// The request's GST details made ready to store, or why they cannot be.
struct GstDetails
{
    std::optional<QString> gstin, state_code, pin_code; // empty text: none
    QString problem;
};

GstDetails gst_details(const CustomerSaveRequest& r)
{
    GstDetails d;
    if (r.gstin) {
        d.gstin = gst::normalized_gstin(*r.gstin);
        const gst::GstinFault fault = gst::check_gstin(*d.gstin);
        if (!d.gstin->isEmpty() && fault != gst::GstinFault::None) {
            d.problem = gst::gstin_fault_text(fault);
            return d;
        }
    }
    if (r.state_code) {
        d.state_code = r.state_code->trimmed();
        if (!d.state_code->isEmpty() && !gst::state_name(*d.state_code)) {
            d.problem = QStringLiteral("Choose the state from the list.");
            return d;
        }
    }
    if (d.gstin && !d.gstin->isEmpty()) {
        const QString state = gst::state_of_gstin(*d.gstin);
        if (d.state_code && !d.state_code->isEmpty() && *d.state_code != state) {
            d.problem = QStringLiteral("The state does not match the GSTIN, which is registered "
                                       "in %1.")
                            .arg(gst::state_name(state).value_or(state));
            return d;
        }
        d.state_code = state;
    }
    if (r.pin_code) {
        d.pin_code = r.pin_code->trimmed();
        if (!d.pin_code->isEmpty() && !is_pin_code(*d.pin_code))
            d.problem = QStringLiteral("A PIN code has 6 digits and does not start with 0.");
    }
    return d;
}

// A row of id, name, phone, email, address, loyalty_points, gstin,
// state_code, pin_code, credit_limit, balance_due.
StoredCustomer stored_customer(SQLite::Statement& row)
{
    return {column::integer(row.getColumn(0)),  column::text(row.getColumn(1)),
            column::opt_text(row.getColumn(2)), column::opt_text(row.getColumn(3)),
            column::opt_text(row.getColumn(4)), column::integer(row.getColumn(5)),
            column::opt_text(row.getColumn(6)), column::opt_text(row.getColumn(7)),
            column::opt_text(row.getColumn(8)), column::real(row.getColumn(9)),
            column::real(row.getColumn(10))};
}

// Empty text is stored as no value.
std::optional<QString> or_none(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

std::vector<CustomerRecord> Customers::get_customers(const QString& search)
{
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                auto row = s.query("SELECT id, name, phone, email, address, loyalty_points, "
                                   "gstin, state_code, pin_code "
                                   "FROM customers WHERE ?1 = '' OR name LIKE ?2 OR phone LIKE ?2 "
                                   "ORDER BY name",
                                   search, QStringLiteral("%") + search + QStringLiteral("%"));
                std::vector<CustomerRecord> list;
                while (row.executeStep()) {
                    list.push_back({column::integer(row.getColumn(0)),
                                    column::text(row.getColumn(1)), column::text(row.getColumn(2)),
                                    column::text(row.getColumn(3)), column::text(row.getColumn(4)),
                                    column::integer(row.getColumn(5)),
                                    column::text(row.getColumn(6)), column::text(row.getColumn(7)),
                                    column::text(row.getColumn(8))});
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
                const GstDetails gst_data = gst_details(r);
                if (!gst_data.problem.isEmpty())
                    return {false, gst_data.problem};
                if (r.credit_limit) {
                    if (const auto why = customer_credit::limit_refusal(*r.credit_limit))
                        return {false, *why};
                }
                const std::optional<double> limit =
                    r.credit_limit ? std::optional(number_format::cents(*r.credit_limit))
                                   : std::nullopt;
                const qint64 points = r.loyalty_points.value_or(0);
                if (own_id != 0) {
                    if (!s.scalar_int("SELECT id FROM customers WHERE id = ?", own_id))
                        return {false, QStringLiteral("Customer not found.")};
                    s.exec("UPDATE customers SET name = ?, phone = ?, email = ?, address = ?, "
                           "loyalty_points = ? WHERE id = ?",
                           r.name, r.phone, r.email, r.address, points, own_id);
                    // Details the request leaves out stay as they are.
                    if (gst_data.gstin)
                        s.exec("UPDATE customers SET gstin = ? WHERE id = ?",
                               or_none(gst_data.gstin), own_id);
                    if (gst_data.state_code)
                        s.exec("UPDATE customers SET state_code = ? WHERE id = ?",
                               or_none(gst_data.state_code), own_id);
                    if (gst_data.pin_code)
                        s.exec("UPDATE customers SET pin_code = ? WHERE id = ?",
                               or_none(gst_data.pin_code), own_id);
                    if (limit)
                        s.exec("UPDATE customers SET credit_limit = ? WHERE id = ?", *limit,
                               own_id);
                } else {
                    s.insert("INSERT INTO customers (name, phone, email, address, loyalty_points, "
                             "created_at, gstin, state_code, pin_code, credit_limit) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             r.name, r.phone, r.email, r.address, points, timestamps::now_stored(),
                             or_none(gst_data.gstin), or_none(gst_data.state_code),
                             or_none(gst_data.pin_code), limit);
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
                auto row =
                    s.query("SELECT c.id, c.name, c.phone, c.email, c.address, c.loyalty_points, "
                            "c.gstin, c.state_code, c.pin_code, c.credit_limit, c.balance_due "
                            "FROM json_each(?) j CROSS JOIN "
                            "customers c ON c.id = j.value ORDER BY j.key",
                            QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'));
                while (row.executeStep())
                    list.push_back(stored_customer(row));
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching customers: ") + e);
            return std::vector<StoredCustomer>{};
        });
}

std::vector<StoredCustomer>
Customers::get_customer_page(const CustomerListing& listing,
                             const std::optional<CustomerPageKey>& after, int limit)
{
    if (!listing.by_balance && !listing.only_owing)
        return get_customer_page(listing.search, after, limit);
    return run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                // "-IFNULL(balance_due, 0)" is the balance index's own
                // expression, so that the filter and the order are ranges of
                // it. Only the conditions in force are written (a condition
                // switched off by a value would hide the range from the
                // planner); every value is bound, numbered alike in all.
                std::string sql = "SELECT id, name, phone, email, address, loyalty_points, "
                                  "gstin, state_code, pin_code, credit_limit, balance_due "
                                  "FROM customers WHERE name IS NOT ?1 "
                                  "AND (?2 = '' OR name LIKE ?3 OR phone LIKE ?3)";
                if (listing.only_owing)
                    sql += " AND -IFNULL(balance_due, 0) < 0";
                if (after && listing.by_balance)
                    sql += " AND -IFNULL(balance_due, 0) >= ?6 AND (-IFNULL(balance_due, 0) > ?6 "
                           "OR name > ?7 OR (name = ?7 AND id > ?8))";
                else if (after)
                    sql += " AND (name > ?7 OR (name = ?7 AND id > ?8))";
                sql += listing.by_balance ? " ORDER BY -IFNULL(balance_due, 0), name, id"
                                          : " ORDER BY name, id";
                sql += " LIMIT ?9";
                const CustomerPageKey key = after.value_or(CustomerPageKey{});
                auto row = s.query(sql.c_str(), QStringLiteral("Walk-in Customer"), listing.search,
                                   QStringLiteral("%") + listing.search + QStringLiteral("%"),
                                   listing.only_owing ? 1 : 0, after ? 1 : 0, -key.balance_due,
                                   key.name, key.id, std::max(limit, 0));
                std::vector<StoredCustomer> list;
                while (row.executeStep())
                    list.push_back(stored_customer(row));
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching customers: ") + e);
            return std::vector<StoredCustomer>{};
        });
}
