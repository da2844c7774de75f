#include "database/catalogue_index.h"

#include "database/connection.h"
#include "database/like_scan.h"
#include "database/raw_statement.h"
#include "database/session.h"
#include "database/store_generation.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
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

// The main part's slots in blocks of this many, each with the set of byte
// pairs its texts hold: a search skips the blocks that lack a pair of what is
// looked for.
constexpr std::size_t kBlockSlots = 512;
using PairBits = std::array<std::uint64_t, 64>; // one bit per pair of byte classes

// The last search from the first product for a plain text: typing one more
// character searches a text that holds it, whose matches are among its
// matches as far as it went.
struct LastSearch
{
    bool valid = false;
    std::string needle; // ASCII-lowercased
    u32 category = 0;
    u32 brand = 0;
    u8 fields = 0;
    std::vector<qint64> ids;
    bool complete = false;
};

struct Index
{
    bool built = false;
    bool rebuild = false;
    qint64 data_version = -1;
    // The store's count of catalogue changes (table catalogue_changes) the
    // index reflects; -1: not known.
    qint64 changes = -1;
    // Built on a worker and not yet checked against this thread's connection.
    bool adopted = false;
    // The main part, in ascending id order: slot i's texts start at start[i].
    std::vector<qint64> ids;
    std::vector<u32> start{0};
    std::vector<u8> flags;
    std::vector<u32> category;
    std::vector<u32> brand;
    std::vector<u32> odd;        // slots marked kOdd, ascending
    std::vector<PairBits> pairs; // per block of kBlockSlots slots
    Arena arena;
    std::size_t dead = 0;
    // Products changed since the last build whose id is not past the end.
    std::map<qint64, Row> overlay;
    // Category and brand ids, numbered small (0 = none).
    std::unordered_map<qint64, u32> numbers;
    // Ids written through the connection since the last sync.
    std::vector<qint64> dirty;
    // Forgotten whenever the index changes.
    LastSearch last;

    void clear()
    {
        built = false;
        ids.clear();
        start.assign(1, 0);
        flags.clear();
        category.clear();
        brand.clear();
        odd.clear();
        pairs.clear();
        arena = Arena();
        dead = 0;
        overlay.clear();
        dirty.clear();
        rebuild = false;
        changes = -1;
        adopted = false;
        last = LastSearch();
    }
};

thread_local Index t_index;
// Full reads of the catalogue this thread's index went through.
thread_local std::size_t t_builds = 0;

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

// A byte's class for the pair sets: ASCII letters folded, each letter and
// digit a class of its own, the rest shared among the other classes.
const u8* pair_class()
{
    static const auto table = [] {
        static u8 t[256];
        for (int i = 0; i < 256; ++i) {
            const u8 c = fold_table()[i];
            if (c >= 'a' && c <= 'z')
                t[i] = static_cast<u8>(c - 'a');
            else if (c >= '0' && c <= '9')
                t[i] = static_cast<u8>(26 + c - '0');
            else if (c == ' ')
                t[i] = 36;
            else
                t[i] = static_cast<u8>(37 + c % 27);
        }
        return t;
    }();
    return table;
}

void add_pairs(PairBits& bits, const u8* text, std::size_t n)
{
    const u8* cls = pair_class();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const unsigned pair = cls[text[i]] * 64u + cls[text[i + 1]];
        bits[pair / 64] |= std::uint64_t(1) << (pair % 64);
    }
}

