#pragma once

#include <QString>

#include <utility>
#include <vector>

// Where the program's files live, the default store settings and the one logger.
// Evaluated once at start-up by initialize(); read-only afterwards.
namespace config {

struct Paths
{
    QString BASE_DIR;
    QString ASSETS_DIR;
    QString DATA_DIR;
    QString BACKUP_DIR;
    QString IMAGES_DIR;
    QString BARCODES_DIR;
    QString INVOICES_DIR;
    QString DB_PATH;
    QString LOG_FILE;
};

using SettingsTable = std::vector<std::pair<QString, QString>>;

// True for the shipped program, false for a run from the source tree.
bool is_packaged();

// Chooses and creates the data folder tree, then sets up the logger.
// executable_path is argv[0] (used to find BASE_DIR when packaged).
// Returns false with a reason when start-up cannot go on.
bool initialize(const QString& executable_path, QString* error);

// The paths chosen by the last successful initialize().
const Paths& paths();

// The ordered table of default store settings seeded into a new store.
const SettingsTable& DEFAULT_SETTINGS();

// The first administrator's password: TILLORA_ADMIN_PASSWORD or the default.
QString INITIAL_ADMIN_PASSWORD();

// Packaged-mode folder choice: the preferred folder when it can be created and
// written to, otherwise the fallback (which is not tested). Exposed for tests.
QString choose_data_dir(const QString& preferred, const QString& fallback);

} // namespace config

// The shared logger "POSApp". Messages are plain text; callers format them.
namespace logger {
void info(const QString& message);
void warning(const QString& message);
void error(const QString& message);
void critical(const QString& message);
// Whether lines also go to standard output (the file always gets them).
void set_stdout_enabled(bool enabled);
} // namespace logger
