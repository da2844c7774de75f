#pragma once

#include "op_result.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

// What an operator may do, by role. The controllers that do a thing check it
// here, so no way around a screen skips the check.
enum class Right {
    Till,
    Products,
    Inventory,
    Customers,
    Reports,
    Barcodes,
    Settings,
    Users,
    EditCatalogue,
    StockAndPurchases,
    PriceAtTill,
    DiscountOverLimit,
    ReturnsAndVoids,
    EmptyCart,
    DrawerWithoutSale,
    XReport,
    ZClose,
    Backup,
    Restore,
    Import,
};

namespace rights {

// The roles, as stored in users.role.
inline const QString kAdministrator = QStringLiteral("admin");
inline const QString kManager = QStringLiteral("manager");
inline const QString kCashier = QStringLiteral("cashier");

struct RoleInfo
{
    QString key;
    QString label;
};
// Administrator, Manager, Cashier.
const std::vector<RoleInfo>& roles();
// The label shown for a stored role; the stored text when it is none of ours.
QString role_label(const QString& role);

struct RightInfo
{
    Right right;
    const char* key; // as stored in role_rights.right_key
    QString label;   // as the rights table shows it
    QString action;  // what the refusal says may not be done
};
// Every right, in the order the rights table shows them.
const std::vector<RightInfo>& all();
const RightInfo& info(Right right);

// What the program gives a role when an administrator has not changed it.
bool default_allowed(const QString& role, Right right);

// Whether the operator may do it: their role's right, and only while their
// account is active. Read from memory after the first check; any change made
// through this module or the operators' controller is seen at once.
bool allowed(qint64 user_id, Right right);

// Thrown by require() when the operator lacks the right. Controllers turn it
// into their refusal; its text is what the operator is told.
class Denied final : public std::runtime_error
{
public:
    Denied(Right right, const QString& message);
    Right right() const { return m_right; }
    const QString& message() const { return m_message; }

private:
    Right m_right;
    QString m_message;
};

// The refusal said when an operator lacks the right.
QString refusal(Right right);

// Throws Denied unless the operator may do it.
void require(qint64 user_id, Right right);

// The largest discount a role may give without the right to go beyond it.
struct DiscountLimit
{
    std::optional<double> percent; // of the amount discounted; none: no limit
    std::optional<double> amount;  // in money; none: no limit
};
DiscountLimit default_discount_limit(const QString& role);
DiscountLimit discount_limit(const QString& role);

// Whether the operator may give a discount of `amount` on `base` (a line's or
// a bill's amount before the discount): within their role's limit, or with
// the right to go beyond it.
bool discount_allowed(qint64 user_id, double amount, double base);
// Whether such a discount is within the operator's role's limit, whatever
// their rights: a discount beyond it is recorded even when they may give it.
// An inactive or unknown operator has no limit to be within.
bool within_discount_limit(qint64 user_id, double amount, double base);

// The rights table, as administrators see and change it.
struct RoleRights
{
    QString role;
    std::vector<bool> allowed; // in the order of all()
    DiscountLimit limit;
};
std::vector<RoleRights> table();

// Changes one right of a role; only an operator with the users right may.
// The administrators' own rights cannot be taken away, so that somebody can
// always manage operators.
OpResult set_allowed(qint64 acting_user_id, const QString& role, Right right, bool allowed);
OpResult set_discount_limit(qint64 acting_user_id, const QString& role, const DiscountLimit& limit);

// A manager's approval of one action an operator lacks the right to:
// granted when the approver's PIN was checked (AuthController::approve),
// good for that operator, that right and one use, in this process only.
// An approval of the same right not yet used is dropped: each prompt
// answered proceeds once.
quint64 grant_approval(qint64 acting_user_id, qint64 approver_id, Right right);

// Who approves the action: nobody when the operator has the right, the
// approver when `approval` is a granted one for this operator and right
// (used up by this call). Throws Denied otherwise.
std::optional<qint64> require_or_approved(qint64 user_id, Right right,
                                          std::optional<quint64> approval);

// The same check, leaving the approval for use: for an action that may still
// be refused for another reason or fail. spend() uses it up once the action
// is kept, so a failed attempt can be tried again under the same approval.
std::optional<qint64> approver_for(qint64 user_id, Right right, std::optional<quint64> approval);
void spend(quint64 approval);

// Forgets what was read: the next check reads the store again.
void forget();

} // namespace rights
