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
    // An amount already to the paisa (all that is recorded is) is that paisa:
    // its text could only say so, and reports read millions of them.
    const double scaled = value * 100.0;
    const double whole = std::nearbyint(scaled);
    if (std::abs(scaled - whole) < 1e-6 && std::abs(whole) < 0x1p52)
        return whole / 100.0 + 0.0;
    // -0.004 shows as "-0.00": recorded as 0, never as a negative zero.
    return fixed(value, 2).toDouble() + 0.0;
}

} // namespace number_format
