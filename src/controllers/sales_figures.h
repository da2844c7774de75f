#pragma once

#include "database/session.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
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

// Per-product sums keyed by product id: a flat array over the ids up to the
// catalogue's largest one once the products summed are a good part of the
// catalogue (a long range, or a small catalogue), a hash map before that and
// for the rest (ids of products deleted since, or a catalogue too sparse for
// an array). A few days of a large catalogue never cost the whole array.
class ProductSumsTable
{
public:
    explicit ProductSumsTable(qint64 max_id);

    ProductSums* find(qint64 id);
    ProductSums& at(qint64 id); // added (all zero) when missing

    // Asks for the id's entry to be brought into the cache ahead of its use.
    void prefetch(qint64 id) const
    {
        if (in_flat(id))
            __builtin_prefetch(&m_flat[static_cast<size_t>(id)]);
    }

    // Every entry in ascending id order.
    template <typename Fn> void for_each(Fn fn) const
    {
        std::vector<std::pair<qint64, const ProductSums*>> rest;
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
    bool in_flat(qint64 id) const { return id >= 0 && id < static_cast<qint64>(m_flat.size()); }
    // Moves the entries of ids up to m_max_id from the map into the flat array.
    void make_flat();

    // Whether an id of the flat array has an entry: a bit each, apart, so
    // that an entry takes only its sums' bytes.
    bool present(size_t id) const { return (m_present[id / 64] >> (id % 64)) & 1U; }
    void set_present(size_t id) { m_present[id / 64] |= std::uint64_t(1) << (id % 64); }

    std::vector<ProductSums> m_flat;
    std::vector<std::uint64_t> m_present;
    std::unordered_map<qint64, ProductSums> m_map;
    size_t m_count = 0;
    qint64 m_max_id = -1;
    size_t m_in_range = 0;  // map entries of ids 0..m_max_id
    size_t m_flat_from = 0; // that many make the flat array; 0: never
};

// Adds the completed sales with first <= created_at < past (stored UTC texts)
// and their lines, less the returns made in the same stretch and their lines.
void add_stretch(Session& s, const QString& first, const QString& past, Totals& totals,
                 ProductSumsTable& sums);

// A closed stretch of whole UTC days kept in the summary: a calendar month,
// or a single day (at the ends of a range, where a month is not whole).
struct Period
{
    QDate first_day;
    bool whole_month = true;

    // The summary's key: "YYYY-MM" or "YYYY-MM-DD", the first 7 or 10
    // characters of the stored created_at of its sales.
    QString key() const;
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

// Adds the periods: from the summary where it holds, otherwise built from the
// sales and stored for the next report. A store that cannot be written
// (read-only, busy) is logged and the figures are still added.
void add_periods(const std::vector<Period>& periods, qint64 max_product_id, Totals& totals,
                 ProductSumsTable& sums);

// For tests: called when a period has been built from its sales, while the
// snapshot it was read from is still open and before it is stored.
void set_period_built_hook(std::function<void(const QString& key)> hook);

} // namespace sales_figures
