#include "controllers/loyalty.h"

#include "number_format.h"

#include <cmath>
#include <limits>

namespace {

// An amount as whole paise, read from the text the screen shows.
std::optional<qint64> paise(double amount)
{
    if (!std::isfinite(amount))
        return std::nullopt;
    bool fits = false;
    const qint64 value = number_format::fixed(amount, 2).remove(QLatin1Char('.')).toLongLong(&fits);
    return fits ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

namespace loyalty {

double point_value(const std::optional<QString>& setting)
{
    if (!setting)
        return 1.0;
    bool is_number = false;
    const double value = setting->trimmed().toDouble(&is_number);
    if (!is_number || !std::isfinite(value))
        return 1.0;
    const double cents = number_format::cents(value);
    return cents > 0.0 ? cents : 1.0;
}

std::optional<qint64> points_for(double amount, double point_value)
{
    const auto due = paise(amount);
    const auto each = paise(point_value);
    if (!due || !each || *each <= 0)
        return std::nullopt;
    if (*due <= 0)
        return qint64(0);
    return *due / *each + (*due % *each != 0 ? 1 : 0);
}

QString short_balance_text(const QString& customer, qint64 balance, qint64 needed, double amount,
                           double point_value, const QString& currency)
{
    return QStringLiteral("%1 has %2 loyalty points (worth %3%4); paying %3%5 with points needs "
                          "%6 points. Choose another payment mode.")
        .arg(customer, QString::number(balance), currency,
             number_format::fixed(static_cast<double>(balance) * point_value, 2),
             number_format::fixed(amount, 2), QString::number(needed));
}

QString no_customer_text()
{
    return QStringLiteral("Loyalty points pay only for a chosen customer's sale. Choose the "
                          "customer in the till, or another payment mode.");
}

} // namespace loyalty
