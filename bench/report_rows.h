#pragma once

#include "measure.h"
#include "store_generator.h"

#include <vector>

// The dashboard, the reports and the report workbooks.
std::vector<BenchRow> report_rows(const StoreSize& size);
