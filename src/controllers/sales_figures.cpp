#include "controllers/sales_figures.h"

#include "config.h"
#include "database/connection.h"
#include "database/row_reader.h"
#include "timestamps.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

namespace sales_figures {

void Totals::add(const Totals& other)
{
    count += other.count;
    total_amount += other.total_amount;
    discount_amount += other.discount_amount;
    tax_amount += other.tax_amount;
    net_amount += other.net_amount;
}

namespace {

// Each line's product is a random place in a table of megabytes: lines are
// taken a batch at a time and their entries fetched ahead, so the waits for
// memory overlap instead of adding up. The sums still run in line order.
template <typename Table> class LineBatch
{
public:
    explicit LineBatch(Table& sums) : m_sums(sums) { m_lines.reserve(kSize); }
    ~LineBatch() { flush(); }
    LineBatch(const LineBatch&) = delete;
    LineBatch& operator=(const LineBatch&) = delete;

    // `unit_cost` is nullopt for a line recorded before lines kept their cost.
    void add(qint64 product_id, double quantity, double unit_price, double total,
             std::optional<double> unit_cost)
    {
        m_lines.push_back({product_id, quantity, unit_price, total, unit_cost});
        if (m_lines.size() == kSize)
            flush();
    }

    void flush()
    {
        for (const Line& l : m_lines)
            m_sums.prefetch(l.product_id);
        for (const Line& l : m_lines) {
            m_sums.add_line(l.product_id, l.quantity, l.total, l.unit_price * l.quantity,
                            l.unit_cost ? std::optional<double>(*l.unit_cost * l.quantity)
                                        : std::nullopt);
        }
        m_lines.clear();
    }

private:
    static constexpr size_t kSize = 256;
    struct Line
    {
        qint64 product_id;
        double quantity;
        double unit_price;
        double total;
        std::optional<double> unit_cost;
    };
    Table& m_sums;
    std::vector<Line> m_lines;
};

std::optional<double> cost_of(const RowReader& line, int column)
{
    if (line.is_null(column))
        return std::nullopt;
    return line.real(column);
}

template <typename Table>
void add_sales(Session& s, const QString& first, const QString& past, Totals& totals, Table& sums)
{
    // The completed sales of the stretch and their totals.
    std::vector<qint64> ids;
    {
        RowReader sale(
            s, "SELECT id, total_amount, discount_amount, tax_amount, net_amount "
               "FROM sales WHERE created_at >= ? AND created_at < ? AND status = 'Completed'");
        sale.bind(1, first).bind(2, past);
        while (sale.next()) {
            ids.push_back(sale.integer(0));
            totals.total_amount += sale.real(1);
            totals.discount_amount += sale.real(2);
            totals.tax_amount += sale.real(3);
            totals.net_amount += sale.real(4);
        }
    }
    totals.count += static_cast<qint64>(ids.size());
    if (ids.empty())
        return;
    // Usually in order already (ids grow with time).
    if (!std::is_sorted(ids.begin(), ids.end()))
        std::sort(ids.begin(), ids.end());

    // Their lines, read once in sale order.
    LineBatch<Table> batch(sums);
    const qint64 lo = ids.front();
    const qint64 hi = ids.back();
    if (static_cast<qint64>(ids.size()) * 4 >= hi - lo + 1) {
        // Sale ids grow with time, so the stretch's sales are (nearly) all
        // the ids between its first and last: one range read.
        std::vector<bool> wanted(static_cast<size_t>(hi - lo + 1), false);
        for (const qint64 id : ids)
            wanted[static_cast<size_t>(id - lo)] = true;
        RowReader line(s, "SELECT sale_id, product_id, quantity, unit_price, total_amount, "
                          "unit_cost FROM sale_items WHERE sale_id BETWEEN ? AND ?");
        line.bind(1, lo).bind(2, hi);
        while (line.next()) {
            if (wanted[static_cast<size_t>(line.integer(0) - lo)])
                batch.add(line.integer(1), line.real(2), line.real(3), line.real(4),
                          cost_of(line, 5));
        }
    } else {
        // Scattered ids (a clock that was set back): sale by sale.
        RowReader line(s, "SELECT product_id, quantity, unit_price, total_amount, unit_cost "
                          "FROM sale_items WHERE sale_id = ?");
        for (const qint64 id : ids) {
            line.reset();
            line.bind(1, id);
            while (line.next())
                batch.add(line.integer(0), line.real(1), line.real(2), line.real(3),
                          cost_of(line, 4));
        }
    }
}

template <typename Table>
void subtract_returns(Session& s, const QString& first, const QString& past, Totals& totals,
                      Table& sums)
{
    // A return counts on the day it was made, whatever its sale's day: the
    // figures of the day the money went back out. Its columns are those of a
    // sale (taxable value after discounts, discount, tax, refund), so they
    // come off the same totals. The count of invoices stays: a credit note
    // takes goods back, it does not unmake the invoice.
    {
        RowReader ret(s, "SELECT total_amount, discount_amount, tax_amount, net_amount "
                         "FROM sale_returns WHERE created_at >= ? AND created_at < ?");
        ret.bind(1, first).bind(2, past);
        while (ret.next()) {
            totals.total_amount -= ret.real(0);
            totals.discount_amount -= ret.real(1);
            totals.tax_amount -= ret.real(2);
            totals.net_amount -= ret.real(3);
        }
    }
    // Each line's goods leave the quantity, revenue, gross and cost they were
    // sold with: its revenue is its sale line's total pro rata, the basis a
    // product's revenue is counted on (a discount on the whole bill is not
    // in it), so a line returned in full leaves nothing behind. Goods written
    // off as damaged leave the cost too: the margin is that of the goods that
    // stayed sold, and the write-off is a loss of stock, recorded in the
    // ledger like any other damaged goods, not a cost of a sale.
    LineBatch<Table> batch(sums);
    RowReader line(s, "SELECT i.product_id, i.quantity, i.unit_price, "
                      "si.total_amount * i.quantity / si.quantity, i.unit_cost "
                      "FROM sale_returns r JOIN sale_return_items i ON i.return_id = r.id "
                      "JOIN sale_items si ON si.id = i.sale_item_id "
                      "WHERE r.created_at >= ? AND r.created_at < ?");
    line.bind(1, first).bind(2, past);
    while (line.next())
        batch.add(line.integer(0), -line.real(1), line.real(2), -line.real(3), cost_of(line, 4));
}

} // namespace

template <typename Table>
void add_stretch(Session& s, const QString& first, const QString& past, Totals& totals, Table& sums)
{
    add_sales(s, first, past, totals, sums);
    subtract_returns(s, first, past, totals, sums);
}

template void add_stretch(Session&, const QString&, const QString&, Totals&, ProductSumsTable&);
template void add_stretch(Session&, const QString&, const QString&, Totals&, ReportSumsTable&);

namespace {

// The stored-form start of a UTC day (no fraction), as local_days gives the
// start of a local day, so both order alike against stored timestamps.
QString day_start(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
}

QDate first_of_month(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

QDate next_of(const Period& p)
{
    switch (p.span) {
    case Period::Span::Day:
        return p.first_day.addDays(1);
    case Period::Span::Month:
        return p.first_day.addMonths(1);
    case Period::Span::Quarter:
        break;
    }
    return p.first_day.addMonths(3);
}

} // namespace

QString Period::key() const
{
    switch (span) {
    case Span::Day:
        return first_day.toString(QStringLiteral("yyyy-MM-dd"));
    case Span::Month:
        return first_day.toString(QStringLiteral("yyyy-MM"));
    case Span::Quarter:
        break;
    }
    return QStringLiteral("%1-Q%2").arg(first_day.year()).arg((first_day.month() - 1) / 3 + 1);
}

std::vector<Period> Period::parts() const
{
    if (span != Span::Quarter)
        return {*this};
    return {{first_day, Span::Month},
            {first_day.addMonths(1), Span::Month},
            {first_day.addMonths(2), Span::Month}};
}

Split split(const QString& first, const QString& past, const QDateTime& now_utc)
{
    Split out;
    if (past <= first)
        return out;
    const auto from = timestamps::from_stored(first);
    const auto to = timestamps::from_stored(past);
    if (from && to) {
        // The whole UTC days inside the range that have ended.
        QDate d0 = from->date();
        if (day_start(d0) < first)
            d0 = d0.addDays(1);
        QDate d1 = to->date();
        const QDate today = now_utc.toUTC().date();
        if (today < d1)
            d1 = today;
        if (d0 < d1) {
            // Whole months among them; single days before and after.
            QDate a = first_of_month(d0) == d0 ? d0 : first_of_month(d0).addMonths(1);
            QDate b = first_of_month(d1);
            if (!(a < b))
                a = b = d1;
            // Calendar quarters among the months: a long range reads a
            // quarter's summary where it would read three months'.
            for (QDate d = d0; d < std::min(a, d1); d = d.addDays(1))
                out.periods.push_back({d, Period::Span::Day});
            for (QDate m = a; m < b;) {
                if (m.month() % 3 == 1 && !(b < m.addMonths(3))) {
                    out.periods.push_back({m, Period::Span::Quarter});
                    m = m.addMonths(3);
                } else {
                    out.periods.push_back({m, Period::Span::Month});
                    m = m.addMonths(1);
                }
            }
            for (QDate d = std::max(b, d0); d < d1; d = d.addDays(1))
                out.periods.push_back({d, Period::Span::Day});
            if (first < day_start(d0))
                out.stretches.emplace_back(first, day_start(d0));
            if (day_start(d1) < past)
                out.stretches.emplace_back(day_start(d1), past);
            return out;
        }
    }
    out.stretches.emplace_back(first, past);
    return out;
}

namespace {

// The blob's layout: one 48-byte record per product sold in the period, in
// ascending id order: id (int64), Σ quantity, Σ line total, Σ unit price ×
// quantity, Σ recorded unit cost × quantity, Σ quantity without a recorded
// cost (float64), all little-endian, each net of the period's returns (the
// returned goods come off the period of their return). A quarter's records
// are the sums of its months' records. A summary of another layout (1: the
// first four only, from before lines kept their cost; 2: sales only, from
// before returns) is built again.
constexpr int kLayout = 3;
constexpr size_t kRecord = 48;

void put(char* at, quint64 bits)
{
    qToLittleEndian(bits, at);
}

void put(char* at, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    put(at, bits);
}

double real_at(const char* at)
{
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct Summary
{
    Totals totals;
    QByteArray products;
};

// Adds whole records to the sums.
template <typename Table> void merge_records(const char* products, size_t size, Table& sums)
{
    sums.expect(size / kRecord);
    for (const char* end = products + size; products != end; products += kRecord) {
        sums.add_record(static_cast<qint64>(qFromLittleEndian<quint64>(products)),
                        {real_at(products + 8), real_at(products + 16), real_at(products + 24),
                         real_at(products + 32), real_at(products + 40)});
    }
}

QByteArray records_of(const ProductSumsTable& table)
{
    QByteArray records;
    records.resize(static_cast<qsizetype>(table.size()) * static_cast<qsizetype>(kRecord));
    char* out = records.data();
    table.for_each([&](qint64 id, const ProductSums& p) {
        put(out, static_cast<quint64>(id));
        put(out + 8, p.quantity);
        put(out + 16, p.revenue);
        put(out + 24, p.gross);
        put(out + 32, p.cost);
        put(out + 40, p.uncosted_quantity);
        out += kRecord;
    });
    return records;
}

Summary build_period(Session& s, const Period& period, qint64 max_product_id)
{
    Summary built;
    ProductSumsTable table(max_product_id);
    add_stretch(s, day_start(period.first_day), day_start(next_of(period)), built.totals, table);
    built.products = records_of(table);
    return built;
}

// A stored summary that still holds, without its records.
struct Stored
{
    qint64 rowid = 0;
    qint64 changes = 0; // what its period's counter (a quarter: its months' counters together) was
    Totals totals;
    size_t size = 0; // bytes of records
};

// A month's or a day's summary holds while nothing of its period changed
// since it was built: its counter is still the period's. A quarter's holds
// while its months' counters add up to what they did when it was made
// (a counter only grows). A blob whose size does not fit the layout does not
// hold, so the period is built again.
std::optional<Stored> find_stored(Session& s, const Period& period)
{
    const bool quarter = period.span == Period::Span::Quarter;
    RowReader row(
        s, quarter
               ? "SELECT m.rowid, m.changes, m.sale_count, m.total_amount, m.discount_amount, "
                 "m.tax_amount, m.net_amount, length(m.products) FROM sales_period_summary m "
                 "WHERE m.period = ?1 AND m.layout = ?2 AND m.changes = (SELECT SUM(changes) FROM "
                 "sales_period_changes WHERE period IN (?3, ?4, ?5)) AND (SELECT COUNT(*) FROM "
                 "sales_period_changes WHERE period IN (?3, ?4, ?5)) = 3"
               : "SELECT m.rowid, m.changes, m.sale_count, m.total_amount, m.discount_amount, "
                 "m.tax_amount, m.net_amount, length(m.products) FROM sales_period_summary m "
                 "JOIN sales_period_changes c ON c.period = m.period AND c.changes = m.changes "
                 "WHERE m.period = ?1 AND m.layout = ?2");
    row.bind(1, period.key()).bind(2, static_cast<qint64>(kLayout));
    if (quarter) {
        int index = 3;
        for (const Period& month : period.parts())
            row.bind(index++, month.key());
    }
    if (!row.next())
        return std::nullopt;
    Stored stored;
    stored.rowid = row.integer(0);
    stored.changes = row.integer(1);
    stored.totals = {row.integer(2), row.real(3), row.real(4), row.real(5), row.real(6)};
    stored.size = static_cast<size_t>(row.integer(7));
    if (stored.size % kRecord != 0)
        return std::nullopt;
    return stored;
}

// Reads the records a slice at a time into one buffer kept for the thread:
// a quarter of a large catalogue is tens of megabytes, never copied whole.
template <typename Table> void merge_blob(Session& s, qint64 rowid, size_t size, Table& sums)
{
    sqlite3* db = s.db().getHandle();
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db, "main", "sales_period_summary", "products", rowid, 0, &blob) !=
        SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_blob_close(blob);
        throw std::runtime_error(message);
    }
    thread_local std::vector<char> buffer(kRecord * 4096);
    sums.expect(size / kRecord);
    int rc = SQLITE_OK;
    for (size_t offset = 0; offset < size && rc == SQLITE_OK;) {
        const size_t n = std::min(buffer.size(), size - offset);
        rc = sqlite3_blob_read(blob, buffer.data(), static_cast<int>(n), static_cast<int>(offset));
        if (rc == SQLITE_OK) {
            merge_records(buffer.data(), n, sums);
            offset += n;
        }
    }
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK)
        throw std::runtime_error(sqlite3_errstr(rc));
}

// Adds the period's stored summary when it holds; the counter it holds for.
template <typename Table>
std::optional<qint64> merge_stored(Session& s, const Period& period, Totals& totals, Table& sums)
{
    const auto stored = find_stored(s, period);
    if (!stored)
        return std::nullopt;
    merge_blob(s, stored->rowid, stored->size, sums);
    totals.add(stored->totals);
    return stored->changes;
}

std::function<void(const QString&)> g_period_built_hook;

// Held while a period is built and stored, so that two reports (the screen's
// and an export, say) never build the same period at once: the second waits,
// then finds it in the summary.
std::mutex g_building;

// How long a summary write waits for another writer (a checkout takes
// milliseconds): a busy store is not worth holding the report up for.
constexpr int kStoreWaitMs = 1000;

void store(const Period& period, qint64 changes, const Summary& summary)
{
    const QString key = period.key();
    const bool quarter = period.span == Period::Span::Quarter;
    try {
        Database::BusyWait wait(kStoreWaitMs);
        get_db_session([&](Session& s) {
            // Stored only when nothing of the period was written after the
            // snapshots it was built from; the next report builds it otherwise.
            SQLite::Statement insert(
                s.db(),
                quarter
                    ? "INSERT OR REPLACE INTO sales_period_summary (period, changes, layout, "
                      "sale_count, total_amount, discount_amount, tax_amount, net_amount, "
                      "products) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9 WHERE (SELECT "
                      "SUM(changes) FROM sales_period_changes WHERE period IN (?10, ?11, ?12)) = "
                      "?2 AND (SELECT COUNT(*) FROM sales_period_changes WHERE period IN (?10, "
                      "?11, ?12)) = 3"
                    : "INSERT OR REPLACE INTO sales_period_summary (period, changes, layout, "
                      "sale_count, total_amount, discount_amount, tax_amount, net_amount, "
                      "products) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9 WHERE EXISTS "
                      "(SELECT 1 FROM sales_period_changes WHERE period = ?1 AND changes = ?2)");
            insert.bind(1, key.toStdString());
            insert.bind(2, static_cast<int64_t>(changes));
            insert.bind(3, kLayout);
            insert.bind(4, static_cast<int64_t>(summary.totals.count));
            insert.bind(5, summary.totals.total_amount);
            insert.bind(6, summary.totals.discount_amount);
            insert.bind(7, summary.totals.tax_amount);
            insert.bind(8, summary.totals.net_amount);
            insert.bindNoCopy(9, summary.products.constData(),
                              static_cast<int>(summary.products.size()));
            if (quarter) {
                int index = 10;
                for (const Period& month : period.parts())
                    insert.bind(index++, month.key().toStdString());
            }
            insert.exec();
        });
    } catch (const std::exception& e) {
        logger::warning(QStringLiteral("Could not store the sales summary of %1: %2")
                            .arg(key, QString::fromUtf8(e.what())));
    }
}

// Counts the months and days built from their sales.
class Builds
{
public:
    Builds(const BuildProgress& progress, int total) : m_progress(progress), m_total(total)
    {
        if (m_progress && m_total > 0)
            m_progress(0, m_total);
    }
    void one_done()
    {
        ++m_done;
        if (m_progress)
            m_progress(m_done, std::max(m_done, m_total));
    }

private:
    const BuildProgress& m_progress;
    int m_total;
    int m_done = 0;
};

// Adds a month or a day: from its summary where it holds, otherwise built
// from its sales in one snapshot and stored. The counter its figures hold
// for; none when it has no counter (it could not be given one).
template <typename Table>
std::optional<qint64> add_month_or_day(const Period& period, qint64 max_product_id, Totals& totals,
                                       Table& sums, Builds& builds)
{
    const QString key = period.key();
    std::optional<Summary> fresh;
    std::optional<qint64> changes;
    // One snapshot: its summary, or its sales and the counter they were read
    // under. No write lock is held meanwhile.
    get_db_read_session([&](Session& s) {
        changes = merge_stored(s, period, totals, sums);
        if (changes)
            return;
        changes = s.scalar_int("SELECT changes FROM sales_period_changes WHERE period = ?", key);
        fresh = build_period(s, period, max_product_id);
        if (g_period_built_hook)
            g_period_built_hook(key);
        merge_records(fresh->products.constData(), static_cast<size_t>(fresh->products.size()),
                      sums);
        totals.add(fresh->totals);
    });
    if (fresh) {
        if (changes)
            store(period, *changes, *fresh);
        builds.one_done();
    }
    return changes;
}

// Adds a quarter: from its summary where it holds, otherwise made of its
// months' figures (each from its own summary or its sales) and stored.
template <typename Table>
void add_quarter(const Period& quarter, qint64 max_product_id, Totals& totals, Table& sums,
                 Builds& builds)
{
    if (get_db_read_session(
            [&](Session& s) { return merge_stored(s, quarter, totals, sums).has_value(); }))
        return;
    Summary whole;
    std::optional<qint64> changes = 0;
    {
        ProductSumsTable months(max_product_id);
        for (const Period& month : quarter.parts()) {
            const auto counted =
                add_month_or_day(month, max_product_id, whole.totals, months, builds);
            changes =
                changes && counted ? std::optional<qint64>(*changes + *counted) : std::nullopt;
        }
        whole.products = records_of(months);
    }
    merge_records(whole.products.constData(), static_cast<size_t>(whole.products.size()), sums);
    totals.add(whole.totals);
    if (changes)
        store(quarter, *changes, whole);
}

// The months and days that have no summary that holds, and so will be built.
int count_builds(const std::vector<Period>& periods)
{
    return get_db_read_session([&](Session& s) {
        int count = 0;
        for (const Period& period : periods) {
            if (period.span == Period::Span::Quarter && find_stored(s, period))
                continue;
            for (const Period& part : period.parts())
                count += find_stored(s, part) ? 0 : 1;
        }
        return count;
    });
}

} // namespace

