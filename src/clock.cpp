#include "clock.h"

#include <chrono>
#include <mutex>

namespace Clock {
namespace {
// Reports are computed on worker threads too, so "now" is read under a lock.
std::mutex g_mutex;
std::optional<qint64> g_fixed_msecs;
} // namespace

qint64 now_utc_micros()
{
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        if (g_fixed_msecs)
            return *g_fixed_msecs * 1000;
    }
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QDateTime now_utc()
{
    return QDateTime::fromMSecsSinceEpoch(now_utc_micros() / 1000, Qt::UTC);
}

QDateTime now_local()
{
    return now_utc().toLocalTime();
}

void set_fixed(std::optional<QDateTime> moment)
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_fixed_msecs = moment ? std::optional<qint64>(moment->toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace Clock
