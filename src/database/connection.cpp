#include "connection.h"

#include "models.h"

#include <QFile>

#include <SQLiteCpp/Transaction.h>

#include <memory>

namespace Database {
namespace {
thread_local std::unique_ptr<SQLite::Database> t_connection;
}

SQLite::Database& connection()
{
    if (!t_connection) {
        const std::string path = QFile::encodeName(config::paths().DB_PATH).toStdString();
        // Each thread has a connection of its own, so SQLite's per-call
        // locking would only cost time on every column read.
        auto db = std::make_unique<SQLite::Database>(
            path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
        // Reports join large tables; the 2 MB default cache thrashes on them.
        db->exec("PRAGMA cache_size = -65536");
        db->setBusyTimeout(5000);
        t_connection = std::move(db);
    }
    return *t_connection;
}

void close()
{
    t_connection.reset();
}

} // namespace Database

namespace {

bool products_has_discount(SQLite::Database& db)
{
    SQLite::Statement columns(db, "PRAGMA table_info(products)");
    while (columns.executeStep()) {
        if (columns.getColumn(1).getString() == "discount")
            return true;
    }
    return false;
}

} // namespace

void init_db()
{
    try {
        SQLite::Database& db = Database::connection();
        {
            SQLite::Transaction transaction(db);
            for (const auto& table : models::tables())
                db.exec(table.create_sql);
            transaction.commit();
        }
        logger::info(QStringLiteral("Database tables initialized successfully."));

        if (!products_has_discount(db)) {
            logger::info(QStringLiteral("Migrating products table: adding discount column..."));
            SQLite::Transaction transaction(db);
            db.exec("ALTER TABLE products ADD COLUMN discount FLOAT DEFAULT 0.0");
            transaction.commit();
            logger::info(QStringLiteral("products table migrated successfully."));
        }

        // Indexes change no column, so they come after the migration and
        // serve old files as much as new ones.
        SQLite::Transaction transaction(db);
        for (const char* index : models::indexes())
            db.exec(index);
        const bool had_search_index = db.tableExists(models::search_index_table());
        for (const char* statement : models::search_index_statements())
            db.exec(statement);
        if (!had_search_index)
            db.exec(models::search_index_rebuild());
        const bool had_customer_index = db.tableExists(models::customer_search_table());
        for (const char* statement : models::customer_search_statements())
            db.exec(statement);
        if (!had_customer_index)
            db.exec(models::customer_search_rebuild());
        transaction.commit();
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error initializing database: %1")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
}
