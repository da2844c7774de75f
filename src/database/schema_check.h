#pragma once

#include <QStringList>

#include <SQLiteCpp/Database.h>

// Whether a database file holds the tables this version's store defines
// (models::tables()) with columns it can read and write: every defined
// column present, and no other column that an insert of ours would leave
// without a value. Run on a copy of a backup after start-up's migration,
// before that copy may replace the store.
namespace schema_check {

// What keeps `db` from serving as the store, one phrase a problem ("its
// users table has no full_name column"); empty when nothing does.
QStringList problems(SQLite::Database& db);

} // namespace schema_check
