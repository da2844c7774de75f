#include "product_suggestions.h"

#include <algorithm>

QString ProductSuggestions::text_of(const CatalogueProduct& p)
{
    QString text;
    text.reserve(p.name.size() + p.sku.size() + p.barcode.size() + 40);
    text += p.name;
    if (!p.sku.isEmpty())
        text += QStringLiteral(" | SKU: ") + p.sku;
    if (!p.barcode.isEmpty())
        text += QStringLiteral(" | Barcode: ") + p.barcode;
    return text + QStringLiteral(" | #") + QString::number(p.id);
}

void ProductSuggestions::reset(std::vector<CatalogueProduct> products)
{
    // Most products are unchanged between two visits of the till: their texts
    // are kept (shared, not copied) instead of being built and folded again.
    QStringList texts;
    QStringList folded;
    texts.reserve(static_cast<int>(products.size()));
    folded.reserve(static_cast<int>(products.size()));
    size_t old = 0;
    for (const CatalogueProduct& p : products) {
        while (old < m_products.size() && m_products[old].id < p.id)
            ++old;
        const bool same = old < m_products.size() && m_products[old].id == p.id && m_products[old].name == p.name &&
                          m_products[old].sku == p.sku && m_products[old].barcode == p.barcode;
        if (same) {
            texts << m_texts.at(static_cast<int>(old));
            folded << m_folded.at(static_cast<int>(old));
        } else {
            texts << text_of(p);
            folded << texts.last().toCaseFolded();
        }
    }
    m_products = std::move(products);
    m_texts = std::move(texts);
    m_folded = std::move(folded);
    m_last_typed.clear();
    m_last_matches.clear();
}

QStringList ProductSuggestions::matching(const QString& typed, int shown)
{
    const QString folded = typed.toCaseFolded();
    std::vector<int> matches;
    if (folded.isEmpty()) {
        m_last_typed.clear();
        m_last_matches.clear();
        return {};
    }
    const bool narrowing = !m_last_typed.isEmpty() && folded.contains(m_last_typed);
    if (narrowing) {
        for (const int i : m_last_matches) {
            if (m_folded.at(i).contains(folded))
                matches.push_back(i);
        }
    } else {
        for (int i = 0; i < m_folded.size(); ++i) {
            if (m_folded.at(i).contains(folded))
                matches.push_back(i);
        }
    }
    QStringList texts;
    const int count = std::min(shown, static_cast<int>(matches.size()));
    texts.reserve(count);
    for (int n = 0; n < count; ++n)
        texts << m_texts.at(matches[static_cast<size_t>(n)]);
    m_last_typed = folded;
    m_last_matches = std::move(matches);
    return texts;
}

const CatalogueProduct* ProductSuggestions::find_exact(const QString& text) const
{
    // The text ends in "#<id>": that names the one product it can be.
    const qsizetype hash = text.lastIndexOf(QStringLiteral(" | #"));
    if (hash < 0)
        return nullptr;
    bool ok = false;
    const qint64 id = text.mid(hash + 4).toLongLong(&ok);
    if (!ok)
        return nullptr;
    const auto found = std::lower_bound(m_products.begin(), m_products.end(), id,
                                        [](const CatalogueProduct& p, qint64 wanted) { return p.id < wanted; });
    if (found == m_products.end() || found->id != id)
        return nullptr;
    const auto index = static_cast<int>(found - m_products.begin());
    return m_texts.at(index) == text ? &*found : nullptr;
}
