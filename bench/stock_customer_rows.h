#pragma once

#include "measure.h"
#include "store_generator.h"

#include <vector>

// The inventory and customers screens and their dialogs, on real widgets (offscreen).
std::vector<BenchRow> stock_customer_rows(const StoreSize& size);
