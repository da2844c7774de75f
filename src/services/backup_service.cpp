#include "services/backup_service.h"

#include "clock.h"
#include "config.h"
#include "controllers/audit.h"
#include "controllers/rights.h"
#include "database/connection.h"
#include "database/models.h"
#include "database/schema_check.h"
#include "database/store_version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QThread>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// 4 MB a step with 4 KB pages: a 1 GB store is copied in about 256 steps,
// each short enough for the window to show how far the copy has got.
constexpr int kPagesPerStep = 1024;
// How long a copy waits for another connection's lock before it gives up.
constexpr qint64 kBusyLimitMs = 15000;

// The tables every Tillora store has had; a file without them is something else.
const char* const kStoreTables[] = {"users", "products", "sales", "sale_items", "settings"};

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

// What a restore says when SQLite itself cannot read the chosen file.
std::runtime_error unreadable(const SQLite::Exception& e, const QString& unchanged)
{
    const QString reason = QString::fromUtf8(e.what());
    if (e.getErrorCode() == SQLITE_CORRUPT)
        return failure(QStringLiteral("The selected file is damaged (%1).").arg(reason) +
                       unchanged);
    return failure(
        QStringLiteral("The selected file cannot be read as a database (%1).").arg(reason) +
        unchanged);
}

std::string sqlite_path(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8().toStdString(); // SQLite takes UTF-8 names on Windows
#else
    return QFile::encodeName(path).toStdString();
#endif
}

std::filesystem::path fs_path(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool same_file(const QString& a, const QString& b)
{
    const QString canonical_a = QFileInfo(a).canonicalFilePath();
    return !canonical_a.isEmpty() && canonical_a == QFileInfo(b).canonicalFilePath();
}

QString backup_path_at(const QDateTime& local_time, const QString& folder)
{
    return QDir(folder).filePath(
        QStringLiteral("backup_%1.db").arg(local_time.toString(QStringLiteral("yyyyMMdd_HHmmss"))));
}

// Tells the screen what is happening. Copy steps are reported each (there
// are few of them, and the screen only notes the figures); the pulses of one
// long statement at most every 50 ms.
class Reporter
{
public:
    Reporter(const BackupService::Progress& progress, QString stage)
        : m_progress(progress), m_stage(std::move(stage))
    {
        m_since.start();
        report(0, 0, true);
    }
    void report(qint64 done, qint64 total, bool force = false)
    {
        if (!m_progress || (!force && m_since.elapsed() < 50))
            return;
        m_progress(m_stage, done, total);
        m_since.restart();
    }

private:
    const BackupService::Progress& m_progress;
    QString m_stage;
    QElapsedTimer m_since;
};

std::unique_ptr<SQLite::Database> open_writable(const QString& path, int extra_flags = 0)
{
    auto db =
        std::make_unique<SQLite::Database>(sqlite_path(path), SQLite::OPEN_READWRITE | extra_flags);
    db->setBusyTimeout(5000);
    // The copy is only done once it is on the disk.
    db->exec("PRAGMA synchronous = FULL");
    return db;
}

// Copies every page of `source` into `destination` in one transaction of the
// destination: until the last step commits, the destination keeps its old
// content. The source is read in one read transaction from the first step to
// the last, so the copy is the store as it was at one moment, and another
// process's commits meanwhile neither enter it nor make it start over (which
// the backup API does whenever the source changes between two steps it
// reads in transactions of their own; a till that sells every few seconds
// would keep a large store's backup from ever finishing).
void copy_pages(SQLite::Database& destination, SQLite::Database& source,
                const BackupService::Progress& progress, const QString& stage)
{
    Reporter reporter(progress, stage);
    QElapsedTimer busy;
    bool waiting = false;
    const auto wait_or_give_up = [&] {
        if (!waiting) {
            busy.start();
            waiting = true;
        }
        if (busy.elapsed() > kBusyLimitMs)
            throw failure(
                QStringLiteral("The store is locked by another program; try again in a moment."));
        QThread::msleep(20);
    };

    SQLite::Transaction snapshot(source);
    // The snapshot begins with the first read (waiting, by the busy timeout,
    // for a moment in which it can be taken).
    source.exec("SELECT 1 FROM sqlite_master LIMIT 1");
    {
        SQLite::Backup backup(destination, source);
        for (;;) {
            const int rc = backup.executeStep(kPagesPerStep);
            if (rc == SQLITE_DONE)
                break;
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                wait_or_give_up();
                continue;
            }
            waiting = false;
            const qint64 total = backup.getTotalPageCount();
            reporter.report(total - backup.getRemainingPageCount(), total, true);
        }
        const qint64 total = backup.getTotalPageCount();
        reporter.report(total, total, true);
    }
    snapshot.commit();
}

