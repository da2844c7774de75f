#pragma once

#include "controllers/sales_records.h"
#include "measure.h"
#include "store_generator.h"

#include <random>

#include <vector>

// A cash sale of `lines` products picked at random from the store's first
// `products`, each one unit at 10.00 plus 1.80 tax.
CheckoutRequest checkout_of(int lines, std::mt19937_64& rng, int products);

// The rows of the data operations under every screen.
std::vector<BenchRow> core_rows(const StoreSize& size);
