#include "controllers/sales_figures.h"

#include "config.h"
#include "database/connection.h"
#include "database/row_reader.h"
#include "timestamps.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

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

// Beyond this many ids the flat array would cost more memory than it saves time.
constexpr qint64 kMaxFlatIds = 4'000'000;

} // namespace

ProductSumsTable::ProductSumsTable(qint64 max_id) : m_max_id(max_id)
{
    // A map entry costs about what a slot does: past an eighth of the ids the
    // array is the smaller, and the faster.
    if (max_id >= 0 && max_id < kMaxFlatIds)
        m_flat_from = std::max<size_t>(1, static_cast<size_t>(max_id + 1) / 8);
}

void ProductSumsTable::make_flat()
{
    m_flat.resize(static_cast<size_t>(m_max_id) + 1);
    m_present.resize(m_flat.size() / 64 + 1);
    for (auto it = m_map.begin(); it != m_map.end();) {
        if (it->first >= 0 && it->first <= m_max_id) {
            const auto id = static_cast<size_t>(it->first);
            set_present(id);
            m_flat[id] = it->second;
            it = m_map.erase(it);
        } else {
            ++it;
        }
    }
    m_in_range = 0;
    // The map keeps only the ids beyond the array: its buckets go with the rest.
    std::unordered_map<qint64, ProductSums>(m_map.begin(), m_map.end()).swap(m_map);
}

ProductSums* ProductSumsTable::find(qint64 id)
{
    if (in_flat(id)) {
        const auto slot = static_cast<size_t>(id);
        return present(slot) ? &m_flat[slot] : nullptr;
    }
    auto found = m_map.find(id);
    return found == m_map.end() ? nullptr : &found->second;
}

ProductSums& ProductSumsTable::at(qint64 id)
{
    const bool in_range = id >= 0 && id <= m_max_id;
    if (m_flat_from > 0 && m_flat.empty() && in_range && m_in_range >= m_flat_from)
        make_flat();
    if (in_flat(id)) {
        const auto slot = static_cast<size_t>(id);
        if (!present(slot)) {
            set_present(slot);
            ++m_count;
        }
        return m_flat[slot];
    }
    const auto [it, added] = m_map.try_emplace(id);
    if (added) {
        ++m_count;
        if (in_range)
            ++m_in_range;
    }
    return it->second;
}

namespace {

// Each line's product is a random place in a table of megabytes: lines are
// taken a batch at a time and their entries fetched ahead, so the waits for
// memory overlap instead of adding up. The sums still run in line order.
class LineBatch
{
public:
    explicit LineBatch(ProductSumsTable& sums) : m_sums(sums) { m_lines.reserve(kSize); }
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
            ProductSums& p = m_sums.at(l.product_id);
            p.quantity += l.quantity;
            p.revenue += l.total;
            p.gross += l.unit_price * l.quantity;
            if (l.unit_cost)
                p.cost += *l.unit_cost * l.quantity;
            else
                p.uncosted_quantity += l.quantity;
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
    ProductSumsTable& m_sums;
    std::vector<Line> m_lines;
};

std::optional<double> cost_of(const RowReader& line, int column)
{
    if (line.is_null(column))
        return std::nullopt;
    return line.real(column);
}

void add_sales(Session& s, const QString& first, const QString& past, Totals& totals,
               ProductSumsTable& sums)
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
    LineBatch batch(sums);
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

void subtract_returns(Session& s, const QString& first, const QString& past, Totals& totals,
                      ProductSumsTable& sums)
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
    LineBatch batch(sums);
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

void add_stretch(Session& s, const QString& first, const QString& past, Totals& totals,
                 ProductSumsTable& sums)
{
    add_sales(s, first, past, totals, sums);
    subtract_returns(s, first, past, totals, sums);
}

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
    return p.whole_month ? p.first_day.addMonths(1) : p.first_day.addDays(1);
}

} // namespace

