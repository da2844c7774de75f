#include "clock.h"

#include <chrono>

namespace Clock {
namespace {
std::optional<QDateTime> g_fixed;
}

qint64 now_utc_micros()
{
    if (g_fixed)
        return g_fixed->toMSecsSinceEpoch() * 1000;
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
    g_fixed = std::move(moment);
}

} // namespace Clock
