#include "controllers/ledger_search.h"

#include "controllers/operation.h"
#include "database/catalogue_index.h"
#include "database/connection.h"
#include "database/row_reader.h"
#include "local_days.h"
#include "timestamps.h"

#include <QStringList>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace {

template <typename Ids> QString json_array(const Ids& ids)
{
    QStringList items;
    for (const qint64 id : ids)
        items << QString::number(id);
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The part of the ledger a page reads: a date range, the rows older than
// where the previous page ended, and a bound below which no row is wanted.
// Only these fixed fragments enter the SQL; every value is bound.
struct LedgerWindow
{
    std::optional<QString> first; // stored UTC bounds of the date range
    std::optional<QString> past;
    std::optional<StockHistoryCursor> after;
    std::optional<QString> not_before;

    // " AND ..." conditions on the ledger as `h`.
    std::string sql() const
    {
        std::string conditions;
        if (first)
            conditions += " AND h.created_at >= :first";
        if (past)
            conditions += " AND h.created_at < :past";
        if (after)
            conditions += " AND h.created_at <= :after_at AND (h.created_at < :after_at OR "
                          "h.id < :after_id)";
        if (not_before)
            conditions += " AND h.created_at >= :not_before";
        return conditions;
    }

    void bind(RowReader& row) const
    {
        if (first)
            row.bind(row.parameter(":first"), *first);
        if (past)
            row.bind(row.parameter(":past"), *past);
        if (after) {
            row.bind(row.parameter(":after_at"), after->stored_at);
            row.bind(row.parameter(":after_id"), after->id);
        }
        if (not_before)
            row.bind(row.parameter(":not_before"), *not_before);
    }
};

const char* const kNewestFirst = " ORDER BY h.created_at DESC, h.id DESC";

// Adds the ids the statement returns in its first column.
void collect_ids(RowReader& row, std::set<qint64>& ids)
{
    while (row.next())
        ids.insert(row.integer(0));
}

// Adds the ids of the `limit` newest ledger rows of `products` (ascending
// ids) inside the window. Walking the ledger from its newest row takes about
// limit / share rows, where share is the products' part of the catalogue;
// reading every row of the products through their index takes share x ledger
// rows and a sort. The cheaper way goes first; a walk that runs far past its
// estimate (the products sell less than their share) hands over to the other.
void add_newest_rows_of(Session& s, const std::vector<qint64>& products, const LedgerWindow& window,
                        int limit, std::set<qint64>& ids)
{
    const double share = static_cast<double>(products.size()) /
                         static_cast<double>(std::max<std::size_t>(1, catalogue_index::size()));
    // Ledger ids only grow: the largest is the number of rows, near enough.
    const auto ledger =
        static_cast<double>(s.scalar_int("SELECT MAX(id) FROM stock_history").value_or(0));
    const double walk = static_cast<double>(limit) / std::max(share, 1e-9);
    if (walk < share * ledger) {
        const auto cap = static_cast<qint64>(walk * 4 + 500);
        RowReader newest(s, ("SELECT h.id, h.product_id FROM stock_history h WHERE 1" +
                             window.sql() + kNewestFirst + " LIMIT :cap")
                                .c_str());
        window.bind(newest);
        newest.bind(newest.parameter(":cap"), cap);
        std::vector<qint64> found;
        qint64 walked = 0;
        while (static_cast<int>(found.size()) < limit && newest.next()) {
            ++walked;
            if (std::binary_search(products.begin(), products.end(), newest.integer(1)))
                found.push_back(newest.integer(0));
        }
        if (static_cast<int>(found.size()) == limit || walked < cap) {
            ids.insert(found.begin(), found.end());
            return;
        }
    }
    RowReader row(s, ("SELECT h.id FROM stock_history h WHERE h.product_id IN "
                      "(SELECT value FROM json_each(:products))" +
                      window.sql() + kNewestFirst + " LIMIT :limit")
                         .c_str());
    window.bind(row);
    row.bind(row.parameter(":products"), json_array(products));
    row.bind(row.parameter(":limit"), static_cast<qint64>(limit));
    collect_ids(row, ids);
}

// The n-th newest of `ids` (1-based), when there are that many.
std::optional<StockHistoryCursor> nth_newest(Session& s, const std::set<qint64>& ids, int n)
{
    if (static_cast<int>(ids.size()) < n)
        return std::nullopt;
    RowReader row(s, (std::string("SELECT h.created_at, h.id FROM json_each(:ids) j CROSS JOIN "
                                  "stock_history h ON h.id = j.value") +
                      kNewestFirst + " LIMIT 1 OFFSET :skip")
                         .c_str());
    row.bind(row.parameter(":ids"), json_array(ids));
    row.bind(row.parameter(":skip"), static_cast<qint64>(n - 1));
    if (!row.next())
        return std::nullopt;
    // A row without a time sorts after every other, as SQLite sorts it.
    return StockHistoryCursor{row.is_null(0) ? QString() : row.text(0), row.integer(1)};
}

// a is older than b in the ledger's newest-first order.
bool older(const StockHistoryCursor& a, const StockHistoryCursor& b)
{
    return a.stored_at != b.stored_at ? a.stored_at < b.stored_at : a.id < b.id;
}

// A ledger up to this long is read whole within a frame or two.
constexpr qint64 kShortLedger = 50000;
// Rows walked from the newest before the whole ledger is read: a number
// typed from an invoice or an order is usually among the newest rows.
constexpr qint64 kNewestWalk = 10000;

const char* const kTextMatch =
    "(reference_id LIKE :pattern OR notes LIKE :pattern OR reason LIKE :pattern)";

QString pattern_of(const QString& search)
{
    return QStringLiteral("%") + search + QStringLiteral("%");
}

LedgerWindow window_of(const StockHistoryQuery& q)
{
    LedgerWindow window;
    if (q.from)
        window.first = local_days::stored_start_of(*q.from);
    if (q.to)
        window.past = local_days::stored_start_of(q.to->addDays(1));
    window.after = q.after;
    return window;
}

// Adds the text matches among the newest rows; true when they hold a page of
// them, false when the rest of the ledger must be read for more.
bool add_from_newest_rows(Session& s, const QString& pattern, const LedgerWindow& window, int limit,
                          std::set<qint64>& ids)
{
    RowReader row(s, (std::string("SELECT id FROM (SELECT h.id, h.created_at, h.reference_id, "
                                  "h.notes, h.reason FROM stock_history h WHERE 1") +
                      window.sql() + kNewestFirst + " LIMIT :walk) WHERE " + kTextMatch +
                      " ORDER BY created_at DESC, id DESC LIMIT :limit")
                         .c_str());
    window.bind(row);
    row.bind(row.parameter(":walk"), kNewestWalk);
    row.bind(row.parameter(":pattern"), pattern);
    row.bind(row.parameter(":limit"), static_cast<qint64>(limit));
    // Whatever it finds are the newest matches: any other is older than
    // every row walked.
    int found = 0;
    for (; row.next(); ++found)
        ids.insert(row.integer(0));
    return found == limit;
}

// The `keep` newest text matches inside the window, newest first, from one
// read of every row in the table's own order (several times cheaper than
// the time index's walk, whose table reads jump about).
std::vector<std::pair<std::string, qint64>> read_whole_ledger(Session& s, const QString& pattern,
                                                              const LedgerWindow& window, int keep)
{
    RowReader row(s, (std::string("SELECT h.created_at, h.id FROM stock_history h NOT INDEXED "
                                  "WHERE ") +
                      kTextMatch + window.sql())
                         .c_str());
    window.bind(row);
    row.bind(row.parameter(":pattern"), pattern);
    // A row without a time last.
    std::vector<std::pair<std::string, qint64>> newest;
    auto newer = [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    };
    auto trim = [&] {
        std::nth_element(newest.begin(), newest.begin() + (keep - 1), newest.end(), newer);
        newest.resize(static_cast<std::size_t>(keep));
    };
    while (row.next()) {
        newest.emplace_back(row.raw_text(0), row.integer(1));
        if (newest.size() >= static_cast<std::size_t>(keep) * 4)
            trim();
    }
    if (newest.size() > static_cast<std::size_t>(keep))
        trim();
    std::sort(newest.begin(), newest.end(), newer);
    return newest;
}

// Adds the text matches the query brought along that fall inside the window;
// false when the page may reach past what they cover.
bool add_known_text_matches(Session& s, const LedgerTextMatches& known, const LedgerWindow& window,
                            int limit, std::set<qint64>& ids)
{
    RowReader row(s, (std::string("SELECT h.id FROM json_each(:known) j CROSS JOIN "
                                  "stock_history h ON h.id = j.value WHERE 1") +
                      window.sql())
                         .c_str());
    window.bind(row);
    row.bind(row.parameter(":known"), json_array(known.ids));
    collect_ids(row, ids);
    if (!known.complete_after)
        return true;
    const auto oldest_listed = nth_newest(s, ids, limit);
    return oldest_listed && !older(*oldest_listed, *known.complete_after);
}

// The ids of the `limit` newest ledger rows inside the window that the search
// matches, as a JSON array. Each part takes at most its own `limit` newest
// rows, so the newest of their union are the newest overall. With
// `defer_long_read`, a text part that would read a long ledger is left out
// and *pending says so.
QString matching_ledger_ids(Session& s, const StockHistoryQuery& q, LedgerWindow window, int limit,
                            bool defer_long_read, bool* pending)
{
    const QString pattern = pattern_of(q.search);
    std::set<qint64> ids;

    // The few change types the ledger holds, found by skipping through their index.
    QStringList types;
    {
        RowReader type_rows(
            s, "WITH RECURSIVE t(v) AS (SELECT MIN(change_type) FROM stock_history UNION ALL "
               "SELECT (SELECT MIN(change_type) FROM stock_history WHERE change_type > t.v) "
               "FROM t WHERE t.v IS NOT NULL) SELECT v FROM t WHERE v IS NOT NULL AND v LIKE ?");
        type_rows.bind(1, pattern);
        while (type_rows.next())
            types << type_rows.text(0);
    }
    if (!types.isEmpty()) {
        RowReader row(s, ("SELECT h.id FROM stock_history h WHERE h.change_type = :type" +
                          window.sql() + kNewestFirst + " LIMIT :limit")
                             .c_str());
        for (const QString& type : types) {
            row.reset();
            window.bind(row);
            row.bind(row.parameter(":type"), type);
            row.bind(row.parameter(":limit"), static_cast<qint64>(limit));
            collect_ids(row, ids);
        }
    }

    // The products whose name matches, from the catalogue's in-memory index.
    catalogue_index::Filter names_only;
    names_only.name_only = true;
    const auto products = catalogue_index::find(s, q.search, catalogue_index::kFromStart,
                                                catalogue_index::kNoLimit, names_only)
                              .ids;
    if (!products.empty())
        add_newest_rows_of(s, products, window, limit, ids);

    // References, notes and reasons. When the parts above already hold a
    // page, only rows as new as its oldest can still belong to it: a short
    // walk down the time index from the newest row.
    if (const auto oldest = nth_newest(s, ids, limit)) {
        window.not_before = oldest->stored_at;
        RowReader row(s, (std::string("SELECT h.id FROM stock_history h WHERE ") + kTextMatch +
                          window.sql() + kNewestFirst + " LIMIT :limit")
                             .c_str());
        window.bind(row);
        row.bind(row.parameter(":pattern"), pattern);
        row.bind(row.parameter(":limit"), static_cast<qint64>(limit));
        collect_ids(row, ids);
        return json_array(ids);
    }
    if (q.text_matches) {
        if (add_known_text_matches(s, *q.text_matches, window, limit, ids))
            return json_array(ids);
    } else {
        if (add_from_newest_rows(s, pattern, window, limit, ids))
            return json_array(ids);
        const qint64 ledger = s.scalar_int("SELECT MAX(id) FROM stock_history").value_or(0);
        if (defer_long_read && ledger > kShortLedger) {
            *pending = true;
            return json_array(ids);
        }
    }
    for (const auto& found : read_whole_ledger(s, pattern, window, limit))
        ids.insert(found.second);
    return json_array(ids);
}

StockHistoryRecord ledger_record(const RowReader& row)
{
    StockHistoryRecord r;
    r.id = row.integer(0);
    r.product_name = row.text(1);
    r.quantity_changed = row.real(2);
    r.change_type = row.text(3);
    r.reference = row.is_null(4) ? QStringLiteral("-") : row.text(4);
    r.notes = row.text(5);
    r.stored_at = row.text(6);
    r.date = timestamps::to_local_text(r.stored_at, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    r.reason = row.text(7);
    r.sold_by_weight = row.integer(8) != 0;
    return r;
}

} // namespace

namespace ledger_search {

Page read_page(const StockHistoryQuery& q, bool defer_long_read)
{
    Page page;
    page.rows = run_operation(
        [&] {
            return get_db_read_session([&](Session& s) {
                std::vector<StockHistoryRecord> list;
                const int limit = std::max(1, q.limit);
                const LedgerWindow window = window_of(q);
                const char* const columns =
                    "SELECT h.id, p.name, h.quantity_changed, h.change_type, h.reference_id, "
                    "h.notes, h.created_at, h.reason, IFNULL(p.sold_by_weight, 0) FROM ";
                std::string sql;
                QString ids;
                if (q.search.isEmpty()) {
                    sql = std::string(columns) +
                          "stock_history h JOIN products p ON p.id = h.product_id WHERE 1" +
                          window.sql();
                } else {
                    ids = matching_ledger_ids(s, q, window, limit, defer_long_read,
                                              &page.text_pending);
                    if (ids == QLatin1String("[]"))
                        return list;
                    // The few matching rows drive the query, never a walk of the ledger.
                    sql = std::string(columns) +
                          "json_each(:ids) j CROSS JOIN stock_history h ON h.id = j.value "
                          "JOIN products p ON p.id = h.product_id";
                }
                sql += std::string(kNewestFirst) + " LIMIT :limit";
                RowReader row(s, sql.c_str());
                if (q.search.isEmpty())
                    window.bind(row);
                else
                    row.bind(row.parameter(":ids"), ids);
                row.bind(row.parameter(":limit"), static_cast<qint64>(limit));
                while (row.next())
                    list.push_back(ledger_record(row));
                return list;
            });
        },
        [](const QString& e) {
            logger::error(QStringLiteral("Error fetching stock logs: ") + e);
            return std::vector<StockHistoryRecord>{};
        });
    return page;
}

std::optional<LedgerTextMatches> text_matches(const StockHistoryQuery& query, int keep,
                                              std::shared_ptr<const std::atomic_bool> stop)
{
    return run_operation(
        [&]() -> std::optional<LedgerTextMatches> {
            const StopWhenSet stopping(stop);
            return get_db_read_session([&](Session& s) {
                // A worker's connection reads in single passes, which a large
                // page cache does not help: it keeps SQLite's small default.
                s.exec("PRAGMA cache_size = -2048");
                StockHistoryQuery whole = query;
                whole.after.reset();
                const int wanted = std::max(1, keep);
                const auto newest =
                    read_whole_ledger(s, pattern_of(query.search), window_of(whole), wanted);
                LedgerTextMatches found;
                for (const auto& row : newest)
                    found.ids.push_back(row.second);
                if (static_cast<int>(newest.size()) == wanted)
                    found.complete_after = StockHistoryCursor{
                        QString::fromStdString(newest.back().first), newest.back().second};
                return found;
            });
        },
        [&](const QString& e) -> std::optional<LedgerTextMatches> {
            if (!stop->load())
                logger::error(QStringLiteral("Error searching stock logs: ") + e);
            return std::nullopt;
        });
}

} // namespace ledger_search
