#include "database/connection.h"

#include "database/models.h"
#include "database/store_generation.h"
#include "database/store_version.h"
#include "gstin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace Database {
namespace {
thread_local std::unique_ptr<SQLite::Database> t_connection;
// Bumped by reopen_all(); a connection opened under an older value is stale.
std::atomic<unsigned> g_generation{0};
thread_local unsigned t_generation = 0;
std::atomic<unsigned> g_opened{0};

// How long a statement waits for another process's write to finish: a whole
// checkout takes milliseconds, a large import a few seconds.
constexpr int kBusyTimeoutMs = 10000;

// Switches the store to the write-ahead log. On a file still in the rollback
// journal's mode (a new store, an old one) the switch reads the header and
// then needs the write lock: an upgrade for which SQLite does not wait, so
// with another process starting at the same moment it fails at once with
// SQLITE_BUSY. It is tried again until the usual busy timeout has passed.
void use_write_ahead_log(SQLite::Database& db)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            db.exec("PRAGMA journal_mode = WAL");
            return;
        } catch (const SQLite::Exception& e) {
            if ((e.getErrorCode() & 0xff) != SQLITE_BUSY || waited.elapsed() >= kBusyTimeoutMs)
                throw;
        }
        QThread::msleep(5);
    }
}
} // namespace

SQLite::Database& connection()
{
    if (t_connection && t_generation != g_generation.load())
        t_connection.reset();
    if (!t_connection) {
        t_generation = g_generation.load();
        const std::string path = QFile::encodeName(config::paths().DB_PATH).toStdString();
        // Each thread has a connection of its own, so SQLite's per-call
        // locking would only cost time on every column read.
        auto db = std::make_unique<SQLite::Database>(
            path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
        // First of all: every statement below may meet another process's
        // write, and must wait for it rather than fail at once.
        db->setBusyTimeout(kBusyTimeoutMs);
        // A sale the till has acknowledged must survive a power cut. With the
        // write-ahead log and full sync, a commit returns only once its frames
        // (and the log file's folder entry, when the log is new) are on disk;
        // the rollback journal is deleted without syncing its folder, so a
        // power cut could bring it back and undo the sale. Every copy of the
        // store must therefore go through SQLite (its backup API), never a file
        // copy, which would miss what is still in shop.db-wal.
        use_write_ahead_log(*db);
        db->exec("PRAGMA synchronous = FULL");
        // Reports join large tables; the 2 MB default cache thrashes on them.
        db->exec("PRAGMA cache_size = -65536");
        t_connection = std::move(db);
        ++g_opened;
    }
    return *t_connection;
}

void close()
{
    t_connection.reset();
}

unsigned store_generation()
{
    return g_generation.load();
}

unsigned connections_opened()
{
    return g_opened.load();
}

void reopen_all()
{
    ++g_generation;
    t_connection.reset();
}

BusyWait::BusyWait(int ms)
{
    connection().setBusyTimeout(ms);
}

BusyWait::~BusyWait()
{
    try {
        if (t_connection)
            t_connection->setBusyTimeout(kBusyTimeoutMs);
    } catch (...) {
        // Only a closed handle fails here; the next connection starts with the usual timeout.
    }
}

bool is_read_only()
{
    return sqlite3_db_readonly(connection().getHandle(), "main") == 1;
}

} // namespace Database

namespace {

bool has_column(Session& s, const char* table, const char* column)
{
    auto columns = s.query("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", table, column);
    return columns.executeStep();
}

bool products_has_discount(Session& s)
{
    return has_column(s, "products", "discount");
}

std::optional<QString> setting_value(Session& s, const char* key)
{
    auto row = s.query("SELECT value FROM settings WHERE \"key\" = ?", key);
    if (!row.executeStep())
        return std::nullopt;
    return column::text(row.getColumn(0));
}

void put_setting(Session& s, const char* key, const QString& value)
{
    s.exec("INSERT INTO settings (\"key\", value) VALUES (?, ?) "
           "ON CONFLICT (\"key\") DO UPDATE SET value = excluded.value",
           key, value);
}

// A store kept before GST registrations existed charged tax whenever its
// GSTIN field held anything. It becomes Regular when that is a valid GSTIN
// and Unregistered otherwise; a value that is no GSTIN (such as "NA") also
// leaves a notice for the owner, shown once after their next log-in.
void record_gst_registration(Session& s, bool say)
{
    if (setting_value(s, gst::kRegistrationKey))
        return;
    // Upper case is how a GSTIN is written; the old field took it as typed.
    const QString gstin =
        gst::normalized_gstin(setting_value(s, "store_gstin").value_or(QString()));
    const bool valid = gst::is_valid_gstin(gstin);
    put_setting(s, gst::kRegistrationKey,
                valid ? QStringLiteral("Regular") : QStringLiteral("Unregistered"));
    if (gstin.isEmpty() || valid)
        return;
    put_setting(s, gst::kInvalidGstinNoticeKey, QStringLiteral("pending"));
    if (say) {
        logger::warning(QStringLiteral("The stored GSTIN is not a valid GSTIN: the shop is "
                                       "recorded as unregistered for GST."));
    }
}

} // namespace

