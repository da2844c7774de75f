#include "database/customer_index.h"

#include "database/like_scan.h"
#include "database/raw_statement.h"
#include "database/session.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace customer_index {
namespace {

using namespace like_scan;

constexpr u8 kHasPhone = 1;
constexpr u8 kOdd = 2; // a zero byte in the name, or not plain UTF-8: LIKE's own rules decide it

// One customer as stored.
struct Entry
{
    qint64 id = 0;
    std::string name;  // every byte: the list's order compares them all
    std::string phone; // up to a zero byte, as LIKE reads it
    u8 flags = 0;
};

struct Index
{
    bool built = false;
    bool rebuild = false;
    sqlite3* db = nullptr;
    qint64 data_version = -1;
    // In list order: slot i's name, a zero byte, its phone and a zero byte
    // start at start[i].
    std::vector<qint64> ids;
    std::vector<u32> start{0};
    std::vector<u32> name_bytes;
    std::vector<u8> flags;
    std::vector<u32> odd; // slots marked kOdd, ascending
    Arena arena;
    // Customers whose name or phone this connection wrote since the last sync.
    std::vector<qint64> dirty;

    void clear()
    {
        built = false;
        rebuild = false;
        ids.clear();
        start.assign(1, 0);
        name_bytes.clear();
        flags.clear();
        odd.clear();
        arena = Arena();
        dirty.clear();
    }
};

thread_local Index t_index;

constexpr std::size_t kMaxDirty = 50000;

// Called by the connection's temporary triggers for each customer written.
void on_change(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* x = static_cast<Index*>(sqlite3_user_data(context));
    if (!x->rebuild) {
        if (x->dirty.size() >= kMaxDirty) {
            // A bulk change: reading everything again is cheaper than row by row.
            x->rebuild = true;
            x->dirty.clear();
        } else {
            x->dirty.push_back(sqlite3_value_int64(argv[0]));
        }
    }
    sqlite3_result_null(context);
}

// Temporary triggers belong to this connection alone and leave the store's
// file untouched; unlike the update hook they need no exclusive slot, and
// they fire only when a name or phone changes (not for loyalty points).
void watch(sqlite3* db, Index& x)
{
    if (sqlite3_create_function_v2(db, "tillora_customer_changed", 1, SQLITE_UTF8, &x, &on_change,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const char* const sql = "CREATE TEMP TRIGGER IF NOT EXISTS tillora_customer_index_insert AFTER "
                            "INSERT ON main.customers "
                            "BEGIN SELECT tillora_customer_changed(new.id); END;"
                            "CREATE TEMP TRIGGER IF NOT EXISTS tillora_customer_index_update AFTER "
                            "UPDATE OF id, name, phone "
                            "ON main.customers BEGIN SELECT tillora_customer_changed(old.id); "
                            "SELECT tillora_customer_changed(new.id); END;"
                            "CREATE TEMP TRIGGER IF NOT EXISTS tillora_customer_index_delete AFTER "
                            "DELETE ON main.customers "
                            "BEGIN SELECT tillora_customer_changed(old.id); END;";
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "cannot watch the customers";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// False on a connection opened since the triggers were made (or when the
// table was dropped and made again, taking them along).
bool watched(sqlite3* db)
{
    RawStatement triggers(
        db, "SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' AND name IN "
            "('tillora_customer_index_insert', 'tillora_customer_index_update', "
            "'tillora_customer_index_delete')");
    return triggers.step(db) && sqlite3_column_int(triggers.get(), 0) == 3;
}

qint64 data_version(sqlite3* db)
{
    RawStatement version(db, "PRAGMA data_version");
    return version.step(db) ? sqlite3_column_int64(version.get(), 0) : -1;
}

// Reads the name and phone at columns `first` and `first` + 1.
Entry read_entry(sqlite3_stmt* st, qint64 id, int first)
{
    Entry e;
    e.id = id;
    const auto* name = sqlite3_column_text(st, first);
    const auto name_size = static_cast<std::size_t>(sqlite3_column_bytes(st, first));
    bool plain = true;
    if (name) {
        e.name.assign(reinterpret_cast<const char*>(name), name_size);
        plain = std::strlen(e.name.c_str()) == name_size && reads_as_utf8(name, name_size);
    }
    if (sqlite3_column_type(st, first + 1) != SQLITE_NULL) {
        e.flags |= kHasPhone;
        const auto* phone = sqlite3_column_text(st, first + 1);
        if (phone)
            e.phone = reinterpret_cast<const char*>(phone);
        plain = plain && reads_as_utf8(reinterpret_cast<const u8*>(e.phone.data()), e.phone.size());
    }
    if (!plain)
        e.flags |= kOdd;
    return e;
}

void append_slot(Index& x, qint64 id, const char* name, std::size_t name_size, const char* phone,
                 std::size_t phone_size, u8 flags)
{
    if (x.arena.size() + name_size + phone_size + 2 > 0xFFFFFFF0u)
        throw std::length_error("customer index: texts exceed 4 GiB");
    if (flags & kOdd)
        x.odd.push_back(static_cast<u32>(x.ids.size()));
    x.ids.push_back(id);
    x.arena.append(name, name_size);
    x.arena.push('\0');
    x.arena.append(phone, phone_size);
    x.arena.push('\0');
    x.start.push_back(static_cast<u32>(x.arena.size()));
    x.name_bytes.push_back(static_cast<u32>(name_size));
    x.flags.push_back(flags);
}

void append_entry(Index& x, const Entry& e)
{
    append_slot(x, e.id, e.name.data(), e.name.size(), e.phone.data(), e.phone.size(), e.flags);
}

const char* name_of(const Index& x, std::size_t slot)
{
    return reinterpret_cast<const char*>(x.arena.data()) + x.start[slot];
}

// The list's order: names byte for byte (SQLite's default collation), then ids.
bool before(const char* a, std::size_t a_size, qint64 a_id, const char* b, std::size_t b_size,
            qint64 b_id)
{
    const std::size_t common = std::min(a_size, b_size);
    const int c = common == 0 ? 0 : std::memcmp(a, b, common);
    if (c != 0)
        return c < 0;
    if (a_size != b_size)
        return a_size < b_size;
    return a_id < b_id;
}

void build(sqlite3* db, Index& x)
{
    x.clear();
    RawStatement count(db, "SELECT COUNT(*) FROM customers");
    const auto customers =
        count.step(db) ? static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0)) : 0;
    x.ids.reserve(customers);
    x.start.reserve(customers + 1);
    x.name_bytes.reserve(customers);
    x.flags.reserve(customers);
    x.arena.reserve(customers * 40);
    // The name index hands them over in list order.
    RawStatement all(db, "SELECT id, name, phone FROM customers ORDER BY name, id");
    while (all.step(db))
        append_entry(x, read_entry(all.get(), sqlite3_column_int64(all.get(), 0), 1));
    x.built = true;
}

// The changed customers read again and merged into the list in their places.
void apply_changes(sqlite3* db, Index& x)
{
    std::vector<qint64> changed = x.dirty;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    std::vector<Entry> fresh;
    RawStatement one(db, "SELECT name, phone FROM customers WHERE id = ?");
    for (const qint64 id : changed) {
        sqlite3_reset(one.get());
        sqlite3_bind_int64(one.get(), 1, id);
        if (one.step(db))
            fresh.push_back(read_entry(one.get(), id, 0));
    }
    std::sort(fresh.begin(), fresh.end(), [](const Entry& a, const Entry& b) {
        return before(a.name.data(), a.name.size(), a.id, b.name.data(), b.name.size(), b.id);
    });
    Index merged;
    merged.ids.reserve(x.ids.size() + fresh.size());
    merged.start.reserve(x.start.size() + fresh.size());
    merged.name_bytes.reserve(x.ids.size() + fresh.size());
    merged.flags.reserve(x.ids.size() + fresh.size());
    merged.arena.reserve(x.arena.size() + fresh.size() * 40);
    auto next = fresh.begin();
    for (std::size_t slot = 0; slot < x.ids.size(); ++slot) {
        if (std::binary_search(changed.begin(), changed.end(), x.ids[slot]))
            continue;
        const char* name = name_of(x, slot);
        const std::size_t name_size = x.name_bytes[slot];
        while (next != fresh.end() &&
               before(next->name.data(), next->name.size(), next->id, name, name_size, x.ids[slot]))
            append_entry(merged, *next++);
        const char* phone = name + name_size + 1;
        const std::size_t phone_size = x.start[slot + 1] - x.start[slot] - name_size - 2;
        append_slot(merged, x.ids[slot], name, name_size, phone, phone_size, x.flags[slot]);
    }
    while (next != fresh.end())
        append_entry(merged, *next++);
    x.ids = std::move(merged.ids);
    x.start = std::move(merged.start);
    x.name_bytes = std::move(merged.name_bytes);
    x.flags = std::move(merged.flags);
    x.odd = std::move(merged.odd);
    x.arena = std::move(merged.arena);
}

// Brings the index up to date with what this connection sees.
void sync(Session& s, Index& x)
{
    sqlite3* db = s.db().getHandle();
    const qint64 version = data_version(db);
    const bool same_connection = x.db == db && watched(db);
    if (!same_connection)
        watch(db, x);
    if (!same_connection || !x.built || x.rebuild || version != x.data_version) {
        build(db, x);
        x.db = db;
        x.data_version = version;
        return;
    }
    if (x.dirty.empty())
        return;
    apply_changes(db, x);
    // Inside a scope that has written, what was read may still be rolled
    // back: read those rows again next time.
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE)
        x.dirty.clear();
}

// LIKE on the name (up to a zero byte) and on the phone when there is one.
bool fields_match(const Query& q, const Index& x, std::size_t slot)
{
    const auto* name = x.arena.data() + x.start[slot];
    const auto* pattern = reinterpret_cast<const u8*>(q.pattern.c_str());
    const std::size_t name_size = std::strlen(reinterpret_cast<const char*>(name));
    if (name_size >= q.min_bytes && pattern_compare(pattern, name) == kMatch)
        return true;
    if (!(x.flags[slot] & kHasPhone))
        return false;
    const auto* phone = name + x.name_bytes[slot] + 1;
    return std::strlen(reinterpret_cast<const char*>(phone)) >= q.min_bytes &&
           pattern_compare(pattern, phone) == kMatch;
}

// The first slot after `key` in list order.
std::size_t first_after(const Index& x, const Key& key)
{
    const QByteArray name = key.name.toUtf8();
    std::size_t lo = 0;
    std::size_t hi = x.ids.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(name.constData(), static_cast<std::size_t>(name.size()), key.id, name_of(x, mid),
                   x.name_bytes[mid], x.ids[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo > 0 && x.ids[lo - 1] == key.id)
        return lo;
    // A name stored as broken UTF-8, or holding a zero byte, does not come
    // back from QString as it is stored: the customer's own place, found by
    // id, holds while the name is the one the page showed.
    const auto at = std::find(x.ids.begin(), x.ids.end(), key.id);
    if (at != x.ids.end()) {
        const auto slot = static_cast<std::size_t>(at - x.ids.begin());
        const char* stored = name_of(x, slot);
        if (QString::fromUtf8(stored, static_cast<qsizetype>(x.name_bytes[slot])) == key.name ||
            QString::fromUtf8(stored) == key.name)
            return slot + 1;
    }
    return lo;
}

Matches search(const Index& x, const QString& text, std::size_t first, std::size_t limit,
               const QByteArray& hidden)
{
    const Query q = compile(text);
    Matches result;
    if (q.nothing || limit == 0) {
        result.complete = q.nothing;
        return result;
    }
    const std::size_t wanted = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    std::vector<qint64>& found = result.ids;
    const u8* base = x.arena.data();
    auto shown = [&](std::size_t slot) {
        return hidden.isEmpty() || x.name_bytes[slot] != static_cast<u32>(hidden.size()) ||
               std::memcmp(name_of(x, slot), hidden.constData(),
                           static_cast<std::size_t>(hidden.size())) != 0;
    };
    auto by_rules = [&](std::size_t slot) {
        return shown(slot) && (q.mode == Mode::Everything || fields_match(q, x, slot));
    };
    // The needle holds no zero byte, so a hit lies within the name or the phone.
    auto on_hit = [&](std::size_t slot) {
        return !(x.flags[slot] & kOdd) && shown(slot) &&
               (q.mode == Mode::Literal || fields_match(q, x, slot));
    };
    found = scan_slots(base, x.start, x.ids, x.odd, q.needle ? &*q.needle : nullptr, first, wanted,
                       on_hit, by_rules);
    result.complete = found.size() <= limit;
    if (found.size() > limit)
        found.resize(limit);
    return result;
}

} // namespace

Matches find(Session& s, const QString& text, const std::optional<Key>& after, std::size_t limit,
             const QString& hidden)
{
    sync(s, t_index);
    const std::size_t first = after ? first_after(t_index, *after) : 0;
    return search(t_index, text, first, limit, hidden.toUtf8());
}

std::size_t size()
{
    return t_index.ids.size();
}

std::size_t memory_bytes()
{
    const Index& x = t_index;
    return x.arena.capacity() + x.ids.capacity() * sizeof(qint64) +
           (x.start.capacity() + x.name_bytes.capacity() + x.odd.capacity()) * sizeof(u32) +
           x.flags.capacity();
}

} // namespace customer_index
