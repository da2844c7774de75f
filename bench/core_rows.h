#pragma once

#include "measure.h"
#include "store_generator.h"

#include <vector>

// The rows of the data operations under every screen.
std::vector<BenchRow> core_rows(const StoreSize& size);
