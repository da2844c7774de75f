#include "controllers/operators.h"

#include "config.h"
#include "controllers/audit.h"
#include "controllers/rights.h"
#include "database/connection.h"
#include "platform/password_hash.h"
#include "timestamps.h"

namespace operators {
namespace {

constexpr int kLongestFullName = 100;
constexpr int kLongestPassword = 128;

struct StoredOperator
{
    QString username;
    QString full_name;
    QString role;
    bool is_active = false;
    QString password_hash;
};

std::optional<StoredOperator> stored(Session& s, qint64 id)
{
    auto row = s.query("SELECT username, full_name, role, is_active, password_hash FROM users "
                       "WHERE id = ?",
                       id);
    if (!row.executeStep())
        return std::nullopt;
    return StoredOperator{column::text(row.getColumn(0)), column::text(row.getColumn(1)),
                          column::text(row.getColumn(2)), column::integer(row.getColumn(3)) == 1,
                          column::text(row.getColumn(4))};
}

// Active administrators other than `except`.
qint64 other_active_administrators(Session& s, qint64 except)
{
    return s
        .scalar_int("SELECT COUNT(*) FROM users WHERE role = ? AND is_active = 1 AND id <> ?",
                    rights::kAdministrator, except)
        .value_or(0);
}

bool known_role(const QString& role)
{
    for (const auto& r : rights::roles()) {
        if (r.key == role)
            return true;
    }
    return false;
}

QString describe(const QString& username, const QString& full_name, const QString& role,
                 bool active)
{
    return QStringLiteral("%1 (%2), %3, %4")
        .arg(username, full_name, rights::role_label(role),
             active ? QStringLiteral("active") : QStringLiteral("inactive"));
}

QString record_name(qint64 id, const QString& username)
{
    return QStringLiteral("User %1 (%2)").arg(QString::number(id), username);
}

template <typename Result> Result database_error(const char* what, const std::exception& e)
{
    logger::error(
        QStringLiteral("Error %1: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    Result r;
    r.ok = false;
    r.message = QStringLiteral("Database error occurred.");
    return r;
}

// Whether `password` is the operator's current one; a stored hash that
// cannot be read matches nothing (logged).
bool current_password_matches(const QString& stored_hash, const QString& password)
{
    try {
        return password_hash::matches(stored_hash, password);
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error verifying password: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace

std::optional<QString> password_problem(const QString& password)
{
    if (password.size() < kShortestPassword)
        return QStringLiteral("A password needs at least %1 characters.").arg(kShortestPassword);
    if (password.size() > kLongestPassword)
        return QStringLiteral("A password can have at most %1 characters.").arg(kLongestPassword);
    if (password.trimmed().isEmpty())
        return QStringLiteral("A password cannot be only spaces.");
    if (password == config::INITIAL_ADMIN_PASSWORD())
        return QStringLiteral("Choose a password other than the one Tillora was installed with.");
    return std::nullopt;
}

std::optional<QString> pin_problem(const QString& pin)
{
    bool digits = !pin.isEmpty();
    for (const QChar c : pin)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits || pin.size() < 4 || pin.size() > 6)
        return QStringLiteral("A PIN is 4 to 6 digits.");
    return std::nullopt;
}

std::optional<QString> username_problem(const QString& username)
{
    if (username.trimmed().isEmpty())
        return QStringLiteral("Enter a user name.");
    if (username != username.trimmed())
        return QStringLiteral("A user name cannot begin or end with a space.");
    if (username.size() > kLongestName)
        return QStringLiteral("A user name can have at most %1 characters.").arg(kLongestName);
    return std::nullopt;
}

std::vector<OperatorListing> list(qint64 acting_user_id)
{
    try {
        if (!rights::allowed(acting_user_id, Right::Users))
            return {};
        return get_db_read_session([&](Session& s) {
            std::vector<OperatorListing> found;
            auto rows = s.query("SELECT id, username, full_name, role, is_active, "
                                "pin_hash IS NOT NULL AND pin_hash <> '' FROM users "
                                "ORDER BY is_active = 1 DESC, username COLLATE NOCASE, id");
            while (rows.executeStep()) {
                OperatorListing o;
                o.id = column::integer(rows.getColumn(0));
                o.username = column::text(rows.getColumn(1));
                o.full_name = column::text(rows.getColumn(2));
                o.role = column::text(rows.getColumn(3));
                o.is_active = column::integer(rows.getColumn(4)) == 1;
                o.has_pin = column::integer(rows.getColumn(5)) != 0;
                found.push_back(std::move(o));
            }
            return found;
        });
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error listing operators: %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

SaveResult save(qint64 acting_user_id, const OperatorForm& form)
{
    try {
        rights::require(acting_user_id, Right::Users);
        if (const auto problem = username_problem(form.username))
            return {false, *problem, 0};
        const QString full_name = form.full_name.trimmed();
        if (full_name.isEmpty())
            return {false, QStringLiteral("Enter the operator's full name."), 0};
        if (full_name.size() > kLongestFullName)
            return {
                false,
                QStringLiteral("A full name can have at most %1 characters.").arg(kLongestFullName),
                0};
        if (!known_role(form.role))
            return {false, QStringLiteral("Choose a role."), 0};
        const bool adding = !form.id;
        if (adding || !form.password.isEmpty()) {
            if (const auto problem = password_problem(form.password))
                return {false, *problem, 0};
        }
        if (adding || !form.pin.isEmpty()) {
            if (const auto problem = pin_problem(form.pin))
                return {false, *problem, 0};
        }
        // Hashing takes a moment: done before the store is locked.
        const QString password_hash =
            form.password.isEmpty() ? QString() : password_hash::make(form.password);
        const QString pin_hash = form.pin.isEmpty() ? QString() : password_hash::make(form.pin);

        SaveResult result = get_db_session([&](Session& s) -> SaveResult {
            // Names differing only in case would be told apart by nobody at a log-in.
            const auto same_name =
                s.scalar_int("SELECT id FROM users WHERE username = ? COLLATE NOCASE AND id <> ?",
                             form.username, form.id.value_or(0));
            if (same_name)
                return {false, QStringLiteral("The user name \"%1\" is taken.").arg(form.username),
                        0};
            if (adding) {
                const qint64 id = s.insert(
                    "INSERT INTO users (username, password_hash, role, full_name, is_active, "
                    "created_at, pin_hash, must_change_password) VALUES (?, ?, ?, ?, 1, ?, ?, 0)",
                    form.username, password_hash, form.role, full_name, timestamps::now_stored(),
                    pin_hash);
                audit::record(s, acting_user_id,
                              {audit::action::kUserAdded, record_name(id, form.username),
                               std::nullopt, describe(form.username, full_name, form.role, true),
                               std::nullopt});
                return {true, QStringLiteral("Operator added."), id};
            }
            const qint64 id = *form.id;
            const auto before = stored(s, id);
            if (!before)
                return {false, QStringLiteral("That operator no longer exists."), 0};
            if (before->role == rights::kAdministrator && form.role != rights::kAdministrator &&
                before->is_active && other_active_administrators(s, id) == 0)
                return {false,
                        QStringLiteral("%1 is the last active administrator: make another "
                                       "operator an administrator first.")
                            .arg(before->username),
                        0};
            s.exec("UPDATE users SET username = ?, full_name = ?, role = ? WHERE id = ?",
                   form.username, full_name, form.role, id);
            if (!password_hash.isEmpty()) {
                // Set by somebody else: its owner chooses their own at the next log-in.
                s.exec("UPDATE users SET password_hash = ?, must_change_password = ? WHERE id = ?",
                       password_hash, id != acting_user_id, id);
            }
            if (!pin_hash.isEmpty())
                s.exec("UPDATE users SET pin_hash = ? WHERE id = ?", pin_hash, id);
            QString changes;
            if (!password_hash.isEmpty())
                changes += QStringLiteral("; password set");
            if (!pin_hash.isEmpty())
                changes += QStringLiteral("; PIN set");
            audit::record(
                s, acting_user_id,
                {audit::action::kUserChanged, record_name(id, form.username),
                 describe(before->username, before->full_name, before->role, before->is_active),
                 describe(form.username, full_name, form.role, before->is_active) + changes,
                 std::nullopt});
            return {true, QStringLiteral("Operator saved."), id};
        });
        rights::forget();
        if (result.ok)
            logger::info(QStringLiteral("Operator '%1' saved.").arg(form.username));
        return result;
    } catch (const rights::Denied& e) {
        return {false, e.message(), 0};
    } catch (const std::exception& e) {
        return database_error<SaveResult>("saving an operator", e);
    }
}

OpResult set_active(qint64 acting_user_id, qint64 user_id, bool active)
{
    try {
        rights::require(acting_user_id, Right::Users);
        OpResult result = get_db_session([&](Session& s) -> OpResult {
            const auto before = stored(s, user_id);
            if (!before)
                return {false, QStringLiteral("That operator no longer exists.")};
            if (before->is_active == active)
                return {true, QString()};
            if (!active && before->role == rights::kAdministrator &&
                other_active_administrators(s, user_id) == 0)
                return {false, QStringLiteral("%1 is the last active administrator and cannot "
                                              "be deactivated.")
                                   .arg(before->username)};
            if (!active && user_id == acting_user_id)
                return {false, QStringLiteral("You cannot deactivate your own account.")};
            s.exec("UPDATE users SET is_active = ? WHERE id = ?", active, user_id);
            audit::record(
                s, acting_user_id,
                {active ? audit::action::kUserActivated : audit::action::kUserDeactivated,
                 record_name(user_id, before->username),
                 before->is_active ? QStringLiteral("active") : QStringLiteral("inactive"),
                 active ? QStringLiteral("active") : QStringLiteral("inactive"), std::nullopt});
            return {true, active ? QStringLiteral("Operator activated.")
                                 : QStringLiteral("Operator deactivated.")};
        });
        rights::forget();
        return result;
    } catch (const rights::Denied& e) {
        return {false, e.message()};
    } catch (const std::exception& e) {
        return database_error<OpResult>("changing an operator's state", e);
    }
}

OpResult remove(qint64 acting_user_id, qint64 user_id)
{
    try {
        rights::require(acting_user_id, Right::Users);
        OpResult result = get_db_session([&](Session& s) -> OpResult {
            const auto before = stored(s, user_id);
            if (!before)
                return {false, QStringLiteral("That operator no longer exists.")};
            if (user_id == acting_user_id)
                return {false, QStringLiteral("You cannot remove your own account.")};
            if (before->role == rights::kAdministrator && before->is_active &&
                other_active_administrators(s, user_id) == 0)
                return {false, QStringLiteral("%1 is the last active administrator and cannot "
                                              "be removed.")
                                   .arg(before->username)};
            // What the books keep names the operator: those stay readable.
            const bool recorded =
                s.scalar_int("SELECT EXISTS (SELECT 1 FROM sales WHERE user_id = ?1) "
                             "OR EXISTS (SELECT 1 FROM sale_returns WHERE user_id = ?1) "
                             "OR EXISTS (SELECT 1 FROM till_sessions WHERE opened_by = ?1 "
                             "OR closed_by = ?1) "
                             "OR EXISTS (SELECT 1 FROM cash_movements WHERE user_id = ?1) "
                             "OR EXISTS (SELECT 1 FROM customer_payments WHERE user_id = ?1)",
                             user_id)
                    .value_or(0) != 0;
            if (recorded)
                return {false, QStringLiteral("%1 has recorded sales or other business and "
                                              "cannot be removed; deactivate the account "
                                              "instead.")
                                   .arg(before->username)};
            s.exec("DELETE FROM users WHERE id = ?", user_id);
            audit::record(
                s, acting_user_id,
                {audit::action::kUserRemoved, record_name(user_id, before->username),
                 describe(before->username, before->full_name, before->role, before->is_active),
                 std::nullopt, std::nullopt});
            return {true, QStringLiteral("Operator removed.")};
        });
        rights::forget();
        return result;
    } catch (const rights::Denied& e) {
        return {false, e.message()};
    } catch (const std::exception& e) {
        return database_error<OpResult>("removing an operator", e);
    }
}

OpResult change_own_password(qint64 user_id, const QString& current_password,
                             const QString& new_password)
{
    try {
        if (const auto problem = password_problem(new_password))
            return {false, *problem};
        if (new_password == current_password)
            return {false, QStringLiteral("Choose a password other than the current one.")};
        const QString hash = password_hash::make(new_password);
        return get_db_session([&](Session& s) -> OpResult {
            const auto before = stored(s, user_id);
            if (!before || !before->is_active)
                return {false, QStringLiteral("User not found.")};
            if (!current_password_matches(before->password_hash, current_password))
                return {false, QStringLiteral("Incorrect current password.")};
            s.exec("UPDATE users SET password_hash = ?, must_change_password = 0 WHERE id = ?",
                   hash, user_id);
            audit::record(s, user_id,
                          {audit::action::kPasswordChanged, record_name(user_id, before->username),
                           std::nullopt, std::nullopt, std::nullopt});
            logger::info(
                QStringLiteral("Password updated successfully for user ID %1.").arg(user_id));
            return {true, QStringLiteral("Password changed successfully.")};
        });
    } catch (const std::exception& e) {
        return database_error<OpResult>("changing a password", e);
    }
}

OpResult change_own_pin(qint64 user_id, const QString& password, const QString& new_pin)
{
    try {
        if (const auto problem = pin_problem(new_pin))
            return {false, *problem};
        const QString hash = password_hash::make(new_pin);
        return get_db_session([&](Session& s) -> OpResult {
            const auto before = stored(s, user_id);
            if (!before || !before->is_active)
                return {false, QStringLiteral("User not found.")};
            if (!current_password_matches(before->password_hash, password))
                return {false, QStringLiteral("Incorrect current password.")};
            s.exec("UPDATE users SET pin_hash = ? WHERE id = ?", hash, user_id);
            audit::record(s, user_id,
                          {audit::action::kPinChanged, record_name(user_id, before->username),
                           std::nullopt, std::nullopt, std::nullopt});
            return {true, QStringLiteral("PIN changed.")};
        });
    } catch (const std::exception& e) {
        return database_error<OpResult>("changing a PIN", e);
    }
}

} // namespace operators
