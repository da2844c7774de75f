#pragma once

#include "controllers/export_progress.h"
#include "database/session.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// The audit log: who did what, when, to which record, with the values before
// and after where they matter and who approved it. Only ever added to.
namespace audit {

// The actions recorded, as the audit viewer shows and searches them.
namespace action {
inline const QString kLogIn = QStringLiteral("Log-in");
inline const QString kLogInFailed = QStringLiteral("Log-in failed");
inline const QString kLock = QStringLiteral("Lock");
inline const QString kUnlock = QStringLiteral("Unlock");
inline const QString kUnlockFailed = QStringLiteral("Unlock failed");
inline const QString kOverrideFailed = QStringLiteral("Override refused");
inline const QString kPriceAtTill = QStringLiteral("Price changed at till");
inline const QString kDiscountOverLimit = QStringLiteral("Discount over limit");
inline const QString kCartEmptied = QStringLiteral("Cart emptied");
inline const QString kHeldCartVoided = QStringLiteral("Held cart voided");
inline const QString kReturn = QStringLiteral("Return");
inline const QString kVoid = QStringLiteral("Void");
inline const QString kDrawerOpened = QStringLiteral("Drawer opened without sale");
inline const QString kXReport = QStringLiteral("X report");
inline const QString kZClose = QStringLiteral("Z close");
inline const QString kSettingsChanged = QStringLiteral("Settings changed");
inline const QString kCatalogueImport = QStringLiteral("Catalogue import");
inline const QString kProductPrice = QStringLiteral("Product price changed");
inline const QString kProductCost = QStringLiteral("Product cost changed");
inline const QString kStockAdjustment = QStringLiteral("Stock adjustment");
inline const QString kBackup = QStringLiteral("Backup");
inline const QString kRestore = QStringLiteral("Restore");
inline const QString kUserAdded = QStringLiteral("User added");
inline const QString kUserChanged = QStringLiteral("User changed");
inline const QString kUserDeactivated = QStringLiteral("User deactivated");
inline const QString kUserActivated = QStringLiteral("User activated");
inline const QString kUserRemoved = QStringLiteral("User removed");
inline const QString kPasswordChanged = QStringLiteral("Password changed");
inline const QString kPinChanged = QStringLiteral("PIN changed");
inline const QString kRightsChanged = QStringLiteral("Rights changed");
} // namespace action

// Every action above, in the order the viewer offers them.
const std::vector<QString>& all_actions();

struct Entry
{
    QString action;
    QString record; // which record, in words ("Product 12", "INV-...")
    std::optional<QString> before;
    std::optional<QString> after;
    std::optional<qint64> approved_by; // the operator who approved it
};

// Adds an entry inside the caller's transaction, so it is kept exactly when
// what it records is. The operators' names are read from the store and kept
// with the entry. `user_id` may be 0 for no known operator.
void record(Session& s, qint64 user_id, const Entry& entry);

// The same for an attempt under a name that may belong to no operator (a
// failed log-in): the name is kept as typed.
void record_as(Session& s, std::optional<qint64> user_id, const QString& user_name,
               const Entry& entry);

// The audit viewer's search: every part optional. Dates are the shop's
// local days, both included.
struct Query
{
    QString user_name; // exactly as recorded; empty: everybody
    QString action;    // one of all_actions(); empty: every action
    std::optional<QDate> first_day;
    std::optional<QDate> last_day;
};

struct Row
{
    qint64 id = 0;
    QString created_at; // stored form, UTC
    QString user_name;
    QString action;
    QString record;
    QString before;
    QString after;
    QString approved_by_name;
};

// At most `limit` entries matching the query, newest first, older than the
// entry `before_id` (none: from the newest). Empty on error (logged).
std::vector<Row> page(const Query& query, std::optional<qint64> before_id, int limit);

// Writes every entry matching the query, newest first, to an xlsx workbook;
// times in local time. Only an operator with the users right may.
struct ExportResult
{
    bool ok = false;
    QString message;
    qint64 rows = 0;
};
// `progress` is told the entries written (the total is not counted: 0).
ExportResult export_xlsx(qint64 acting_user_id, const Query& query, const QString& path,
                         const ExportProgress& progress = {});

} // namespace audit
