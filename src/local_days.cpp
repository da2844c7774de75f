#include "local_days.h"

#include "clock.h"
#include "timestamps.h"

#include <algorithm>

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

namespace {

bool digits(std::string_view text, size_t from, size_t count)
{
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

int number(std::string_view text, size_t from, size_t count)
{
    int value = 0;
    for (size_t i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// "YYYY-MM-DD HH:MM:SS" with an optional fraction of 1 to 6 digits, naming a
// real date and time: text that orders against the days' starts as its
// moment does.
bool in_stored_form(std::string_view t)
{
    if (t.size() < 19 || t.size() == 20 || t.size() > 26)
        return false;
    if (!digits(t, 0, 4) || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2) ||
        t[10] != ' ' || !digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2) || t[16] != ':' ||
        !digits(t, 17, 2))
        return false;
    if (t.size() > 19 && (t[19] != '.' || !digits(t, 20, t.size() - 20)))
        return false;
    return QDate::isValid(number(t, 0, 4), number(t, 5, 2), number(t, 8, 2)) &&
           QTime::isValid(number(t, 11, 2), number(t, 14, 2), number(t, 17, 2));
}

} // namespace

DaysOfRange::DaysOfRange(const QDate& first_day, const QDate& last_day) : m_first(first_day)
{
    for (QDate day = first_day; day <= last_day.addDays(1); day = day.addDays(1))
        m_starts.push_back(stored_start_of(day).toStdString());
}

QDate DaysOfRange::day_of(std::string_view stored) const
{
    if (m_starts.size() >= 2 && in_stored_form(stored) && stored >= m_starts.front() &&
        stored < m_starts.back()) {
        // The last day whose start is not after the moment.
        const auto after = std::upper_bound(
            m_starts.begin(), m_starts.end(), stored,
            [](std::string_view t, const std::string& start) { return t < start; });
        return m_first.addDays((after - m_starts.begin()) - 1);
    }
    const auto moment =
        timestamps::from_stored(QString::fromUtf8(stored.data(), static_cast<int>(stored.size())));
    return moment ? moment->toLocalTime().date() : QDate();
}

} // namespace local_days
