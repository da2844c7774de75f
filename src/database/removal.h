#pragma once

#include "database/session.h"

#include <QString>

// Removes one row the way the store's rules say: rows that are part of it
// (a sale's lines, a purchase's lines) go with it, every other row that refers
// to it has that reference set to no value first. Where the referring column
// cannot be empty (a product that was ever sold, bought or adjusted; an
// operator with sales) SQLite refuses and the error propagates, so the
// caller's scope rolls everything back.
void remove_row(Session& session, const QString& table, qint64 id);
