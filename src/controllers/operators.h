#pragma once

#include "op_result.h"

#include <QString>

#include <optional>
#include <vector>

// Operators' accounts as the users screen keeps them: add, edit, deactivate,
// and each operator's own password and PIN. Changing others' accounts needs
// the users right; every change is audited.
namespace operators {

struct OperatorListing
{
    qint64 id = 0;
    QString username;
    QString full_name;
    QString role;
    bool is_active = false;
    bool has_pin = false;
};

struct OperatorForm
{
    std::optional<qint64> id; // none: a new operator
    QString username;
    QString full_name;
    QString role;
    QString password; // empty on an edit: kept as it is
    QString pin;      // empty on an edit: kept as it is
};

struct SaveResult
{
    bool ok = false;
    QString message;
    qint64 id = 0;
};

constexpr int kShortestPassword = 8;
constexpr int kLongestName = 50;

// Why a password, a PIN or a user name cannot be taken; nothing when it can.
std::optional<QString> password_problem(const QString& password);
std::optional<QString> pin_problem(const QString& pin);
std::optional<QString> username_problem(const QString& username);

// Every operator, active ones first, by name. Empty for an operator without
// the users right.
std::vector<OperatorListing> list(qint64 acting_user_id);

SaveResult save(qint64 acting_user_id, const OperatorForm& form);

// Deactivating keeps the account and everything it recorded; it can no
// longer log in. The last active administrator stays.
OpResult set_active(qint64 acting_user_id, qint64 user_id, bool active);

// Removes an operator who never recorded anything; one with sales, returns,
// till sessions or payments can only be deactivated.
OpResult remove(qint64 acting_user_id, qint64 user_id);

// An operator's own password: the current one, and a new one that is long
// enough and is not the one the program was installed with. Clears the
// demand to change it.
OpResult change_own_password(qint64 user_id, const QString& current_password,
                             const QString& new_password);

// An operator's own till PIN, confirmed with their password.
OpResult change_own_pin(qint64 user_id, const QString& password, const QString& new_pin);

} // namespace operators
