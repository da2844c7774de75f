#include "database/catalogue_index.h"

#include "database/connection.h"
#include "database/like_scan.h"
#include "database/raw_statement.h"
#include "database/session.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace catalogue_index {
namespace {

using namespace like_scan;

// ---- the index ----

constexpr u8 kHasName = 1;
constexpr u8 kHasSku = 2;
constexpr u8 kHasBarcode = 4;
constexpr u8 kDead = 8; // deleted, or its current texts live in the overlay
constexpr u8 kOdd = 16; // not plain UTF-8: LIKE's own rules decide it
constexpr u8 kTextFlags = kHasName | kHasSku | kHasBarcode | kOdd;
constexpr u8 kAllFields = kTextFlags;

// One product's texts as stored: name, SKU and barcode, each ended by a zero
// byte (a text holding a zero byte ends there, as LIKE reads it).
struct Row
{
    qint64 id = 0;
    std::string text;
    u8 flags = 0;
    u32 category = 0;
    u32 brand = 0;
};

struct Index
{
    bool built = false;
    bool rebuild = false;
    qint64 data_version = -1;
    // The main part, in ascending id order: slot i's texts start at start[i].
    std::vector<qint64> ids;
    std::vector<u32> start{0};
    std::vector<u8> flags;
    std::vector<u32> category;
    std::vector<u32> brand;
    std::vector<u32> odd; // slots marked kOdd, ascending
    Arena arena;
    std::size_t dead = 0;
    // Products changed since the last build whose id is not past the end.
    std::map<qint64, Row> overlay;
    // Category and brand ids, numbered small (0 = none).
    std::unordered_map<qint64, u32> numbers;
    // Ids written through the connection since the last sync.
    std::vector<qint64> dirty;

    void clear()
    {
        built = false;
        ids.clear();
        start.assign(1, 0);
        flags.clear();
        category.clear();
        brand.clear();
        odd.clear();
        arena = Arena();
        dead = 0;
        overlay.clear();
        dirty.clear();
        rebuild = false;
    }
};

thread_local Index t_index;

constexpr std::size_t kMaxDirty = 50000;

void on_update(void* arg, int, const char* database, const char* table, sqlite3_int64 rowid)
{
    auto* index = static_cast<Index*>(arg);
    if (index->rebuild || std::strcmp(table, "products") != 0 || std::strcmp(database, "main") != 0)
        return;
    if (index->dirty.size() >= kMaxDirty) {
        // A bulk change: reading everything again is cheaper than row by row.
        index->rebuild = true;
        index->dirty.clear();
        return;
    }
    index->dirty.push_back(rowid);
}

u32 number_of(Index& x, sqlite3_stmt* st, int column)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL)
        return 0;
    const qint64 id = sqlite3_column_int64(st, column);
    const auto found = x.numbers.find(id);
    if (found != x.numbers.end())
        return found->second;
    const auto number = static_cast<u32>(x.numbers.size() + 1);
    x.numbers.emplace(id, number);
    return number;
}

// Reads columns first..first+4 (name, sku, barcode, category_id, brand_id).
Row read_row(Index& x, sqlite3_stmt* st, qint64 id, int first)
{
    Row row;
    row.id = id;
    bool plain = true;
    const u8 has[3] = {kHasName, kHasSku, kHasBarcode};
    for (int f = 0; f < 3; ++f) {
        const int column = first + f;
        if (sqlite3_column_type(st, column) != SQLITE_NULL) {
            row.flags |= has[f];
            const auto* text = sqlite3_column_text(st, column);
            const std::size_t n = text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
            plain = plain && reads_as_utf8(text, n);
            row.text.append(reinterpret_cast<const char*>(text), n);
        }
        row.text.push_back('\0');
    }
    if (!plain)
        row.flags |= kOdd;
    row.category = number_of(x, st, first + 3);
    row.brand = number_of(x, st, first + 4);
    return row;
}

void append_slot(Index& x, qint64 id, const char* text, std::size_t n, u8 flags, u32 category,
                 u32 brand)
{
    if (x.arena.size() + n > 0xFFFFFFF0u)
        throw std::length_error("catalogue index: texts exceed 4 GiB");
    if (flags & kOdd)
        x.odd.push_back(static_cast<u32>(x.ids.size()));
    x.ids.push_back(id);
    x.arena.append(text, n);
    x.start.push_back(static_cast<u32>(x.arena.size()));
    x.flags.push_back(flags);
    x.category.push_back(category);
    x.brand.push_back(brand);
}

