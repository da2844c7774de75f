#include "controllers/operator_names.h"

#include "database/session.h"

namespace operator_names {

QString shown(const QString& full_name, const QString& username)
{
    const QString full = full_name.trimmed();
    return full.isEmpty() ? username.trimmed() : full;
}

QString of(Session& session, std::optional<qint64> user_id)
{
    if (!user_id)
        return QString();
    auto row = session.query("SELECT full_name, username FROM users WHERE id = ?", *user_id);
    if (!row.executeStep())
        return QString();
    return shown(column::text(row.getColumn(0)), column::text(row.getColumn(1)));
}

} // namespace operator_names
