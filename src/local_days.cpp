#include "local_days.h"

#include "clock.h"

namespace local_days {

QString stored_start_of(const QDate& day)
{
    // startOfDay() knows zones whose clocks skip midnight.
    return day.startOfDay(Qt::LocalTime).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

StoredRange stored_range(const QDate& first_day, const QDate& last_day)
{
    return {stored_start_of(first_day), stored_start_of(last_day.addDays(1))};
}

QDate today()
{
    return Clock::now_local().date();
}

} // namespace local_days
