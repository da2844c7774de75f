#pragma once

#include "controllers/product_records.h"

#include <QStringList>

#include <vector>

// The till's product suggestions: one text per product ("name | SKU: … |
// Barcode: … | #id"), matched anywhere and in any case against what is typed.
// Each keystroke that extends the text narrows the previous matches instead
// of searching the whole catalogue again.
class ProductSuggestions
{
public:
    // Products in ascending id order, as the catalogue lists them.
    void reset(std::vector<CatalogueProduct> products);

    // The suggestion texts containing `typed`, in catalogue order; at most
    // `shown` of them, since nobody scrolls through more (the narrowing still
    // remembers every match).
    QStringList matching(const QString& typed, int shown = 1000);

    // The product whose suggestion text is exactly `text`, if any.
    const CatalogueProduct* find_exact(const QString& text) const;

    int size() const { return static_cast<int>(m_products.size()); }

    static QString text_of(const CatalogueProduct& product);

private:
    std::vector<CatalogueProduct> m_products;
    QStringList m_texts;
    QStringList m_folded;
    QString m_last_typed;          // folded
    std::vector<int> m_last_matches; // indexes, for narrowing
};
