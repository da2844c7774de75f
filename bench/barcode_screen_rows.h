#pragma once

#include "measure.h"
#include "store_generator.h"

#include <vector>

// The barcode label screen's search keystrokes and the store backup, on real
// widgets (offscreen).
std::vector<BenchRow> barcode_screen_rows(const StoreSize& size);
