/*
 * Decides at start-up whether the store may be opened. read_store looks at the store file's
 * recorded version and whether it holds any table. check_and_back_up returns the refusal
 * store_version gives for that version, lets a current or empty store through, and backs up an
 * older one before it is migrated. A failed or empty backup becomes a message for the shop, while
 * an absent or unreadable file gives nothing, so that the later preparation deals with it.
 */
#include "services/store_upgrade.h"

#include "config.h"
#include "database/connection.h"
#include "database/store_version.h"
#include "services/backup_service.h"

#include <QDir>
#include <QFileInfo>

namespace store_upgrade {
namespace {

struct Found
{
    int version = 0;
    bool has_tables = false;
};

std::optional<Found> read_store()
{
    if (!QFileInfo::exists(config::paths().DB_PATH))
        return std::nullopt;
    try {
        return get_db_read_session([](Session& s) {
            Found found;
            found.version = store_version::stored(s.db());
            // EXISTS gives 0 or 1, and a null result counts as no tables.
            found.has_tables =
                s.scalar_int("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table')")
                    .value_or(0) != 0;
            return found;
        });
    } catch (const std::exception&) {
        // Logged by the session; the store's preparation reports it to the shop.
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> check_and_back_up()
{
    const auto found = read_store();
    if (!found)
        return std::nullopt;
    // The refusal is checked before the empty-file test, so a rejected version is reported even
    // when the store holds no tables.
    if (auto refusal = store_version::refusal(found->version))
        return refusal;
    // An empty file holds nothing to keep.
    if (found->version == store_version::kCurrent || !found->has_tables)
        return std::nullopt;

    logger::info(QStringLiteral("The store was written by an older version of Tillora (store "
                                "version %1); backing it up before bringing it to version %2...")
                     .arg(found->version)
                     .arg(store_version::kCurrent));
    try {
        const QString backup = BackupService::create_backup();
        // A non-empty path means the backup was written; an empty one falls through to the same
        // message as a thrown error.
        if (!backup.isEmpty())
            return std::nullopt;
    } catch (const std::exception&) {
        // Logged by the backup service; said below.
    }
    return QStringLiteral("Tillora could not back up the shop's store before bringing it up to "
                          "this version, so it left the store unchanged.\n\n"
                          "The reason is in app.log in the data folder %1. Check that its backups "
                          "folder can be written to and its disk has room, then start Tillora "
                          "again.")
        .arg(QDir::toNativeSeparators(config::paths().DATA_DIR));
}

} // namespace store_upgrade
