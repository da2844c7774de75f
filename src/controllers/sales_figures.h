#pragma once

#include "database/session.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// The sums the sales report is made of, read from the store's sales and
// lines or from the summary of closed months and days. Internal to ReportController.
namespace sales_figures {

// The completed sales' count and totals; the totals net of the returns.
struct Totals
{
    qint64 count = 0;
    double total_amount = 0.0;
    double discount_amount = 0.0;
    double tax_amount = 0.0;
    double net_amount = 0.0;

    void add(const Totals& other);
};

// What one product's lines add up to. The margin needs Σ unit_price × quantity
// less the goods' cost: Σ unit_cost × quantity over the lines that recorded
// their cost at checkout, and, at report time, today's cost × the quantity of
// the older lines that did not. Today's cost is never summed here, so a
// summary stays right after a price change. A returned line's part counts
// negative, with the price and cost its sale line recorded.
struct ProductSums
{
    double quantity = 0.0;
    double revenue = 0.0;           // Σ line total_amount
    double gross = 0.0;             // Σ unit_price × quantity
    double cost = 0.0;              // Σ unit_cost × quantity, lines with a recorded cost
    double uncosted_quantity = 0.0; // Σ quantity, lines without one
};

// What a report keeps of a product: its line's figures and the quantity to
// be costed at today's cost. The rest of the margin (Σ unit_price × quantity
// less the recorded costs) is summed once for the whole report, so a report
// over most of a large catalogue holds three figures a product, not five.
struct ReportSums
{
    double quantity = 0.0;
    double revenue = 0.0;
    double uncosted_quantity = 0.0;
};

inline void add_line(ProductSums& p, double&, double quantity, double total, double gross,
                     const std::optional<double>& cost)
{
    p.quantity += quantity;
    p.revenue += total;
    p.gross += gross;
    if (cost)
        p.cost += *cost;
    else
        p.uncosted_quantity += quantity;
}

inline void add_line(ReportSums& p, double& margin, double quantity, double total, double gross,
                     const std::optional<double>& cost)
{
    p.quantity += quantity;
    p.revenue += total;
    if (cost) {
        margin += gross - *cost;
    } else {
        margin += gross;
        p.uncosted_quantity += quantity;
    }
}

inline void add_record(ProductSums& p, double&, const ProductSums& r)
{
    p.quantity += r.quantity;
    p.revenue += r.revenue;
    p.gross += r.gross;
    p.cost += r.cost;
    p.uncosted_quantity += r.uncosted_quantity;
}

inline void add_record(ReportSums& p, double& margin, const ProductSums& r)
{
    p.quantity += r.quantity;
    p.revenue += r.revenue;
    p.uncosted_quantity += r.uncosted_quantity;
    margin += r.gross - r.cost;
}

// Per-product sums keyed by product id: a flat array over the ids up to the
// catalogue's largest one once the products summed are a good part of the
// catalogue (a long range, or a small catalogue), a hash map before that and
// for the rest (ids of products deleted since, or a catalogue too sparse for
// an array). A few days of a large catalogue never cost the whole array.
template <typename Sums> class SumsTable
{
public:
    explicit SumsTable(qint64 max_id) : m_max_id(max_id)
    {
        // A map entry costs about what a slot does: past an eighth of the ids
        // the array is the smaller, and the faster.
        if (max_id >= 0 && max_id < kMaxFlatIds)
            m_flat_from = std::max<size_t>(1, static_cast<size_t>(max_id + 1) / 8);
    }

    Sums* find(qint64 id)
    {
        if (in_flat(id)) {
            const auto slot = static_cast<size_t>(id);
            return present(slot) ? &m_flat[slot] : nullptr;
        }
        auto found = m_map.find(id);
        return found == m_map.end() ? nullptr : &found->second;
    }

    Sums& at(qint64 id) // added (all zero) when missing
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

    // About that many more entries are coming (a summary's records): the
    // flat array is made now if they would make it, not after a map of
    // them was built.
    void expect(size_t more)
    {
        if (m_flat_from > 0 && m_flat.empty() && m_count + more >= m_flat_from)
            make_flat();
    }

    // A line, or a summary's record, of a product.
    void add_line(qint64 id, double quantity, double total, double gross,
                  const std::optional<double>& cost)
    {
        sales_figures::add_line(at(id), m_margin, quantity, total, gross, cost);
    }
    void add_record(qint64 id, const ProductSums& record)
    {
        sales_figures::add_record(at(id), m_margin, record);
    }

    // What the table's entries leave out of the margin (ReportSums): Σ unit
    // price × quantity less the recorded costs.
    double margin() const { return m_margin; }

    // Asks for the id's entry to be brought into the cache ahead of its use.
    void prefetch(qint64 id) const
    {
        if (in_flat(id))
            __builtin_prefetch(&m_flat[static_cast<size_t>(id)]);
    }

    // Every entry in ascending id order.
    template <typename Fn> void for_each(Fn fn) const
    {
        std::vector<std::pair<qint64, const Sums*>> rest;
        rest.reserve(m_map.size());
        for (const auto& [id, sums] : m_map)
            rest.emplace_back(id, &sums);
        std::sort(rest.begin(), rest.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        auto next = rest.begin();
        for (; next != rest.end() && next->first < 0; ++next)
            fn(next->first, *next->second);
        for (size_t id = 0; id < m_flat.size(); ++id) {
            if (present(id))
                fn(static_cast<qint64>(id), m_flat[id]);
        }
        for (; next != rest.end(); ++next)
            fn(next->first, *next->second);
    }

    size_t size() const { return m_count; }

private:
    // Beyond this many ids the flat array would cost more memory than it saves time.
    static constexpr qint64 kMaxFlatIds = 4'000'000;

    bool in_flat(qint64 id) const { return id >= 0 && id < static_cast<qint64>(m_flat.size()); }

    // Moves the entries of ids up to m_max_id from the map into the flat array.
    void make_flat()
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
        std::unordered_map<qint64, Sums>(m_map.begin(), m_map.end()).swap(m_map);
    }

    // Whether an id of the flat array has an entry: a bit each, apart, so
    // that an entry takes only its sums' bytes.
    bool present(size_t id) const { return (m_present[id / 64] >> (id % 64)) & 1U; }
    void set_present(size_t id) { m_present[id / 64] |= std::uint64_t(1) << (id % 64); }

    std::vector<Sums> m_flat;
    std::vector<std::uint64_t> m_present;
    std::unordered_map<qint64, Sums> m_map;
    size_t m_count = 0;
    qint64 m_max_id = -1;
    size_t m_in_range = 0;  // map entries of ids 0..m_max_id
    size_t m_flat_from = 0; // that many make the flat array; 0: never
    double m_margin = 0.0;
};

using ProductSumsTable = SumsTable<ProductSums>;
using ReportSumsTable = SumsTable<ReportSums>;

// Adds the completed sales with first <= created_at < past (stored UTC texts)
// and their lines, less the returns made in the same stretch and their lines.
template <typename Table>
void add_stretch(Session& s, const QString& first, const QString& past, Totals& totals,
                 Table& sums);
extern template void add_stretch(Session&, const QString&, const QString&, Totals&,
                                 ProductSumsTable&);
extern template void add_stretch(Session&, const QString&, const QString&, Totals&,
                                 ReportSumsTable&);

// A closed stretch of whole UTC days kept in the summary: a calendar quarter,
// a calendar month, or a single day (at the ends of a range, where a month
// is not whole).
struct Period
{
    enum class Span { Day, Month, Quarter };
    QDate first_day;
    Span span = Span::Month;

