#pragma once

#include "op_result.h"

#include <QString>

#include <optional>

// The operator who logged in; a copy, not refreshed when the account changes.
struct OperatorRecord
{
    qint64 id = 0;
    QString username;
    QString role;
    QString full_name;
};

// Operator accounts: salted PBKDF2-HMAC-SHA-256 hashes, log-in, password changes.
class AuthController final
{
public:
    AuthController() = delete;

    // "salt-hex:key-hex", 97 characters, a fresh 16-byte salt every time.
    static QString hash_password(const QString& password);
    static bool verify_password(const QString& stored_password, const QString& provided_password);

    static std::optional<OperatorRecord> login(const QString& username, const QString& password);
    static OpResult change_password(qint64 user_id, const QString& old_password,
                                    const QString& new_password);
    static OpResult create_user(const QString& username, const QString& password,
                                const QString& role, const QString& full_name);
};
