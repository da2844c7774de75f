#pragma once

#include "measure.h"
#include "store_generator.h"

#include <vector>

// The till's paths a person waits on, on real widgets (offscreen).
std::vector<BenchRow> pos_rows(const StoreSize& size);
