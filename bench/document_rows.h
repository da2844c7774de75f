#pragma once

#include "measure.h"

#include <vector>

// The rows of documents and barcode pictures.
std::vector<BenchRow> document_rows();
