#pragma once

#include "controllers/product_records.h"

#include <QStringList>

#include <optional>

// The till's product suggestions: one text per product ("name | SKU: … |
// Barcode: … | #id") for the products whose name, SKU or barcode contains
// what is typed, by the catalogue search's rule, in catalogue order. They come
// from the in-memory catalogue index, so no product record is held here: the
// product chosen is read from the store when it is added.
class ProductSuggestions
{
public:
    // Brings the index up to date with the store; the first time, a large
    // catalogue's index is built on a worker, which the first search waits for.
    void refresh();

    // The suggestion texts for `typed`, at most `shown` of them, since nobody
    // scrolls through more. Nothing for an empty or blank text.
    QStringList matching(const QString& typed, int shown = 1000) const;

    // The id of the product whose suggestion text is exactly `text`, if any.
    std::optional<qint64> find_exact(const QString& text) const;

    // The product a typed text names: its SKU or its whole name (case
    // ignored), or else the one product whose suggestion it brings up.
    std::optional<qint64> find_typed(const QString& text) const;

    static QString text_of(const CatalogueProduct& product);
    static QString text_of(qint64 id, const QString& name, const QString& sku,
                           const QString& barcode);
};
