#pragma once

#include "measure.h"
#include "store_generator.h"

#include <SQLiteCpp/Database.h>

#include <vector>

// The benchmark's operators and their audit log: a few cashiers and managers
// (password and till PIN known to the rows below) and a million audit
// entries spread over the generated history.
namespace bench_operators {
constexpr int kOperators = 8;
constexpr int kAuditEntries = 1000000;
// The generated operators' user names are "cashier1", ...; all share these.
QString password();
QString pin();
void generate(SQLite::Database& db, const StoreSize& size);
} // namespace bench_operators

// Log-in, PIN unlock and the audit viewer's search keystroke.
std::vector<BenchRow> operator_rows(const StoreSize& size);
