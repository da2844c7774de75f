#include "database/settings_store.h"

#include "config.h"
#include "database/connection.h"

std::optional<SettingsMap> read_settings()
{
    try {
        return get_db_read_session([](Session& s) {
            SettingsMap map;
            auto row = s.query("SELECT \"key\", value FROM settings");
            while (row.executeStep())
                map[column::text(row.getColumn(0))] = column::text(row.getColumn(1));
            return map;
        });
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error reading settings: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}