// Backup and safety copies keep the store's permission bits and times.
void carry_metadata(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    QFile file(to);
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(info.lastRead(), QFileDevice::FileAccessTime) ||
        !file.setFileTime(info.lastModified(), QFileDevice::FileModificationTime))
        throw failure(QStringLiteral("Cannot set the times of %1: %2").arg(to, file.errorString()));
    file.close();
    if (!QFile::setPermissions(to, QFile::permissions(from)))
        throw failure(QStringLiteral("Cannot set the permissions of %1").arg(to));
}

// The files SQLite may keep beside a database file.
const char* const kCompanionSuffixes[] = {"", "-journal", "-wal", "-shm"};

void remove_database_file(const QString& path)
{
    for (const char* suffix : kCompanionSuffixes)
        QFile::remove(path + QLatin1String(suffix));
}

// A file being written before it is moved to its name ("....part"), held by a
// lock file beside it for as long as this copy writes it. A copy that was
// killed leaves both; the lock then names a process that is gone, which is
// how the next backup tells a leftover from another process's copy under way.
class PartFile final
{
public:
    explicit PartFile(QString path)
        : m_path(std::move(path)), m_lock(m_path + QStringLiteral(".lock"))
    {
        m_lock.setStaleLockTime(0); // a long copy is no sign of a dead one
        if (!m_lock.tryLock(0)) {
            if (m_lock.error() == QLockFile::LockFailedError)
                throw failure(QStringLiteral("Another backup or restore of the store is under "
                                             "way; try again when it has finished."));
            throw failure(QStringLiteral("Cannot write %1").arg(m_lock.fileName()));
        }
        remove_database_file(m_path);
    }
    ~PartFile()
    {
        remove_database_file(m_path);
        m_lock.unlock();
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    QLockFile m_lock;
};

// Removes what copies killed half-way left in the backups folder.
void remove_stale_parts(const QString& folder)
{
    const QDir dir(folder);
    const QString part = QStringLiteral(".part");
    QSet<QString> parts;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm"), QStringLiteral(".lock")}) {
            if (name.endsWith(part + suffix))
                parts.insert(dir.filePath(name.chopped(static_cast<int>(suffix.size()))));
        }
    }
    for (const QString& path : parts) {
        QLockFile lock(path + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // another copy is writing it
        if (QFileInfo::exists(path))
            logger::info(QStringLiteral("Removing an unfinished copy: %1").arg(path));
        remove_database_file(path);
        lock.unlock();
    }
}

// The store, copied into a new file beside `target` and then moved over it in
// one step: `target` is either the old file or the whole new copy, never a
// part of one.
void write_copy(const QString& store, const QString& target,
                const BackupService::Progress& progress, const QString& stage)
{
    const PartFile part(target + QStringLiteral(".part"));
    {
        const auto source = open_writable(store);
        const auto destination = open_writable(part.path(), SQLite::OPEN_CREATE);
        copy_pages(*destination, *source, progress, stage);
        // A backup is one self-contained file, whatever journal the store uses.
        destination->exec("PRAGMA journal_mode = DELETE");
    }
    carry_metadata(store, part.path());
    std::error_code error;
    std::filesystem::rename(fs_path(part.path()), fs_path(target), error);
    if (error)
        throw failure(QStringLiteral("Cannot write %1: %2")
                          .arg(target, QString::fromStdString(error.message())));
}

