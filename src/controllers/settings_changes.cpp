/*
 * Saves a batch of setting values once the operator's right is checked, and records a single audit
 * entry naming the keys whose stored value really changed. For each change the stored value is
 * read first, then written with an upsert, and the before and after texts are built from that read
 * and the new value; a secret key shows only "changed". The writes and the audit entry are made
 * inside one get_db_session call. A thrown error is caught, logged and returned as the failure
 * message.
 */
#include "controllers/settings_changes.h"

#include "controllers/audit.h"
#include "database/connection.h"

#include <QRegularExpression>
#include <QStringList>

namespace settings_changes {
namespace {

// Gives no value when the table has no row for the key, so an absent key is told apart from one
// stored as empty text.
std::optional<QString> stored(Session& s, const QString& key)
{
    auto row = s.query("SELECT value FROM settings WHERE \"key\" = ?", key);
    if (!row.executeStep())
        return std::nullopt;
    return column::text(row.getColumn(0));
}

// Quoting keeps an empty stored value, shown as "", apart from an absent one, shown as (not set).
QString shown(const std::optional<QString>& value)
{
    if (!value)
        return QStringLiteral("(not set)");
    return QLatin1Char('"') + *value + QLatin1Char('"');
}

} // namespace

bool is_secret(const QString& key)
{
    // By the words of the key: "printer_password", "sms_api_key", "pin".
    static const QStringList secret_words = {
        QStringLiteral("password"),   QStringLiteral("passwd"), QStringLiteral("pass"),
        QStringLiteral("secret"),     QStringLiteral("token"),  QStringLiteral("pin"),
        QStringLiteral("key"),        QStringLiteral("apikey"), QStringLiteral("credential"),
        QStringLiteral("credentials")};
    // Lowercased and split on every run of characters other than letters and digits, so only whole
    // words match: "sms_api_key" gives sms, api and key and is a secret, while "keyboard_layout"
    // gives keyboard and layout and is not.
    const QStringList words =
        key.toLower().split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (secret_words.contains(word))
            return true;
    }
    return false;
}

OpResult save(qint64 acting_user_id, const std::vector<Change>& changes, Right right)
{
    // A refusal is logged with the operator's id and returned before any session is opened, so
    // nothing is read or written.
    if (!rights::allowed(acting_user_id, right)) {
        logger::warning(QStringLiteral("Operator %1 was refused: %2")
                            .arg(QString::number(acting_user_id), rights::refusal(right)));
        return {false, rights::refusal(right)};
    }
    try {
        get_db_session([&](Session& s) {
            QStringList keys;
            QStringList before;
            QStringList after;
            for (const Change& c : changes) {
                const std::optional<QString> was = stored(s, c.key);
                // A key the store lacks, set to what its absence already means, is neither written
                // nor audited: with meant_by_absence "1" and value "1" the key is skipped
                // entirely.
                if (!was && c.meant_by_absence && *c.meant_by_absence == c.value)
                    continue;
                // Inserts the key, or overwrites the value of the row already holding it.
                s.exec("INSERT INTO settings (\"key\", value) VALUES (?, ?) "
                       "ON CONFLICT (\"key\") DO UPDATE SET value = excluded.value",
                       c.key, c.value);
                // Written again as it was: nothing to tell.
                if (was && *was == c.value)
                    continue;
                keys << c.key;
                // For a secret only the after text names the key, and the before text gets
                // nothing, so no value of it reaches the log.
                if (is_secret(c.key)) {
                    after << QStringLiteral("%1: changed").arg(c.key);
                } else {
                    before << QStringLiteral("%1: %2").arg(c.key, shown(was));
                    after << QStringLiteral("%1: %2").arg(c.key, shown(c.value));
                }
            }
            // When no value changed, no audit entry is made, yet the save still reports success.
            if (keys.isEmpty())
                return;
            const QString separator = QStringLiteral("; ");
            // The before text is left without a value when every changed key was a secret, rather
            // than stored as empty text.
            audit::record(s, acting_user_id,
                          {audit::action::kSettingsChanged, keys.join(QStringLiteral(", ")),
                           before.isEmpty() ? std::optional<QString>() : before.join(separator),
                           after.join(separator), std::nullopt});
        });
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        logger::error(QStringLiteral("Failed to save settings: %1").arg(error));
        return {false, error};
    }
    return {true, QStringLiteral("Settings saved.")};
}

} // namespace settings_changes
