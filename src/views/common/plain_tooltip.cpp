#include "views/common/plain_tooltip.h"

#include <QTextDocument>

QString plain_tooltip(const QString& text)
{
    // Text Qt would show as it is stays as it is (and unwrapped, as before).
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</span>");
}