// Keeps the window alive during one long statement (the integrity check of a
// large file), which has no steps of its own to report.
int pump_progress(void* reporter)
{
    static_cast<Reporter*>(reporter)->report(0, 0);
    return 0;
}

// Pumps while it lives, for every statement on the connection.
class ProgressPump final
{
public:
    ProgressPump(SQLite::Database& db, Reporter& reporter) : m_db(db)
    {
        sqlite3_progress_handler(m_db.getHandle(), 100000, pump_progress, &reporter);
    }
    ~ProgressPump() { sqlite3_progress_handler(m_db.getHandle(), 0, nullptr, nullptr); }
    ProgressPump(const ProgressPump&) = delete;
    ProgressPump& operator=(const ProgressPump&) = delete;

private:
    SQLite::Database& m_db;
};

// Refuses anything but a sound Tillora store, with a reason the operator can read.
void check_is_store(const QString& path, const BackupService::Progress& progress)
{
    const QString unchanged = QStringLiteral(" The store was not changed.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(
            QStringLiteral("The selected file cannot be read: %1.").arg(file.errorString()) +
            unchanged);
    if (file.size() == 0)
        throw failure(QStringLiteral("The selected file is empty, not a Tillora backup.") +
                      unchanged);
    if (file.read(16) != QByteArray("SQLite format 3\0", 16))
        throw failure(QStringLiteral("The selected file is not an SQLite database.") + unchanged);
    file.close();

    try {
        SQLite::Database db(sqlite_path(path), SQLite::OPEN_READONLY);
        QStringList missing;
        for (const char* table : kStoreTables) {
            if (!db.tableExists(table))
                missing << QString::fromLatin1(table);
        }
        if (!missing.isEmpty())
            throw failure(
                QStringLiteral("The selected file is not a Tillora store: it has no %1 table.")
                    .arg(missing.join(QStringLiteral(", "))) +
                unchanged);
        Reporter reporter(progress, QStringLiteral("Checking the backup file..."));
        sqlite3_progress_handler(db.getHandle(), 100000, pump_progress, &reporter);
        SQLite::Statement check(db, "PRAGMA quick_check(1)");
        const QString verdict =
            check.executeStep() ? QString::fromUtf8(check.getColumn(0).getText()) : QString();
        sqlite3_progress_handler(db.getHandle(), 0, nullptr, nullptr);
        if (verdict != QLatin1String("ok"))
            throw failure(QStringLiteral("The selected file is damaged (%1).").arg(verdict) +
                          unchanged);
    } catch (const SQLite::Exception& e) {
        throw unreadable(e, unchanged);
    }
}

const QString& checking_stage()
{
    static const QString stage = QStringLiteral("Checking the backup file...");
    return stage;
}

// The page size of the store, when there is one.
std::optional<qint64> store_page_size(const QString& store)
{
    if (!QFileInfo::exists(store))
        return std::nullopt;
    SQLite::Database db(sqlite_path(store), SQLite::OPEN_READONLY);
    db.setBusyTimeout(5000);
    return db.execAndGet("PRAGMA page_size").getInt64();
}

// Why start-up could not use the copy, in words: the copy's tables as start-up
// would create the missing ones, compared with this version's definitions.
QStringList problems_of(SQLite::Database& copy)
{
    Session look(copy, Session::Kind::Write);
    for (const auto& table : models::tables())
        look.exec(table.create_sql);
    return schema_check::problems(copy); // the scope then undoes the tables
}

