#pragma once

#include "controllers/stock_records.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The stock ledger's pages and their search. A search finds the products by
// name and the change types through indexes; a reference, a note or a reason
// can only be found by reading the rows, which on a ledger of millions takes
// seconds: a screen lists the rest at once and leaves that read to a worker.
namespace ledger_search {

struct Page
{
    std::vector<StockHistoryRecord> rows;
    // The page was read without the rows a text match alone would bring:
    // they need text_matches() first.
    bool text_pending = false;
};

// One page (see StockHistoryQuery). With `defer_long_read`, a search whose
// text part would read a long ledger leaves that part out and says so.
Page read_page(const StockHistoryQuery& query, bool defer_long_read = false);

// The newest `keep` rows inside the query's dates whose reference, notes or
// reason hold its search: one read of the whole ledger. Nothing when `stop`
// is set meanwhile (by any thread), or on an error (logged).
std::optional<LedgerTextMatches> text_matches(const StockHistoryQuery& query, int keep,
                                              std::shared_ptr<const std::atomic_bool> stop);

} // namespace ledger_search
