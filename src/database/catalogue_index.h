#pragma once

#include <QString>

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

class Session;

// The catalogue's searchable texts (name, SKU, barcode of every product) kept
// in memory in one compact arena, so that search-as-you-type over a million
// products answers within a frame for any text, short or long, without
// loading product records.
//
// A search gives exactly the products the plain query
//   name LIKE '%text%' OR sku LIKE '%text%' OR barcode LIKE '%text%'
// gives: ASCII-only case folding, '%' and '_' acting as wildcards, NULL
// fields never matching, in ascending id order; and a text of 1 to 6 digits
// also finds the product whose scale item code (PLU) it is.
//
// The index follows the store by itself: it is built on first use, rows
// written through this thread's connection are re-read before the next
// search, and it is built again when the connection was reopened (a restore,
// another data folder) or another connection changed a product's name, SKU,
// barcode, category or brand, or added or removed one (counted by triggers
// in the store's catalogue_changes; other writes, a sale's stock for one,
// leave the index as it is). One index per thread, like the connection.
namespace catalogue_index {

// "After no id": a search from the first product.
constexpr qint64 kFromStart = std::numeric_limits<qint64>::min();
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

// 0 filters nothing.
struct Filter
{
    qint64 category_id = 0;
    qint64 brand_id = 0;
    bool name_only = false; // the text is looked for in the name alone, not in SKU or barcode
};

struct Matches
{
    std::vector<qint64> ids; // ascending
    bool complete = true;    // false: more matches follow the last id
};

// The products after `after_id` matching `text` (an empty text matches every
// product) and the filter, at most `limit` of them.
Matches find(Session& s, const QString& text, qint64 after_id = kFromStart,
             std::size_t limit = kNoLimit, Filter filter = {});
// The same in a transactional scope of its own.
Matches find(const QString& text, qint64 after_id = kFromStart, std::size_t limit = kNoLimit,
             Filter filter = {});

// A product's texts as stored (empty texts for NULL), or no value when no
// product has that id: brought up to date first, or as of the last find or
// refresh (showing the matches of a find then costs no further reads).
struct Texts
{
    QString name;
    QString sku;
    QString barcode;
};
std::optional<Texts> texts(qint64 id);
std::optional<Texts> texts_as_found(qint64 id);

// Brings the index up to date now (the first build happens here when the
// index has never been built on this thread).
void refresh();

// As refresh(), except that the first build of a catalogue of
// `in_background_from` products or more (by its highest id) is started on a
// worker with a connection of its own, so that the window is not held up by
// it. The next find, texts or refresh on this thread takes the worker's index
// over, waiting for it if it has not finished, and checks it against the
// store first: answers are the same either way.
constexpr std::size_t kBackgroundFrom = 50000;
void refresh_or_build_in_background(std::size_t in_background_from = kBackgroundFrom);
// Whether a worker is still building this thread's index.
bool building_in_background();

// How many times this thread's index was made from the whole catalogue
// (built here or taken over from a worker): what a change elsewhere costs.
std::size_t builds();

// Products in the index, and bytes it holds (for the benchmark's report).
std::size_t size();
std::size_t memory_bytes();

} // namespace catalogue_index
