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
    m_products = std::move(products);
    m_texts.clear();
    m_folded.clear();
    m_texts.reserve(static_cast<int>(m_products.size()));
    m_folded.reserve(static_cast<int>(m_products.size()));
    for (int i = 0; i < static_cast<int>(m_products.size()); ++i) {
        const CatalogueProduct& p = m_products[static_cast<size_t>(i)];
        m_texts << text_of(p);
        m_folded << m_texts.last().toCaseFolded();
    }
    m_last_typed.clear();
    m_last_matches.clear();
}

QStringList ProductSuggestions::matching(const QString& typed)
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
    texts.reserve(static_cast<int>(matches.size()));
    for (const int i : matches)
        texts << m_texts.at(i);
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
