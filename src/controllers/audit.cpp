#include "controllers/audit.h"

#include "controllers/rights.h"
#include "controllers/workbook_sheet.h"
#include "database/connection.h"
#include "local_days.h"
#include "timestamps.h"

#include <QFile>

namespace audit {
namespace {

std::optional<QString> name_of(Session& s, qint64 user_id)
{
    auto row = s.query("SELECT username FROM users WHERE id = ?", user_id);
    if (!row.executeStep())
        return std::nullopt;
    return column::text(row.getColumn(0));
}

// The store's column holds at most this much of a name typed at a log-in.
constexpr int kNameLength = 100;

} // namespace

const std::vector<QString>& all_actions()
{
    static const std::vector<QString> list = {
        action::kLogIn,
        action::kLogInFailed,
        action::kLock,
        action::kUnlock,
        action::kUnlockFailed,
        action::kOverrideFailed,
        action::kPriceAtTill,
        action::kDiscountOverLimit,
        action::kCartEmptied,
        action::kHeldCartVoided,
        action::kReturn,
        action::kVoid,
        action::kDrawerOpened,
        action::kXReport,
        action::kZClose,
        action::kSettingsChanged,
        action::kCatalogueImport,
        action::kProductPrice,
        action::kProductCost,
        action::kStockAdjustment,
        action::kBackup,
        action::kRestore,
        action::kUserAdded,
        action::kUserChanged,
        action::kUserDeactivated,
        action::kUserActivated,
        action::kUserRemoved,
        action::kPasswordChanged,
        action::kPinChanged,
        action::kRightsChanged,
    };
    return list;
}

void record(Session& s, qint64 user_id, const Entry& entry)
{
    const std::optional<QString> name =
        user_id > 0 ? name_of(s, user_id) : std::optional<QString>();
    record_as(s, user_id > 0 ? std::optional<qint64>(user_id) : std::nullopt,
              name.value_or(QString()), entry);
}

void record_as(Session& s, std::optional<qint64> user_id, const QString& user_name,
               const Entry& entry)
{
    const std::optional<QString> approver =
        entry.approved_by ? name_of(s, *entry.approved_by) : std::nullopt;
    s.exec("INSERT INTO audit_log (created_at, user_id, user_name, action, record, before_value, "
           "after_value, approved_by, approved_by_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           timestamps::now_stored(), user_id, user_name.left(kNameLength), entry.action,
           entry.record, entry.before, entry.after, entry.approved_by, approver);
}

namespace {

// The entries' ids grow with time, so a range of days becomes a range of ids
// (read from the time index), and every page is a range of ids read from
// the newest down: the whole log is never sorted. The times are still
// compared, so an entry recorded while the PC's clock was wrong is found by
// the time it carries.
struct IdRange
{
    std::optional<qint64> from; // first id in range
    std::optional<qint64> past; // first id after it
    bool empty = false;
};

IdRange id_range(Session& s, const Query& q, std::optional<QString>* first,
                 std::optional<QString>* past)
{
    IdRange r;
    if (q.first_day)
        *first = local_days::stored_start_of(*q.first_day);
    if (q.last_day)
        *past = local_days::stored_start_of(q.last_day->addDays(1));
    if (*first && *past && **past <= **first) {
        r.empty = true;
        return r;
    }
    if (*first) {
        r.from = s.scalar_int("SELECT id FROM audit_log WHERE created_at >= ? "
                              "ORDER BY created_at, id LIMIT 1",
                              **first);
        if (!r.from) {
            r.empty = true;
            return r;
        }
    }
    if (*past) {
        r.past = s.scalar_int("SELECT id FROM audit_log WHERE created_at >= ? "
                              "ORDER BY created_at, id LIMIT 1",
                              **past);
    }
    return r;
}

template <typename Each>
void select(Session& s, const Query& q, std::optional<qint64> before_id, int limit, Each&& each)
{
    std::optional<QString> first;
    std::optional<QString> past;
    const IdRange ids = id_range(s, q, &first, &past);
    if (ids.empty)
        return;
    std::optional<qint64> below = before_id;
    if (ids.past && (!below || *ids.past < *below))
        below = ids.past;
    // One constant statement for each set of filters given, so that each is
    // read along its own index (the operator's, the action's, or the ids
    // alone) newest first, and stops at `limit`. The values are bound.
    const bool by_user = !q.user_name.isEmpty();
    const bool by_action = !q.action.isEmpty();
    const char* sql =
        by_user && by_action
            ? "SELECT id, created_at, user_name, action, record, before_value, after_value, "
              "approved_by_name FROM audit_log WHERE user_name = ?1 AND action = ?2 "
              "AND id < IFNULL(?3, 9223372036854775807) AND id >= IFNULL(?4, 0) "
              "AND (?5 IS NULL OR created_at >= ?5) AND (?6 IS NULL OR created_at < ?6) "
              "ORDER BY id DESC LIMIT ?7"
        : by_user ? "SELECT id, created_at, user_name, action, record, before_value, after_value, "
                    "approved_by_name FROM audit_log WHERE user_name = ?1 AND ?2 = '' "
                    "AND id < IFNULL(?3, 9223372036854775807) AND id >= IFNULL(?4, 0) "
                    "AND (?5 IS NULL OR created_at >= ?5) AND (?6 IS NULL OR created_at < ?6) "
                    "ORDER BY id DESC LIMIT ?7"
        : by_action
            ? "SELECT id, created_at, user_name, action, record, before_value, after_value, "
              "approved_by_name FROM audit_log WHERE ?1 = '' AND action = ?2 "
              "AND id < IFNULL(?3, 9223372036854775807) AND id >= IFNULL(?4, 0) "
              "AND (?5 IS NULL OR created_at >= ?5) AND (?6 IS NULL OR created_at < ?6) "
              "ORDER BY id DESC LIMIT ?7"
            : "SELECT id, created_at, user_name, action, record, before_value, after_value, "
              "approved_by_name FROM audit_log WHERE ?1 = '' AND ?2 = '' "
              "AND id < IFNULL(?3, 9223372036854775807) AND id >= IFNULL(?4, 0) "
              "AND (?5 IS NULL OR created_at >= ?5) AND (?6 IS NULL OR created_at < ?6) "
              "ORDER BY id DESC LIMIT ?7";
    auto rows = s.query(sql, q.user_name, q.action, below, ids.from, first, past, limit);
    while (rows.executeStep()) {
        Row r;
        r.id = column::integer(rows.getColumn(0));
        r.created_at = column::text(rows.getColumn(1));
        r.user_name = column::text(rows.getColumn(2));
        r.action = column::text(rows.getColumn(3));
        r.record = column::text(rows.getColumn(4));
        r.before = column::text(rows.getColumn(5));
        r.after = column::text(rows.getColumn(6));
        r.approved_by_name = column::text(rows.getColumn(7));
        each(std::move(r));
    }
}

} // namespace

std::vector<Row> page(const Query& query, std::optional<qint64> before_id, int limit)
{
    try {
        return get_db_read_session([&](Session& s) {
            std::vector<Row> found;
            select(s, query, before_id, limit, [&](Row r) { found.push_back(std::move(r)); });
            return found;
        });
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error reading the audit log: %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

ExportResult export_xlsx(qint64 acting_user_id, const Query& query, const QString& path,
                         const ExportProgress& progress)
{
    try {
        rights::require(acting_user_id, Right::Users);
        qint64 written = 0;
        workbook::write_workbook(path, [&](lxw_workbook* book) {
            workbook::Sheet sheet(book, "Audit log", 7);
            sheet.title(QStringLiteral("Audit Log"), 6, 0x1F2937);
            sheet.headers({QStringLiteral("Time"), QStringLiteral("User"), QStringLiteral("Action"),
                           QStringLiteral("Record"), QStringLiteral("Before"),
                           QStringLiteral("After"), QStringLiteral("Approved by")});
            lxw_format* cell = sheet.bordered();
            // Read in pages, so the whole log is never held in memory.
            std::optional<qint64> below;
            constexpr int kPage = 5000;
            for (;;) {
                const std::vector<Row> rows = get_db_read_session([&](Session& s) {
                    std::vector<Row> found;
                    select(s, query, below, kPage, [&](Row r) { found.push_back(std::move(r)); });
                    return found;
                });
                for (const Row& r : rows) {
                    const int at = static_cast<int>(written) + 3;
                    sheet.data_row(at);
                    sheet.text(at, 0,
                               timestamps::to_local_text(r.created_at,
                                                         QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               cell);
                    sheet.text(at, 1, r.user_name, cell);
                    sheet.text(at, 2, r.action, cell);
                    sheet.text(at, 3, r.record, cell);
                    sheet.text(at, 4, r.before, cell);
                    sheet.text(at, 5, r.after, cell);
                    sheet.text(at, 6, r.approved_by_name, cell);
                    ++written;
                }
                if (progress && !progress(written, 0))
                    throw workbook::Cancelled();
                if (static_cast<int>(rows.size()) < kPage)
                    break;
                below = rows.back().id;
            }
            sheet.set_widths(10);
        });
        logger::info(QStringLiteral("Audit log exported: %1 entries.").arg(written));
        return {true, QStringLiteral("%1 entries exported.").arg(written), written};
    } catch (const rights::Denied& e) {
        return {false, e.message(), 0};
    } catch (const workbook::Cancelled&) {
        logger::info(QStringLiteral("Audit log export cancelled."));
        return {false, QStringLiteral("The export was cancelled."), 0};
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error exporting the audit log: %1").arg(QString::fromUtf8(e.what())));
        return {false,
                QStringLiteral("The audit log could not be exported: %1")
                    .arg(QString::fromUtf8(e.what())),
                0};
    }
}

} // namespace audit
