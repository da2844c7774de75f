#pragma once

#include "measure.h"
#include "store_generator.h"

#include <vector>

// The products screen's paths a person waits on, on real widgets (offscreen),
// and the product workbook's export and import.
std::vector<BenchRow> product_rows(const StoreSize& size);
