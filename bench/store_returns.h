#pragma once

#include <cstdint>

namespace SQLite {
class Database;
}

// Returns in the generated store: about one sale in a hundred comes back
// (never one bought on account), within three days and never after
// `now_micros`. A fifth are voids of the whole sale, the rest take back some
// of its lines in part or whole; a quarter of the returned lines are damaged
// goods, written off. Credit note numbers are gap-free in the order the
// returns were made; each return's refund goes back through the sale's
// payment mode, and its goods through the ledger. Runs on a store with its
// indexes; the same seed gives the same returns.
void add_returns(SQLite::Database& db, std::uint64_t seed, std::int64_t now_micros);
