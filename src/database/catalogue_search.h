#pragma once

#include "database/session.h"

#include <QString>

#include <optional>
#include <vector>

// The trigram index over product names, SKUs and barcodes narrows LIKE
// searches; LIKE itself still decides what matches.
namespace catalogue_search {

// Three characters or more and no LIKE wildcard: the index can narrow it.
bool can_narrow(const QString& text);

// The text as one FTS5 phrase, optionally for one column only ("name"), so
// that its quotes and operator words are searched for, never obeyed.
QString phrase(const QString& text, const char* column = nullptr);

// One keyset page of a catalogue listing: the ids of the products after
// `after_id` that match the search (LIKE on name, SKU or barcode, the same
// rows get_all_products gives) and the filters (0 or none filters nothing),
// in ascending id order, at most `limit` of them.
std::vector<qint64> ids_after(Session& s, const QString& search_query,
                              std::optional<qint64> category_id, std::optional<qint64> brand_id,
                              qint64 after_id, int limit);

} // namespace catalogue_search