// Copies the backup into `copy_path` and brings that copy up to date exactly
// as start-up would bring the store; refuses, with the reason, unless the
// result is a store this version can work with. The store is not touched.
// The copy ends with the store's page size, so that it can then be copied
// into the store page for page (which SQLite refuses between page sizes
// while the store uses its write-ahead log).
void prepare_copy(const QString& backup_path, const QString& copy_path, const QString& store,
                  const BackupService::Progress& progress)
{
    const QString unchanged = QStringLiteral(" The store was not changed.");
    try {
        const auto copy = open_writable(copy_path, SQLite::OPEN_CREATE);
        copy->exec("PRAGMA synchronous = OFF"); // a scratch file: no reason to wait for the disk
        {
            SQLite::Database source(sqlite_path(backup_path), SQLite::OPEN_READONLY);
            source.setBusyTimeout(5000);
            copy_pages(*copy, source, progress, checking_stage());
        }
        copy->exec("PRAGMA journal_mode = DELETE");

        // A newer program's store would only be refused by start-up afterwards.
        const int version = store_version::stored(*copy);
        if (version > store_version::kCurrent)
            throw failure(QStringLiteral("The selected file was written by a newer version of "
                                         "Tillora (store version %1; this version works with "
                                         "stores up to version %2).")
                              .arg(version)
                              .arg(store_version::kCurrent) +
                          unchanged);

        Reporter reporter(progress, checking_stage());
        const ProgressPump pump(*copy, reporter);
        QStringList problems;
        try {
            Session update(*copy, Session::Kind::Write);
            bring_schema_up_to_date(update);
            update.finish_commit();
            problems = schema_check::problems(*copy);
        } catch (const SQLite::Exception& e) {
            problems = problems_of(*copy);
            if (problems.isEmpty())
                throw failure(QStringLiteral("The selected file cannot be brought up to this "
                                             "version's store (%1).")
                                  .arg(QString::fromUtf8(e.what())) +
                              unchanged);
        }
        if (!problems.isEmpty()) {
            constexpr int kShown = 3;
            QString reasons = problems.mid(0, kShown).join(QStringLiteral("; "));
            if (problems.size() > kShown)
                reasons += QStringLiteral("; and %1 more").arg(problems.size() - kShown);
            throw failure(
                QStringLiteral("The selected file is not a Tillora store: %1.").arg(reasons) +
                unchanged);
        }

        const std::optional<qint64> page_size = store_page_size(store);
        if (page_size && *page_size != copy->execAndGet("PRAGMA page_size").getInt64()) {
            copy->exec("PRAGMA page_size = " + std::to_string(*page_size));
            copy->exec("VACUUM");
        }
    } catch (const SQLite::Exception& e) {
        throw unreadable(e, unchanged);
    }
}

} // namespace

