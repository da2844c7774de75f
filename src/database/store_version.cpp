#include "database/store_version.h"

#include <string>

namespace store_version {

int stored(SQLite::Database& db)
{
    return db.execAndGet("PRAGMA user_version").getInt();
}

void record_current(Session& session)
{
    // A pragma takes no bound value; the number is our own constant.
    session.exec(("PRAGMA user_version = " + std::to_string(kCurrent)).c_str());
}

std::optional<QString> refusal(int stored)
{
    if (stored <= kCurrent)
        return std::nullopt;
    return QStringLiteral(
               "The shop's store was written by a newer version of Tillora (store version %1; "
               "this version works with stores up to version %2).\n\n"
               "Install that newer version of Tillora again. This version left the store "
               "unchanged, so that no sale or setting of the newer version is lost.")
        .arg(stored)
        .arg(kCurrent);
}

} // namespace store_version
