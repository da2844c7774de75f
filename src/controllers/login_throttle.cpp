#include "controllers/login_throttle.h"

#include "clock.h"
#include "timestamps.h"

#include <algorithm>

namespace login_throttle {
namespace {

// The names are kept as typed, at most this long.
constexpr int kNameLength = 100;

} // namespace

int wait_after(int failures)
{
    if (failures < kFreeFailures)
        return 0;
    int wait = kFirstWaitSeconds;
    for (int n = kFreeFailures; n < failures && wait < kLongestWaitSeconds; ++n)
        wait *= 2;
    return std::min(wait, kLongestWaitSeconds);
}

int seconds_left(Session& s, const QString& name)
{
    auto row = s.query("SELECT failures, last_failed_at FROM login_failures WHERE username = ?",
                       name.left(kNameLength));
    if (!row.executeStep())
        return 0;
    const int wait = wait_after(static_cast<int>(column::integer(row.getColumn(0))));
    if (wait == 0)
        return 0;
    const auto last = timestamps::from_stored(column::text(row.getColumn(1)));
    // An unreadable time waits the whole wait from now: never less than the rule.
    const QDateTime now = Clock::now_utc();
    const QDateTime until = (last ? *last : now).addSecs(wait);
    const qint64 left_ms = now.msecsTo(until);
    if (left_ms <= 0)
        return 0;
    // A time set in the future (a clock put back) waits no longer than the rule.
    return static_cast<int>(std::min<qint64>((left_ms + 999) / 1000, wait));
}

void record_failure(Session& s, const QString& name)
{
    s.exec("INSERT INTO login_failures (username, failures, last_failed_at) VALUES (?, 1, ?) "
           "ON CONFLICT (username) DO UPDATE SET failures = failures + 1, "
           "last_failed_at = excluded.last_failed_at",
           name.left(kNameLength), timestamps::now_stored());
}

void reset(Session& s, const QString& name)
{
    s.exec("DELETE FROM login_failures WHERE username = ?", name.left(kNameLength));
}

QString wait_text(int seconds)
{
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    const QString secs =
        rest == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(rest);
    if (minutes == 0)
        return secs;
    const QString mins =
        minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    return rest == 0 ? mins : mins + u' ' + secs;
}

} // namespace login_throttle
