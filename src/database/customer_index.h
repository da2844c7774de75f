#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class Session;

// The customers' names and phone numbers kept in memory, in one compact
// arena in the order of the customer list (name in byte order, then id), so
// that a search on every keystroke answers within a frame however many
// customers the shop has and however many or few of them match.
//
// A search gives exactly the customers the plain query
//   name LIKE '%text%' OR phone LIKE '%text%' ... ORDER BY name, id
// gives: ASCII-only case folding, '%' and '_' as wildcards, a NULL phone
// never matching.
//
// The index follows the store by itself: built on first use, rows whose
// name or phone this thread's connection writes are read again before the
// next search, and it is built again when the connection was reopened or
// another connection changed the store. One index per thread, like the
// connection.
namespace customer_index {

// A place in the list: the customer named `name` with id `id`.
struct Key
{
    QString name;
    qint64 id = 0;
};

struct Matches
{
    std::vector<qint64> ids; // in list order
    bool complete = true;    // false: more matches follow the last one
};

// The customers after `after` (from the first when none) matching `text`
// (an empty text matches everyone), leaving out those named exactly
// `hidden` (none when empty), at most `limit` of them.
Matches find(Session& s, const QString& text, const std::optional<Key>& after, std::size_t limit,
             const QString& hidden = QString());

// Customers in the index, and bytes it holds (for the benchmark's report).
std::size_t size();
std::size_t memory_bytes();

} // namespace customer_index
