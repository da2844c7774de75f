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

// What a log-in, a till unlock or a manager's approval came to.
struct LoginOutcome
{
    enum class Status { LoggedIn, Refused, Waiting, Error };
    Status status = Status::Refused;
    std::optional<OperatorRecord> user;
    // The password typed is the one the program was installed with (or the
    // account was marked so): a new one must be chosen before anything else.
    bool must_change_password = false;
    // After repeated failures: seconds before this name may be tried again.
    int wait_seconds = 0;
    QString message; // what the operator is told when it did not succeed
    // A manager's approval: what the approved action passes to the core, once.
    quint64 approval = 0;
};

enum class Right;

// Operator accounts: salted PBKDF2-HMAC-SHA-256 hashes, log-in, password changes.
class AuthController final
{
public:
    AuthController() = delete;

    // "salt-hex:key-hex", 97 characters, a fresh 16-byte salt every time.
    static QString hash_password(const QString& password);
    static bool verify_password(const QString& stored_password, const QString& provided_password);

    static std::optional<OperatorRecord> login(const QString& username, const QString& password);

    // A log-in with its details: one key derivation, no more. Repeated
    // failures for a name make its next tries wait; every try is audited.
    static LoginOutcome log_in(const QString& username, const QString& password);
    // Unlocking the till with an operator's PIN, under the same rules.
    static LoginOutcome unlock_with_pin(const QString& username, const QString& pin);
    // A manager's approval of one action that `acting_user_id` may not do:
    // the approver's PIN, their right to do it, under the same rules.
    static LoginOutcome approve(qint64 acting_user_id, const QString& username, const QString& pin,
                                Right right);
    static OpResult change_password(qint64 user_id, const QString& old_password,
                                    const QString& new_password);
    static OpResult create_user(const QString& username, const QString& password,
                                const QString& role, const QString& full_name);
};