// The build reads the whole catalogue once. Through the connection's large
// page cache that one pass would leave tens of megabytes of product pages
// behind, which the screens never read again; SQLite's small default cache
// serves a single pass as fast. The connection's own size is back afterwards.
class OnePassCache
{
public:
    explicit OnePassCache(sqlite3* db) : m_db(db)
    {
        RawStatement size(db, "PRAGMA cache_size");
        const qint64 previous = size.step(db) ? sqlite3_column_int64(size.get(), 0) : 0;
        // Negative: KiB; positive: pages (of 4 KiB here).
        if (previous < -kKiB || previous > kKiB / 4) {
            m_previous = previous;
            set(-kKiB);
        }
    }
    ~OnePassCache()
    {
        if (m_previous != 0)
            set(m_previous);
    }
    OnePassCache(const OnePassCache&) = delete;
    OnePassCache& operator=(const OnePassCache&) = delete;

private:
    void set(qint64 size)
    {
        // Our own number: nothing from outside reaches this statement.
        const std::string sql = "PRAGMA cache_size = " + std::to_string(size);
        sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    }

    static constexpr qint64 kKiB = 2048; // SQLite's default
    sqlite3* m_db;
    qint64 m_previous = 0; // 0: left as it was
};

void build(Session& s, Index& x)
{
    sqlite3* db = s.db().getHandle();
    const OnePassCache one_pass(db);
    x.clear();
    x.numbers.clear();
    const auto count =
        static_cast<std::size_t>(s.scalar_int("SELECT COUNT(*) FROM products").value_or(0));
    x.ids.reserve(count);
    x.start.reserve(count + 1);
    x.flags.reserve(count);
    x.category.reserve(count);
    x.brand.reserve(count);
    x.arena.reserve(count * 48);
    RawStatement all(
        db, "SELECT id, name, sku, barcode, category_id, brand_id FROM products ORDER BY id");
    while (all.step(db)) {
        const Row row = read_row(x, all.get(), sqlite3_column_int64(all.get(), 0), 1);
        append_slot(x, row.id, row.text.data(), row.text.size(), row.flags, row.category,
                    row.brand);
    }
    x.built = true;
}

std::size_t slot_of_id(const Index& x, qint64 id)
{
    return static_cast<std::size_t>(std::lower_bound(x.ids.begin(), x.ids.end(), id) -
                                    x.ids.begin());
}

std::string slot_text(const Index& x, std::size_t slot)
{
    return std::string(reinterpret_cast<const char*>(x.arena.data()) + x.start[slot],
                       x.start[slot + 1] - x.start[slot]);
}

// The main part again, without dead slots and with the overlay merged in.
void compact(Index& x)
{
    Index fresh;
    fresh.numbers = std::move(x.numbers);
    fresh.data_version = x.data_version;
    fresh.arena.reserve(x.arena.size());
    auto over = x.overlay.begin();
    auto take_overlay = [&] {
        const Row& r = over->second;
        append_slot(fresh, r.id, r.text.data(), r.text.size(), r.flags, r.category, r.brand);
        ++over;
    };
    for (std::size_t slot = 0; slot < x.ids.size(); ++slot) {
        while (over != x.overlay.end() && over->first < x.ids[slot])
            take_overlay();
        if (x.flags[slot] & kDead)
            continue;
        const char* text = reinterpret_cast<const char*>(x.arena.data()) + x.start[slot];
        append_slot(fresh, x.ids[slot], text, x.start[slot + 1] - x.start[slot], x.flags[slot],
                    x.category[slot], x.brand[slot]);
    }
    while (over != x.overlay.end())
        take_overlay();
    fresh.built = true;
    fresh.dirty = std::move(x.dirty);
    fresh.rebuild = x.rebuild;
    x = std::move(fresh);
}

void remove_id(Index& x, qint64 id)
{
    x.overlay.erase(id);
    const std::size_t slot = slot_of_id(x, id);
    if (slot < x.ids.size() && x.ids[slot] == id && !(x.flags[slot] & kDead)) {
        x.flags[slot] |= kDead;
        ++x.dead;
    }
}

void upsert(Index& x, Row row)
{
    const std::size_t slot = slot_of_id(x, row.id);
    if (slot < x.ids.size() && x.ids[slot] == row.id) {
        if (!(x.flags[slot] & kDead)) {
            if ((x.flags[slot] & kTextFlags) == row.flags && slot_text(x, slot) == row.text) {
                // Stock, prices and the like changed: the texts stay where they are.
                x.category[slot] = row.category;
                x.brand[slot] = row.brand;
                return;
            }
            x.flags[slot] |= kDead;
            ++x.dead;
        }
        x.overlay[row.id] = std::move(row);
    } else if (slot == x.ids.size()) {
        x.overlay.erase(row.id);
        append_slot(x, row.id, row.text.data(), row.text.size(), row.flags, row.category,
                    row.brand);
    } else {
        x.overlay[row.id] = std::move(row);
    }
}

