#include "database/catalogue_search.h"

#include "database/catalogue_index.h"
#include "database/session.h"
#include <QList>

namespace catalogue_search {

bool can_narrow(const QString& text)
{
    // The trigram index counts characters, and a QString counts UTF-16 units:
    // an emoji is two units but one character.
    return text.toUcs4().size() >= 3 && !text.contains(QLatin1Char('%')) &&
           !text.contains(QLatin1Char('_'));
}

QString phrase(const QString& text, const char* column)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    if (column)
        quoted = QLatin1String(column) + QStringLiteral(" : ") + quoted;
    return quoted;
}

} // namespace catalogue_search

namespace catalogue_search {

std::vector<qint64> ids_after(Session& s, const QString& search_query,
                              std::optional<qint64> category_id, std::optional<qint64> brand_id,
                              qint64 after_id, int limit)
{
    if (limit <= 0)
        return {};
    // The in-memory catalogue index answers any text, short or long, in id order.
    return catalogue_index::find(s, search_query, after_id, static_cast<std::size_t>(limit),
                                 {category_id.value_or(0), brand_id.value_or(0)})
        .ids;
}

} // namespace catalogue_search