namespace {

// The schema work of start-up; `say` puts its steps in the log.
void schema_steps(Session& s, bool say)
{
    // Before anything is written: a newer program's store stays as it is.
    const int stored = store_version::stored(s.db());
    if (const auto refusal = store_version::refusal(stored))
        throw store_version::NewerStore(
            QString(*refusal).replace(QStringLiteral("\n\n"), QStringLiteral(" ")).toStdString());

    // A store whose products have no HSN column was kept before GST
    // registrations: its settings are migrated below, once.
    const bool before_gst =
        s.db().tableExists("products") && !has_column(s, "products", "hsn_code");
    for (const auto& table : models::tables())
        s.exec(table.create_sql);
    if (say)
        logger::info(QStringLiteral("Database tables initialized successfully."));

    if (!products_has_discount(s)) {
        if (say)
            logger::info(QStringLiteral("Migrating products table: adding discount column..."));
        s.exec("ALTER TABLE products ADD COLUMN discount FLOAT DEFAULT 0.0");
        if (say)
            logger::info(QStringLiteral("products table migrated successfully."));
    }

    for (const auto& added : models::added_columns()) {
        if (has_column(s, added.table, added.column))
            continue;
        if (say)
            logger::info(QStringLiteral("Migrating %1 table: adding %2 column...")
                             .arg(QLatin1String(added.table), QLatin1String(added.column)));
        // Names and types are our own constants, never outside input.
        s.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                   .arg(QLatin1String(added.table), QLatin1String(added.column),
                        QLatin1String(added.type))
                   .toUtf8()
                   .constData());
        if (added.backfill)
            s.exec(added.backfill);
    }

    if (before_gst)
        record_gst_registration(s, say);

    // Indexes change no column, so they come after the migration and
    // serve old files as much as new ones.
    for (const char* index : models::indexes())
        s.exec(index);
    const bool had_search_index = s.db().tableExists(models::search_index_table());
    for (const char* statement : models::search_index_statements())
        s.exec(statement);
    if (!had_search_index)
        s.exec(models::search_index_rebuild());
    if (say && s.db().tableExists(models::retired_customer_search_table()))
        logger::info(QStringLiteral("Removing the unused customer search index..."));
    for (const char* statement : models::retired_object_drops())
        s.exec(statement);
    for (const char* statement : models::sales_summary_statements())
        s.exec(statement);
    for (const char* statement : models::closed_session_guards())
        s.exec(statement);
    for (const char* statement : models::catalogue_change_statements())
        s.exec(statement);
    if (stored < store_version::kCurrent)
        store_version::record_current(s);
}

void add_late_indexes(Session& s)
{
    for (const char* index : models::late_indexes())
        s.exec(index);
}

} // namespace

void create_schema(Session& s)
{
    try {
        schema_steps(s, true);
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error initializing database: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

void bring_schema_up_to_date(Session& s)
{
    schema_steps(s, false);
    add_late_indexes(s);
}

void open_store()
{
    try {
        Database::connection();
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error initializing database: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

void create_late_indexes()
{
    try {
        get_db_session([](Session& s) {
            // Said in the log, since it may take a while on a large store.
            const qint64 present =
                s.scalar_int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                             "AND name = 'ix_sales_completed_net'")
                    .value_or(0);
            if (present == 0)
                logger::info(QStringLiteral("Indexing the sales for the dashboard..."));
            add_late_indexes(s);
        });
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error initializing database: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

void init_db()
{
    open_store();
    get_db_session([](Session& s) {
        create_schema(s);
        add_late_indexes(s);
    });
}
