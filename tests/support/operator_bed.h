#pragma once

#include "controllers/auth_controller.h"
#include "controllers/rights.h"
#include "database/connection.h"

#include <QString>

// Operators for tests of rights, acting by their ids.
namespace operator_bed {

// The administrator a seeded store starts with.
inline constexpr qint64 kAdministrator = 1;

// Adds an active operator of that role. Tests act as them by id, so the
// password is no real hash: nobody logs in with it.
inline qint64 add(const QString& username, const QString& role)
{
    const qint64 id = get_db_session([&](Session& s) {
        return s.insert("INSERT INTO users (username, password_hash, role, full_name, is_active) "
                        "VALUES (?, ?, ?, ?, 1)",
                        username, QStringLiteral("-"), role, QStringLiteral("Full ") + username);
    });
    rights::forget();
    return id;
}

// The same operator as the main window takes it.
inline OperatorRecord record(qint64 id, const QString& username, const QString& role)
{
    return OperatorRecord{id, username, role, QStringLiteral("Full ") + username};
}

} // namespace operator_bed
