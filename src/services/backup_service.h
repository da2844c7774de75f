#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// Backups of the store file in the backups folder, and restoring one of them.
// Every copy goes through SQLite's online backup API inside one read
// transaction of the source and one write transaction of the destination,
// so a copy is the store as it was at one moment (even while another process
// is selling) and a failure half-way leaves the file it was writing as it
// was. A copy is written to "<name>.part" and held by "<name>.part.lock"
// until it is moved to its name; the next backup or restore removes what a
// killed copy left.
class BackupService final
{
public:
    BackupService() = delete;

    // Told what is happening between the steps of a long copy, so that a
    // screen can show it and keep its window alive. `total` 0: unknown.
    using Progress = std::function<void(const QString& stage, qint64 done, qint64 total)>;

    // Copies the store to "backup_{yyyyMMdd_HHmmss}.db" (local time) in
    // `folder` (empty: the backups folder), replacing a file of that name,
    // with the store file's permissions and times. Returns the backup's path;
    // empty text when there is no store file. Throws (after logging) on any
    // other failure, a chosen folder that is not there (a USB stick taken
    // out) included.
    static QString create_backup(const Progress& progress = {}, const QString& folder = {});

    // create_backup for an operator: refused (rights::Denied, nothing
    // written) without their backup right; the backup is audited by its file
    // name. Returns the backup's path as create_backup does.
    static QString create_operator_backup(qint64 acting_user_id, const Progress& progress = {},
                                          const QString& folder = {});

    // The backups present ("backup_*.db"), newest first; empty on failure.
    static QStringList list_backups();

    // Replaces the store's content with the backup's. False when no file is
    // at the path. The backup is first copied and brought up to date there as
    // start-up would, and its tables checked against this version's; it
    // throws (after logging), with the reason, when that fails or the file is
    // not a sound Tillora store: the store is then untouched and no safety
    // copy written. Otherwise a safety backup of the store is written, named
    // like any backup, before the store is replaced (the copy's page size
    // follows the store's). Afterwards every connection reopens the store.
    // Only an operator with the restore right may (rights::Denied before
    // anything is touched); the restore is audited in the restored store, so
    // that its entry is there after it.
    static bool restore_backup(qint64 acting_user_id, const QString& backup_path,
                               const Progress& progress = {});
};
