#include "catalogue_search.h"

#include <QList>

namespace catalogue_search {

bool can_narrow(const QString& text)
{
    // The trigram index counts characters, and a QString counts UTF-16 units:
    // an emoji is two units but one character.
    return text.toUcs4().size() >= 3 && !text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('_'));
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
