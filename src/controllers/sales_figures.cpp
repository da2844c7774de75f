#include "sales_figures.h"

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

ProductSumsTable::ProductSumsTable(qint64 max_id)
{
    if (max_id >= 0 && max_id < kMaxFlatIds)
        m_flat.resize(static_cast<size_t>(max_id) + 1);
}

ProductSums* ProductSumsTable::find(qint64 id)
{
    if (in_flat(id)) {
        Slot& slot = m_flat[static_cast<size_t>(id)];
        return slot.present ? &slot.sums : nullptr;
    }
    auto found = m_map.find(id);
    return found == m_map.end() ? nullptr : &found->second;
}

ProductSums& ProductSumsTable::at(qint64 id)
{
    if (in_flat(id)) {
        Slot& slot = m_flat[static_cast<size_t>(id)];
        if (!slot.present) {
            slot.present = true;
            ++m_count;
        }
        return slot.sums;
    }
    const auto [it, added] = m_map.try_emplace(id);
    if (added)
        ++m_count;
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

    void add(qint64 product_id, double quantity, double unit_price, double total)
    {
        m_lines.push_back({product_id, quantity, unit_price, total});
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
    };
    ProductSumsTable& m_sums;
    std::vector<Line> m_lines;
};

} // namespace

void add_stretch(Session& s, const QString& first, const QString& past, Totals& totals, ProductSumsTable& sums)
{
    // The completed sales of the stretch and their totals.
    std::vector<qint64> ids;
    {
        RowReader sale(s, "SELECT id, total_amount, discount_amount, tax_amount, net_amount "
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
        RowReader line(s, "SELECT sale_id, product_id, quantity, unit_price, total_amount "
                          "FROM sale_items WHERE sale_id BETWEEN ? AND ?");
        line.bind(1, lo).bind(2, hi);
        while (line.next()) {
            if (wanted[static_cast<size_t>(line.integer(0) - lo)])
                batch.add(line.integer(1), line.real(2), line.real(3), line.real(4));
        }
    } else {
        // Scattered ids (a clock that was set back): sale by sale.
        RowReader line(s, "SELECT product_id, quantity, unit_price, total_amount FROM sale_items WHERE sale_id = ?");
        for (const qint64 id : ids) {
            line.reset();
            line.bind(1, id);
            while (line.next())
                batch.add(line.integer(0), line.real(1), line.real(2), line.real(3));
        }
    }
}

QString month_key(const QDate& month)
{
    return month.toString(QStringLiteral("yyyy-MM"));
}

namespace {

// The stored-form start of a UTC month (no fraction), as local_days gives
// the start of a day, so both order alike against stored timestamps.
QString month_start(const QDate& month)
{
    return month.toString(QStringLiteral("yyyy-MM-01 00:00:00"));
}

QDate first_of(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

Split split(const QString& first, const QString& past, const QDateTime& now_utc)
{
    Split out;
    if (past <= first)
        return out;
    const auto from = timestamps::from_stored(first);
    const auto to = timestamps::from_stored(past);
    if (from && to) {
        QDate a = first_of(from->date());
        if (month_start(a) < first)
            a = a.addMonths(1);
        QDate b = first_of(to->date());
        const QDate current = first_of(now_utc.toUTC().date());
        if (current < b)
            b = current;
        if (a < b) {
            for (QDate m = a; m < b; m = m.addMonths(1))
                out.months.push_back(m);
            if (first < month_start(a))
                out.stretches.emplace_back(first, month_start(a));
            if (month_start(b) < past)
                out.stretches.emplace_back(month_start(b), past);
            return out;
        }
    }
    out.stretches.emplace_back(first, past);
    return out;
}

namespace {

// The blob's layout: one 32-byte record per product sold in the month, in
// ascending id order: id (int64), Σ quantity, Σ line total, Σ unit price ×
// quantity (float64), all little-endian. A summary of another layout is
// built again.
constexpr int kLayout = 1;
constexpr size_t kRecord = 32;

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

struct Month
{
    Totals totals;
    QByteArray products;
};

// Adds a month's summary to the report's figures. A blob whose size does not
// fit the layout is refused (nothing added) so the month is built again.
bool merge(const Totals& month_totals, const char* products, size_t size, Totals& totals, ProductSumsTable& sums)
{
    if (size % kRecord != 0)
        return false;
    totals.add(month_totals);
    for (const char* end = products + size; products != end; products += kRecord) {
        ProductSums& p = sums.at(static_cast<qint64>(qFromLittleEndian<quint64>(products)));
        p.quantity += real_at(products + 8);
        p.revenue += real_at(products + 16);
        p.gross += real_at(products + 24);
    }
    return true;
}

Month build_month(Session& s, const QDate& month, qint64 max_product_id)
{
    Month built;
    ProductSumsTable table(max_product_id);
    add_stretch(s, month_start(month), month_start(month.addMonths(1)), built.totals, table);
    built.products.resize(static_cast<qsizetype>(table.size() * kRecord));
    char* out = built.products.data();
    table.for_each([&](qint64 id, const ProductSums& p) {
        put(out, static_cast<quint64>(id));
        put(out + 8, p.quantity);
        put(out + 16, p.revenue);
        put(out + 24, p.gross);
        out += kRecord;
    });
    return built;
}

// Adds the month's stored summary when it holds: nothing of its month
// changed since it was built, so its counter is still the month's.
bool merge_stored(Session& s, const QString& key, Totals& totals, ProductSumsTable& sums)
{
    RowReader row(s, "SELECT m.sale_count, m.total_amount, m.discount_amount, m.tax_amount, m.net_amount, "
                     "m.products FROM sales_month_summary m JOIN sales_month_changes c "
                     "ON c.month = m.month AND c.changes = m.changes WHERE m.month = ? AND m.layout = ?");
    row.bind(1, key).bind(2, static_cast<qint64>(kLayout));
    if (!row.next())
        return false;
    const Totals stored{row.integer(0), row.real(1), row.real(2), row.real(3), row.real(4)};
    const auto [data, size] = row.blob(5);
    return merge(stored, data, size, totals, sums);
}

std::function<void(const QDate&)> g_month_built_hook;

// How long a summary write waits for another writer (a checkout takes
// milliseconds): a busy store is not worth holding the report up for.
constexpr int kStoreWaitMs = 1000;

void store(const QString& key, qint64 changes, const Month& month)
{
    try {
        Database::BusyWait wait(kStoreWaitMs);
        get_db_session([&](Session& s) {
            // Stored only when no sale of the month was written after the
            // snapshot it was built from; the next report builds it otherwise.
            SQLite::Statement insert(
                s.db(), "INSERT OR REPLACE INTO sales_month_summary (month, changes, layout, sale_count, "
                        "total_amount, discount_amount, tax_amount, net_amount, products) "
                        "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9 WHERE EXISTS "
                        "(SELECT 1 FROM sales_month_changes WHERE month = ?1 AND changes = ?2)");
            insert.bind(1, key.toStdString());
            insert.bind(2, static_cast<int64_t>(changes));
            insert.bind(3, kLayout);
            insert.bind(4, static_cast<int64_t>(month.totals.count));
            insert.bind(5, month.totals.total_amount);
            insert.bind(6, month.totals.discount_amount);
            insert.bind(7, month.totals.tax_amount);
            insert.bind(8, month.totals.net_amount);
            insert.bindNoCopy(9, month.products.constData(), static_cast<int>(month.products.size()));
            insert.exec();
        });
    } catch (const std::exception& e) {
        logger::warning(QStringLiteral("Could not store the sales summary of %1: %2")
                            .arg(key, QString::fromUtf8(e.what())));
    }
}

} // namespace

void set_month_built_hook(std::function<void(const QDate& month)> hook)
{
    g_month_built_hook = std::move(hook);
}

void add_months(const std::vector<QDate>& months, qint64 max_product_id, Totals& totals, ProductSumsTable& sums,
                int* built)
{
    if (months.empty())
        return;
    // A month gets its change counter before it is first built, so a sale
    // written into it while it is being built is noticed when it is stored.
    std::set<QString> counted;
    get_db_read_session([&](Session& s) {
        RowReader row(s, "SELECT month FROM sales_month_changes WHERE month >= ? AND month <= ?");
        row.bind(1, month_key(months.front())).bind(2, month_key(months.back()));
        while (row.next())
            counted.insert(row.text(0));
    });
    std::vector<QString> uncounted;
    for (const QDate& month : months) {
        if (!counted.count(month_key(month)))
            uncounted.push_back(month_key(month));
    }
    if (!uncounted.empty()) {
        try {
            Database::BusyWait wait(kStoreWaitMs);
            get_db_session([&](Session& s) {
                for (const QString& key : uncounted)
                    s.exec("INSERT OR IGNORE INTO sales_month_changes (month, changes) VALUES (?, 0)", key);
            });
        } catch (const std::exception& e) {
            logger::warning(QStringLiteral("Could not store the sales summary of %1: %2")
                                .arg(uncounted.front(), QString::fromUtf8(e.what())));
        }
    }

    for (const QDate& month : months) {
        const QString key = month_key(month);
        std::optional<Month> fresh;
        std::optional<qint64> changes;
        // One snapshot per month: its summary, or its sales and the counter
        // they were read under. No write lock is held meanwhile.
        get_db_read_session([&](Session& s) {
            if (merge_stored(s, key, totals, sums))
                return;
            changes = s.scalar_int("SELECT changes FROM sales_month_changes WHERE month = ?", key);
            fresh = build_month(s, month, max_product_id);
            if (g_month_built_hook)
                g_month_built_hook(month);
            merge(fresh->totals, fresh->products.constData(), static_cast<size_t>(fresh->products.size()), totals,
                  sums);
        });
        if (!fresh)
            continue;
        if (built)
            ++*built;
        if (changes)
            store(key, *changes, *fresh);
    }
}

} // namespace sales_figures
