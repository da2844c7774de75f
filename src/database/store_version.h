#pragma once

#include "database/session.h"

#include <QString>

#include <SQLiteCpp/Database.h>

#include <optional>
#include <stdexcept>

// The store records the version of its schema in SQLite's user_version field
// of the file header. A program opens stores of its own version and older
// ones (start-up migrates those in place), and refuses a store written by a
// newer version: its migration might not know what that version relies on.
namespace store_version {

// The schema version this program writes. Raise it with every change to the
// store's schema (a new table, column, index or trigger), so that an older
// program refuses the store instead of writing rows it cannot keep in step.
// 0 is a store from before the version was recorded.
// 5: tenders, till sessions, cash movements, dues payments, customer credit,
// sales.session_id and held_sale_items.sold_by_weight.
// 6: returns and credit notes (sale_returns, sale_return_items,
// sale_return_payments).
// 7: operators (users.pin_hash, users.must_change_password, login_failures,
// role_rights, role_limits, audit_log and its guards and indexes).
// 8: catalogue_changes and its triggers on products.
constexpr int kCurrent = 8;

// The version recorded in the store `db` holds open.
int stored(SQLite::Database& db);

// Records this program's version, inside the caller's scope.
void record_current(Session& session);

// The reason a store of version `stored` cannot be opened by this program,
// in words for the shop; nothing when it can.
std::optional<QString> refusal(int stored);

// Thrown by the schema's migration when the store is newer than the program.
class NewerStore final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace store_version