QString BackupService::create_backup(const Progress& progress, const QString& folder)
{
    const QString store = config::paths().DB_PATH;
    if (!QFileInfo::exists(store)) {
        logger::error(QStringLiteral("Cannot backup. Database path %1 does not exist.").arg(store));
        return QString();
    }
    try {
        const QString into = folder.isEmpty() ? config::paths().BACKUP_DIR : folder;
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            throw failure(QStringLiteral("The backup folder %1 is not there.").arg(folder));
        remove_stale_parts(into);
        // Scopes end with their operation, so no session of this thread holds work.
        QString target = backup_path_at(Clock::now_local(), into);
        write_copy(store, target, progress, QStringLiteral("Backing up the store..."));
        logger::info(QStringLiteral("Database backup created: %1").arg(target));
        return target;
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error creating database backup: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

QString BackupService::create_operator_backup(qint64 acting_user_id, const Progress& progress,
                                              const QString& folder)
{
    rights::require(acting_user_id, Right::Backup);
    const QString path = create_backup(progress, folder);
    if (path.isEmpty())
        return path;
    try {
        // The file's name only: where it went, never how it was made.
        get_db_session([&](Session& s) {
            audit::record(s, acting_user_id,
                          {audit::action::kBackup, QFileInfo(path).fileName(), std::nullopt,
                           std::nullopt, std::nullopt});
        });
    } catch (const std::exception& e) {
        // The backup is made; the entry's failure is logged and said.
        logger::error(QStringLiteral("Error recording the backup in the audit log: %1")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
    return path;
}

namespace {

// The name the operator has in the store now: the restored store may give
// their id to somebody else, so the entry keeps the name.
QString operator_name(qint64 user_id)
{
    return get_db_read_session([&](Session& s) {
        auto row = s.query("SELECT username FROM users WHERE id = ?", user_id);
        return row.executeStep() ? column::text(row.getColumn(0)) : QString();
    });
}

void record_restore(qint64 user_id, const QString& user_name, const QString& backup_path,
                    const QString& safety)
{
    get_db_session([&](Session& s) {
        // The id is kept only where the restored store gives it to the same name.
        auto row = s.query("SELECT username FROM users WHERE id = ?", user_id);
        const bool same = row.executeStep() && column::text(row.getColumn(0)) == user_name;
        audit::record_as(s, same ? std::optional<qint64>(user_id) : std::nullopt, user_name,
                         {audit::action::kRestore, QFileInfo(backup_path).fileName(), std::nullopt,
                          safety.isEmpty()
                              ? std::optional<QString>()
                              : QStringLiteral("safety copy %1").arg(QFileInfo(safety).fileName()),
                          std::nullopt});
    });
}

} // namespace

QStringList BackupService::list_backups()
{
    try {
        const QDir dir(config::paths().BACKUP_DIR);
        if (!dir.exists())
            return {};
        QStringList names;
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (name.startsWith(QLatin1String("backup_")) && name.endsWith(QLatin1String(".db")))
                names << name;
        }
        std::sort(names.begin(), names.end(), std::greater<QString>());
        QStringList paths;
        for (const QString& name : names)
            paths << dir.filePath(name);
        return paths;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error listing backups: %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

bool BackupService::restore_backup(qint64 acting_user_id, const QString& backup_path,
                                   const Progress& progress)
{
    rights::require(acting_user_id, Right::Restore);
    if (!QFileInfo::exists(backup_path)) {
        logger::error(QStringLiteral("Backup file not found at: %1").arg(backup_path));
        return false;
    }
    try {
        const QString store = config::paths().DB_PATH;
        if (same_file(backup_path, store))
            throw failure(QStringLiteral("source and destination are the same file"));
        remove_stale_parts(config::paths().BACKUP_DIR);
        check_is_store(backup_path, progress);
        // Everything start-up will do to the file is tried on a copy first:
        // a file it cannot use never reaches the store.
        const PartFile copy(
            QDir(config::paths().BACKUP_DIR).filePath(QStringLiteral("restore_check.db.part")));
        prepare_copy(backup_path, copy.path(), store, progress);

        const QString user_name = operator_name(acting_user_id);
        // Nothing of this thread may hold the store while it is replaced.
        Database::close();
        QString safety;
        if (QFileInfo::exists(store)) {
            // Named like any backup, so the restore can itself be undone; never
            // over the file being restored (a backup made this very second).
            safety = backup_path_at(Clock::now_local(), config::paths().BACKUP_DIR);
            if (same_file(safety, backup_path))
                safety.insert(safety.size() - 3, QStringLiteral("_1"));
            write_copy(store, safety, progress,
                       QStringLiteral("Saving a safety copy of the current store..."));
            logger::info(QStringLiteral("Database backup created: %1").arg(safety));
        }
        {
            SQLite::Database source(sqlite_path(copy.path()), SQLite::OPEN_READONLY);
            const auto destination = open_writable(store, SQLite::OPEN_CREATE);
            copy_pages(*destination, source, progress, QStringLiteral("Restoring the store..."));
        }
        // Every connection starts afresh on the restored content.
        Database::reopen_all();
        init_db();
        try {
            record_restore(acting_user_id, user_name, backup_path, safety);
        } catch (const std::exception& e) {
            // The store is restored whatever the log says: that is not undone.
            logger::error(QStringLiteral("Error recording the restore in the audit log: %1")
                              .arg(QString::fromUtf8(e.what())));
        }
        logger::info(QStringLiteral("Database successfully restored from: %1").arg(backup_path));
        return true;
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error restoring database backup: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}
