#include "controllers/auth_controller.h"

#include "config.h"
#include "database/connection.h"
#include "timestamps.h"

#include "platform/password_hash.h"

namespace {

OperatorRecord operator_from(SQLite::Statement& row)
{
    OperatorRecord record;
    record.id = column::integer(row.getColumn("id"));
    record.username = column::text(row.getColumn("username"));
    record.role = column::text(row.getColumn("role"));
    record.full_name = column::text(row.getColumn("full_name"));
    return record;
}

// Checked when no active account has the name, so that a log-in for an
// unknown or inactive name costs as much as one with a wrong password and its
// duration does not tell which operator names exist. No password matches it.
const QString kNoAccountHash =
    QString(32, QLatin1Char('0')) + QLatin1Char(':') + QString(64, QLatin1Char('0'));

} // namespace

QString AuthController::hash_password(const QString& password)
{
    return password_hash::make(password);
}

bool AuthController::verify_password(const QString& stored_password,
                                     const QString& provided_password)
{
    try {
        return password_hash::matches(stored_password, provided_password);
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error verifying password: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

std::optional<OperatorRecord> AuthController::login(const QString& username,
                                                    const QString& password)
{
    try {
        auto found = get_db_read_session([&](Session& s) -> std::optional<OperatorRecord> {
            auto row = s.query("SELECT id, username, password_hash, role, full_name FROM users "
                               "WHERE username = ? AND is_active = 1 ORDER BY id LIMIT 1",
                               username);
            if (!row.executeStep()) {
                password_hash::matches(kNoAccountHash, password);
                return std::nullopt;
            }
            if (!verify_password(column::text(row.getColumn("password_hash")), password))
                return std::nullopt;
            return operator_from(row);
        });
        if (found) {
            logger::info(QStringLiteral("User '%1' logged in successfully.").arg(username));
            return found;
        }
        logger::warning(QStringLiteral("Failed login attempt for user '%1'.").arg(username));
        return std::nullopt;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Login database error: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

OpResult AuthController::change_password(qint64 user_id, const QString& old_password,
                                         const QString& new_password)
{
    try {
        OpResult result = get_db_session([&](Session& s) -> OpResult {
            auto row = s.query("SELECT password_hash FROM users WHERE id = ?", user_id);
            if (!row.executeStep())
                return {false, QStringLiteral("User not found.")};
            if (!verify_password(column::text(row.getColumn(0)), old_password))
                return {false, QStringLiteral("Incorrect current password.")};
            s.exec("UPDATE users SET password_hash = ? WHERE id = ?", hash_password(new_password),
                   user_id);
            return {true, QStringLiteral("Password changed successfully.")};
        });
        if (result.ok)
            logger::info(
                QStringLiteral("Password updated successfully for user ID %1.").arg(user_id));
        return result;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error changing password for user %1: %2")
                          .arg(QString::number(user_id), QString::fromUtf8(e.what())));
        return {false, QStringLiteral("Database error occurred.")};
    }
}

OpResult AuthController::create_user(const QString& username, const QString& password,
                                     const QString& role, const QString& full_name)
{
    try {
        return get_db_session([&](Session& s) -> OpResult {
            if (s.scalar_int("SELECT id FROM users WHERE username = ?", username))
                return {false, QStringLiteral("Username already exists.")};
            s.insert("INSERT INTO users (username, password_hash, role, full_name, is_active, "
                     "created_at) VALUES (?, ?, ?, ?, 1, ?)",
                     username, hash_password(password), role, full_name, timestamps::now_stored());
            return {true, QStringLiteral("User created successfully.")};
        });
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error creating user: %1").arg(QString::fromUtf8(e.what())));
        return {false, QStringLiteral("Database error occurred.")};
    }
}
