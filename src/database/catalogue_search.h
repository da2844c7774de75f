#pragma once

#include <QString>

// The trigram index over product names, SKUs and barcodes narrows LIKE
// searches; LIKE itself still decides what matches.
namespace catalogue_search {

// Three characters or more and no LIKE wildcard: the index can narrow it.
bool can_narrow(const QString& text);

// The text as one FTS5 phrase, optionally for one column only ("name"), so
// that its quotes and operator words are searched for, never obeyed.
QString phrase(const QString& text, const char* column = nullptr);

} // namespace catalogue_search