qint64 data_version(sqlite3* db)
{
    RawStatement version(db, "PRAGMA data_version");
    return version.step(db) ? sqlite3_column_int64(version.get(), 0) : -1;
}

// Brings the index up to date with what this connection sees.
void sync(Session& s, Index& x)
{
    sqlite3* db = s.db().getHandle();
    // The hook stays with the connection; finding another one (or none) in
    // its place means the connection is not the one the index was built on.
    void* previous = sqlite3_update_hook(db, &on_update, &x);
    const qint64 version = data_version(db);
    if (previous != &x || !x.built || x.rebuild || version != x.data_version) {
        build(s, x);
        x.data_version = version;
        return;
    }
    if (x.dirty.empty())
        return;
    std::vector<qint64> ids = x.dirty;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    RawStatement one(db,
                     "SELECT name, sku, barcode, category_id, brand_id FROM products WHERE id = ?");
    for (const qint64 id : ids) {
        sqlite3_reset(one.get());
        sqlite3_bind_int64(one.get(), 1, id);
        if (one.step(db))
            upsert(x, read_row(x, one.get(), id, 0));
        else
            remove_id(x, id);
    }
    // Inside a scope that has written, what was read may still be rolled
    // back: read those rows again next time.
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE)
        x.dirty.clear();
    if (x.overlay.size() > std::max<std::size_t>(4096, x.ids.size() / 32) ||
        x.dead > std::max<std::size_t>(4096, x.ids.size() / 4))
        compact(x);
}

// ---- a search ----

bool filter_passes(const Index& x, std::size_t slot, u32 category, u32 brand)
{
    return (category == 0 || x.category[slot] == category) &&
           (brand == 0 || x.brand[slot] == brand);
}

// LIKE on each field present; `text` holds the three zero-ended fields.
bool fields_match(const Query& q, const u8* text, u8 flags)
{
    const u8 has[3] = {kHasName, kHasSku, kHasBarcode};
    const auto* pattern = reinterpret_cast<const u8*>(q.pattern.c_str());
    for (const u8 bit : has) {
        const std::size_t n = std::strlen(reinterpret_cast<const char*>(text));
        if ((flags & bit) && n >= q.min_bytes && pattern_compare(pattern, text) == kMatch)
            return true;
        text += n + 1;
    }
    return false;
}

// Matches in the main part, from slot `first`, at most `wanted`.
std::vector<qint64> scan_main(const Index& x, const Query& q, std::size_t first, std::size_t wanted,
                              u32 category, u32 brand, u8 fields)
{
    const u8* base = x.arena.data();
    auto by_rules = [&](std::size_t slot) {
        return !(x.flags[slot] & kDead) && filter_passes(x, slot, category, brand) &&
               (q.mode == Mode::Everything ||
                fields_match(q, base + x.start[slot], x.flags[slot] & fields));
    };
    auto on_hit = [&](std::size_t slot) {
        return !(x.flags[slot] & (kDead | kOdd)) && filter_passes(x, slot, category, brand) &&
               ((q.mode == Mode::Literal && fields == kAllFields) ||
                fields_match(q, base + x.start[slot], x.flags[slot] & fields));
    };
    return scan_slots(base, x.start, x.ids, x.odd, q.needle ? &*q.needle : nullptr, first, wanted,
                      on_hit, by_rules);
}

u32 number_for(const Index& x, qint64 id)
{
    if (id == 0)
        return 0;
    const auto found = x.numbers.find(id);
    // A category no product has: nothing can pass.
    return found == x.numbers.end() ? static_cast<u32>(-1) : found->second;
}

