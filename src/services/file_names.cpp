#include "services/file_names.h"

#include <QList>

QString safe_file_part(const QString& text)
{
    static const QString unsafe = QStringLiteral("\\/:*?\"<>|%");
    QString out;
    for (const char32_t c : text.toUcs4()) {
        const QString ch = QString::fromUcs4(&c, 1);
        if (c < 0x20 || c == 0x7F || unsafe.contains(ch)) {
            for (const char byte : ch.toUtf8())
                out +=
                    QLatin1Char('%') + QStringLiteral("%1")
                                           .arg(static_cast<uchar>(byte), 2, 16, QLatin1Char('0'))
                                           .toUpper();
        } else {
            out += ch;
        }
    }
    return out;
}
