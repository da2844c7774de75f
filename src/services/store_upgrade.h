#pragma once

#include <QString>

#include <optional>

// What start-up does about the store's version before it prepares the store:
// a store written by a newer version of Tillora is refused and left as it is;
// a store an older version wrote is backed up (a backup like any other, in
// the backups folder) before its preparation migrates it in place.
namespace store_upgrade {

// Run before prepare_store(). Returns why the program must not go on (a
// newer store, or an older one that could not be backed up); nothing when
// it may. A missing or unreadable store is left to the preparation, which
// creates or reports it.
std::optional<QString> check_and_back_up();

} // namespace store_upgrade
