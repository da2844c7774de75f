#pragma once

#include <QString>

#include <cstdint>

// The size of a benchmark store; the same size and seed give the same store.
struct StoreSize
{
    int products = 100000;
    int categories = 50;
    int brands = 30;
    int customers = 2000;
    int sales = 1000000;
    int days = 400;
    std::uint64_t seed = 20261215;
    // The entries of the first generated customer's account (credit sales
    // and dues payments) over the whole history.
    static constexpr int kRegularEntries = 1000;

    QString key() const;
};

// Deterministic names and codes the benchmark rows use to pick real rows.
namespace bench_data {
QString barcode_of(qint64 product_id);
QString sku_of(qint64 product_id);
} // namespace bench_data

// Builds the store in the configured data folder (or keeps the one there when
// it was built with the same size). Returns false with a reason on failure.
bool ensure_bench_store(const StoreSize& size, QString* error);