    // The summary's key: "YYYY-MM" or "YYYY-MM-DD", the first 7 or 10
    // characters of the stored created_at of its sales; "YYYY-Qn" for a
    // quarter, which is made of its months' summaries.
    QString key() const;
    // The months of a quarter; the period itself otherwise.
    std::vector<Period> parts() const;
};

// A report's range cut into closed periods, taken from the summary, and the
// rest (the partial days at its ends, today), read from the sales.
struct Split
{
    std::vector<Period> periods;                        // in time order
    std::vector<std::pair<QString, QString>> stretches; // [first, past) read from the sales
};

// Periods count only when they lie inside [first, past) (stored UTC texts)
// and ended before `now_utc`: today is always read from the sales.
Split split(const QString& first, const QString& past, const QDateTime& now_utc);

// Told how many months and days are being built from their sales (`total`,
// once before the first) and how many of them are done.
using BuildProgress = std::function<void(int done, int total)>;

// Adds the periods: from the summary where it holds, otherwise built from the
// sales and stored for the next report. A store that cannot be written
// (read-only, busy) is logged and the figures are still added. One period is
// built at a time in the process: a report that needs one being built waits
// for it and takes it from the summary.
template <typename Table>
void add_periods(const std::vector<Period>& periods, qint64 max_product_id, Totals& totals,
                 Table& sums, const BuildProgress& progress = {});
extern template void add_periods(const std::vector<Period>&, qint64, Totals&, ReportSumsTable&,
                                 const BuildProgress&);

// The totals of a closed UTC day from its kept summary, when one holds (the
// day's completed sales, less the returns made in it). Never builds one.
std::optional<Totals> kept_day_totals(Session& s, const QDate& day);

// For tests: called when a period has been built from its sales, while the
// snapshot it was read from is still open and before it is stored.
void set_period_built_hook(std::function<void(const QString& key)> hook);

} // namespace sales_figures
