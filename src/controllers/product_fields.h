#pragma once

// The bounds of a product's numbers. The product form lets no one type beyond
// them and the import refuses a row that goes beyond them, so the two never
// disagree. (A value already stored outside them is shown and kept as it is.)
namespace product_fields {

struct Range
{
    double low;
    double high;

    // False for anything that is not a finite number within the bounds.
    constexpr bool holds(double value) const { return value >= low && value <= high; }
};

inline constexpr Range kPurchasePrice{0.0, 100000.0};
inline constexpr Range kSellingPrice{0.0, 100000.0};
inline constexpr Range kTaxRate{0.0, 100.0};
inline constexpr Range kDiscount{0.0, 100.0};
// A count of goods on the shelf: a negative one is stock no ledger row explains.
inline constexpr Range kStockQty{0.0, 99999.0};
inline constexpr Range kMinStockAlert{0.0, 9999.0};

} // namespace product_fields
