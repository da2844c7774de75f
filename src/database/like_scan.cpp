#include "database/like_scan.h"

#include <QByteArray>

#include <algorithm>
#include <iterator>

namespace like_scan {
namespace {

// LIKE refuses longer patterns ("LIKE or GLOB pattern too complex").
constexpr int kMaxPatternBytes = 50000;

// ---- LIKE, exactly as SQLite evaluates it (no ESCAPE, ASCII case folding) ----

const u8 kUtf8Trans1[64] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

// SQLite's reader: a lead byte takes every continuation byte after it, and
// what cannot be a character reads as U+FFFD.
u32 utf8_read_multi(const u8*& z)
{
    u32 c = *z++;
    if (c >= 0xc0) {
        c = kUtf8Trans1[c - 0xc0];
        while ((*z & 0xc0) == 0x80)
            c = (c << 6) + (0x3f & *z++);
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
    }
    return c;
}

inline u32 read_char(const u8*& z)
{
    return *z < 0x80 ? *z++ : utf8_read_multi(z);
}

inline u32 ascii_lower(u32 c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

inline u32 ascii_upper(u32 c)
{
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

} // namespace

Compare pattern_compare(const u8* pattern, const u8* string)
{
    u32 c = 0;
    while ((c = read_char(pattern)) != 0) {
        if (c == '%') {
            // Runs of '%' and '_': each '_' takes one character.
            while ((c = read_char(pattern)) == '%' || c == '_') {
                if (c == '_' && read_char(string) == 0)
                    return kNoWildcardMatch;
            }
            if (c == 0)
                return kMatch;
            if (c < 0x80) {
                const char stop[3] = {static_cast<char>(ascii_upper(c)),
                                      static_cast<char>(ascii_lower(c)), 0};
                while (true) {
                    string += std::strcspn(reinterpret_cast<const char*>(string), stop);
                    if (string[0] == 0)
                        break;
                    ++string;
                    const Compare result = pattern_compare(pattern, string);
                    if (result != kNoMatch)
                        return result;
                }
            } else {
                u32 c2 = 0;
                while ((c2 = read_char(string)) != 0) {
                    if (c2 != c)
                        continue;
                    const Compare result = pattern_compare(pattern, string);
                    if (result != kNoMatch)
                        return result;
                }
            }
            return kNoWildcardMatch;
        }
        const u32 c2 = read_char(string);
        if (c == c2)
            continue;
        if (c < 0x80 && c2 < 0x80 && ascii_lower(c) == ascii_lower(c2))
            continue;
        if (c == '_' && c2 != 0)
            continue;
        return kNoMatch;
    }
    return *string == 0 ? kMatch : kNoMatch;
}

// Text SQLite reads character for character as strict UTF-8 does: then a
// byte-wise search (ASCII letters folded) finds exactly what LIKE finds.
bool reads_as_utf8(const u8* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const u8 c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        u32 cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += len;
    }
    return true;
}

const u8* fold_table()
{
    static const auto table = [] {
        static u8 t[256];
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<u8>(ascii_lower(static_cast<u32>(i)));
        return t;
    }();
    return table;
}

namespace {

inline bool middle_equal(const u8* hay, const u8* needle, std::size_t n)
{
    const u8* fold = fold_table();
    for (std::size_t k = 0; k < n; ++k) {
        if (fold[hay[k]] != needle[k])
            return false;
    }
    return true;
}

// 32 bytes compared at once. GCC's vector types leave the instructions to
// the compiler, and the clones below give AVX2 where the CPU has it and
// SSE2 (every x86-64) elsewhere, from this one loop.
using Lanes = u8 __attribute__((vector_size(32)));

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TILLORA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TILLORA_VECTOR_CLONES
#endif

// The first place at or after `pos` where the needle starts and ends before
// `end`, or kNotFound. Candidates are the places whose first and last bytes
// match; the bytes between decide.
TILLORA_VECTOR_CLONES std::size_t find_bytes(const u8* base, std::size_t pos, std::size_t end,
                                             const Needle& n)
{
    const std::size_t len = n.bytes.size();
    if (end < len || pos > end - len)
        return kNotFound;
    const std::size_t last_start = end - len;
    const auto* needle = reinterpret_cast<const u8*>(n.bytes.data());
    const Lanes first = Lanes{} + n.first;
    const Lanes last = Lanes{} + n.last;
    const Lanes first_or = Lanes{} + n.first_or;
    const Lanes last_or = Lanes{} + n.last_or;
    for (std::size_t i = pos; i <= last_start; i += sizeof(Lanes)) {
        Lanes head;
        Lanes tail;
        std::memcpy(&head, base + i, sizeof head);
        std::memcpy(&tail, base + i + len - 1, sizeof tail);
        const auto hit = ((head | first_or) == first) & ((tail | last_or) == last);
        std::uint64_t words[sizeof(Lanes) / 8];
        std::memcpy(words, &hit, sizeof words);
        for (std::size_t w = 0; w < std::size(words); ++w) {
            // A matching lane is a 0xFF byte.
            for (std::uint64_t bits = words[w]; bits;) {
                const auto lane = static_cast<std::size_t>(__builtin_ctzll(bits)) / 8;
                bits &= ~(std::uint64_t(0xFF) << (lane * 8));
                const std::size_t at = i + w * 8 + lane;
                if (at > last_start)
                    return kNotFound;
                if (len <= 2 || middle_equal(base + at + 1, needle + 1, len - 2))
                    return at;
            }
        }
    }
    return kNotFound;
}

bool plain_piece(const std::string& bytes)
{
    return !bytes.empty() && reads_as_utf8(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
}

std::string ascii_lowered(const std::string& bytes)
{
    std::string out = bytes;
    for (char& c : out)
        c = static_cast<char>(fold_table()[static_cast<u8>(c)]);
    return out;
}

} // namespace

std::size_t slot_at(const std::vector<u32>& start, std::size_t count, std::size_t from,
                    std::size_t offset)
{
    std::size_t lo = from;
    std::size_t step = 1;
    std::size_t hi = from + 1;
    while (hi < count && start[hi] <= offset) {
        lo = hi;
        step *= 2;
        hi = lo + step;
    }
    hi = std::min(hi, count);
    const auto first = start.begin() + static_cast<std::ptrdiff_t>(lo);
    const auto last = start.begin() + static_cast<std::ptrdiff_t>(hi);
    return static_cast<std::size_t>(std::upper_bound(first, last, static_cast<u32>(offset)) -
                                    start.begin()) -
           1;
}

std::size_t find(const u8* base, std::size_t pos, std::size_t end, const Needle& n)
{
    return find_bytes(base, pos, end, n);
}

Query compile(const QString& text)
{
    Query q;
    if (text.isEmpty())
        return q;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() + 2 > kMaxPatternBytes) {
        q.nothing = true;
        return q;
    }
    // LIKE reads the pattern up to a zero byte: a text holding one loses
    // the rest, closing '%' included.
    const std::string bytes(utf8.constData(), std::strlen(utf8.constData()));
    const bool cut = bytes.size() < static_cast<std::size_t>(utf8.size());
    q.pattern = '%' + bytes + (cut ? "" : "%");
    const bool wild = bytes.find_first_of("%_") != std::string::npos;
    if (!wild && !cut && plain_piece(bytes)) {
        q.mode = Mode::Literal;
        q.needle.emplace(ascii_lowered(bytes));
        return q;
    }
    q.mode = Mode::Pattern;
    // Every character but '%' needs at least one byte of the field; the
    // longest piece between wildcards must appear in it as it is.
    std::string best;
    std::string piece;
    auto close_piece = [&] {
        if (piece.size() > best.size() && plain_piece(piece))
            best = piece;
        piece.clear();
    };
    const auto* p = reinterpret_cast<const u8*>(bytes.c_str());
    while (*p) {
        const u8* before = p;
        const u32 c = read_char(p);
        if (c == '%' || c == '_') {
            close_piece();
            q.min_bytes += c == '_' ? 1 : 0;
        } else {
            piece.append(reinterpret_cast<const char*>(before),
                         static_cast<std::size_t>(p - before));
            q.min_bytes += 1;
        }
    }
    close_piece();
    if (!best.empty())
        q.needle.emplace(ascii_lowered(best));
    return q;
}

} // namespace like_scan
