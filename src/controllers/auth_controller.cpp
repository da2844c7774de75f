#include "controllers/auth_controller.h"

#include "config.h"
#include "controllers/audit.h"
#include "controllers/login_throttle.h"
#include "controllers/rights.h"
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

enum class Secret { Password, Pin };

struct Account
{
    OperatorRecord record;
    QString stored; // the hash the secret is checked against; empty: none
    bool must_change_password = false;
};

std::optional<Account> active_account(Session& s, const QString& username, Secret secret)
{
    auto row = s.query("SELECT id, username, password_hash, role, full_name, pin_hash, "
                       "must_change_password FROM users "
                       "WHERE username = ? AND is_active = 1 ORDER BY id LIMIT 1",
                       username);
    if (!row.executeStep())
        return std::nullopt;
    Account account;
    account.record = operator_from(row);
    account.stored =
        column::text(row.getColumn(secret == Secret::Password ? "password_hash" : "pin_hash"));
    account.must_change_password = column::integer(row.getColumn("must_change_password")) != 0;
    return account;
}

QString refused_text(Secret secret)
{
    return secret == Secret::Password
               ? QStringLiteral("Invalid username or password. Please try again.")
               : QStringLiteral("Invalid user name or PIN. Please try again.");
}

QString waiting_text(int seconds)
{
    return QStringLiteral("Too many failed attempts for this name. Try again in %1.")
        .arg(login_throttle::wait_text(seconds));
}

// One try of a secret under a name: refused at once while the name must
// wait; otherwise exactly one key derivation, whether or not the name
// belongs to an active operator with such a secret. A failure counts
// towards the wait and is audited under `failed_action`.
LoginOutcome try_secret(Session& s, const QString& username, const QString& secret_text,
                        Secret secret, const QString& failed_action)
{
    LoginOutcome outcome;
    if (const int left = login_throttle::seconds_left(s, username); left > 0) {
        outcome.status = LoginOutcome::Status::Waiting;
        outcome.wait_seconds = left;
        outcome.message = waiting_text(left);
        return outcome;
    }
    const std::optional<Account> account = active_account(s, username, secret);
    bool matched = false;
    if (!account || account->stored.isEmpty())
        password_hash::matches(kNoAccountHash, secret_text);
    else
        matched = AuthController::verify_password(account->stored, secret_text);
    if (!matched) {
        login_throttle::record_failure(s, username);
        audit::record_as(s, account ? std::optional<qint64>(account->record.id) : std::nullopt,
                         username,
                         {failed_action, QString(), std::nullopt, std::nullopt, std::nullopt});
        outcome.status = LoginOutcome::Status::Refused;
        outcome.message = refused_text(secret);
        if (const int left = login_throttle::seconds_left(s, username); left > 0) {
            outcome.wait_seconds = left;
            outcome.message += u' ' + waiting_text(left);
        }
        return outcome;
    }
    login_throttle::reset(s, username);
    outcome.status = LoginOutcome::Status::LoggedIn;
    outcome.user = account->record;
    outcome.must_change_password = account->must_change_password;
    return outcome;
}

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
    return log_in(username, password).user;
}

LoginOutcome AuthController::log_in(const QString& username, const QString& password)
{
    try {
        LoginOutcome outcome = get_db_session([&](Session& s) {
            LoginOutcome tried =
                try_secret(s, username, password, Secret::Password, audit::action::kLogInFailed);
            if (tried.user) {
                // The password the program was installed with is known to
                // whoever installed it. Compared only after it matched, so
                // this costs no derivation and tells nothing more.
                if (password == config::INITIAL_ADMIN_PASSWORD())
                    tried.must_change_password = true;
                audit::record(
                    s, tried.user->id,
                    {audit::action::kLogIn, QString(), std::nullopt, std::nullopt, std::nullopt});
            }
            return tried;
        });
        if (outcome.user)
            logger::info(QStringLiteral("User '%1' logged in successfully.").arg(username));
        else if (outcome.status == LoginOutcome::Status::Waiting)
            logger::warning(QStringLiteral("Login attempt for user '%1' refused: too many failed "
                                           "attempts.")
                                .arg(username));
        else
            logger::warning(QStringLiteral("Failed login attempt for user '%1'.").arg(username));
        return outcome;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Login database error: %1").arg(QString::fromUtf8(e.what())));
        LoginOutcome failed;
        failed.status = LoginOutcome::Status::Error;
        failed.message = QStringLiteral("Database error occurred.");
        return failed;
    }
}

LoginOutcome AuthController::unlock_with_pin(const QString& username, const QString& pin)
{
    try {
        LoginOutcome outcome = get_db_session([&](Session& s) {
            LoginOutcome tried =
                try_secret(s, username, pin, Secret::Pin, audit::action::kUnlockFailed);
            if (tried.user) {
                audit::record(
                    s, tried.user->id,
                    {audit::action::kUnlock, QString(), std::nullopt, std::nullopt, std::nullopt});
            }
            return tried;
        });
        if (outcome.user)
            logger::info(QStringLiteral("User '%1' unlocked the till.").arg(username));
        else
            logger::warning(QStringLiteral("Failed unlock attempt for user '%1'.").arg(username));
        return outcome;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Unlock database error: %1").arg(QString::fromUtf8(e.what())));
        LoginOutcome failed;
        failed.status = LoginOutcome::Status::Error;
        failed.message = QStringLiteral("Database error occurred.");
        return failed;
    }
}

LoginOutcome AuthController::approve(qint64 acting_user_id, const QString& username,
                                     const QString& pin, Right right)
{
    try {
        LoginOutcome outcome = get_db_session([&](Session& s) {
            LoginOutcome tried =
                try_secret(s, username, pin, Secret::Pin, audit::action::kOverrideFailed);
            if (!tried.user)
                return tried;
            if (tried.user->id == acting_user_id || !rights::allowed(tried.user->id, right)) {
                audit::record(s, acting_user_id,
                              {audit::action::kOverrideFailed, rights::info(right).label,
                               std::nullopt, std::nullopt, tried.user->id});
                LoginOutcome refused;
                refused.status = LoginOutcome::Status::Refused;
                refused.message =
                    tried.user->id == acting_user_id
                        ? QStringLiteral("Another operator has to approve this.")
                        : QStringLiteral("%1 may not approve this either.")
                              .arg(tried.user->full_name.isEmpty() ? tried.user->username
                                                                   : tried.user->full_name);
                return refused;
            }
            tried.approval = rights::grant_approval(acting_user_id, tried.user->id, right);
            return tried;
        });
        if (outcome.user)
            logger::info(
                QStringLiteral("User '%1' approved: %2.").arg(username, rights::info(right).label));
        else
            logger::warning(QStringLiteral("Approval by user '%1' refused.").arg(username));
        return outcome;
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Approval database error: %1").arg(QString::fromUtf8(e.what())));
        LoginOutcome failed;
        failed.status = LoginOutcome::Status::Error;
        failed.message = QStringLiteral("Database error occurred.");
        return failed;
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