std::optional<Totals> kept_day_totals(Session& s, const QDate& day)
{
    if (const auto stored = find_stored(s, {day, Period::Span::Day}))
        return stored->totals;
    return std::nullopt;
}

void set_period_built_hook(std::function<void(const QString& key)> hook)
{
    g_period_built_hook = std::move(hook);
}

template <typename Table>
void add_periods(const std::vector<Period>& periods, qint64 max_product_id, Totals& totals,
                 Table& sums, const BuildProgress& progress)
{
    if (periods.empty())
        return;
    // A month or day gets its change counter before it is first built, so a
    // sale written into it while it is being built is noticed when it is
    // stored. A quarter has none of its own: its months' counters serve it.
    std::vector<QString> uncounted = get_db_read_session([&](Session& s) {
        std::vector<QString> keys;
        RowReader row(s, "SELECT 1 FROM sales_period_changes WHERE period = ?");
        for (const Period& period : periods) {
            for (const Period& part : period.parts()) {
                row.reset();
                row.bind(1, part.key());
                if (!row.next())
                    keys.push_back(part.key());
            }
        }
        return keys;
    });
    if (!uncounted.empty()) {
        try {
            Database::BusyWait wait(kStoreWaitMs);
            get_db_session([&](Session& s) {
                for (const QString& key : uncounted)
                    s.exec("INSERT OR IGNORE INTO sales_period_changes (period, changes) VALUES "
                           "(?, 0)",
                           key);
            });
        } catch (const std::exception& e) {
            logger::warning(QStringLiteral("Could not store the sales summary of %1: %2")
                                .arg(uncounted.front(), QString::fromUtf8(e.what())));
        }
    }

    Builds builds(progress, progress ? count_builds(periods) : 0);
    for (const Period& period : periods) {
        // Most reports find every period in the summary: those need no lock.
        if (get_db_read_session(
                [&](Session& s) { return merge_stored(s, period, totals, sums).has_value(); }))
            continue;
        std::lock_guard<std::mutex> building(g_building);
        if (period.span == Period::Span::Quarter)
            add_quarter(period, max_product_id, totals, sums, builds);
        else
            add_month_or_day(period, max_product_id, totals, sums, builds);
    }
}

template void add_periods(const std::vector<Period>&, qint64, Totals&, ReportSumsTable&,
                          const BuildProgress&);

} // namespace sales_figures
