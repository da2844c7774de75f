#pragma once

#include <QDate>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

// Calendar days are the shop's local days; stored times are UTC. A range of
// local days becomes a half-open range of stored timestamps: first <= t < past.
namespace local_days {

struct StoredRange
{
    QString first; // the UTC start of the first day, stored form without fraction
    QString past;  // the UTC start of the day after the last one
};

// From the local start of `first_day` to the local end of `last_day`. A last
// day before the first gives an empty range (past <= first). Days with a
// daylight-saving change are 23 or 25 hours long.
StoredRange stored_range(const QDate& first_day, const QDate& last_day);

// The local start of a day as a stored-form UTC text (no fraction), which
// orders correctly against every stored timestamp.
QString stored_start_of(const QDate& day);

// Today's local date, from the Clock.
QDate today();

// The local day of stored timestamps that fall in a range of days, found by
// comparing the stored text with each day's stored start: a report over
// millions of rows does no time-zone arithmetic per row. Gives what
// timestamps::from_stored(text)->toLocalTime().date() gives (an invalid date
// for unreadable text); text outside the range or not in the exact stored
// form ('T', spaces) is converted that way.
class DaysOfRange
{
public:
    DaysOfRange(const QDate& first_day, const QDate& last_day);

    QDate day_of(std::string_view stored) const;

private:
    QDate m_first;
    std::vector<std::string> m_starts; // each day's start, then the end of the last
};

} // namespace local_days