void append_slot(Index& x, qint64 id, const char* text, std::size_t n, u8 flags, u32 category,
                 u32 brand)
{
    if (x.arena.size() + n > 0xFFFFFFF0u)
        throw std::length_error("catalogue index: texts exceed 4 GiB");
    const std::size_t slot = x.ids.size();
    if (slot % kBlockSlots == 0)
        x.pairs.emplace_back();
    PairBits& bits = x.pairs.back();
    if (flags & kOdd) {
        x.odd.push_back(static_cast<u32>(slot));
        // LIKE's own rules decide such texts: their block is always searched.
        bits.fill(~std::uint64_t(0));
    } else {
        add_pairs(bits, reinterpret_cast<const u8*>(text), n);
    }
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

// The store's count of changes to what the index holds: products added,
// removed, or with another name, SKU, barcode, category or brand.
qint64 catalogue_changes(Session& s)
{
    return s.scalar_int("SELECT changes FROM catalogue_changes WHERE id = 1").value_or(-1);
}

// Reads the whole catalogue into `x`. With `cancel`, stops early (leaving
// `x` unbuilt) once it is set.
void build(Session& s, Index& x, const std::atomic<bool>* cancel = nullptr)
{
    sqlite3* db = s.db().getHandle();
    const OnePassCache one_pass(db);
    x.clear();
    x.numbers.clear();
    // Read in the same transaction as the rows: the count they stand for.
    x.changes = catalogue_changes(s);
    const auto count =
        static_cast<std::size_t>(s.scalar_int("SELECT COUNT(*) FROM products").value_or(0));
    x.ids.reserve(count);
    x.start.reserve(count + 1);
    x.flags.reserve(count);
    x.category.reserve(count);
    x.brand.reserve(count);
    x.pairs.reserve(count / kBlockSlots + 1);
    x.arena.reserve(count * 48);
    RawStatement all(
        db, "SELECT id, name, sku, barcode, category_id, brand_id FROM products ORDER BY id");
    std::size_t read = 0;
    while (all.step(db)) {
        if (cancel && ++read % 4096 == 0 && cancel->load(std::memory_order_relaxed)) {
            x.clear();
            return;
        }
        const Row row = read_row(x, all.get(), sqlite3_column_int64(all.get(), 0), 1);
        append_slot(x, row.id, row.text.data(), row.text.size(), row.flags, row.category,
                    row.brand);
    }
    // The texts' room was guessed from the count: what they left is given back.
    x.arena.shrink_to_fit();
    x.built = true;
    ++t_builds;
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
    fresh.changes = x.changes;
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
    x.last.valid = false;
    x.overlay.erase(id);
    const std::size_t slot = slot_of_id(x, id);
    if (slot < x.ids.size() && x.ids[slot] == id && !(x.flags[slot] & kDead)) {
        x.flags[slot] |= kDead;
        ++x.dead;
    }
}

void upsert(Index& x, Row row)
{
    x.last.valid = false;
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

// A build of this thread's index under way on a worker, with a connection of
// its own; taken over by the thread's next sync.
class BackgroundBuild
{
public:
    explicit BackgroundBuild(unsigned store_generation)
        : m_cancel(std::make_shared<std::atomic<bool>>(false)), m_generation(store_generation)
    {
        const auto cancel = m_cancel;
        m_result = std::async(std::launch::async, [cancel] {
            auto x = std::make_unique<Index>();
            try {
                get_db_read_session([&](Session& s) { build(s, *x, cancel.get()); });
            } catch (const std::exception&) {
                // Logged by the scope; the thread that wanted it builds it itself.
                x->clear();
            }
            // The worker's connection ends with it.
            Database::close();
            return x;
        });
    }
    ~BackgroundBuild()
    {
        // Not wanted any more (the program ends): the worker stops at its
        // next check, and the future's end waits for it.
        m_cancel->store(true);
    }
    BackgroundBuild(const BackgroundBuild&) = delete;
    BackgroundBuild& operator=(const BackgroundBuild&) = delete;

    bool finished() const
    {
        return m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // Waits for the worker; nothing when it stopped, failed, or the store was
    // replaced (a restore) since it began.
    std::unique_ptr<Index> take()
    {
        std::unique_ptr<Index> x = m_result.get();
        if (!x->built || m_generation != Database::store_generation())
            return nullptr;
        return x;
    }

private:
    std::shared_ptr<std::atomic<bool>> m_cancel;
    unsigned m_generation;
    std::future<std::unique_ptr<Index>> m_result;
};

thread_local std::unique_ptr<BackgroundBuild> t_background;

// Takes over the index a worker built for this thread, waiting for it if need be.
void take_background_build(Index& x)
{
    if (!t_background)
        return;
    std::unique_ptr<BackgroundBuild> pending = std::move(t_background);
    std::unique_ptr<Index> built = pending->take();
    if (!built)
        return;
    x = std::move(*built);
    x.adopted = true;
    ++t_builds;
}

// Brings the index up to date with what this connection sees.
//
// Rows written through this connection are caught by its update hook and
// read again one by one. Another connection's writes (a sale at another
// till, the reports keeping their summaries, an import) show in PRAGMA
// data_version; of those, only the ones that changed what the index holds
// bump the store's catalogue_changes count, kept by triggers on products:
// the whole catalogue is read again only for those.
void sync(Session& s, Index& x)
{
    sqlite3* db = s.db().getHandle();
    take_background_build(x);
    // The hook stays with the connection; finding another one (or none) in
    // its place means the connection is not the one the index was built on.
    void* previous = sqlite3_update_hook(db, &on_update, &x);
    // Both in this transaction's snapshot, so they agree with each other.
    const qint64 version = data_version(db);
    const qint64 changes = catalogue_changes(s);
    const bool writing = sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE;
    bool current = x.built && !x.rebuild;
    if (current && x.adopted) {
        // Built on another connection: right if nobody changed the catalogue
        // since; rows written here before the hook was set count there too.
        current = changes >= 0 && changes == x.changes;
        x.dirty.clear();
    } else if (current && previous != &x) {
        current = false;
    } else if (current && version != x.data_version) {
        // Another connection wrote: the rows written here are in `dirty`,
        // what others wrote is known only by the count.
        current = changes >= 0 && changes == x.changes;
    }
    x.adopted = false;
    if (!current) {
        build(s, x);
        x.data_version = version;
        if (writing)
            x.changes = -1;
        return;
    }
    x.data_version = version;
    // Inside a scope that has written, the count may still be rolled back
    // with what was written: it is not trusted until read outside one.
    x.changes = writing ? -1 : changes;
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
    if (!writing)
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

// The pairs of byte classes of a needle, one bit each: what a block must hold
// for the needle to be in it.
PairBits needle_pairs(const Needle& needle)
{
    PairBits bits{};
    add_pairs(bits, reinterpret_cast<const u8*>(needle.bytes.data()), needle.bytes.size());
    return bits;
}

bool block_may_hold(const Index& x, std::size_t block, const PairBits& wanted)
{
    const PairBits& has = x.pairs[block];
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        if ((has[w] & wanted[w]) != wanted[w])
            return false;
    }
    return true;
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
    const Needle* needle = q.needle ? &*q.needle : nullptr;
    std::vector<qint64> found;
    if (!needle || needle->bytes.size() < 2) {
        scan_slot_range(base, x.start, x.ids, x.odd, needle, first, x.ids.size(), wanted, on_hit,
                        by_rules, found);
        return found;
    }
    // Only the runs of blocks that hold every pair of the needle are searched
    // (a block holding a text that is not plain UTF-8 holds them all).
    const PairBits pairs = needle_pairs(*needle);
    const std::size_t n = x.ids.size();
    std::size_t slot = first;
    while (slot < n && found.size() < wanted) {
        std::size_t block = slot / kBlockSlots;
        if (!block_may_hold(x, block, pairs)) {
            slot = (block + 1) * kBlockSlots;
            continue;
        }
        while ((block + 1) * kBlockSlots < n && block_may_hold(x, block + 1, pairs))
            ++block;
        const std::size_t last = std::min(n, (block + 1) * kBlockSlots);
        scan_slot_range(base, x.start, x.ids, x.odd, needle, slot, last, wanted, on_hit, by_rules,
                        found);
        slot = last;
    }
    return found;
}

u32 number_for(const Index& x, qint64 id)
{
    if (id == 0)
        return 0;
    const auto found = x.numbers.find(id);
    // A category no product has: nothing can pass.
    return found == x.numbers.end() ? static_cast<u32>(-1) : found->second;
}

// The matches after `after_id`, at most `limit`, by a scan.
Matches search_all(const Index& x, const Query& q, qint64 after_id, std::size_t limit, u32 category,
                   u32 brand, u8 fields)
{
    Matches result;
    const std::size_t wanted = limit == kNoLimit ? limit : limit + 1;
    const bool from_start = after_id == kFromStart;
    if (after_id == std::numeric_limits<qint64>::max())
        return result;
    const std::size_t first = from_start ? 0 : slot_of_id(x, after_id + 1);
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

// Whether product `id` matches the plain text `q`: the test a scan makes of
// its slot, or of its changed row.
bool id_matches(const Index& x, qint64 id, const Query& q, u32 category, u32 brand, u8 fields)
{
    const auto over = x.overlay.find(id);
    if (over != x.overlay.end()) {
        const Row& r = over->second;
        return (category == 0 || r.category == category) && (brand == 0 || r.brand == brand) &&
               fields_match(q, reinterpret_cast<const u8*>(r.text.c_str()), r.flags & fields);
    }
    const std::size_t slot = slot_of_id(x, id);
    if (slot >= x.ids.size() || x.ids[slot] != id || (x.flags[slot] & kDead) ||
        !filter_passes(x, slot, category, brand))
        return false;
    const u8* base = x.arena.data();
    if (!(x.flags[slot] & kOdd) && fields == kAllFields)
        return like_scan::find(base, x.start[slot], x.start[slot + 1], *q.needle) != kNotFound;
    return fields_match(q, base + x.start[slot], x.flags[slot] & fields);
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
    const u8 fields = filter.name_only ? static_cast<u8>(kHasName | kOdd) : kAllFields;
    const bool plain_from_start = q.mode == Mode::Literal && after_id == kFromStart;
    const LastSearch& last = x.last;
    if (plain_from_start && last.valid && last.category == category && last.brand == brand &&
        last.fields == fields && (last.complete || !last.ids.empty()) &&
        q.needle->bytes.find(last.needle) != std::string::npos) {
        // Whatever holds this text holds the last one: up to where that
        // search stopped, only its matches can match; past it, a scan.
        std::vector<qint64> ids;
        for (const qint64 id : last.ids) {
            if (id_matches(x, id, q, category, brand, fields))
                ids.push_back(id);
        }
        if (last.complete || ids.size() > limit) {
            result.complete = ids.size() <= limit;
        } else {
            const std::size_t room = limit - ids.size();
            Matches more =
                search_all(x, q, last.ids.back(), room == 0 ? 1 : room, category, brand, fields);
            if (room == 0) {
                result.complete = more.ids.empty();
            } else {
                ids.insert(ids.end(), more.ids.begin(), more.ids.end());
                result.complete = more.complete;
            }
        }
        if (ids.size() > limit)
            ids.resize(limit);
        result.ids = std::move(ids);
    } else {
        result = search_all(x, q, after_id, limit, category, brand, fields);
    }
    if (plain_from_start)
        x.last =
            LastSearch{true, q.needle->bytes, category, brand, fields, result.ids, result.complete};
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

void refresh_or_build_in_background(std::size_t in_background_from)
{
    if (t_background)
        return;
    if (!t_index.built) {
        // The highest id: one step down the table's tree, where counting
        // the rows would read them all.
        const qint64 highest = get_db_read_session(
            [](Session& s) { return s.scalar_int("SELECT MAX(id) FROM products").value_or(0); });
        if (highest >= 0 && static_cast<std::size_t>(highest) >= in_background_from) {
            t_background = std::make_unique<BackgroundBuild>(Database::store_generation());
            return;
        }
    }
    refresh();
}

bool building_in_background()
{
    return t_background && !t_background->finished();
}

std::size_t builds()
{
    return t_builds;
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
        (x.category.capacity() + x.brand.capacity() + x.odd.capacity()) * sizeof(u32) +
        x.pairs.capacity() * sizeof(PairBits);
    for (const auto& entry : x.overlay)
        bytes += entry.second.text.capacity() + sizeof(Row) + 48;
    return bytes;
}

} // namespace catalogue_index
