#include "number_format.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace number_format {

QString shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return shortest(value);
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return QString::number(value, 'f', decimals);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

double cents(double value)
{
    if (!std::isfinite(value))
        return value;
    // -0.004 shows as "-0.00": recorded as 0, never as a negative zero.
    return fixed(value, 2).toDouble() + 0.0;
}

} // namespace number_format