QString Period::key() const
{
    return first_day.toString(whole_month ? QStringLiteral("yyyy-MM")
                                          : QStringLiteral("yyyy-MM-dd"));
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
            for (QDate d = d0; d < std::min(a, d1); d = d.addDays(1))
                out.periods.push_back({d, false});
            for (QDate m = a; m < b; m = m.addMonths(1))
                out.periods.push_back({m, true});
            for (QDate d = std::max(b, d0); d < d1; d = d.addDays(1))
                out.periods.push_back({d, false});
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
// returned goods come off the period of their return). A summary of another
// layout (1: the first four only, from before lines kept their cost; 2: sales
// only, from before returns) is built again.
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

// Adds a period's summary to the report's figures. A blob whose size does not
// fit the layout is refused (nothing added) so the period is built again.
bool merge(const Totals& period_totals, const char* products, size_t size, Totals& totals,
           ProductSumsTable& sums)
{
    if (size % kRecord != 0)
        return false;
    totals.add(period_totals);
    for (const char* end = products + size; products != end; products += kRecord) {
        ProductSums& p = sums.at(static_cast<qint64>(qFromLittleEndian<quint64>(products)));
        p.quantity += real_at(products + 8);
        p.revenue += real_at(products + 16);
        p.gross += real_at(products + 24);
        p.cost += real_at(products + 32);
        p.uncosted_quantity += real_at(products + 40);
    }
    return true;
}

Summary build_period(Session& s, const Period& period, qint64 max_product_id)
{
    Summary built;
    ProductSumsTable table(max_product_id);
    add_stretch(s, day_start(period.first_day), day_start(next_of(period)), built.totals, table);
    built.products.resize(static_cast<qsizetype>(table.size()) * static_cast<qsizetype>(kRecord));
    char* out = built.products.data();
    table.for_each([&](qint64 id, const ProductSums& p) {
        put(out, static_cast<quint64>(id));
        put(out + 8, p.quantity);
        put(out + 16, p.revenue);
        put(out + 24, p.gross);
        put(out + 32, p.cost);
        put(out + 40, p.uncosted_quantity);
        out += kRecord;
    });
    return built;
}

// Adds the period's stored summary when it holds: nothing of its period
// changed since it was built, so its counter is still the period's.
bool merge_stored(Session& s, const QString& key, Totals& totals, ProductSumsTable& sums)
{
    RowReader row(
        s, "SELECT m.sale_count, m.total_amount, m.discount_amount, m.tax_amount, m.net_amount, "
           "m.products FROM sales_period_summary m JOIN sales_period_changes c "
           "ON c.period = m.period AND c.changes = m.changes WHERE m.period = ? AND m.layout = ?");
    row.bind(1, key).bind(2, static_cast<qint64>(kLayout));
    if (!row.next())
        return false;
    const Totals stored{row.integer(0), row.real(1), row.real(2), row.real(3), row.real(4)};
    const auto [data, size] = row.blob(5);
    return merge(stored, data, size, totals, sums);
}

std::function<void(const QString&)> g_period_built_hook;

// How long a summary write waits for another writer (a checkout takes
// milliseconds): a busy store is not worth holding the report up for.
constexpr int kStoreWaitMs = 1000;

void store(const QString& key, qint64 changes, const Summary& summary)
{
    try {
        Database::BusyWait wait(kStoreWaitMs);
        get_db_session([&](Session& s) {
            // Stored only when no sale of the period was written after the
            // snapshot it was built from; the next report builds it otherwise.
            SQLite::Statement insert(
                s.db(),
                "INSERT OR REPLACE INTO sales_period_summary (period, changes, layout, sale_count, "
                "total_amount, discount_amount, tax_amount, net_amount, products) "
                "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9 WHERE EXISTS "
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
            insert.exec();
        });
    } catch (const std::exception& e) {
        logger::warning(QStringLiteral("Could not store the sales summary of %1: %2")
                            .arg(key, QString::fromUtf8(e.what())));
    }
}

} // namespace

void set_period_built_hook(std::function<void(const QString& key)> hook)
{
    g_period_built_hook = std::move(hook);
}

void add_periods(const std::vector<Period>& periods, qint64 max_product_id, Totals& totals,
                 ProductSumsTable& sums)
{
    if (periods.empty())
        return;
    // A period gets its change counter before it is first built, so a sale
    // written into it while it is being built is noticed when it is stored.
    std::vector<QString> uncounted = get_db_read_session([&](Session& s) {
        std::vector<QString> keys;
        RowReader row(s, "SELECT 1 FROM sales_period_changes WHERE period = ?");
        for (const Period& p : periods) {
            row.reset();
            row.bind(1, p.key());
            if (!row.next())
                keys.push_back(p.key());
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

    for (const Period& period : periods) {
        const QString key = period.key();
        std::optional<Summary> fresh;
        std::optional<qint64> changes;
        // One snapshot per period: its summary, or its sales and the counter
        // they were read under. No write lock is held meanwhile.
        get_db_read_session([&](Session& s) {
            if (merge_stored(s, key, totals, sums))
                return;
            changes =
                s.scalar_int("SELECT changes FROM sales_period_changes WHERE period = ?", key);
            fresh = build_period(s, period, max_product_id);
            if (g_period_built_hook)
                g_period_built_hook(key);
            merge(fresh->totals, fresh->products.constData(),
                  static_cast<size_t>(fresh->products.size()), totals, sums);
        });
        if (fresh && changes)
            store(key, *changes, *fresh);
    }
}

} // namespace sales_figures
