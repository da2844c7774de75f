#include "views/till/product_suggestions.h"

#include "database/catalogue_index.h"

QString ProductSuggestions::text_of(qint64 id, const QString& name, const QString& sku,
                                    const QString& barcode)
{
    QString text;
    text.reserve(name.size() + sku.size() + barcode.size() + 40);
    text += name;
    if (!sku.isEmpty())
        text += QStringLiteral(" | SKU: ") + sku;
    if (!barcode.isEmpty())
        text += QStringLiteral(" | Barcode: ") + barcode;
    return text + QStringLiteral(" | #") + QString::number(id);
}

QString ProductSuggestions::text_of(const CatalogueProduct& p)
{
    return text_of(p.id, p.name, p.sku, p.barcode);
}

void ProductSuggestions::refresh()
{
    try {
        // A large catalogue's first build goes to a worker: the till takes
        // scans (barcodes need no index) while it runs.
        catalogue_index::refresh_or_build_in_background();
    } catch (const std::exception&) {
        // The scope has logged it; the next search tries again.
    }
}

QStringList ProductSuggestions::matching(const QString& typed, int shown) const
{
    QStringList texts;
    if (typed.trimmed().isEmpty() || shown <= 0)
        return texts;
    try {
        const auto matches = catalogue_index::find(typed, catalogue_index::kFromStart,
                                                   static_cast<std::size_t>(shown));
        texts.reserve(static_cast<qsizetype>(matches.ids.size()));
        for (const qint64 id : matches.ids) {
            if (const auto t = catalogue_index::texts_as_found(id))
                texts << text_of(id, t->name, t->sku, t->barcode);
        }
    } catch (const std::exception&) {
        // Logged by the scope; no suggestions this time.
        texts.clear();
    }
    return texts;
}

std::optional<qint64> ProductSuggestions::find_exact(const QString& text) const
{
    // The text ends in "#<id>": that names the one product it can be.
    const qsizetype hash = text.lastIndexOf(QStringLiteral(" | #"));
    if (hash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 id = text.mid(hash + 4).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    try {
        const auto t = catalogue_index::texts(id);
        if (t && text_of(id, t->name, t->sku, t->barcode) == text)
            return id;
    } catch (const std::exception&) {
        // Logged by the scope; the text is then looked up as a barcode.
    }
    return std::nullopt;
}

std::optional<qint64> ProductSuggestions::find_typed(const QString& text) const
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    try {
        const auto matches = catalogue_index::find(text);
        std::optional<qint64> by_name;
        for (const qint64 id : matches.ids) {
            const auto t = catalogue_index::texts_as_found(id);
            if (!t)
                continue;
            if (t->sku.compare(text, Qt::CaseInsensitive) == 0)
                return id; // a code names one product; it goes before a name
            if (!by_name && t->name.compare(text, Qt::CaseInsensitive) == 0)
                by_name = id;
        }
        if (by_name)
            return by_name;
        if (matches.ids.size() == 1)
            return matches.ids.front();
    } catch (const std::exception&) {
        // Logged by the scope; the text then matches nothing.
    }
    return std::nullopt;
}