Matches search(Index& x, const QString& text, qint64 after_id, std::size_t limit, Filter filter)
{
    const Query q = compile(text);
    Matches result;
    if (q.nothing || limit == 0) {
        result.complete = q.nothing;
        return result;
    }
    const u32 category = number_for(x, filter.category_id);
    const u32 brand = number_for(x, filter.brand_id);
    if (category == static_cast<u32>(-1) || brand == static_cast<u32>(-1))
        return result;
    const std::size_t wanted = limit == kNoLimit ? limit : limit + 1;
    const bool from_start = after_id == kFromStart;
    if (after_id == std::numeric_limits<qint64>::max())
        return result;
    const std::size_t first = from_start ? 0 : slot_of_id(x, after_id + 1);
    const u8 fields = filter.name_only ? static_cast<u8>(kHasName | kOdd) : kAllFields;
    std::vector<qint64> in_main = scan_main(x, q, first, wanted, category, brand, fields);
    const bool main_complete = in_main.size() < wanted;
    // Changed products, few: each is tested by LIKE's rules.
    std::vector<qint64> changed;
    for (auto it = from_start ? x.overlay.begin() : x.overlay.upper_bound(after_id);
         it != x.overlay.end(); ++it) {
        if (!main_complete && it->first > in_main.back())
            break;
        const Row& r = it->second;
        if ((category == 0 || r.category == category) && (brand == 0 || r.brand == brand) &&
            (q.mode == Mode::Everything ||
             fields_match(q, reinterpret_cast<const u8*>(r.text.c_str()), r.flags & fields)))
            changed.push_back(r.id);
    }
    std::vector<qint64> merged;
    merged.reserve(in_main.size() + changed.size());
    std::merge(in_main.begin(), in_main.end(), changed.begin(), changed.end(),
               std::back_inserter(merged));
    result.complete = main_complete && merged.size() <= limit;
    if (merged.size() > limit)
        merged.resize(limit);
    result.ids = std::move(merged);
    return result;
}

QString field(const char*& p)
{
    const std::size_t n = std::strlen(p);
    QString value = QString::fromUtf8(p, static_cast<qsizetype>(n));
    p += n + 1;
    return value;
}

std::optional<Texts> texts_of(const Index& x, qint64 id)
{
    const char* p = nullptr;
    const auto over = x.overlay.find(id);
    if (over != x.overlay.end()) {
        p = over->second.text.c_str();
    } else {
        const std::size_t slot = slot_of_id(x, id);
        if (slot >= x.ids.size() || x.ids[slot] != id || (x.flags[slot] & kDead))
            return std::nullopt;
        p = reinterpret_cast<const char*>(x.arena.data()) + x.start[slot];
    }
    Texts t;
    t.name = field(p);
    t.sku = field(p);
    t.barcode = field(p);
    return t;
}

} // namespace

namespace {

// The product whose scale item code (PLU) is `text`, when it is one: 1 to 6
// digits. One lookup on the PLU's unique index.
std::optional<qint64> plu_product(Session& s, const QString& text, const Filter& filter)
{
    if (filter.name_only || text.isEmpty() || text.size() > 6)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return s.scalar_int("SELECT id FROM products WHERE plu = ? AND (? = 0 OR category_id = ?) "
                        "AND (? = 0 OR brand_id = ?)",
                        text.toLongLong(), filter.category_id, filter.category_id, filter.brand_id,
                        filter.brand_id);
}

} // namespace

Matches find(Session& s, const QString& text, qint64 after_id, std::size_t limit, Filter filter)
{
    sync(s, t_index);
    Matches found = search(t_index, text, after_id, limit, filter);
    // A scale's item code finds its product too, in its place in id order.
    const auto by_plu = plu_product(s, text, filter);
    if (!by_plu || *by_plu <= after_id || limit == 0 ||
        (!found.complete && !found.ids.empty() && *by_plu > found.ids.back()))
        return found;
    auto& ids = found.ids;
    const auto at = std::lower_bound(ids.begin(), ids.end(), *by_plu);
    if (at != ids.end() && *at == *by_plu)
        return found;
    ids.insert(at, *by_plu);
    if (ids.size() > limit) {
        ids.pop_back();
        found.complete = false;
    }
    return found;
}

Matches find(const QString& text, qint64 after_id, std::size_t limit, Filter filter)
{
    return get_db_read_session([&](Session& s) { return find(s, text, after_id, limit, filter); });
}

std::optional<Texts> texts(qint64 id)
{
    return get_db_read_session([&](Session& s) {
        sync(s, t_index);
        return texts_of(t_index, id);
    });
}

std::optional<Texts> texts_as_found(qint64 id)
{
    return texts_of(t_index, id);
}

void refresh()
{
    get_db_read_session([](Session& s) { sync(s, t_index); });
}

std::size_t size()
{
    std::size_t live = t_index.ids.size() - t_index.dead + t_index.overlay.size();
    return live;
}

std::size_t memory_bytes()
{
    const Index& x = t_index;
    std::size_t bytes =
        x.arena.capacity() + x.ids.capacity() * sizeof(qint64) + x.start.capacity() * sizeof(u32) +
        x.flags.capacity() +
        (x.category.capacity() + x.brand.capacity() + x.odd.capacity()) * sizeof(u32);
    for (const auto& entry : x.overlay)
        bytes += entry.second.text.capacity() + sizeof(Row) + 48;
    return bytes;
}

} // namespace catalogue_index
