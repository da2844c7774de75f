#pragma once

#include "measure.h"
#include "store_generator.h"

#include <vector>

// Goods taken back at the till, on real widgets (offscreen).
std::vector<BenchRow> return_rows(const StoreSize& size);
