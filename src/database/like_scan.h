#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// SQLite's LIKE (no ESCAPE, ASCII-only case folding, '%' and '_' as
// wildcards) evaluated in C++, and a fast byte search for a pattern's plain
// part, for the in-memory search indexes: they must find exactly the rows the
// plain LIKE query finds.
namespace like_scan {

using u8 = unsigned char;
using u32 = std::uint32_t;

enum Compare { kMatch, kNoMatch, kNoWildcardMatch };

// `pattern` LIKE `string`, both zero-ended, as SQLite decides it.
Compare pattern_compare(const u8* pattern, const u8* string);

// Text SQLite reads character for character as strict UTF-8 does: then a
// byte-wise search (ASCII letters folded) finds exactly what LIKE finds.
bool reads_as_utf8(const u8* p, std::size_t n);

// Byte to byte, ASCII letters lowered.
const u8* fold_table();

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
// Zero bytes after a searched buffer's end, so that vector loads may run past it.
constexpr std::size_t kPad = 64;

// The needle is ASCII-lowercased; a letter at either end matches both cases
// (byte | 0x20 equals a lowercase letter only for that letter's two cases).
struct Needle
{
    std::string bytes;
    u8 first = 0;
    u8 last = 0;
    u8 first_or = 0;
    u8 last_or = 0;

    explicit Needle(std::string lowered) : bytes(std::move(lowered))
    {
        first = static_cast<u8>(bytes.front());
        last = static_cast<u8>(bytes.back());
        first_or = first >= 'a' && first <= 'z' ? 0x20 : 0;
        last_or = last >= 'a' && last <= 'z' ? 0x20 : 0;
    }
};

// The first position in [pos, end) of `base` where the needle starts (ASCII
// letters matching either case), or kNotFound. `base` holds kPad zero bytes
// after `end`.
std::size_t find(const u8* base, std::size_t pos, std::size_t end, const Needle& n);

// Of `count` texts laid one after another from the offsets start[0..count),
// the last one starting at or before `offset`, looked for from `from` on.
std::size_t slot_at(const std::vector<u32>& start, std::size_t count, std::size_t from,
                    std::size_t offset);

// A search over texts laid one after another in `base` from the offsets
// start[0..n), n = ids.size(): the ids of the slots from `first` up to (not
// including) `last` that it takes, appended to `found` in order until it holds
// `wanted`. With a needle only the slots holding it are offered, to `on_hit`;
// the slots listed in `odd` (texts that are not plain UTF-8) go to `by_rules`
// in their places. Without a needle every slot goes to `by_rules`. `base`
// holds kPad zero bytes after its texts.
template <typename OnHit, typename ByRules>
void scan_slot_range(const u8* base, const std::vector<u32>& start, const std::vector<qint64>& ids,
                     const std::vector<u32>& odd, const Needle* needle, std::size_t first,
                     std::size_t last, std::size_t wanted, OnHit&& on_hit, ByRules&& by_rules,
                     std::vector<qint64>& found)
{
    last = std::min(last, ids.size());
    if (!needle) {
        for (std::size_t slot = first; slot < last && found.size() < wanted; ++slot) {
            if (by_rules(slot))
                found.push_back(ids[slot]);
        }
        return;
    }
    auto next_odd = std::lower_bound(odd.begin(), odd.end(), static_cast<u32>(first));
    auto odd_before = [&](std::size_t limit) {
        for (; next_odd != odd.end() && *next_odd < limit && found.size() < wanted; ++next_odd) {
            if (by_rules(*next_odd))
                found.push_back(ids[*next_odd]);
        }
    };
    const std::size_t end = start[last];
    std::size_t pos = first < last ? start[first] : end;
    std::size_t slot = first;
    while (found.size() < wanted) {
        const std::size_t hit = pos < end ? find(base, pos, end, *needle) : kNotFound;
        if (hit == kNotFound) {
            odd_before(last);
            break;
        }
        slot = slot_at(start, last, slot, hit);
        odd_before(slot);
        if (found.size() >= wanted)
            break;
        if (on_hit(slot))
            found.push_back(ids[slot]);
        pos = start[slot + 1];
        ++slot;
    }
}

// The same over every slot from `first` on, at most `wanted` of them.
template <typename OnHit, typename ByRules>
std::vector<qint64> scan_slots(const u8* base, const std::vector<u32>& start,
                               const std::vector<qint64>& ids, const std::vector<u32>& odd,
                               const Needle* needle, std::size_t first, std::size_t wanted,
                               OnHit&& on_hit, ByRules&& by_rules)
{
    std::vector<qint64> found;
    scan_slot_range(base, start, ids, odd, needle, first, ids.size(), wanted,
                    std::forward<OnHit>(on_hit), std::forward<ByRules>(by_rules), found);
    return found;
}

// A large buffer, padded with kPad zero bytes, grown with realloc, which moves big blocks by
// remapping pages instead of holding two copies at once.
class Arena
{
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&& other) noexcept { swap(other); }
    Arena& operator=(Arena&& other) noexcept
    {
        Arena(std::move(other)).swap(*this);
        return *this;
    }
    ~Arena() { std::free(m_data); }

    void swap(Arena& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }
    void reserve(std::size_t bytes)
    {
        if (bytes + kPad <= m_capacity)
            return;
        void* grown = std::realloc(m_data, bytes + kPad);
        if (!grown)
            throw std::bad_alloc();
        m_data = static_cast<u8*>(grown);
        m_capacity = bytes + kPad;
        std::memset(m_data + m_size, 0, m_capacity - m_size);
    }
    void append(const char* bytes, std::size_t n)
    {
        if (m_size + n + kPad > m_capacity)
            reserve(std::max(m_size + n, m_size + m_size / 4 + 4096));
        std::memcpy(m_data + m_size, bytes, n);
        m_size += n;
    }
    void push(char c) { append(&c, 1); }
    // Gives back what was reserved beyond the texts (realloc shrinks in place).
    void shrink_to_fit()
    {
        if (!m_data || m_capacity <= m_size + kPad)
            return;
        if (void* fitted = std::realloc(m_data, m_size + kPad)) {
            m_data = static_cast<u8*>(fitted);
            m_capacity = m_size + kPad;
        }
    }
    const u8* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }

private:
    u8* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

enum class Mode { Everything, Literal, Pattern };

struct Query
{
    Mode mode = Mode::Everything;
    std::string pattern;          // '%' text '%', zero-ended, for LIKE's own rules
    std::optional<Needle> needle; // the text, or its longest plain piece, for the byte search
    std::size_t min_bytes = 0;    // a field shorter than this cannot match
    bool nothing = false;         // LIKE would refuse the pattern
};

// The search of "'%' + text + '%'": a text with no wildcard and plain UTF-8
// is searched byte-wise; any other is decided by pattern_compare.
Query compile(const QString& text);

} // namespace like_scan
