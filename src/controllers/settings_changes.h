#pragma once

#include "controllers/rights.h"
#include "op_result.h"

#include <QString>

#include <optional>
#include <vector>

// Saving the shop's settings: who may, and the audit entry that says what
// changed. Secrets (passwords, keys) are said to have changed, never shown.
namespace settings_changes {

struct Change
{
    QString key;
    QString value;
    // A key the store does not hold yet is written only when the value
    // differs from what its absence means; none: always written.
    std::optional<QString> meant_by_absence;
};

// Whether a setting's value is a secret the audit log must not show.
bool is_secret(const QString& key);

// Writes the values in one transaction, with one "Settings changed" entry
// naming the keys whose value changed (none when nothing did). Needs the
// operator's `right`: the settings right for the settings screen, the backup
// right for where backups go.
OpResult save(qint64 acting_user_id, const std::vector<Change>& changes,
              Right right = Right::Settings);

} // namespace settings_changes
